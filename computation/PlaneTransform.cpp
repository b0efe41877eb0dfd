/*
 * Scales one chirp's int16 samples by the window weights into floats.
 */
#include "computation/PlaneTransform.h"

namespace PlaneTransform {

// Built as AVX2 and default variants, one of which is chosen at run time by CPU.
__attribute__((target_clones("avx2", "default"))) void WindowRow(const int16_t* samples,
                                                                 const float* window, float* row,
                                                                 int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        row[i] = static_cast<float>(samples[i]) * window[i];
}

}  // namespace PlaneTransform
