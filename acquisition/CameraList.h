#pragma once
// All cameras of the process and the ones opened for recording, by id: USB webcams first, then
// FLIR cameras, then Optris cameras. Held by the Observer; the kind lists own the handlers, the
// two lists here only refer to them. A camera that is open is never opened again, and at most
// one FLIR camera is open at a time.
// Threading: the lists are guarded by m_mutex, taken before any kind list's own mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/CameraPlatform.h"
#include "acquisition/FlirFlycaptureCameraList.h"
#include "acquisition/OptrisCameraList.h"
#include "acquisition/UsbCameraList.h"

class CameraHandler;

class CameraList {
public:
    using CameraPtr = std::shared_ptr<CameraHandler>;

    // The kinds as CameraPlatform::Current gives them.
    CameraList();
    explicit CameraList(const CameraPlatform& platform);
    virtual ~CameraList();
    CameraList(const CameraList&) = delete;
    CameraList& operator=(const CameraList&) = delete;

    void Refresh();
    void GetCameras(std::vector<CameraPtr>& cameras);
    void GetOpenCameras(std::vector<CameraPtr>& cameras);
    // False for an id that is not listed, a rate below 1, a camera already open, or any camera
    // listed after a FLIR camera while a FLIR camera is open.
    bool OpenCamera(int32_t id, int32_t rate, const std::string& streamName, CameraPtr& handler,
                    std::string& typeName, int32_t width, int32_t height);
    bool CloseCamera(int32_t id, CameraPtr& handler);
    void RegisterCamera(const CameraPtr& camera);

    OptrisCameraList& GetOptrisCameraList() { return m_optris; }

private:
    static void CopyLiving(std::vector<std::weak_ptr<CameraHandler>>& list,
                           std::vector<CameraPtr>& cameras);

    OptrisCameraList m_optris;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<CameraHandler>> m_open;  // guarded by m_mutex
    std::vector<std::weak_ptr<CameraHandler>> m_all;   // guarded by m_mutex
    UsbCameraList m_usb;
    FlirFlycaptureCameraList m_flir;
};
