#pragma once
// A camera whose stream goes into recordings, as the recording settings keep it. A plain value.
#include <cstdint>
#include <string>

namespace KorvantePublic {

struct HdfCameraRecord {
    std::string name;  // dataset name of the stream inside recordings
    int32_t videoRate = 1;
    int32_t cameraType = 1;  // 2 FLIR, 1 USB
    uint32_t cameraSource = 0;
    int32_t width = 1920;
    int32_t height = 1080;
};

}  // namespace KorvantePublic
