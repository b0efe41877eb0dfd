/*
 * Checks FFTWHandler against direct DFTs computed in double precision, for the 1-D "many" kinds,
 * the N-D kinds, very large plans, buffer sizing, misuse, two threads at once and reconfiguration.
 * Every test follows the same call order: Configure or ConfigureND, then the matching
 * Create*Buffers, then CreatePlan, then the Get* accessors for the buffers, filling the input, and
 * Execute. Batched transforms lie back to back in both buffers. A real kind stores only length / 2
 * + 1 bins in its last dimension, so output offsets use that count rather than the input length.
 */
#include "computation/FFTWHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using ComplexDouble = std::complex<double>;

// Returns e^{sign·2πi·numerator/length}. The default sign -1 is the forward kernel and +1 the
// backward one, so Twiddle(1, 4) is about (0, -1).
ComplexDouble Twiddle(double numerator, double length, int sign = -1) {
    const double angle = sign * 2.0 * M_PI * numerator / length;
    return ComplexDouble(std::cos(angle), std::sin(angle));
}

// FFTW keeps the real part of an element at [0] and the imaginary part at [1]. This widens both to
// double so they can be compared with the reference sums.
ComplexDouble At(const fftwf_complex* values, size_t index) {
    return ComplexDouble(values[index][0], values[index][1]);
}

// The tolerance grows with the expected magnitude, because the handler computes in float while the
// reference uses double. For |expected| = 10 each part may differ by 0.011.
void ExpectNear(ComplexDouble actual, ComplexDouble expected, const std::string& where) {
    EXPECT_NEAR(actual.real(), expected.real(), 1e-3 * (1.0 + std::abs(expected))) << where;
    EXPECT_NEAR(actual.imag(), expected.imag(), 1e-3 * (1.0 + std::abs(expected))) << where;
}

// Gives repeatable uniform values in [-1, 1) for a seed. The callers pass the length, the kind or
// a small constant as the seed, so each case gets its own fixed data.
std::vector<float> Samples(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = value(generator);
    return samples;
}

TEST(FFTWHandler, RealToComplexManyMatchesDirectDft) {
    // Covers an even and an odd length. Integer division gives 8 / 2 + 1 = 5 bins for 8 and 7 / 2
    // + 1 = 4 bins for 7.
    for (uint32_t length : {8u, 7u}) {
        const uint32_t count = 3;
        FFTWHandler fft;
        fft.Configure(FFTWHandler::kRealToComplex, length, count);
        ASSERT_TRUE(fft.CreateRealBuffers());
        ASSERT_TRUE(fft.CreatePlan());
        float* in = nullptr;
        fftwf_complex* out = nullptr;
        ASSERT_EQ(fft.GetRealInput(in), length * count);
        const uint32_t bins = length / 2 + 1;
        ASSERT_EQ(fft.GetOutput(out), bins * count);
        // Transform t takes x[t * length .. t * length + length - 1], matching how the input
        // buffer is split into transforms.
        const std::vector<float> x = Samples(length * count, length);
        std::copy(x.begin(), x.end(), in);
        fft.Execute();
        for (uint32_t t = 0; t < count; ++t) {
            for (uint32_t k = 0; k < bins; ++k) {
                ComplexDouble expected;
                for (uint32_t n = 0; n < length; ++n) {
                    // Computes the forward DFT sum over n of x[n]·e^{-2πikn/N}. Only the stored
                    // bins 0..length/2 are compared.
                    expected += double(x[t * length + n]) * Twiddle(double(k) * n, length);
                }
                ExpectNear(At(out, t * bins + k), expected,
                           "length " + std::to_string(length) + " t " + std::to_string(t));
            }
        }
    }
}

