#include "computation/RangeDopplerFill.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The AVX2 transpose must give exactly what the plain one gives, also for tiles whose columns and
// chirps are not whole multiples of its 4 x 8 blocks; machines without AVX2 take the plain form.
TEST(RangeDopplerFill, Avx2AndPlainAgreeExactly) {
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    struct Case {
        size_t width, used, nfft, chirpStride;
    } cases[] = {{4, 8, 8, 4}, {13, 21, 32, 40}, {64, 64, 128, 512}, {3, 5, 8, 3}, {1, 1, 2, 1}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (const Case& c : cases) {
        std::vector<std::complex<float>> block(c.used * c.chirpStride + c.width);
        for (auto& v : block)
            v = {value(random), value(random)};
        std::vector<float> window(c.used);
        for (auto& w : window)
            w = value(random) / 1000.0f;
        std::vector<std::complex<float>> plain(c.width * c.nfft, {-1.0f, -1.0f});
        std::vector<std::complex<float>> avx2 = plain;
        RangeDopplerFill::Plain(block.data(), plain.data(), window.data(), c.width, c.chirpStride,
                                c.used, c.nfft);
        RangeDopplerFill::Avx2(block.data(), avx2.data(), window.data(), c.width, c.chirpStride,
                               c.used, c.nfft, 0);
        ASSERT_EQ(plain, avx2) << c.width << "x" << c.used;
    }
}
