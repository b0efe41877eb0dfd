// The two-dimensional range-Doppler map and the three-dimensional detection list against the
// numpy reference tests/reference/fmcw_variants.py, written from the formulas: maps and
// magnitude cubes within float tolerance, and the detection frames byte for byte where the
// reference scans the cubes the C++ code computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "computation/DetectionList3D.h"
#include "computation/RangeDoppler2D.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"
#include "support/TestPaths.h"

namespace {

using Complex = std::complex<float>;

// Runs one mode of the reference on files in dir; returns the output file's path.
std::string RunVariantReference(const std::string& mode, const std::string& dir,
                                const std::string& in, size_t frames) {
    const std::string out = dir + "/" + mode + ".bin";
    int status = -1;
    const std::string text = TestPaths::RunCapture(
        TestPaths::Python() + " " + TestPaths::SourcePath("tests/reference/fmcw_variants.py") +
            " " + mode + " " + dir + "/config.json " + in + " " + std::to_string(frames) + " " +
            out + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << text;
    return out;
}

// A few raw frames with two targets in noise, and the same frames back to back for the files.
struct Frames {
    std::vector<std::vector<int16_t>> each;
    std::vector<int16_t> all;
};

Frames MakeFrames(const ChainSettings& s, int count) {
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(150.0, 7);
    Frames f;
    for (int i = 0; i < count; ++i) {
        if (i == 1) {
            sim.AddTarget({14.0, 3.0, 0.0, 1500.0, 0.3});
            sim.AddTarget({9.0, -4.0, -3.0, 900.0, 1.1});
        }
        f.each.push_back(sim.NextFrame());
        f.all.insert(f.all.end(), f.each.back().begin(), f.each.back().end());
    }
    return f;
}

struct VariantCase {
    const char* name;
    ChainSettings settings;
    void (*blocks)(ChainConfigs&);  // changes to the parsed blocks, or null
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

ChainSettings Settings(void (*change)(ChainSettings&)) {
    ChainSettings s;
    s.N = 32;
    s.Mult = 8;
    s.Np = 8;
    s.rangeNfft = 64;
    s.velNfft = 16;
    s.angNfft = 16;
    s.numDetections = 40;
    s.cal = {{1.0f, 0.0f}, {0.5f, 0.25f}, {-0.75f, 0.1f}, {0.2f, -1.0f}};
    change(s);
    return s;
}

const VariantCase kVariantCases[] = {
    {"Descending", Settings([](ChainSettings&) {}), nullptr},
    {"AscendingCutAndFewerChirps", Settings([](ChainSettings& s) {
         s.sortAsc = true;
         s.minBin = 3;
         s.binCount = 20;
         s.iniN = 2;
         s.Np = 16;  // the frame holds fewer chirps than a map's window
     }),
     nullptr},
    {"WholeCubeTwoSegments", Settings([](ChainSettings& s) { s.numDetections = 5000; }),
     [](ChainConfigs& c) {
         c.dl.singleSegment = false;
         c.dl.segment1Start = 2;
         c.dl.segment1Length = 4;
         c.dl.segment2Start = 9;
         c.dl.segment2Length = 5;
         c.dl.touchesFirst = false;
         c.dl.touchesLast = true;
     }},
    // No angle: the peaks of one plane, straight ahead.
    {"OneChannel", Settings([](ChainSettings& s) {
         s.NrChn = 1;
         s.cal = {{0.5f, -0.25f}};
     }),
     nullptr},
    {"OddLengths", Settings([](ChainSettings& s) {
         s.velNfft = 15;
         s.angNfft = 15;
         s.rangeNfft = 63;
     }),
     nullptr},
};

class VariantReference : public ::testing::TestWithParam<VariantCase> {
protected:
    void SetUp() override {
        cfg = std::make_unique<ChainConfigs>(MakeChainConfigs(GetParam().settings));
        if (GetParam().blocks) GetParam().blocks(*cfg);
        dir = TestPaths::MakeTempDir("korvante-variants");
        std::ofstream(dir + "/config.json") << ChainConfigJson(*cfg);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::unique_ptr<ChainConfigs> cfg;
    std::string dir;
};

TEST_P(VariantReference, RangeDoppler2DMatchesNumpy) {
    const ChainSettings& s = GetParam().settings;
    const Frames frames = MakeFrames(s, 3);
    RangeDoppler2D rd;
    rd.SetConfig(cfg->rp, cfg->rd);
    const uint32_t bytes = rd.Init();
    ASSERT_GT(bytes, 0u) << rd.GetInitError();
    std::vector<Complex> maps;
    std::vector<Complex> map(bytes / sizeof(Complex));
    for (const std::vector<int16_t>& f : frames.each) {
        ASSERT_TRUE(rd.Compute(f.data(), map.data()));
        maps.insert(maps.end(), map.begin(), map.end());
    }
    WriteBinary(dir + "/raw.bin", frames.all);
    const auto want =
        ReadBinary<Complex>(RunVariantReference("rd2d", dir, dir + "/raw.bin", frames.each.size()));
    ASSERT_EQ(want.size(), maps.size());
    EXPECT_LT(RelativeError(maps, want), 2e-5);
}

TEST_P(VariantReference, DetectionList3DMatchesNumpy) {
    const ChainSettings& s = GetParam().settings;
    const Frames frames = MakeFrames(s, 3);
    DetectionList3D dl(cfg->rp, cfg->rd, cfg->dl);
    const uint32_t bytes = dl.Init();
    ASSERT_GT(bytes, 0u) << dl.GetInitError();
    const size_t cubeValues = static_cast<size_t>(s.angNfft) * s.velNfft * cfg->rp.binCount;
    std::vector<float> cubes;
    std::vector<float> cube(cubeValues);
    std::vector<uint8_t> out;
    std::vector<uint8_t> frame(bytes);
    for (const std::vector<int16_t>& f : frames.each) {
        ASSERT_TRUE(dl.Compute(f.data(), frame.data()));
        out.insert(out.end(), frame.begin(), frame.end());
        ASSERT_TRUE(dl.ComputeMagnitudes(f.data(), cube.data()));
        cubes.insert(cubes.end(), cube.begin(), cube.end());
    }
    // The magnitude cube against the whole zero-padded transform of the formulas.
    WriteBinary(dir + "/raw.bin", frames.all);
    const auto wantCubes =
        ReadBinary<float>(RunVariantReference("cube3d", dir, dir + "/raw.bin", frames.each.size()));
    ASSERT_EQ(wantCubes.size(), cubes.size());
    EXPECT_LT(RelativeError(cubes, wantCubes), 2e-5);

    // Discrete decisions: the reference scans the cubes the C++ code computed.
    WriteBinary(dir + "/cubes.bin", cubes);
    const auto want = ReadBinary<uint8_t>(
        RunVariantReference("scan3d", dir, dir + "/cubes.bin", frames.each.size()));
    ASSERT_EQ(want.size(), out.size());
    const size_t record = DetectionList3D::GetRecordSize(s.NrChn);
    size_t found = 0;
    for (size_t at = 0; at < out.size(); at += record) {
        SCOPED_TRACE("record " + std::to_string(at / record));
        float got[4];
        float ref[4];
        std::memcpy(got, out.data() + at, sizeof(got));
        std::memcpy(ref, want.data() + at, sizeof(ref));
        // Range and velocity: the reference places the bins from the chirp itself (an odd
        // Vel_NFFT leaves its middle bin a rounding error off 0 m/s).
        EXPECT_FLOAT_EQ(got[0], ref[0]);
        EXPECT_NEAR(got[1], ref[1], 1e-5f);
        EXPECT_EQ(got[2], ref[2]);
        EXPECT_NEAR(got[3], ref[3], 1e-6);
        EXPECT_TRUE(
            std::equal(out.begin() + at + 16, out.begin() + at + record, want.begin() + at + 16));
        if (ref[2] != 0.0f) ++found;
    }
    EXPECT_GT(found, 10u);
}

INSTANTIATE_TEST_SUITE_P(Cases, VariantReference, ::testing::ValuesIn(kVariantCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
