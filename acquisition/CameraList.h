#pragma once
// All cameras of the process and the ones opened for recording, by id. Held by the Observer.
// Threading: the lists are guarded by m_mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KorvantePublic {
class CameraHandler;
}

class CameraList {
public:
    using CameraPtr = std::shared_ptr<KorvantePublic::CameraHandler>;

    CameraList();
    virtual ~CameraList();
    CameraList(const CameraList&) = delete;
    CameraList& operator=(const CameraList&) = delete;

    void Refresh();
    void GetCameras(std::vector<CameraPtr>& cameras);
    void GetOpenCameras(std::vector<CameraPtr>& cameras);
    bool OpenCamera(int32_t id, int32_t rate, const std::string& streamName, CameraPtr& handler,
                    std::string& typeName, int32_t width, int32_t height);
    bool CloseCamera(int32_t id, CameraPtr& handler);
    void RegisterCamera(const CameraPtr& camera);

private:
    static void CopyLiving(std::vector<std::weak_ptr<KorvantePublic::CameraHandler>>& list,
                           std::vector<CameraPtr>& cameras);

    std::mutex m_mutex;
    std::vector<std::weak_ptr<KorvantePublic::CameraHandler>> m_open;  // guarded by m_mutex
    std::vector<std::weak_ptr<KorvantePublic::CameraHandler>> m_all;   // guarded by m_mutex
};
