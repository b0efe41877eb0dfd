#pragma once
// One camera whose images accompany the radar frames, as the main window, the recording writer
// and the video ports see it. Open and close go through the camera list; while open a camera has
// a rate (one image every rate-th radar frame), a stream name and a requested image size.
// GrabFrame runs on the camera thread of a frame buffer; the other operations on any thread.
#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

namespace KorvantePublic {

class CameraHandler {
public:
    virtual ~CameraHandler() = default;

    virtual int32_t GetId() = 0;
    virtual std::string GetTypeName() = 0;
    // True with the three texts while the camera is closed; false while it is open.
    virtual bool GetInfo(std::string& name, std::string& type, std::string& description) = 0;
    // True with the values while the camera is open; false while it is closed.
    virtual bool GetOpenInfo(std::string& name, std::string& type, std::string& description,
                             std::string& streamName, int32_t& rate, int32_t& width,
                             int32_t& height) = 0;
    virtual bool GrabFrame(cv::Mat& frame) = 0;
    // Re-applies pending colouring settings (infrared cameras); nothing for the others.
    virtual void ReColor() = 0;
    virtual bool Close() = 0;
};

}  // namespace KorvantePublic
