/*
 * Lists FLIR cameras through a context of its own. Enumerate asks the library for the camera count
 * and each camera's serial number, then makes a camera handler for each serial not yet listed,
 * keeping it only when it came up available. Listed cameras stay until a count of zero clears the
 * list, and the next Enumerate then rescans the bus first.
 */
#include "acquisition/FlirFlycaptureCameraList.h"

#include <utility>

#include "acquisition/FlirFlycaptureCameraHandler.h"

FlirFlycaptureCameraList::FlirFlycaptureCameraList(std::shared_ptr<FlirLibrary> library)
    : m_library(std::move(library)) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_library || m_library->CreateContext(&m_context) != 0) {
            return;
        }
        m_contextCreated = true;
    }
    // Called after the lock scope ends, because Enumerate takes m_mutex itself and std::mutex is
    // not recursive.
    Enumerate();
}

FlirFlycaptureCameraList::~FlirFlycaptureCameraList() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_contextCreated) {
        m_library->DestroyContext(m_context);
    }
    m_cameras.clear();
}

void FlirFlycaptureCameraList::Enumerate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_contextCreated) {
        return;
    }
    if (m_rescan) {
        // A failed rescan leaves m_rescan set, so the next call tries it again.
        if (m_library->RescanBus(m_context) != 0) {
            return;
        }
        m_rescan = false;
    }
    uint32_t count = 0;
    if (m_library->GetNumOfCameras(m_context, &count) != 0) {
        return;
    }
    if (count == 0) {
        m_cameras.clear();
        m_rescan = true;
    }
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t serial = 0;
        if (m_library->GetCameraSerialNumberFromIndex(m_context, index, &serial) != 0) {
            continue;
        }
        bool listed = false;
        for (const auto& camera : m_cameras) {
            // Serials already listed are skipped, so a camera seen again keeps its existing
            // handler.
            listed = listed || camera->GetSerial() == serial;
        }
        if (listed) {
            continue;
        }
        auto camera = std::make_shared<FlirFlycaptureCameraHandler>(m_library, index);
        // An unavailable handler is dropped here, and its destructor undoes whatever it had set
        // up.
        if (camera->IsAvailable()) {
            m_cameras.push_back(camera);
        }
    }
    m_cameraCount = static_cast<int32_t>(m_cameras.size());
}

bool FlirFlycaptureCameraList::IsAnyCameraOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& camera : m_cameras) {
        if (camera->IsOpen()) {
            return true;
        }
    }
    return false;
}

void FlirFlycaptureCameraList::AppendCameras(std::vector<std::weak_ptr<CameraHandler>>& cameras) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& camera : m_cameras) {
        cameras.push_back(camera);
    }
}

int32_t FlirFlycaptureCameraList::GetCameraCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameraCount;
}
