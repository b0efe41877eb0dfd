/*
 * Rebuilds the webcam handlers from the video devices found under the class root and device
 * folder, skipping the excluded name. A device keeps its earlier handler when index and name match
 * and that handler is open or available, and callers get weak references to the current list.
 */
#include "acquisition/UsbCameraList.h"

#include <utility>

#include "acquisition/UsbCameraHandler.h"
#include "platform/VideoDevices.h"

UsbCameraList::UsbCameraList(std::string classRoot, std::string deviceFolder, CaptureOpener opener)
    : m_classRoot(std::move(classRoot)),
      m_deviceFolder(std::move(deviceFolder)),
      m_opener(std::move(opener)) {}

UsbCameraList::~UsbCameraList() = default;

void UsbCameraList::Enumerate() {
    const std::vector<VideoDevice> devices = VideoDevices::List(m_classRoot, m_deviceFolder);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<UsbCameraHandler>> previous;
    // The old list is moved aside to reuse handlers from it; those not carried over are released
    // when previous goes, unless held elsewhere.
    previous.swap(m_cameras);
    for (const VideoDevice& device : devices) {
        if (device.name == kExcludedName) {
            continue;
        }
        bool listed = false;
        // A device already added in this pass with the same index and name is skipped, so a
        // duplicate entry gets one handler.
        for (const auto& camera : m_cameras) {
            listed =
                listed || (camera->GetIndex() == device.index && camera->GetName() == device.name);
        }
        if (listed) {
            continue;
        }
        std::shared_ptr<UsbCameraHandler> camera;
        for (const auto& known : previous) {
            if (known->GetIndex() == device.index && known->GetName() == device.name &&
                (known->IsOpen() || known->IsAvailable())) {
                camera = known;
            }
        }
        if (!camera) {
            camera = std::make_shared<UsbCameraHandler>(device.name, device.index, m_opener);
        }
        m_cameras.push_back(camera);
    }
    m_cameraCount = static_cast<int32_t>(m_cameras.size());
}

void UsbCameraList::AppendCameras(std::vector<std::weak_ptr<CameraHandler>>& cameras) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& camera : m_cameras) {
        cameras.push_back(camera);
    }
}

int32_t UsbCameraList::GetCameraCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameraCount;
}
