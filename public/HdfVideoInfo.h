#pragma once
// Description of one camera stream: image geometry (OpenCV type code), the stream's rate in
// radar frames, its name and the bytes of one channel value. Given by the camera buffers to the
// video ports and to the recording writer.
#include <cstdint>
#include <string>

namespace KorvantePublic {

struct HdfVideoInfo {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t channels = 0;
    int32_t type = 0;  // OpenCV type code
    int32_t rate = 0;
    std::string name;
    uint32_t elementSize = 0;
};

}  // namespace KorvantePublic