TEST(FFTWHandler, ComplexManyForwardAndBackwardMatchDirectDft) {
    const uint32_t length = 6;
    const uint32_t count = 2;
    // The backward reference uses sign +1 with no 1/N factor, so the test expects the backward
    // transform to be unnormalized.
    for (uint32_t kind : {FFTWHandler::kComplexForward, FFTWHandler::kComplexBackward}) {
        FFTWHandler fft;
        fft.Configure(kind, length, count);
        ASSERT_TRUE(fft.CreateComplexBuffers());
        ASSERT_TRUE(fft.CreatePlan());
        fftwf_complex* in = nullptr;
        fftwf_complex* out = nullptr;
        ASSERT_EQ(fft.GetComplexInput(in), length * count);
        ASSERT_EQ(fft.GetOutput(out), length * count);
        const std::vector<float> x = Samples(2 * length * count, kind);
        // Consecutive pairs of samples become the real and imaginary parts of one element.
        for (uint32_t i = 0; i < length * count; ++i) {
            in[i][0] = x[2 * i];
            in[i][1] = x[2 * i + 1];
        }
        fft.Execute();
        const int sign = kind == FFTWHandler::kComplexForward ? -1 : 1;
        for (uint32_t t = 0; t < count; ++t) {
            for (uint32_t k = 0; k < length; ++k) {
                ComplexDouble expected;
                for (uint32_t n = 0; n < length; ++n) {
                    expected +=
                        ComplexDouble(x[2 * (t * length + n)], x[2 * (t * length + n) + 1]) *
                        Twiddle(double(k) * n, length, sign);
                }
                ExpectNear(At(out, t * length + k), expected, "kind " + std::to_string(kind));
            }
        }
    }
}

// A two-dimensional real transform of 4 × 6 points applied to three planes. Each plane yields 4
// rows of 6 / 2 + 1 = 4 bins, so 72 floats go in and 48 complex values come out.
TEST(FFTWHandler, RealToComplexNdTransformsEveryPlane) {
    const uint32_t dims[] = {4, 6};
    const uint32_t planes = 3;
    FFTWHandler fft;
    ASSERT_NE(fft.ConfigureND(FFTWHandler::kRealToComplexND, 2, dims, planes), nullptr);
    ASSERT_TRUE(fft.CreateRealBuffersND());
    ASSERT_TRUE(fft.CreatePlan());
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    const uint32_t rows = dims[0], cols = dims[1], half = cols / 2 + 1;
    ASSERT_EQ(fft.GetRealInput(in), planes * rows * cols);
    ASSERT_EQ(fft.GetOutput(out), planes * rows * half);
    const std::vector<float> x = Samples(planes * rows * cols, 3);
    std::copy(x.begin(), x.end(), in);
    fft.Execute();
    for (uint32_t p = 0; p < planes; ++p) {
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t k = 0; k < half; ++k) {
                ComplexDouble expected;
                for (uint32_t a = 0; a < rows; ++a) {
                    for (uint32_t b = 0; b < cols; ++b) {
                        // The reference multiplies the row and column kernels, which gives the
                        // separable 2-D DFT. Rows keep all 4 bins and only the columns are halved.
                        expected += double(x[(p * rows + a) * cols + b]) *
                                    Twiddle(double(r) * a, rows) * Twiddle(double(k) * b, cols);
                    }
                }
                ExpectNear(At(out, (p * rows + r) * half + k), expected,
                           "plane " + std::to_string(p));
            }
        }
    }
}

// A three-dimensional complex forward transform of 2 × 3 × 4 points on two arrays of 24 elements
// each.
TEST(FFTWHandler, ComplexNdForwardMatchesDirectDft) {
    const uint32_t dims[] = {2, 3, 4};
    const uint32_t arrays = 2;
    FFTWHandler fft;
    ASSERT_NE(fft.ConfigureND(FFTWHandler::kComplexForwardND, 3, dims, arrays), nullptr);
    ASSERT_TRUE(fft.CreateComplexBuffersND());
    ASSERT_TRUE(fft.CreatePlan());
    fftwf_complex* in = nullptr;
    fftwf_complex* out = nullptr;
    const uint32_t size = 2 * 3 * 4;
    ASSERT_EQ(fft.GetComplexInput(in), arrays * size);
    ASSERT_EQ(fft.GetOutput(out), arrays * size);
    const std::vector<float> x = Samples(2 * arrays * size, 4);
    for (uint32_t i = 0; i < arrays * size; ++i) {
        in[i][0] = x[2 * i];
        in[i][1] = x[2 * i + 1];
    }
    fft.Execute();
    for (uint32_t p = 0; p < arrays; ++p) {
        for (uint32_t k0 = 0; k0 < 2; ++k0) {
            for (uint32_t k1 = 0; k1 < 3; ++k1) {
                for (uint32_t k2 = 0; k2 < 4; ++k2) {
                    ComplexDouble expected;
                    for (uint32_t a = 0; a < 2; ++a) {
                        for (uint32_t b = 0; b < 3; ++b) {
                            for (uint32_t c = 0; c < 4; ++c) {
                                // The index is row-major, with the last dimension fastest. The
                                // output offset uses the same layout.
                                const uint32_t i = p * size + (a * 3 + b) * 4 + c;
                                expected += ComplexDouble(x[2 * i], x[2 * i + 1]) *
                                            Twiddle(double(k0) * a, 2) *
                                            Twiddle(double(k1) * b, 3) * Twiddle(double(k2) * c, 4);
                            }
                        }
                    }
                    ExpectNear(At(out, p * size + (k0 * 3 + k1) * 4 + k2), expected,
                               "array " + std::to_string(p));
                }
            }
        }
    }
}

