#pragma once
// Window functions applied before the FFTs. Stateless; any thread may call it.
#include <cstdint>
#include <vector>

class WinGenerator {
public:
    virtual ~WinGenerator() = default;

    // Hanning window of n points into window (grown to n when smaller), the sum of the weights
    // into sum; returns n. The denominator is n, so the ends never reach 0. For n < 1 nothing
    // is written and sum is 0.
    static int32_t Hanning(int32_t n, std::vector<float>& window, float& sum);
};
