#include "access/VideoFormat.h"

#include "core/Observer.h"

bool VideoFormat::Set(uint32_t cols, uint32_t rows, uint32_t channels, uint32_t type) {
    if (IsSet()) {
        return false;
    }
    // Zero when the image is empty or does not fit one send.
    m_frameBytes = CvImageBytes(cols, rows, channels, type);
    return IsSet();
}
