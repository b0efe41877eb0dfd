#pragma once
// A FLIR machine-vision camera. Each camera has a library context of its own, so one camera's
// connection and capture never run on another camera's context; every call on that context is
// made under m_contextMutex. Capture starts with the first grab and goes on until the handler
// is destroyed (Close only closes the camera for the list).
#include <cstdint>
#include <memory>
#include <mutex>

#include "acquisition/CameraHandler.h"
#include "acquisition/FlirLibrary.h"

class FlirFlycaptureCameraHandler : public CameraHandler {
public:
    static constexpr const char* kTypeName = "FLIR";

    FlirFlycaptureCameraHandler(std::shared_ptr<FlirLibrary> library, uint32_t index);
    ~FlirFlycaptureCameraHandler() override;

    bool GrabFrame(cv::Mat& frame) override;

    uint32_t GetSerial() const { return m_serial; }

private:
    std::shared_ptr<FlirLibrary> m_library;
    std::mutex m_contextMutex;
    fc2Context m_context = nullptr;  // guarded by m_contextMutex, as all below
    bool m_contextCreated = false;
    bool m_capturing = false;
    bool m_connected = false;
    fc2PGRGuid m_guid{};
    fc2Image m_image{};
    fc2CameraInfo m_info{};
    uint32_t m_serial = 0;
};
