#pragma once
// A USB webcam (a V4L2 capture device) read through OpenCV's video input (see Capture). The capture
// is made on the first grab and released by Close; the capture mutex keeps Close from releasing it
// under a grab that the camera thread of a running frame buffer is making.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "acquisition/CameraHandler.h"
#include "acquisition/CameraPlatform.h"

class Capture;

class UsbCameraHandler : public CameraHandler {
public:
    static constexpr const char* kTypeName = "USB";
    static constexpr const char* kFormatSetText = "Format set to ";

    UsbCameraHandler(std::string name, int32_t index, CaptureOpener opener = CaptureOpener());
    ~UsbCameraHandler() override;

    bool GrabFrame(cv::Mat& frame) override;
    bool Close() override;

    int32_t GetIndex() const { return m_index; }

private:
    std::mutex m_captureMutex;
    std::unique_ptr<Capture> m_capture;  // guarded by m_captureMutex
    int32_t m_index;
    CaptureOpener m_opener;
};
