// Range profile on small synthetic frames: layouts, sizes, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "computation/RangeProfile.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

using Complex = std::complex<float>;

// Chirp m of channel ch carries a tone at range bin 4 + m * NrChn + ch, so every output row
// tells which chirp and channel it holds.
std::vector<int16_t> TaggedFrame(const ChainSettings& s) {
    // Samples are laid out chirp-major, then by channel, then by sample index, with N samples for
    // each chirp.
    std::vector<int16_t> frame(static_cast<size_t>(s.Mult) * s.NrChn * s.N);
    for (int m = 0; m < s.Mult; ++m) {
        for (int ch = 0; ch < s.NrChn; ++ch) {
            // Each (chirp, channel) pair gets its own bin; e.g. chirp 1, channel 2 with NrChn 4
            // gives bin 10.
            const int bin = 4 + m * s.NrChn + ch;
            for (int i = 0; i < s.N; ++i) {
                frame[(static_cast<size_t>(m) * s.NrChn + ch) * s.N + i] = static_cast<int16_t>(
                    std::lround(1000.0 * std::cos(2 * M_PI * bin * i / s.rangeNfft)));
            }
        }
    }
    return frame;
}

// row is an output row index; chirp and channel name the input whose tagged bin should peak in
// that row.
struct LayoutCase {
    bool sortOutput;
    int row;
    int chirp;
    int channel;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << (c.sortOutput ? "sorted" : "frame order") << ", row " << c.row;
}

class RangeProfileLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RangeProfileLayout, RowsInFrameOrderOrSortedByChannel) {
    ChainSettings s;
    s.Mult = 2;
    s.NrChn = 4;
    s.sortOutput = GetParam().sortOutput;
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    const uint32_t bytes = rp.Init();
    // Each output row holds binCount complex floats of 8 bytes, and there is one row per chirp per
    // channel.
    ASSERT_EQ(bytes, static_cast<uint32_t>(s.NrChn * s.Mult * cfg.rp.binCount * 8));
    std::vector<Complex> out(bytes / sizeof(Complex));
    const std::vector<int16_t> frame = TaggedFrame(s);
    ASSERT_TRUE(rp.Compute(frame.data(), out.data()));
    const int bins = cfg.rp.binCount;
    EXPECT_EQ(PeakBin(out.data() + GetParam().row * bins, bins),
              4 + GetParam().chirp * s.NrChn + GetParam().channel);
}

// In frame order, row = chirp * NrChn + channel (1 = 0 * 4 + 1, 6 = 1 * 4 + 2). Sorted by channel,
// row = channel * Mult + chirp (1 = 0 * 2 + 1, 6 = 3 * 2 + 0).
INSTANTIATE_TEST_SUITE_P(Cases, RangeProfileLayout,
                         ::testing::Values(LayoutCase{false, 1, 0, 1}, LayoutCase{true, 1, 1, 0},
                                           LayoutCase{false, 6, 1, 2}, LayoutCase{true, 6, 0, 3}));

struct RangeProfileRefusalCase {
    const char* name;
    // Captureless lambdas in the cases below convert to this plain function pointer.
    void (*change)(RangeProfileConfig&);
};

void PrintTo(const RangeProfileRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeProfileRefusal : public ::testing::TestWithParam<RangeProfileRefusalCase> {};

TEST_P(RangeProfileRefusal, InitGivesZeroAndComputeDoesNothing) {
    ChainConfigs cfg = MakeChainConfigs(ChainSettings());
    GetParam().change(cfg.rp);
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    EXPECT_EQ(rp.Init(), 0u);
    // The frame is made nonzero and out is prefilled with 3 + 3i, so any write by a refused
    // Compute would show.
    std::vector<int16_t> frame(64 * 4 * 16, 100);
    std::vector<Complex> out(4, Complex(3, 3));
    EXPECT_FALSE(rp.Compute(frame.data(), out.data()));
    EXPECT_EQ(out[0], Complex(3, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeProfileRefusal,
    ::testing::Values(
        RangeProfileRefusalCase{"NoScaleFactor", [](RangeProfileConfig& c) { c.FuSca = 0.0; }},
        RangeProfileRefusalCase{"NoRampTime", [](RangeProfileConfig& c) { c.TRampUp = 0.0; }},
        RangeProfileRefusalCase{"SkipsWholeChirp", [](RangeProfileConfig& c) { c.iniN = c.N; }},
        RangeProfileRefusalCase{"NegativeSkip", [](RangeProfileConfig& c) { c.iniN = -1; }},
        RangeProfileRefusalCase{"CutBeyondSpectrum",
                                [](RangeProfileConfig& c) { c.binCount += 1; }},
        RangeProfileRefusalCase{"NoChannels", [](RangeProfileConfig& c) { c.NrChn = 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeProfile, ZeroFrameGivesZeroProfiles) {
    const ChainConfigs cfg = MakeChainConfigs(ChainSettings());
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    // The prefill of 5 + 5i means every output element must be overwritten with zero for the check
    // to pass.
    std::vector<Complex> out(rp.Init() / sizeof(Complex), Complex(5, 5));
    std::vector<int16_t> frame(static_cast<size_t>(cfg.rp.N) * cfg.rp.NrChn * cfg.rp.Mult, 0);
    ASSERT_TRUE(rp.Compute(frame.data(), out.data()));
    EXPECT_EQ(out, std::vector<Complex>(out.size()));
}

// With fewer FFT points than samples only the first Range_NFFT - iniN samples after iniN count.
TEST(RangeProfile, ShortTransformIgnoresTheRestOfTheChirp) {
    ChainSettings s;
    s.rangeNfft = 32;
    s.iniN = 2;
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    const uint32_t bytes = rp.Init();
    ASSERT_GT(bytes, 0u);
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    // Noise with a fixed seed makes the used samples nonzero, so the equality below is a real
    // comparison.
    sim.SetNoise(300.0, 9);
    std::vector<int16_t> frame = sim.NextFrame();
    std::vector<Complex> first(bytes / sizeof(Complex));
    ASSERT_TRUE(rp.Compute(frame.data(), first.data()));
    // This loop covers every chirp of every channel, because frame.size() / N is Mult * NrChn.
    for (size_t chirp = 0; chirp < frame.size() / s.N; ++chirp) {
        frame[chirp * s.N + 0] = 12345;  // skipped by iniN
        frame[chirp * s.N + 1] = -12345;
        // With Range_NFFT 32 and iniN 2, samples 2 to 31 are the ones used; overwriting samples 0,
        // 1 and 32 onward must leave the output bit for bit the same.
        for (int i = s.rangeNfft; i < s.N; ++i)
            frame[chirp * s.N + i] = 777;  // behind the FFT
    }
    std::vector<Complex> second(bytes / sizeof(Complex));
    ASSERT_TRUE(rp.Compute(frame.data(), second.data()));
    EXPECT_EQ(first, second);
}

}  // namespace
