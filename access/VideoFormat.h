#pragma once
// The image layout a video stream sends, one image per send: set once, fixed after.
#include <cstdint>

class VideoFormat {
public:
    // Only the first call stores the format: frame bytes = cols * rows * channels * element
    // size of the type. False when it was set before or the size does not fit one send.
    bool Set(uint32_t cols, uint32_t rows, uint32_t channels, uint32_t type);
    bool IsSet() const { return m_frameBytes != 0; }
    // Zero until the format is set.
    uint32_t GetFrameBytes() const { return m_frameBytes; }

private:
    uint32_t m_frameBytes = 0;
};
