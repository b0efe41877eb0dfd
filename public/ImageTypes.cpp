/*
 * Names OpenCV type codes and sizes images from their geometry and element depth, in 64-bit
 * arithmetic.
 */
#include "public/ImageTypes.h"

#include <climits>

std::string CvTypeName(int type) {
    static const char* const kDepths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F"};
    // Depth is type % 8 and channels are type / 8 + 1, so 16 gives "CV_8UC3"; depth 7 and codes
    // above 30 have no name.
    if (type < 0 || type > 30 || type % 8 == 7) {
        return "";
    }
    return std::string("CV_") + kDepths[type % 8] + "C" + std::to_string(type / 8 + 1);
}

uint32_t CvElementSize(unsigned type) {
    if (type > 30) {
        return 1;
    }
    switch (type % 8) {
        case 6:
            return 8;
        case 4:
        case 5:
            return 4;
        case 2:
        case 3:
            return 2;
        default:
            return 1;
    }
}

uint32_t CvImageBytes(uint32_t cols, uint32_t rows, uint32_t channels, unsigned type) {
    // Any zero dimension, or a product above INT32_MAX, yields 0.
    const uint64_t bytes = static_cast<uint64_t>(cols) * rows * channels * CvElementSize(type);
    return bytes > static_cast<uint64_t>(INT32_MAX) ? 0 : static_cast<uint32_t>(bytes);
}
