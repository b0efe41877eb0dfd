#pragma once
// The USB webcams of the machine, one handler per V4L2 capture device, listed first among all
// cameras. Enumerate keeps the handler of a device that is still there with the same name while
// it is open or usable (so an open camera stays open and never gets a second capture object); a
// failed one is made anew, and handlers of vanished devices live on only where a frame buffer
// still holds them.
// Threading: the camera list is guarded by m_mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/CameraPlatform.h"

class CameraHandler;
class UsbCameraHandler;

class UsbCameraList {
public:
    // A device of this name is never listed (an infrared camera that also shows up as a webcam).
    static constexpr const char* kExcludedName = "PI IMAGER";

    UsbCameraList(std::string classRoot, std::string deviceFolder, CaptureOpener opener);
    virtual ~UsbCameraList();
    UsbCameraList(const UsbCameraList&) = delete;
    UsbCameraList& operator=(const UsbCameraList&) = delete;

    void Enumerate();
    void AppendCameras(std::vector<std::weak_ptr<CameraHandler>>& cameras);
    int32_t GetCameraCount();

private:
    std::string m_classRoot;
    std::string m_deviceFolder;
    CaptureOpener m_opener;
    std::mutex m_mutex;
    int32_t m_cameraCount = 0;                                 // guarded by m_mutex
    std::vector<std::shared_ptr<UsbCameraHandler>> m_cameras;  // guarded by m_mutex
};
