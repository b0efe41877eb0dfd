#pragma once
// The FLIR cameras, enumerated by serial number through the FLIR library, listed after the USB
// webcams; at most one of them may be open at a time (CameraList). The list's own context is
// used for the bus only (rescan, count, serial numbers); each camera has its own.
// Threading: the context, the flags and the camera list are guarded by m_mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "acquisition/FlirLibrary.h"

class CameraHandler;
class FlirFlycaptureCameraHandler;

class FlirFlycaptureCameraList {
public:
    // Without a library (empty pointer) the list stays empty for good.
    explicit FlirFlycaptureCameraList(std::shared_ptr<FlirLibrary> library);
    virtual ~FlirFlycaptureCameraList();
    FlirFlycaptureCameraList(const FlirFlycaptureCameraList&) = delete;
    FlirFlycaptureCameraList& operator=(const FlirFlycaptureCameraList&) = delete;

    void Enumerate();
    bool IsAnyCameraOpen();
    void AppendCameras(std::vector<std::weak_ptr<CameraHandler>>& cameras);
    int32_t GetCameraCount();

private:
    std::shared_ptr<FlirLibrary> m_library;
    std::mutex m_mutex;
    bool m_rescan = false;  // guarded by m_mutex, as all below
    bool m_contextCreated = false;
    fc2Context m_context = nullptr;
    int32_t m_cameraCount = 0;
    std::vector<std::shared_ptr<FlirFlycaptureCameraHandler>> m_cameras;
};
