#include "acquisition/CameraList.h"

CameraList::CameraList() = default;

CameraList::~CameraList() = default;

void CameraList::Refresh() {
    // UNBUILT: no camera kind is enumerated yet; registered cameras stay listed.
}

void CameraList::CopyLiving(std::vector<std::weak_ptr<KorvantePublic::CameraHandler>>& list,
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
    // UNBUILT: opening needs the camera handlers.
    (void)id, (void)rate, (void)streamName, (void)handler, (void)typeName, (void)width,
        (void)height;
    return false;
}

bool CameraList::CloseCamera(int32_t id, CameraPtr& handler) {
    // UNBUILT: closing needs the camera handlers.
    (void)id, (void)handler;
    return false;
}

void CameraList::RegisterCamera(const CameraPtr& camera) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all.push_back(camera);
}
