// Detection list from raw frames through the three-dimensional transform: planted targets are
// found at their range, velocity and angle (straight ahead included, and with the range cut
// starting above bin 0), the frame layout holds, default sizes stay usable, and settings that
// would read outside the arrays are refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "computation/DetectionList3D.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

// Settings of a small radar with eight channels and a cut that starts above range bin 0.
ChainSettings PlantedSettings(bool sortAsc) {
    ChainSettings s;
    s.NrChn = 8;
    s.angNfft = 32;
    s.minBin = 6;
    s.binCount = 40;
    s.numDetections = 20000;  // more than the frame's local maxima: the whole cube is scanned
    s.sortAsc = sortAsc;
    return s;
}

struct Planted {
    int rangeBin;
    int dopplerBin;
    int angleBin;
    double amplitude;
};

class DetectionList3DPlanted : public ::testing::TestWithParam<bool> {};

// Two targets, one straight ahead and one off to the side: the two strongest detections are
// them, at the range and velocity of their bins (as the chirp gives them) and angle asin(2 j / A).
TEST_P(DetectionList3DPlanted, FindsTargetsAtTheirRangeVelocityAndAngle) {
    const ChainSettings s = PlantedSettings(GetParam());
    const ChainConfigs cfg = MakeChainConfigs(s);
    const Planted boresight{20, 3, 0, 1500.0};
    const Planted side{33, -5, -5, 1200.0};
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(3.0, 5);
    for (const Planted& p : {boresight, side}) {
        sim.AddTarget(
            {double(p.rangeBin), double(p.dopplerBin), double(p.angleBin), p.amplitude, 0.2});
    }
    const std::vector<int16_t> frame = sim.NextFrame();

    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    ASSERT_EQ(dl.Init(), static_cast<uint32_t>(s.numDetections * (8 * s.NrChn + 16)));
    std::vector<Detection> dets;
    ASSERT_TRUE(dl.ComputeDetections(frame.data(), dets));
    ASSERT_GT(dets.size(), 2u);
    ASSERT_LT(dets.size(), static_cast<size_t>(s.numDetections));
    std::vector<Detection> strongest(2);
    std::partial_sort_copy(
        dets.begin(), dets.end(), strongest.begin(), strongest.end(),
        [](const Detection& a, const Detection& b) { return a.magnitude > b.magnitude; });
    const Planted planted[2] = {boresight, side};  // the stronger first
    const double c0 = ConfigurationBase::kSpeedOfLight;
    const double rangePerBin =
        cfg.rp.fs / s.rangeNfft * c0 / (2.0 * (cfg.rp.fStop - cfg.rp.fStrt) / cfg.rp.TRampUp);
    const double velocityPerBin =
        c0 / (2.0 * 0.5 * (cfg.rd.fStrt + cfg.rd.fStop)) / (s.velNfft * cfg.rd.Tp);
    for (int t = 0; t < 2; ++t) {
        const Planted& p = planted[t];
        SCOPED_TRACE("range bin " + std::to_string(p.rangeBin));
        const Detection& d = strongest[t];
        EXPECT_FLOAT_EQ(d.range, p.rangeBin * rangePerBin);
        EXPECT_FLOAT_EQ(d.radialVelocity, p.dopplerBin * velocityPerBin);
        EXPECT_FLOAT_EQ(d.angle, static_cast<float>(std::asin(2.0 * p.angleBin / s.angNfft)));
        EXPECT_EQ(d.trackId, Detection::kNoTrack);
        EXPECT_TRUE(d.channelValues.empty());
    }
    // Scan order: angle planes from the most negative angle, then velocity, then range.
    for (size_t i = 1; i < dets.size(); ++i) {
        ASSERT_LE(dets[i - 1].angle, dets[i].angle);
        if (dets[i - 1].angle != dets[i].angle) continue;
        ASSERT_LE(dets[i - 1].radialVelocity, dets[i].radialVelocity);
        if (dets[i - 1].radialVelocity != dets[i].radialVelocity) continue;
        if (s.sortAsc) {
            ASSERT_LT(dets[i - 1].range, dets[i].range);
        } else {
            ASSERT_GT(dets[i - 1].range, dets[i].range);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scan, DetectionList3DPlanted, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Ascending" : "Descending");
                         });

// One channel carries no angle: every angle plane holds the same magnitudes, so no cell is a
// maximum across them. The target is found at its range and velocity, straight ahead, and so
// is every other peak (angle +0).
TEST(DetectionList3D, OneChannelFindsTheTargetStraightAhead) {
    ChainSettings s = PlantedSettings(true);
    s.NrChn = 1;
    const ChainConfigs cfg = MakeChainConfigs(s);
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(3.0, 5);
    sim.AddTarget({20.0, 3.0, -5.0, 1500.0, 0.2});
    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    ASSERT_GT(dl.Init(), 0u);
    std::vector<Detection> dets;
    ASSERT_TRUE(dl.ComputeDetections(sim.NextFrame().data(), dets));
    ASSERT_FALSE(dets.empty());
    const auto strongest = std::max_element(
        dets.begin(), dets.end(),
        [](const Detection& a, const Detection& b) { return a.magnitude < b.magnitude; });
    EXPECT_FLOAT_EQ(strongest->range, static_cast<float>(cfg.rp.RMin + (20 - s.minBin) *
                                                                           cfg.rp.rangeStep));
    EXPECT_FLOAT_EQ(strongest->radialVelocity, static_cast<float>(3 * cfg.rd.velStep));
    for (const Detection& d : dets) {
        EXPECT_TRUE(d.angle == 0.0f && !std::signbit(d.angle)) << d.angle;
    }
}

std::vector<int16_t> NoiseFrame(const ChainSettings& s, uint32_t seed) {
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(200.0, seed);
    return sim.NextFrame();
}

// Marked cells beyond DL_NumDetections: the first ones of the scan fill every record, each
// record holding its four values followed by 8 * NrChn zero bytes.
TEST(DetectionList3D, FullListKeepsTheFirstOfTheScanWithZeroTails) {
    ChainSettings s;
    s.angNfft = 16;
    s.numDetections = 30;
    const ChainConfigs cfg = MakeChainConfigs(s);
    const std::vector<int16_t> frame = NoiseFrame(s, 9);

    DetectionList3D all;
    ChainConfigs many = cfg;
    many.dl.NumDetections = 100000;
    all.SetConfig(many.rp, many.rd, many.dl);
    ASSERT_GT(all.Init(), 0u);
    std::vector<Detection> everything;
    ASSERT_TRUE(all.ComputeDetections(frame.data(), everything));
    ASSERT_GT(everything.size(), static_cast<size_t>(s.numDetections));

    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    const uint32_t bytes = dl.Init();
    const uint32_t record = DetectionList3D::GetRecordSize(s.NrChn);
    ASSERT_EQ(record, 8u * s.NrChn + 16u);
    ASSERT_EQ(bytes, record * s.numDetections);
    std::vector<uint8_t> out(bytes, 0xAB);
    ASSERT_TRUE(dl.Compute(frame.data(), out.data()));
    for (int i = 0; i < s.numDetections; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        float values[4];
        std::memcpy(values, out.data() + i * record, sizeof(values));
        EXPECT_EQ(values[0], everything[i].range);
        EXPECT_EQ(values[1], everything[i].radialVelocity);
        EXPECT_EQ(values[2], everything[i].magnitude);
        EXPECT_EQ(values[3], everything[i].angle);
        EXPECT_NE(values[2], 0.0f);
        const uint8_t* tail = out.data() + i * record + 16;
        EXPECT_TRUE(std::all_of(tail, tail + 8 * s.NrChn, [](uint8_t b) { return b == 0; }));
    }
    // Appending: a second call adds the same detections behind the first ones.
    std::vector<Detection> twice;
    ASSERT_TRUE(dl.ComputeDetections(frame.data(), twice));
    ASSERT_TRUE(dl.ComputeDetections(frame.data(), twice));
    ASSERT_EQ(twice.size(), 2u * s.numDetections);
    EXPECT_EQ(twice[s.numDetections].range, twice[0].range);
}

struct EmptyCase {
    const char* name;
    int nrChn;
    int angNfft;
    bool zeroFrame;
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionList3DEmpty : public ::testing::TestWithParam<EmptyCase> {};

// No strict maximum: an angle axis of two bins or less, or a frame of zeros (every cell equals
// its neighbours). The frame is all zero.
TEST_P(DetectionList3DEmpty, NoDetectionAndAZeroFrame) {
    ChainSettings s;
    s.NrChn = GetParam().nrChn;
    s.angNfft = GetParam().angNfft;
    const ChainConfigs cfg = MakeChainConfigs(s);
    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    const uint32_t bytes = dl.Init();
    ASSERT_GT(bytes, 0u);
    std::vector<int16_t> frame = NoiseFrame(s, 4);
    if (GetParam().zeroFrame) std::fill(frame.begin(), frame.end(), 0);
    std::vector<uint8_t> out(bytes, 0xAB);
    ASSERT_TRUE(dl.Compute(frame.data(), out.data()));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectionList3DEmpty,
                         ::testing::Values(EmptyCase{"TwoAngleBins", 2, 2, false},
                                           EmptyCase{"OneAngleBin", 1, 1, false},
                                           EmptyCase{"ZeroFrame", 4, 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default sizes of a typical device (Range_NFFT = 2 N, Vel_NFFT = 2 Np, Ang_NFFT 512) would
// need a zero-padded cube of 512 x 128 x 512 complex values twice (512 MB) and seconds of
// planning; computed plane by plane they initialise at once and the list fills from the first
// planes of the scan.
TEST(DetectionList3D, DefaultSizesInitialiseAndFillTheList) {
    ChainSettings s;
    s.N = 256;
    s.NrChn = 8;
    s.Mult = s.Np = 64;
    s.rangeNfft = 2 * s.N;
    s.velNfft = 2 * s.Np;
    s.angNfft = 512;
    s.numDetections = 100;
    const ChainConfigs cfg = MakeChainConfigs(s);
    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    ASSERT_EQ(dl.Init(), 100u * (8 * 8 + 16));
    std::vector<Detection> dets;
    ASSERT_TRUE(dl.ComputeDetections(NoiseFrame(s, 2).data(), dets));
    ASSERT_EQ(dets.size(), 100u);
    EXPECT_EQ(dets.front().angle, dl.GetAngles()[1]);
    EXPECT_FLOAT_EQ(dl.GetAngles()[256], 0.0f);
}

struct DetectionList3DRefusalCase {
    const char* name;
    std::function<void(ChainSettings&)> settings;
    std::function<void(ChainConfigs&)> blocks;
    const char* reason;
};

void PrintTo(const DetectionList3DRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionList3DRefusal : public ::testing::TestWithParam<DetectionList3DRefusalCase> {};

// Settings under which the transform or the angle planes would be read or written outside their
// arrays: Init gives 0 with a reason, Compute writes nothing.
TEST_P(DetectionList3DRefusal, InitRefusesWithAReasonAndComputeWritesNothing) {
    ChainSettings s;
    s.angNfft = 16;
    if (GetParam().settings) GetParam().settings(s);
    ChainConfigs cfg = MakeChainConfigs(s);
    if (GetParam().blocks) GetParam().blocks(cfg);
    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    EXPECT_EQ(dl.Init(), 0u);
    EXPECT_EQ(dl.GetInitError(), GetParam().reason);
    EXPECT_EQ(dl.GetFrameSize(), 0u);
    std::vector<int16_t> frame(static_cast<size_t>(s.Mult) * s.NrChn * s.N, 100);
    std::vector<uint8_t> out(64, 0xAB);
    EXPECT_FALSE(dl.Compute(frame.data(), out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xAB));
    std::vector<Detection> dets;
    EXPECT_FALSE(dl.ComputeDetections(frame.data(), dets));
    EXPECT_TRUE(dets.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionList3DRefusal,
    ::testing::Values(
        DetectionList3DRefusalCase{"ChannelsLargerThanAngNfft",
                                   [](ChainSettings& s) { s.angNfft = 2; }, nullptr,
                                   "NrChn is larger than Ang_NFFT."},
        DetectionList3DRefusalCase{"MultLargerThanVelNfft", [](ChainSettings& s) { s.velNfft = 8; },
                                   nullptr, "RP_Mult is larger than Vel_NFFT."},
        DetectionList3DRefusalCase{"MultLargerThanNp", [](ChainSettings& s) { s.Np = 8; }, nullptr,
                                   "RP_Mult is larger than Np."},
        DetectionList3DRefusalCase{"IniNNotBelowRangeNfft",
                                   [](ChainSettings& s) {
                                       s.rangeNfft = 32;
                                       s.iniN = 32;
                                   },
                                   nullptr,
                                   "Range_IniN must lie below the smaller of N and Range_NFFT."},
        DetectionList3DRefusalCase{"CutBeyondTheRangeBins",
                                   [](ChainSettings& s) {
                                       s.minBin = 60;
                                       s.binCount = 10;
                                   },
                                   nullptr, "The range cut lies outside the range FFT."},
        DetectionList3DRefusalCase{
            "VelocityAxisDisagrees", nullptr, [](ChainConfigs& c) { c.dl.velCount = 64; },
            "Range profile, range-Doppler and detection-list settings disagree on NrChn "
            "or the velocity axis."},
        DetectionList3DRefusalCase{
            "NoDetections", [](ChainSettings& s) { s.numDetections = 0; }, nullptr,
            "N, NrChn, RP_Mult, Np, Range_NFFT, Vel_NFFT, Ang_NFFT and DL_NumDetections "
            "must be at least 1."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectionList3D, UnconfiguredInitFails) {
    DetectionList3D dl;
    EXPECT_EQ(dl.Init(), 0u);
    EXPECT_EQ(dl.GetInitError(), "Not configured.");
}

}  // namespace
