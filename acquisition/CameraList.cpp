/*
 * Keeps two lists of weak references to the cameras that the USB, FLIR and Optris kind lists own.
 * OpenCamera moves a camera from the full list to the open list, and CloseCamera moves it back.
 * Refresh rebuilds only the full list, so an open camera can appear in both lists afterwards;
 * OpenCamera refuses it through IsOpen, and CloseCamera adds it back only once. Entries whose
 * handler is gone are dropped whenever a list is copied out.
 */
#include "acquisition/CameraList.h"

#include <algorithm>

#include "acquisition/CameraHandler.h"
#include "acquisition/FlirFlycaptureCameraHandler.h"
#include "acquisition/FlirLibrary.h"

namespace {

// An empty path gives the FLIR list no library.
std::shared_ptr<FlirLibrary> LoadFlir(const CameraPlatform& platform) {
    const std::string path = platform.FlirLibraryPath();
    return path.empty() ? nullptr : FlirLibrary::Load(path);
}

// An expired entry locks to null, so it can match only a null camera, and RegisterCamera turns
// those away first.
bool Contains(const std::vector<std::weak_ptr<CameraHandler>>& list,
              const std::shared_ptr<CameraHandler>& camera) {
    return std::any_of(list.begin(), list.end(), [&](const std::weak_ptr<CameraHandler>& entry) {
        return entry.lock() == camera;
    });
}

}  // namespace

CameraList::CameraList() : CameraList(CameraPlatform::Current()) {}

CameraList::CameraList(const CameraPlatform& platform)
    : m_optris(platform.OptrisWrapperPath()),
      m_usb(platform.videoClassRoot, platform.videoDeviceFolder, platform.openCapture),
      m_flir(LoadFlir(platform)) {
    // Fills the full list at construction, so cameras are listed without an explicit Refresh.
    Refresh();
}

CameraList::~CameraList() = default;

void CameraList::Refresh() {
    // The kinds enumerate outside m_mutex, and the lock is taken only to rebuild the full list in
    // USB, FLIR, Optris order, which is also the order OpenCamera searches.
    m_usb.Enumerate();
    m_flir.Enumerate();
    m_optris.Enumerate();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all.clear();
    m_usb.AppendCameras(m_all);
    m_flir.AppendCameras(m_all);
    m_optris.AppendCameras(m_all);
}

// Prunes expired entries from list while copying the living ones, so the caller must hold m_mutex.
void CameraList::CopyLiving(std::vector<std::weak_ptr<CameraHandler>>& list,
                            std::vector<CameraPtr>& cameras) {
    cameras.clear();
    for (auto it = list.begin(); it != list.end();) {
        if (auto camera = it->lock()) {
            cameras.push_back(camera);
            ++it;
        } else {
            it = list.erase(it);
        }
    }
}

void CameraList::GetCameras(std::vector<CameraPtr>& cameras) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyLiving(m_all, cameras);
}

void CameraList::GetOpenCameras(std::vector<CameraPtr>& cameras) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyLiving(m_open, cameras);
}

bool CameraList::OpenCamera(int32_t id, int32_t rate, const std::string& streamName,
                            CameraPtr& handler, std::string& typeName, int32_t width,
                            int32_t height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_all.empty()) {
        return false;
    }
    auto found = m_all.end();
    for (auto it = m_all.begin(); it != m_all.end(); ++it) {
        auto camera = it->lock();
        if (!camera) {
            continue;
        }
        // handler follows each living camera walked over, so on a false result it may hold a
        // camera other than the one with this id.
        handler = camera;
        // In list order, the first FLIR entry reached while a FLIR camera is open ends the search
        // with false, even when its id differs.
        if (camera->GetTypeName() == FlirFlycaptureCameraHandler::kTypeName &&
            m_flir.IsAnyCameraOpen()) {
            return false;
        }
        if (camera->GetId() == id) {
            found = it;
            break;
        }
    }
    // A closed rate would leave the camera in the open list while it counts as closed; an
    // open camera (listed again after a refresh) is never opened a second time.
    if (found == m_all.end() || rate < 1 || handler->IsOpen()) {
        return false;
    }
    if (!handler->Open(rate, streamName, width, height)) {
        return false;
    }
    m_all.erase(found);
    m_open.push_back(handler);
    typeName = handler->GetTypeName();
    return true;
}

bool CameraList::CloseCamera(int32_t id, CameraPtr& handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        auto camera = it->lock();
        if (!camera || camera->GetId() != id) {
            continue;
        }
        handler = camera;
        // A failed Close leaves the camera in the open list.
        if (!camera->Close()) {
            return false;
        }
        m_open.erase(it);
        // A Refresh while the camera was open may already have listed it again.
        if (!Contains(m_all, camera)) {
            m_all.push_back(camera);
        }
        return true;
    }
    return false;
}

void CameraList::RegisterCamera(const CameraPtr& camera) {
    if (!camera) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Contains(m_all, camera) && !Contains(m_open, camera)) {
        m_all.push_back(camera);
    }
}