// Plans of more points than a single timing run may take: each must be made without timing runs
// (FFTW leaves the arrays of an estimated plan as they were) and transform as any plan does, a
// tone into one bin of its transform.
struct LargePlanCase {
    // Used as the test's name by PrintTo and by the instantiation's name lambda.
    const char* name;
    uint32_t kind;
    std::vector<uint32_t> dims;  // one length for the 1-D kinds, slowest first for N-D
    // The number of transforms for the 1-D kinds, or the number of arrays for the N-D kinds.
    uint32_t count;
};

void PrintTo(const LargePlanCase& c, std::ostream* os) {
    *os << c.name;
}

class LargePlan : public ::testing::TestWithParam<LargePlanCase> {};

// The input is filled with a known pattern before CreatePlan and checked afterwards. A plan made
// with timing runs would overwrite it, while an estimated plan leaves it as it was.
TEST_P(LargePlan, IsMadeWithoutTimingRunsAndTransformsAToneIntoItsBin) {
    const LargePlanCase& c = GetParam();
    // A case is treated as N-D only when it gives more than one length, so every 1-D kind must
    // list exactly one.
    const bool nd = c.dims.size() > 1;
    const bool real =
        c.kind == FFTWHandler::kRealToComplex || c.kind == FFTWHandler::kRealToComplexND;
    FFTWHandler fft;
    if (nd) {
        ASSERT_NE(fft.ConfigureND(c.kind, int32_t(c.dims.size()), c.dims.data(), c.count), nullptr);
    } else {
        fft.Configure(c.kind, c.dims[0], c.count);
    }
    const bool buffers = real ? (nd ? fft.CreateRealBuffersND() : fft.CreateRealBuffers())
                              : (nd ? fft.CreateComplexBuffersND() : fft.CreateComplexBuffers());
    ASSERT_TRUE(buffers);
    float* realIn = nullptr;
    fftwf_complex* complexIn = nullptr;
    const uint32_t inLength = real ? fft.GetRealInput(realIn) : fft.GetComplexInput(complexIn);
    float* in = real ? realIn : reinterpret_cast<float*>(complexIn);
    // The complex input holds interleaved real and imaginary parts, so its float count is twice
    // its element count.
    const size_t floats = size_t(inLength) * (real ? 1 : 2);
    for (size_t i = 0; i < floats; ++i) {
        // The value depends on the index, so any write made by the planner is very likely to show
        // up as a changed element.
        in[i] = float(i % 251);
    }
    ASSERT_TRUE(fft.CreatePlan());
    size_t touched = 0;
    for (size_t i = 0; i < floats; ++i) {
        touched += in[i] != float(i % 251) ? 1 : 0;
    }
    EXPECT_EQ(touched, 0u) << "values overwritten while planning: the plan was timed";

    // Transform t (array t of the N-D kinds) carries one tone: cos (real) or e^{+j...} (complex)
    // at bin (t + 1) * 3 of each dimension, which the forward transform puts into that bin alone.
    uint64_t points = 1;
    for (uint32_t d : c.dims)
        points *= d;
    std::vector<uint32_t> bins(c.dims.size());
    fftwf_complex* out = nullptr;
    fft.GetOutput(out);
    std::vector<uint64_t> outDims(c.dims.begin(), c.dims.end());
    // The real kinds halve only the last dimension of the output, to dims.back() / 2 + 1.
    if (real) outDims.back() = c.dims.back() / 2 + 1;
    uint64_t outPoints = 1;
    for (uint64_t d : outDims)
        outPoints *= d;
    for (uint32_t t = 0; t < c.count; ++t) {
        for (size_t d = 0; d < c.dims.size(); ++d)
            bins[d] = (t + 1) * 3 % (c.dims[d] / 2);
        for (uint64_t i = 0; i < points; ++i) {
            double phase = 0.0;
            uint64_t rest = i;
            // Splits the flat index into coordinates, last dimension first, and adds
            // bin·coordinate/length for each dimension. The sum is the tone's phase in cycles.
            for (size_t d = c.dims.size(); d-- > 0;) {
                phase += double(bins[d]) * double(rest % c.dims[d]) / c.dims[d];
                rest /= c.dims[d];
            }
            const double angle = 2.0 * M_PI * phase;
            if (real) {
                in[t * points + i] = float(std::cos(angle));
            } else {
                in[2 * (t * points + i)] = float(std::cos(angle));
                in[2 * (t * points + i) + 1] = float(std::sin(angle));
            }
        }
    }
    fft.Execute();
    // A real cosine splits its energy between +k and -k, so the stored bin gets N/2. The complex
    // exponential puts all of it into one bin, giving N.
    const double peak = real ? points / 2.0 : double(points);
    // Checks about three transforms spread across the batch. With count 1025 the step is 341, so t
    // takes 0, 341, 682 and 1023. With count 1 the step is max(1, 0) = 1.
    for (uint32_t t = 0; t < c.count; t += std::max(1u, c.count / 3)) {
        uint64_t at = 0;
        for (size_t d = 0; d < c.dims.size(); ++d) {
            // Flattens the bin coordinates row-major over the output dimensions, which for real
            // kinds have the halved last dimension.
            at = at * outDims[d] + (t + 1) * 3 % (c.dims[d] / 2);
        }
        const std::string where = "transform " + std::to_string(t);
        ExpectNear(At(out, t * outPoints + at), ComplexDouble(peak, 0.0), where);
        // The neighbouring bin and bin 0 are divided by the peak, so a residue of 1e-3 relative to
        // the peak is tolerated there.
        ExpectNear(At(out, t * outPoints + at + 1) / peak, ComplexDouble(0.0, 0.0),
                   where + ", next bin");
        ExpectNear(At(out, t * outPoints) / peak, ComplexDouble(0.0, 0.0), where + ", bin 0");
    }
}

