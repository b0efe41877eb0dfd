/*
 * Fills a Hanning window whose points are centred on zero, with x running from (1-n)/2 to (n-1)/2
 * over a period of n. For example, n = 3 gives 0.25, 1, 0.25 with a sum of 1.5.
 */
#include "computation/WinGenerator.h"

#include <cmath>

int32_t WinGenerator::Hanning(int32_t n, std::vector<float>& window, float& sum) {
    sum = 0.0f;
    if (n < 1) {
        return n;
    }
    if (window.size() < static_cast<size_t>(n)) {
        window.resize(static_cast<size_t>(n));
    }
    const double twoPi = 6.283185307179586;
    float x = static_cast<float>((1 - static_cast<double>(n)) * 0.5);
    for (int32_t i = 0; i < n; ++i) {
        const double w =
            0.5 * std::cos(twoPi * static_cast<double>(x) / static_cast<double>(n)) + 0.5;
        window[i] = static_cast<float>(w);
        sum += window[i];
        x += 1.0f;
    }
    return n;
}
