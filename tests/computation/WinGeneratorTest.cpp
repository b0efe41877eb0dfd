/*
 * Checks the Hanning window generator: the count it returns, the values it writes into the
 * caller's vector and the sum it reports through its reference argument, including inputs of zero
 * or negative length.
 */
#include "computation/WinGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// With n = 4 the centred offsets are -1.5, -0.5, 0.5 and 1.5, so the first point is 0.5·cos(-3π/4)
// + 0.5 ≈ 0.1464466 and the four points add up to exactly 2.
TEST(WinGenerator, HanningOfFourPoints) {
    std::vector<float> window(4);
    float sum = -1.0f;
    EXPECT_EQ(WinGenerator::Hanning(4, window, sum), 4);
    const float expected[] = {0.1464466f, 0.8535534f, 0.8535534f, 0.1464466f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(window[i], expected[i], 1e-6f) << i;
    EXPECT_NEAR(sum, 2.0f, 1e-6f);
}

// The expected value shifts i by (n - 1)/2 so the window is centred; n = 1 gives an offset of 0
// and a single value of 1, and the even and odd lengths check that the mirror pairs are bitwise
// equal.
TEST(WinGenerator, HanningIsSymmetricAndNeverZero) {
    for (int32_t n : {1, 2, 7, 64, 257}) {
        std::vector<float> window(static_cast<size_t>(n));
        float sum = 0.0f;
        WinGenerator::Hanning(n, window, sum);
        double total = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const double x = i - (n - 1) * 0.5;
            EXPECT_NEAR(window[i], 0.5 * std::cos(2.0 * M_PI * x / n) + 0.5, 1e-6) << n << " " << i;
            EXPECT_EQ(window[i], window[n - 1 - i]);
            EXPECT_GT(window[i], 0.0f);
            total += window[i];
        }
        // The tolerance grows by 1e-3 per point, because the float sum and the double total drift
        // apart on long windows.
        EXPECT_NEAR(sum, total, 1e-3 * n);
    }
}

// For n = 0 the sum is reset to 0 and the window is left alone; a negative length is passed back
// unchanged as the result (-3).
TEST(WinGenerator, NothingForEmptyWindows) {
    std::vector<float> window(3, 7.0f);
    float sum = 5.0f;
    EXPECT_EQ(WinGenerator::Hanning(0, window, sum), 0);
    EXPECT_EQ(sum, 0.0f);
    EXPECT_EQ(window[0], 7.0f);
    EXPECT_EQ(WinGenerator::Hanning(-3, window, sum), -3);
}

}  // namespace