// 65 real transforms of 65536 points, 1025 complex transforms of 4096 points, and one real cube of
// 128 × 256 × 256 points.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LargePlan,
    ::testing::Values(
        LargePlanCase{"RealManyOf65536", FFTWHandler::kRealToComplex, {65536}, 65},
        LargePlanCase{"ComplexManyOf4096", FFTWHandler::kComplexForward, {4096}, 1025},
        LargePlanCase{"RealCubeOf8M", FFTWHandler::kRealToComplexND, {128, 256, 256}, 1}),
    [](const ::testing::TestParamInfo<LargePlanCase>& info) { return info.param.name; });

TEST(FFTWHandler, BufferSizesOfTheRealKind) {
    FFTWHandler fft;
    fft.Configure(FFTWHandler::kRealToComplex, 2048, 8);
    ASSERT_TRUE(fft.CreateRealBuffers());
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    // 2048 × 8 = 16384 real inputs, and (2048 / 2 + 1) × 8 = 8200 complex outputs.
    EXPECT_EQ(fft.GetRealInput(in), 16384u);
    EXPECT_EQ(fft.GetOutput(out), 8200u);
    fftwf_complex* complexIn = nullptr;
    // A real kind has no complex input, so the getter reports 0 and leaves the pointer null.
    EXPECT_EQ(fft.GetComplexInput(complexIn), 0u);
    EXPECT_EQ(complexIn, nullptr);
}

