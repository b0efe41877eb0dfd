#pragma once
// A USB camera's picture source. The real one reads a V4L2 device through OpenCV's video input.
// That library pulls in some 240 shared libraries (codecs, GStreamer, GDAL) whose loading every
// process would pay at its start, so it lives in a plug-in loaded the first time a capture opens.
#include <cstdint>
#include <memory>
#include <string>

namespace cv {
class Mat;
}

class Capture {
public:
    // Beside the program, or in the "lib" folder next to the program's folder.
    static constexpr const char* kPluginName = "libkorvante_capture.so";

    virtual ~Capture() = default;

    virtual bool IsOpened() const = 0;
    // Asks for a picture size; the device may choose another one.
    virtual void RequestSize(int32_t width, int32_t height) = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual bool Read(cv::Mat& frame) = 0;

    // V4L2 device number `index`; null when the plug-in cannot be loaded.
    static std::unique_ptr<Capture> OpenDevice(int32_t index);
    // An image sequence such as "folder/%04d.ppm", read in order; null as above.
    static std::unique_ptr<Capture> OpenSequence(const std::string& pattern);
    // Why the plug-in could not be loaded; empty when it was loaded or not yet tried.
    static std::string PluginError();
};

// The plug-in's one export, "KorvanteOpenCapture": a sequence pattern (or null for the device
// `index`) in, a new capture (or null) out. The caller owns it.
using OpenCaptureFunction = Capture* (*)(const char* sequence, int32_t index);
