// The three computation levels against the numpy reference (tests/reference/fmcw_chain.py) and
// against the analytic positions of synthetic FMCW targets.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "public/Levels.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"
#include "support/FakeConfigReader.h"
#include "support/TestPaths.h"

namespace {

using Complex = std::complex<float>;

struct ChainOutput {
    std::vector<Complex> rp;                         // every range-profile frame
    std::vector<Complex> rd;                         // every map
    std::vector<uint8_t> dl;                         // every detection-list frame
    std::vector<std::vector<Detection>> detections;  // per map, output order
};

// Runs the C++ levels the way an owner at detection-list level does.
ChainOutput RunChain(const ChainConfigs& cfg, const std::vector<std::vector<int16_t>>& raw) {
    RangeProfile rp;
    rp.SetConfig(RangeDoppler::RangeProfileInput(cfg.rp));
    const uint32_t rpBytes = rp.Init();
    RangeDoppler rd;
    rd.SetConfig(cfg.rd);
    const uint32_t rdBytes = rd.Init();
    DetectionList dl;
    dl.SetConfig(cfg.dl);
    const uint32_t dlBytes = dl.Init();
    EXPECT_GT(rpBytes, 0u);
    EXPECT_GT(rdBytes, 0u);
    EXPECT_GT(dlBytes, 0u);

    const size_t rpValues = rpBytes / sizeof(Complex);
    const size_t rdValues = rdBytes / sizeof(Complex);
    const int perMap = cfg.rd.Np / cfg.rp.Mult;
    std::vector<Complex> block(rpValues * perMap);
    std::vector<Complex> map(rdValues);
    std::vector<uint8_t> frame(dlBytes);
    ChainOutput out;
    int filled = 0;
    for (const std::vector<int16_t>& f : raw) {
        Complex* slot = block.data() + filled * rpValues;
        EXPECT_TRUE(rp.Compute(f.data(), slot));
        out.rp.insert(out.rp.end(), slot, slot + rpValues);
        if (++filled < perMap) continue;
        filled = 0;
        EXPECT_TRUE(rd.Compute(block.data(), map.data()));
        out.rd.insert(out.rd.end(), map.begin(), map.end());
        EXPECT_TRUE(dl.Compute(map.data(), frame.data()));
        out.dl.insert(out.dl.end(), frame.begin(), frame.end());
        std::vector<Detection> dets;
        DetectionList::ReadDetections(
            frame.data(), static_cast<int32_t>(frame.size()), dets, cfg.dl.NumDetections,
            cfg.dl.NrChn, static_cast<int32_t>(DetectionList::GetRecordSize(cfg.dl.NrChn)));
        out.detections.push_back(dets);
    }
    return out;
}

std::string RunChainReference(const std::string& args) {
    int status = -1;
    const std::string out = TestPaths::RunCapture(
        TestPaths::Python() + " " + TestPaths::SourcePath("tests/reference/fmcw_chain.py") + " " +
            args + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

struct ReferenceCase {
    const char* name;
    ChainSettings settings;
};

ChainSettings Variant(void (*change)(ChainSettings&)) {
    ChainSettings s;
    s.Mult = 8;
    s.numDetections = 12;
    change(s);
    return s;
}

const ReferenceCase kReferenceCases[] = {
    {"Defaults", Variant([](ChainSettings&) {})},
    {"AscendingInterpolatedMeanFree", Variant([](ChainSettings& s) {
         s.sortAsc = true;
         s.interpolate = true;
         s.subtractMean = true;
     })},
    {"ShortTransformsAndCut", Variant([](ChainSettings& s) {
         s.rangeNfft = 48;  // fewer points than samples per chirp
         s.iniN = 3;
         s.velNfft = 8;  // fewer points than chirps
         s.minBin = 3;
         s.binCount = 18;
         s.flip = true;
         s.interpolate = true;
     })},
    // An odd velocity transform: zero velocity at column 15 of 31, the targets' negative and
    // positive velocities on their own bins.
    {"OddVelocityTransform", Variant([](ChainSettings& s) { s.velNfft = 31; })},
    // Odd angle transforms: straight ahead at column A // 2, every bin of the transform in a
    // column of its own, also between columns and down to three points for two channels.
    {"OddAngleTransformInterpolated", Variant([](ChainSettings& s) {
         s.angNfft = 63;
         s.interpolate = true;
     })},
    {"OddAngleTransformFlipped", Variant([](ChainSettings& s) {
         s.angNfft = 7;
         s.flip = true;
     })},
    {"ThreePointAngleTransform", Variant([](ChainSettings& s) {
         s.angNfft = 3;
         s.NrChn = 2;
     })},
    // No angle: straight ahead, also where a flip or an interpolation would move it.
    {"OneChannelFlippedInterpolated", Variant([](ChainSettings& s) {
         s.NrChn = 1;
         s.flip = true;
         s.interpolate = true;
         s.cal = {{0.5f, -0.25f}};
     })},
    {"ThresholdRampAndCalibration", Variant([](ChainSettings& s) {
         s.mult = 1.2;
         s.mult2 = 2.5;
         s.range1Bin = -4;  // ramp starting below the map
         s.range2Bin = 30;
         s.oldMult = 0.8;
         s.cal = {{1.0f, 0.0f}, {0.5f, 0.25f}, {-0.75f, 0.1f}, {0.2f, -1.0f}};
     })},
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ChainReference, LevelsMatchNumpyAndDetectionsMatchExactlyOnTheSameMaps) {
    const ChainConfigs cfg = MakeChainConfigs(GetParam().settings);
    const ChainSettings& s = GetParam().settings;
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(150.0, 7);
    std::vector<std::vector<int16_t>> raw;
    std::vector<int16_t> all;
    const int maps = 4;
    const int perMap = s.Np / s.Mult;
    for (int i = 0; i < maps * perMap; ++i) {
        if (i == perMap) {  // targets appear after a background map
            sim.AddTarget({14.0, 3.0, 5.0, 1500.0, 0.3});
            sim.AddTarget({9.0, -4.0, -7.0, 900.0, 1.1});
        }
        raw.push_back(sim.NextFrame());
        all.insert(all.end(), raw.back().begin(), raw.back().end());
    }
    const ChainOutput cpp = RunChain(cfg, raw);

    const std::string dir = TestPaths::MakeTempDir("korvante-chain");
    { std::ofstream(dir + "/config.json") << ChainConfigJson(cfg); }
    WriteBinary(dir + "/raw.bin", all);
    RunChainReference("chain " + dir + "/config.json " + dir + "/raw.bin " +
                      std::to_string(raw.size()) + " " + dir);
    const auto refRp = ReadBinary<Complex>(dir + "/rp.bin");
    const auto refRd = ReadBinary<Complex>(dir + "/rd.bin");
    ASSERT_EQ(refRp.size(), cpp.rp.size());
    ASSERT_EQ(refRd.size(), cpp.rd.size());
    EXPECT_LT(RelativeError(cpp.rp, refRp), 2e-5);
    EXPECT_LT(RelativeError(cpp.rd, refRd), 2e-5);

    // Discrete decisions: the reference detects on the C++ maps.
    WriteBinary(dir + "/cpp_rd.bin", cpp.rd);
    RunChainReference("detect " + dir + "/config.json " + dir + "/cpp_rd.bin " +
                      std::to_string(maps) + " " + dir);
    const auto refDl = ReadBinary<uint8_t>(dir + "/dl.bin");
    ASSERT_EQ(refDl.size(), cpp.dl.size());
    const size_t record = DetectionList::GetRecordSize(s.NrChn);
    size_t total = 0;
    for (int m = 0; m < maps; ++m) {
        std::vector<Detection> want;
        DetectionList::ReadDetections(refDl.data() + m * record * s.numDetections,
                                      static_cast<int32_t>(record * s.numDetections), want,
                                      s.numDetections, s.NrChn, static_cast<int32_t>(record));
        const std::vector<Detection>& got = cpp.detections[m];
        ASSERT_EQ(got.size(), want.size()) << "map " << m;
        total += got.size();
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("map " + std::to_string(m) + " detection " + std::to_string(i));
            // The reference places the bins from the chirp itself.
            EXPECT_FLOAT_EQ(got[i].range, want[i].range);
            EXPECT_FLOAT_EQ(got[i].radialVelocity, want[i].radialVelocity);
            EXPECT_EQ(got[i].magnitude, want[i].magnitude);
            EXPECT_EQ(got[i].meanLevel, want[i].meanLevel);
            EXPECT_NEAR(got[i].angle, want[i].angle, 1e-3);
            EXPECT_EQ(got[i].channelValues, want[i].channelValues);
        }
    }
    // The first map only fills the clutter map; the later ones must detect something.
    EXPECT_TRUE(cpp.detections[0].empty());
    EXPECT_GT(total, 2u);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainReference, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Analytic positions: one target, no noise.
TEST(ChainTargets, RangeProfileAndMapPeakAtTheTargetWithTheExpectedValue) {
    ChainSettings s;
    s.Mult = 16;
    const ChainConfigs cfg = MakeChainConfigs(s);
    const int k0 = 21;
    const int d0 = -5;
    const int j = 6;
    const double amplitude = 2000.0;
    const double phase = 0.7;
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.AddTarget({double(k0), double(d0), double(j), amplitude, phase});
    const ChainOutput out = RunChain(cfg, {sim.NextFrame()});

    const int bins = cfg.rp.binCount;
    for (int m = 0; m < s.Mult; ++m) {
        for (int ch = 0; ch < s.NrChn; ++ch) {
            const Complex* row = out.rp.data() + (m * s.NrChn + ch) * bins;
            int peak = 0;
            for (int k = 1; k < bins; ++k) {
                if (std::abs(row[k]) > std::abs(row[peak])) peak = k;
            }
            EXPECT_EQ(peak, k0);
            // cal * FuSca * A / 32 at the tone's phase in the middle of the chirp.
            const double arg =
                phase + 2 * M_PI * d0 * m / s.velNfft + 2 * M_PI * j * ch / s.angNfft;
            const std::complex<double> want = std::polar(s.FuSca * amplitude / 32.0, arg);
            EXPECT_LT(std::abs(std::complex<double>(row[k0]) - want), 0.01 * std::abs(want))
                << "chirp " << m << " channel " << ch;
        }
    }
    const int v = s.velNfft;
    for (int ch = 0; ch < s.NrChn; ++ch) {
        const Complex* block = out.rd.data() + static_cast<size_t>(ch) * bins * v;
        size_t peak = 0;
        for (size_t i = 1; i < static_cast<size_t>(bins) * v; ++i) {
            if (std::abs(block[i]) > std::abs(block[peak])) peak = i;
        }
        EXPECT_EQ(static_cast<int>(peak / v), k0);
        EXPECT_EQ(static_cast<int>(peak % v), v / 2 + d0);
        // The Doppler window's gain is divided out again.
        EXPECT_NEAR(std::abs(block[peak]), s.FuSca * amplitude / 32.0,
                    0.01 * s.FuSca * amplitude / 32.0);
    }
}

struct TargetCase {
    const char* name;
    bool sortAsc;
    int numDetections;
    std::vector<int> expectedRangeBins;  // in output order
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainTargetList : public ::testing::TestWithParam<TargetCase> {};

// Two targets after a background map of noise: reported at their range, velocity and angle;
// with one detection allowed, ascending order keeps the nearer, descending the farther.
TEST_P(ChainTargetList, ReportsTargetsAtTheirRangeVelocityAndAngle) {
    ChainSettings s;
    s.Mult = 8;
    s.minBin = 4;
    s.binCount = 50;
    s.sortAsc = GetParam().sortAsc;
    s.numDetections = GetParam().numDetections;
    const ChainConfigs cfg = MakeChainConfigs(s);
    struct Planted {
        int k0, d0, j;
    };
    const Planted near{20, 3, 5};
    const Planted far{35, -4, -7};
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    std::vector<std::vector<int16_t>> raw;
    sim.SetNoise(200.0, 3);
    for (int i = 0; i < s.Np / s.Mult; ++i)
        raw.push_back(sim.NextFrame());
    sim.SetNoise(5.0, 4);
    for (const Planted& p : {near, far}) {
        sim.AddTarget({double(p.k0), double(p.d0), double(p.j), 1000.0, 0.0});
    }
    for (int i = 0; i < s.Np / s.Mult; ++i)
        raw.push_back(sim.NextFrame());
    const ChainOutput out = RunChain(cfg, raw);

    ASSERT_EQ(out.detections.size(), 2u);
    EXPECT_TRUE(out.detections[0].empty());
    const std::vector<Detection>& dets = out.detections[1];
    ASSERT_EQ(dets.size(), GetParam().expectedRangeBins.size());
    for (size_t i = 0; i < dets.size(); ++i) {
        const Planted& p = GetParam().expectedRangeBins[i] == near.k0 ? near : far;
        SCOPED_TRACE("detection " + std::to_string(i));
        EXPECT_EQ(dets[i].range, static_cast<float>(cfg.dl.rangeFirst +
                                                    (p.k0 - cfg.rp.minBin) * cfg.dl.rangeStep));
        EXPECT_EQ(dets[i].radialVelocity,
                  static_cast<float>(cfg.dl.velFirst + (s.velNfft / 2 + p.d0) * cfg.dl.velStep));
        EXPECT_NEAR(dets[i].angle, std::asin(2.0 * p.j / s.angNfft), 1e-6);
        EXPECT_EQ(dets[i].channelValues.size(), static_cast<size_t>(s.NrChn));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainTargetList,
                         ::testing::Values(TargetCase{"BothDescending", false, 10, {35, 20}},
                                           TargetCase{"BothAscending", true, 10, {20, 35}},
                                           TargetCase{"OneAscendingKeepsNearer", true, 1, {20}},
                                           TargetCase{"OneDescendingKeepsFarther", false, 1, {35}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Level 2 transforms real samples: a target at a negative range shows at the positive one, its
// phases from chirp to chirp and from channel to channel conjugated, so its velocity and angle
// come out with their signs flipped.
TEST(ChainTargets, TargetAtANegativeRangeFoldsWithVelocityAndAngleFlipped) {
    ChainSettings s;
    s.Mult = 8;
    const ChainConfigs cfg = MakeChainConfigs(s);
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    std::vector<std::vector<int16_t>> raw;
    sim.SetNoise(200.0, 3);
    for (int i = 0; i < s.Np / s.Mult; ++i)
        raw.push_back(sim.NextFrame());
    sim.SetNoise(5.0, 4);
    sim.AddTarget({-10.0, 3.0, 5.0, 1000.0, 0.4});
    for (int i = 0; i < s.Np / s.Mult; ++i)
        raw.push_back(sim.NextFrame());
    const ChainOutput out = RunChain(cfg, raw);

    ASSERT_EQ(out.detections.size(), 2u);
    ASSERT_EQ(out.detections[1].size(), 1u);
    const Detection& d = out.detections[1][0];
    EXPECT_EQ(d.range, static_cast<float>(cfg.dl.rangeFirst + 10 * cfg.dl.rangeStep));
    EXPECT_EQ(d.radialVelocity,
              static_cast<float>(cfg.dl.velFirst + (s.velNfft / 2 - 3) * cfg.dl.velStep));
    EXPECT_NEAR(d.angle, std::asin(-2.0 * 5 / s.angNfft), 1e-6);
}

// From parameters as a client sets them, parsed into the level configurations: each target is
// listed at the range and velocity that the axes give its bins (the range profile's and the
// map's), and the one standing still at 0 m/s; negative and positive velocities alike, also on
// the axis of an odd velocity transform (0: its default, twice Np).
class ParsedChain : public ::testing::TestWithParam<int> {};

TEST_P(ParsedChain, ListsTargetsAtTheAxesValuesOfTheirBins) {
    const int n = 64, nrChn = 4, mult = 8, np = 16;
    const double fStrt = 76e9, fStop = 77e9, TRampUp = 25.6e-6, fs = 10e6, Tp = 40e-6;
    FakeConfigReader reader;
    reader.SetDouble("FuSca", 1.0 / 1024);
    reader.SetDouble("fStrt", fStrt);
    reader.SetDouble("fStop", fStop);
    reader.SetDouble("TRampUp", TRampUp);
    reader.SetDouble("fs", fs);
    reader.SetDoubles("CalRe", std::vector<double>(nrChn, 1.0));
    reader.SetDoubles("CalIm", std::vector<double>(nrChn, 0.0));
    reader.SetDouble("Range_RMin", 1.2);  // about four range bins
    reader.SetInt("RP_SortOutput", 1);    // not for the map's input
    reader.SetDouble("Tp", Tp);
    reader.SetInt("Np", np);
    if (GetParam() != 0) {
        reader.SetInt("Vel_NFFT", GetParam());
    }
    reader.SetInt("Ang_NFFT", 64);
    reader.SetInt("DL_NumDetections", 4);
    reader.SetInt("DL_SortAsc", 1);
    ConfigurationBase base;
    ASSERT_EQ(base.ParseLevels(reader, Levels::kDetectionList, n, nrChn, mult),
              Levels::kDetectionList);
    ChainConfigs cfg;
    cfg.rp = base.GetRangeProfileConfig();
    cfg.rd = base.GetRangeDopplerConfig();
    cfg.dl = base.GetDetectionListConfig();
    ASSERT_GT(cfg.rp.minBin, 0);
    ASSERT_TRUE(cfg.rp.sortOutput);

    // The axes as a client reads them: bin k at first + k * (last - first) / (count - 1).
    double rFirst = 0, rLast = 0, vFirst = 0, vLast = 0;
    uint32_t rCount = 0, vCount = 0;
    base.GetRangeAxis(rFirst, rLast, rCount);
    double mapFirst = 0, mapLast = 0;
    base.GetRangeDopplerAxes(mapFirst, mapLast, vFirst, vLast, vCount);
    ASSERT_GT(rCount, 1u);
    ASSERT_EQ(vCount, static_cast<uint32_t>(cfg.rd.NFFT));
    // And from the chirp: a range FFT bin is fs / Range_NFFT of beat frequency, a velocity bin
    // turns the phase by 2 pi / Vel_NFFT from chirp to chirp.
    const double c0 = ConfigurationBase::kSpeedOfLight;
    const double rangePerFftBin = fs / cfg.rp.NFFT * c0 / (2.0 * (fStop - fStrt) / TRampUp);
    const double velocityPerBin = c0 / (2.0 * 0.5 * (fStrt + fStop)) / (cfg.rd.NFFT * Tp);

    struct Planted {
        int k0, d0, j;
    };
    const Planted moving{20, -3, 4};
    const Planted still{32, 0, -3};
    const Planted positive{44, 7, 2};
    FmcwFrameSimulator sim(n, nrChn, mult, cfg.rp.NFFT, cfg.rd.NFFT, cfg.dl.NFFT);
    std::vector<std::vector<int16_t>> raw;
    sim.SetNoise(200.0, 3);
    for (int i = 0; i < np / mult; ++i)
        raw.push_back(sim.NextFrame());
    sim.SetNoise(5.0, 4);
    const Planted planted[] = {moving, still, positive};
    for (const Planted& p : planted) {
        sim.AddTarget({double(p.k0), double(p.d0), double(p.j), 1000.0, 0.0});
    }
    for (int i = 0; i < np / mult; ++i)
        raw.push_back(sim.NextFrame());
    const ChainOutput out = RunChain(cfg, raw);

    ASSERT_EQ(out.detections.size(), 2u);
    const std::vector<Detection>& dets = out.detections[1];
    ASSERT_EQ(dets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Planted& p = planted[i];
        SCOPED_TRACE("target at range bin " + std::to_string(p.k0));
        const int row = p.k0 - cfg.rp.minBin;
        const int column = cfg.rd.NFFT / 2 + p.d0;
        EXPECT_FLOAT_EQ(dets[i].range, rFirst + row * (rLast - rFirst) / (rCount - 1));
        EXPECT_FLOAT_EQ(dets[i].range, mapFirst + row * (mapLast - mapFirst) / (rCount - 1));
        EXPECT_FLOAT_EQ(dets[i].range, p.k0 * rangePerFftBin);
        EXPECT_NEAR(dets[i].radialVelocity, vFirst + column * (vLast - vFirst) / (vCount - 1),
                    1e-5);
        EXPECT_NEAR(dets[i].radialVelocity, p.d0 * velocityPerBin, 1e-5);
        EXPECT_NEAR(dets[i].angle, std::asin(2.0 * p.j / cfg.dl.NFFT), 1e-6);
    }
    EXPECT_EQ(dets[1].radialVelocity, 0.0f);
    // As many bins above zero as below it for an odd length, one fewer above for an even one.
    EXPECT_NEAR(vFirst, -(cfg.rd.NFFT / 2) * velocityPerBin, 1e-9);
    EXPECT_NEAR(vLast, (cfg.rd.NFFT - 1 - cfg.rd.NFFT / 2) * velocityPerBin, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(VelocityTransforms, ParsedChain, ::testing::Values(0, 31),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("TwiceNp")
                                                    : "Odd" + std::to_string(info.param);
                         });

}  // namespace