TEST(FFTWHandler, KindMismatchReleasesEverything) {
    FFTWHandler fft;
    fft.Configure(FFTWHandler::kComplexForward, 64, 4);
    ASSERT_TRUE(fft.CreateComplexBuffers());
    // Asking a complex kind for real buffers fails and also releases the complex buffers made just
    // before. Afterwards the output getter reports nothing and CreatePlan fails.
    EXPECT_FALSE(fft.CreateRealBuffers());
    fftwf_complex* out = nullptr;
    EXPECT_EQ(fft.GetOutput(out), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(fft.CreatePlan());
    fft.Release();
    // Calling Release twice in a row must be harmless.
    fft.Release();

    FFTWHandler nd;
    // N-D buffers need a prior ConfigureND. A ConfigureND with zero dimensions and no lengths
    // returns null.
    EXPECT_FALSE(nd.CreateComplexBuffersND());
    EXPECT_EQ(nd.ConfigureND(FFTWHandler::kRealToComplexND, 0, nullptr, 1), nullptr);
    EXPECT_FALSE(nd.CreateRealBuffersND());

    FFTWHandler unknown;
    // Kind 7 is not one of the handler's kinds, so no plan can be made for it.
    unknown.Configure(7, 8, 1);
    EXPECT_FALSE(unknown.CreatePlan());
    unknown.Execute();  // no plan: nothing happens
}

TEST(FFTWHandler, ImpossibleSizesAreRefused) {
    FFTWHandler empty;
    empty.Configure(FFTWHandler::kRealToComplex, 0, 4);
    EXPECT_FALSE(empty.CreateRealBuffers());
    FFTWHandler huge;
    // 2^20 × 2^12 complex elements and the 2^16 × 2^16 real plane both reach 2^32 points. Both
    // requests must be refused, as must a zero length.
    huge.Configure(FFTWHandler::kComplexForward, 1u << 20, 1u << 12);
    EXPECT_FALSE(huge.CreateComplexBuffers());
    const uint32_t dims[] = {1u << 16, 1u << 16};
    FFTWHandler hugeNd;
    hugeNd.ConfigureND(FFTWHandler::kRealToComplexND, 2, dims, 1);
    EXPECT_FALSE(hugeNd.CreateRealBuffersND());
}

TEST(FFTWHandler, TwoThreadsPlanAtOnce) {
    std::mutex mutex;
    std::condition_variable gate;
    int ready = 0;
    bool results[2] = {false, false};
    // Both threads wait at the gate until both have arrived, so their planning overlaps. The
    // lengths are 128 and 192.
    auto work = [&](int index) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++ready;
            gate.notify_all();
            gate.wait(lock, [&] { return ready == 2; });
        }
        const uint32_t length = 128 + 64 * index;
        const uint32_t count = 16;
        FFTWHandler fft;
        fft.Configure(FFTWHandler::kComplexForward, length, count);
        // On a failure the thread returns early, leaving its result false.
        if (!fft.CreateComplexBuffers() || !fft.CreatePlan()) return;
        fftwf_complex* in = nullptr;
        fftwf_complex* out = nullptr;
        fft.GetComplexInput(in);
        fft.GetOutput(out);
        bool ok = true;
        for (int round = 0; round < 20; ++round) {
            for (uint32_t i = 0; i < length * count; ++i) {
                // Each transform holds a unit impulse at n = 1, whose forward DFT is exactly
                // Twiddle(k, length). The input is refilled every round before the plan is
                // executed again.
                in[i][0] = (i % length) == 1 ? 1.0f : 0.0f;
                in[i][1] = 0.0f;
            }
            fft.Execute();
            for (uint32_t t = 0; t < count; ++t) {
                for (uint32_t k = 0; k < length; ++k) {
                    const ComplexDouble expected = Twiddle(double(k), length);
                    ok = ok && std::abs(At(out, t * length + k) - expected) < 1e-4;
                }
            }
        }
        // Each thread writes only its own slot, and the main thread reads the slots only after
        // both joins.
        results[index] = ok;
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
}

}  // namespace

namespace {

// Reconfiguring and recreating the buffers drops the old plan, and the new sizes follow the new
// configuration: 32 inputs and 32 / 2 + 1 = 17 bins.
TEST(FFTWHandler, RepeatedInitReplacesArraysAndPlan) {
    FFTWHandler fft;
    fft.Configure(FFTWHandler::kRealToComplex, 16, 2);
    ASSERT_TRUE(fft.CreateRealBuffers());
    ASSERT_TRUE(fft.CreatePlan());
    fft.Configure(FFTWHandler::kRealToComplex, 32, 1);
    ASSERT_TRUE(fft.CreateRealBuffers());
    EXPECT_FALSE(fft.HasPlan());
    ASSERT_TRUE(fft.CreatePlan());
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    ASSERT_EQ(fft.GetRealInput(in), 32u);
    ASSERT_EQ(fft.GetOutput(out), 17u);
    // Constant ones put all their sum, 32, into bin 0, leaving bin 1 near zero.
    std::fill(in, in + 32, 1.0f);
    fft.Execute();
    EXPECT_NEAR(out[0][0], 32.0f, 1e-4f);
    EXPECT_NEAR(std::abs(At(out, 1)), 0.0, 1e-4);
}

}  // namespace
