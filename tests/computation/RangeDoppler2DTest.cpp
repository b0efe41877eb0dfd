// Range-Doppler map straight from raw frames: planted targets land at their range and velocity
// bins in every channel (also when the range cut starts above bin 0), zeros stay zeros, and
// settings that would read or write outside the arrays are refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "computation/RangeDoppler2D.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

using Complex = std::complex<float>;

struct PlantedCase {
    const char* name;
    int minBin;
    int dopplerBin;
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeDoppler2DPlanted : public ::testing::TestWithParam<PlantedCase> {};

// One tone at range bin 21 with a Doppler step per chirp and an angle phase per channel: every
// channel's map peaks at row 21 - minBin, column Vel_NFFT / 2 + Doppler bin, with the tone's
// amplitude and the channel's own phase, so every channel's plane was transformed.
TEST_P(RangeDoppler2DPlanted, EveryChannelPeaksAtTheTargetsRangeAndVelocity) {
    ChainSettings s;
    s.minBin = GetParam().minBin;
    s.binCount = 40;
    const ChainConfigs cfg = MakeChainConfigs(s);
    const int k0 = 21;
    const int angleBin = 6;
    const double amplitude = 2000.0;
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.AddTarget({double(k0), double(GetParam().dopplerBin), double(angleBin), amplitude, 0.4});
    const std::vector<int16_t> frame = sim.NextFrame();

    RangeDoppler2D rd;
    rd.SetConfig(cfg.rp, cfg.rd);
    const uint32_t bytes = rd.Init();
    ASSERT_EQ(bytes, static_cast<uint32_t>(s.NrChn * cfg.rp.binCount * s.velNfft * 8));
    std::vector<Complex> map(bytes / sizeof(Complex));
    ASSERT_TRUE(rd.Compute(frame.data(), map.data()));

    const int rows = cfg.rp.binCount;
    const int cols = s.velNfft;
    const size_t channelValues = static_cast<size_t>(rows) * cols;
    const int wantRow = k0 - s.minBin;
    const int wantCol = cols / 2 + GetParam().dopplerBin;
    // Both windows' gains are divided out; the range window has Range_NFFT / 2 + 1 weights of
    // which N take part, so a little less than FuSca * A / 32 remains.
    const double wantMagnitude = s.FuSca * amplitude / 32.0;
    Complex first;
    for (int ch = 0; ch < s.NrChn; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const Complex* block = map.data() + ch * channelValues;
        size_t peak = 0;
        for (size_t i = 1; i < channelValues; ++i) {
            if (std::abs(block[i]) > std::abs(block[peak])) peak = i;
        }
        EXPECT_EQ(static_cast<int>(peak / cols), wantRow);
        EXPECT_EQ(static_cast<int>(peak % cols), wantCol);
        EXPECT_NEAR(std::abs(block[peak]), wantMagnitude, 0.02 * wantMagnitude);
        if (ch == 0) {
            first = block[peak];
            continue;
        }
        // Channel ch is ahead of channel 0 by the angle phase 2 pi j ch / Ang_NFFT.
        const double step =
            std::arg(std::complex<double>(block[peak]) / std::complex<double>(first));
        const double want = std::remainder(2 * M_PI * angleBin * ch / s.angNfft, 2 * M_PI);
        EXPECT_NEAR(std::remainder(step - want, 2 * M_PI), 0.0, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeDoppler2DPlanted,
                         ::testing::Values(PlantedCase{"CutFromBinZeroMovingAway", 0, -5},
                                           PlantedCase{"CutFromBinSevenStanding", 7, 0},
                                           PlantedCase{"CutFromBinThreeApproaching", 3, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RangeDoppler2D, ZeroFrameGivesZeroMap) {
    ChainSettings s;
    s.iniN = 2;
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeDoppler2D rd;
    rd.SetConfig(cfg.rp, cfg.rd);
    std::vector<Complex> map(rd.Init() / sizeof(Complex), Complex(7.0f, 7.0f));
    ASSERT_FALSE(map.empty());
    const std::vector<int16_t> frame(static_cast<size_t>(s.Mult) * s.NrChn * s.N, 0);
    ASSERT_TRUE(rd.Compute(frame.data(), map.data()));
    for (const Complex& value : map)
        ASSERT_EQ(value, Complex());
}

struct RangeDoppler2DRefusalCase {
    const char* name;
    std::function<void(ChainSettings&)> settings;
    std::function<void(ChainConfigs&)> blocks;
    const char* reason;
};

void PrintTo(const RangeDoppler2DRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeDoppler2DRefusal : public ::testing::TestWithParam<RangeDoppler2DRefusalCase> {};

// Settings under which a plane would be read or written outside its arrays: Init gives 0 with a
// reason, Compute writes nothing.
TEST_P(RangeDoppler2DRefusal, InitRefusesWithAReasonAndComputeWritesNothing) {
    ChainSettings s;
    if (GetParam().settings) GetParam().settings(s);
    ChainConfigs cfg = MakeChainConfigs(s);
    if (GetParam().blocks) GetParam().blocks(cfg);
    RangeDoppler2D rd;
    rd.SetConfig(cfg.rp, cfg.rd);
    EXPECT_EQ(rd.Init(), 0u);
    EXPECT_EQ(rd.GetInitError(), GetParam().reason);
    std::vector<int16_t> frame(static_cast<size_t>(s.Mult) * s.NrChn * s.N, 100);
    std::vector<Complex> map(16, Complex(3.0f, 3.0f));
    EXPECT_FALSE(rd.Compute(frame.data(), map.data()));
    EXPECT_EQ(map, std::vector<Complex>(16, Complex(3.0f, 3.0f)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeDoppler2DRefusal,
    ::testing::Values(
        RangeDoppler2DRefusalCase{"MultLargerThanVelNfft", [](ChainSettings& s) { s.velNfft = 8; },
                                  nullptr, "RP_Mult is larger than Vel_NFFT."},
        RangeDoppler2DRefusalCase{"MultLargerThanNp", [](ChainSettings& s) { s.Np = 8; }, nullptr,
                                  "RP_Mult is larger than Np."},
        RangeDoppler2DRefusalCase{
            "MoreSamplesThanRangeWeights", [](ChainSettings& s) { s.rangeNfft = 64; }, nullptr,
            "More samples per chirp are used than the range window holds (Range_NFFT / "
            "2 + 1)."},
        RangeDoppler2DRefusalCase{"IniNNotBelowN", [](ChainSettings& s) { s.iniN = 64; }, nullptr,
                                  "Range_IniN must lie below the smaller of N and Range_NFFT."},
        RangeDoppler2DRefusalCase{"NegativeIniN", [](ChainSettings& s) { s.iniN = -1; }, nullptr,
                                  "Range_IniN must lie below the smaller of N and Range_NFFT."},
        RangeDoppler2DRefusalCase{"CutBeyondTheRangeBins",
                                  [](ChainSettings& s) {
                                      s.minBin = 40;
                                      s.binCount = 30;
                                  },
                                  nullptr, "The range cut lies outside the range FFT."},
        RangeDoppler2DRefusalCase{"ChannelCountsDisagree", nullptr,
                                  [](ChainConfigs& c) { c.rd.NrChn = 8; },
                                  "Range profile and range-Doppler settings disagree on NrChn."},
        RangeDoppler2DRefusalCase{
            "NoChirpsPerMap", nullptr, [](ChainConfigs& c) { c.rd.Np = 0; },
            "N, NrChn, RP_Mult, Np, Range_NFFT and Vel_NFFT must be at least 1."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeDoppler2D, UnconfiguredInitFails) {
    RangeDoppler2D rd;
    EXPECT_EQ(rd.Init(), 0u);
    EXPECT_EQ(rd.GetInitError(), "Not configured.");
}

}  // namespace
