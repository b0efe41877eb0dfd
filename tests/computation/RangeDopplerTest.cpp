// Range-Doppler map on synthetic chirp sequences: velocity bins, mean removal, refusals, and
// its input never being sorted range profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

using Complex = std::complex<float>;

// An owner at range-Doppler level computes range profiles in frame order even when the settings
// ask for sorted output: the map is the same as without sorting.
TEST(RangeDoppler, NeverConsumesSortedRangeProfiles) {
    ChainSettings s;
    s.Mult = 8;
    ChainSettings sorted = s;
    sorted.sortOutput = true;
    const ChainConfigs plain = MakeChainConfigs(s);
    const ChainConfigs asked = MakeChainConfigs(sorted);
    EXPECT_FALSE(RangeDoppler::RangeProfileInput(asked.rp).sortOutput);

    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.AddTarget({12.0, 3.0, 2.0, 1000.0, 0.0});
    std::vector<std::vector<int16_t>> frames = {sim.NextFrame(), sim.NextFrame()};
    auto map = [&](const RangeProfileConfig& rpConfig) {
        RangeProfile rp;
        rp.SetConfig(rpConfig);
        const size_t rows = rp.Init() / sizeof(Complex);
        std::vector<Complex> block(rows * frames.size());
        for (size_t f = 0; f < frames.size(); ++f)
            rp.Compute(frames[f].data(), &block[f * rows]);
        RangeDoppler rd;
        rd.SetConfig(plain.rd);
        std::vector<Complex> out(rd.Init() / sizeof(Complex));
        rd.Compute(block.data(), out.data());
        return out;
    };
    EXPECT_EQ(map(RangeDoppler::RangeProfileInput(asked.rp)), map(plain.rp));
    EXPECT_NE(map(asked.rp), map(plain.rp));  // what sorted input would have done
}

struct DopplerCase {
    int velNfft;
    double dopplerBin;  // on the grid of velNfft
    int expectedColumn;
    double magnitude;  // the window's gain is divided out; fewer points take part of it
};

void PrintTo(const DopplerCase& c, std::ostream* os) {
    *os << "Vel_NFFT " << c.velNfft << ", Doppler bin " << c.dopplerBin;
}

class RangeDopplerPeak : public ::testing::TestWithParam<DopplerCase> {};

TEST_P(RangeDopplerPeak, ChirpPhaseLandsAtItsVelocityBin) {
    ChainSettings s;
    s.velNfft = GetParam().velNfft;
    const ChainConfigs cfg = MakeChainConfigs(s);
    const int ranges = cfg.rd.rangeCount;
    const int bins = cfg.rd.NFFT;
    // A single complex exponential along the chirps in one range bin of every channel.
    std::vector<Complex> block(static_cast<size_t>(s.Np) * s.NrChn * ranges);
    for (int p = 0; p < s.Np; ++p) {
        for (int ch = 0; ch < s.NrChn; ++ch) {
            block[(static_cast<size_t>(p) * s.NrChn + ch) * ranges + 7] =
                std::polar(1.0f, static_cast<float>(2 * M_PI * GetParam().dopplerBin * p / bins));
        }
    }
    RangeDoppler rd;
    rd.SetConfig(cfg.rd);
    const uint32_t bytes = rd.Init();
    ASSERT_EQ(bytes, static_cast<uint32_t>(s.NrChn * ranges * bins * 8));
    std::vector<Complex> map(bytes / sizeof(Complex));
    ASSERT_TRUE(rd.Compute(block.data(), map.data()));
    for (int ch = 0; ch < s.NrChn; ++ch) {
        const Complex* row = map.data() + (static_cast<size_t>(ch) * ranges + 7) * bins;
        EXPECT_EQ(PeakBin(row, bins), GetParam().expectedColumn);
        EXPECT_NEAR(std::abs(row[GetParam().expectedColumn]), GetParam().magnitude, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeDopplerPeak,
                         ::testing::Values(DopplerCase{32, 0.0, 16, 1.0},
                                           DopplerCase{32, 5.0, 21, 1.0},
                                           DopplerCase{32, -7.0, 9, 1.0},
                                           DopplerCase{32, -16.0, 0, 1.0},
                                           DopplerCase{16, 0.0, 8, 1.0},
                                           // Only the first 8 of 16 chirps: half the window.
                                           DopplerCase{8, 2.0, 6, 0.5}));

TEST(RangeDoppler, ConstantChirpsWithMeanSubtractionGiveAZeroMap) {
    ChainSettings s;
    s.subtractMean = true;
    const ChainConfigs cfg = MakeChainConfigs(s);
    const int ranges = cfg.rd.rangeCount;
    std::vector<Complex> block(static_cast<size_t>(s.Np) * s.NrChn * ranges);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = Complex(static_cast<float>(i % ranges) * 0.25f, -0.5f);  // same in every chirp
    }
    RangeDoppler rd;
    rd.SetConfig(cfg.rd);
    std::vector<Complex> map(rd.Init() / sizeof(Complex), Complex(9, 9));
    ASSERT_TRUE(rd.Compute(block.data(), map.data()));
    EXPECT_EQ(map, std::vector<Complex>(map.size()));
    EXPECT_EQ(block, std::vector<Complex>(block.size()));  // the mean is taken out in place
}

TEST(RangeDoppler, InitRefusesUnusableSettings) {
    for (auto change :
         {+[](RangeDopplerConfig& c) { c.Tp = 0.0; }, +[](RangeDopplerConfig& c) { c.NFFT = 0; },
          +[](RangeDopplerConfig& c) { c.Np = 0; },
          +[](RangeDopplerConfig& c) { c.rangeCount = 0; }}) {
        ChainConfigs cfg = MakeChainConfigs(ChainSettings());
        change(cfg.rd);
        RangeDoppler rd;
        rd.SetConfig(cfg.rd);
        EXPECT_EQ(rd.Init(), 0u);
        std::vector<Complex> in(16), out(16, Complex(2, 2));
        EXPECT_FALSE(rd.Compute(in.data(), out.data()));
        EXPECT_EQ(out[0], Complex(2, 2));
    }
}

}  // namespace
