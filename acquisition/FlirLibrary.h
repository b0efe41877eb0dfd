#pragma once
// The FLIR camera library's C calls that this program makes, resolved at run time from the
// library's shared object. The records below are this program's view of the library's records:
// only the fields the cameras use, in the order given here. Every call returns 0 on success.
// Without the library, or with one of its calls missing, there are no FLIR cameras.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SharedLibrary.h"

extern "C" {

typedef void* fc2Context;
typedef int32_t fc2Error;

struct fc2PGRGuid {
    uint32_t value[4];
};

// Pixel format of a MONO8 image; every other format is left alone by the cameras.
constexpr uint32_t FC2_PIXEL_FORMAT_MONO8 = 0x80000000u;

struct fc2Image {
    uint32_t rows;
    uint32_t cols;
    uint32_t stride;  // bytes from one row to the next, at least one row of pixels
    uint8_t* pData;
    uint32_t dataSize;  // bytes behind pData
    uint32_t receivedDataSize;
    uint32_t format;
    void* imageImpl;  // the library's own
};

struct fc2CameraInfo {
    uint32_t serialNumber;
    char modelName[512];
    uint8_t ipAddress[4];
};
}

class FlirLibrary final : public FunctionTable {
public:
    // The library at an absolute path with all of its calls; empty when absent or incomplete.
    static std::shared_ptr<FlirLibrary> Load(const std::string& path);

    fc2Error (*CreateContext)(fc2Context* context) = nullptr;
    fc2Error (*DestroyContext)(fc2Context context) = nullptr;
    fc2Error (*RescanBus)(fc2Context context) = nullptr;
    fc2Error (*GetNumOfCameras)(fc2Context context, uint32_t* count) = nullptr;
    fc2Error (*GetCameraSerialNumberFromIndex)(fc2Context context, uint32_t index,
                                               uint32_t* serial) = nullptr;
    fc2Error (*GetCameraFromIndex)(fc2Context context, uint32_t index, fc2PGRGuid* guid) = nullptr;
    fc2Error (*Connect)(fc2Context context, fc2PGRGuid* guid) = nullptr;
    fc2Error (*Disconnect)(fc2Context context) = nullptr;
    fc2Error (*GetCameraInfo)(fc2Context context, fc2CameraInfo* info) = nullptr;
    fc2Error (*StartCapture)(fc2Context context) = nullptr;
    fc2Error (*StopCapture)(fc2Context context) = nullptr;
    fc2Error (*CreateImage)(fc2Image* image) = nullptr;
    fc2Error (*RetrieveBuffer)(fc2Context context, fc2Image* image) = nullptr;

    // Binds the calls; Load hands the table out.
    explicit FlirLibrary(const std::string& path);
};
