#pragma once
// Where this process finds its cameras: the video4linux class and device folders of the USB
// cameras, how a USB camera's capture is opened, and the absolute paths of the FLIR library and
// the Optris wrapper (empty: looked for by file name in the program's own folders). Set before
// the core facade is made; tests and the test host point it at stand-ins.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Capture;

// Opens the capture of the USB camera with node number `index`; an empty function opens the
// V4L2 device by that number.
using CaptureOpener = std::function<std::unique_ptr<Capture>(int32_t index)>;

struct CameraPlatform {
    static constexpr const char* kFlirLibraryName = "libflycapture-c.so";
    static constexpr const char* kOptrisWrapperName = "libOptrisDLLWrapper.so";

    std::string videoClassRoot;
    std::string videoDeviceFolder;
    CaptureOpener openCapture;
    std::string flirLibrary;
    std::string optrisWrapper;

    // The settings in force (the machine's folders unless SetCurrent changed them).
    static CameraPlatform Current();
    static void SetCurrent(const CameraPlatform& platform);
    // The machine's folders, and the vendor libraries found in the program's folders.
    static CameraPlatform Default();

    // The FLIR library and Optris wrapper paths in force: the given one, else the file found
    // in the program's folders.
    std::string FlirLibraryPath() const;
    std::string OptrisWrapperPath() const;
};
