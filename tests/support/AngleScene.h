#pragma once
// Targets planted at known angles, one on each side and one straight ahead, for angle transforms
// of odd and even lengths, and the checks of the level-4 and level-5 blocks made of them: each
// target is listed at the angle of the column numpy's fftshift puts it in (between columns with
// Ang_Interpolate), every record's angle is the one numpy computes from the record's own channel
// values (tests/reference/angle_records.py), and a track stands at each target's x and y.
// Header-only; for the computation tests and the end-to-end tests of the level ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/LevelScene.h"
#include "support/TestPaths.h"

namespace AngleScene {

using LevelScene::Bytes;
using LevelScene::Param;

constexpr int kTargets = 3;
constexpr int kMaps = 10;       // maps with the targets, after one of noise
constexpr int kListed = 40;     // DL_NumDetections and TT_NumDetections
constexpr int kTrackSlots = 5;  // TT_NumTracks
constexpr int kHistory = 4;     // TT_HistLen
constexpr int kSettledMap = 7;  // a map in which every target's track is confirmed
constexpr double kRangeBinMetres =
    ConfigurationBase::kSpeedOfLight * TargetScene::kFs * TargetScene::kTRampUp /
    (2 * (TargetScene::kFStop - TargetScene::kFStrt) * TargetScene::kRangeNfft);

struct Case {
    const char* name;
    int angNfft;
    int nrChn;
    bool interpolate;
    // Each target's angle in bins of the angle transform (sin = 2 bins / Ang_NFFT): one side,
    // straight ahead, the other side.
    double bins[kTargets];
};

inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Odd lengths down to 3, a target in the column of the transform's last bin (bin A - 1: one
// below straight ahead), targets between columns with and without interpolation, and an even
// length beside them.
const Case kCases[] = {
    {"Three", 3, 2, false, {1.0, 0.0, -1.0}},
    {"Seven", 7, 4, false, {2.0, 0.0, -1.0}},
    {"SixtyThree", 63, 4, false, {9.45, 0.0, -9.45}},  // sin 0.3: columns 31 + 9 and 31 - 9
    {"SixtyThreeInterpolated", 63, 4, true, {9.45, 0.0, -9.45}},
    {"SixtyFour", 64, 4, false, {5.0, 0.0, -7.0}},
};

// Range and Doppler bins of the targets: apart in range by more than a tracker gate.
constexpr double kRangeBins[kTargets] = {10.0, 30.0, 50.0};
constexpr double kDopplerBins[kTargets] = {3.0, 0.0, -4.0};

inline std::vector<Param> Params(const Case& c) {
    return LevelScene::ChirpParams(static_cast<uint32_t>(c.nrChn),
                                   {{"Range_NFFT", ConfigData::Int(TargetScene::kRangeNfft)},
                                    {"Tp", ConfigData::Double(TargetScene::kTp)},
                                    {"Np", ConfigData::Int(TargetScene::kMult)},
                                    {"Vel_NFFT", ConfigData::Int(TargetScene::kVelNfft)},
                                    {"Ang_NFFT", ConfigData::Int(c.angNfft)},
                                    {"Ang_Interpolate", ConfigData::Int(c.interpolate ? 1 : 0)},
                                    {"DL_NumDetections", ConfigData::Int(kListed)},
                                    {"TT_NumDetections", ConfigData::Int(kListed)},
                                    {"TT_NumTracks", ConfigData::Int(kTrackSlots)},
                                    {"TT_HistLen", ConfigData::Int(kHistory)},
                                    {"TT_OutputCluster", ConfigData::Int(1)}});
}

// One frame (one map: Np = Mult) of strong noise, which starts the clutter map above the
// targets' sidelobes, then kMaps with the targets standing in weak noise.
inline std::vector<std::vector<int16_t>> Frames(const Case& c) {
    FmcwFrameSimulator sim(TargetScene::kN, c.nrChn, TargetScene::kMult, TargetScene::kRangeNfft,
                           TargetScene::kVelNfft, c.angNfft);
    sim.SetNoise(200.0, 7);
    std::vector<std::vector<int16_t>> frames = {sim.NextFrame()};
    sim.SetNoise(5.0, 8);
    for (int t = 0; t < kTargets; ++t) {
        sim.AddTarget({kRangeBins[t], kDopplerBins[t], c.bins[t], 1500.0 - 200.0 * t, 0.4 * t});
    }
    for (int m = 0; m < kMaps; ++m) {
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

// The angle target t is listed at, and how close: numpy's nearest column, or between columns.
inline double ExpectedAngle(const Case& c, int t) {
    const double bins = c.interpolate ? c.bins[t] : std::round(c.bins[t]);
    return std::asin(2.0 * bins / c.angNfft);
}

// Between columns the noise moves the peak a little; half a column of 63 is 0.016 in sine.
inline double Tolerance(const Case& c) {
    return c.interpolate ? 1e-3 : 1e-6;
}

// Where the records of a block lie: the level-4 list, or the detection slots of a level-5 block
// (TT_OutputCluster 1).
struct Layout {
    size_t first;   // byte of the first record
    size_t stride;  // bytes from one record to the next
    size_t values;  // byte of the channel values within a record
};

inline Layout ListLayout(const Case& c) {
    return {0, 20 + 8 * static_cast<size_t>(c.nrChn), 20};
}

inline Layout SlotLayout(const Case& c) {
    return {12 + kTrackSlots * (36 + 8 * static_cast<size_t>(kHistory)),
            4 * (2 * static_cast<size_t>(c.nrChn) + 6), 24};
}

struct Record {
    float range, velocity, magnitude, angle;
};

// The records of a block up to the first that is 0, each with its bytes.
inline std::vector<std::pair<Record, const uint8_t*>> Records(const Bytes& block,
                                                              const Layout& layout) {
    std::vector<std::pair<Record, const uint8_t*>> records;
    for (size_t at = layout.first; at + layout.stride <= block.size(); at += layout.stride) {
        Record r;
        std::memcpy(&r, block.data() + at, sizeof(r));
        if (r.range == 0.0f && r.velocity == 0.0f && r.magnitude == 0.0f && r.angle == 0.0f) {
            break;
        }
        records.emplace_back(r, block.data() + at);
    }
    return records;
}

// The strongest record in target t's range bin, or null.
inline const std::pair<Record, const uint8_t*>* TargetRecord(
    const std::vector<std::pair<Record, const uint8_t*>>& records, int t) {
    const std::pair<Record, const uint8_t*>* found = nullptr;
    for (const auto& r : records) {
        const bool here =
            std::fabs(r.first.range - kRangeBins[t] * kRangeBinMetres) < 0.5 * kRangeBinMetres;
        if (here && (found == nullptr || r.first.magnitude > found->first.magnitude)) {
            found = &r;
        }
    }
    return found;
}

// In every map with the targets, each is listed in its range bin, the strongest record there, at
// the angle numpy gives it.
inline void ExpectTargetsListed(const std::vector<Bytes>& blocks, const Layout& layout,
                                const Case& c) {
    ASSERT_EQ(blocks.size(), static_cast<size_t>(1 + kMaps));
    EXPECT_TRUE(Records(blocks[0], layout).empty());  // the first map starts the clutter map
    for (size_t m = 1; m < blocks.size(); ++m) {
        const auto records = Records(blocks[m], layout);
        for (int t = 0; t < kTargets; ++t) {
            SCOPED_TRACE("map " + std::to_string(m) + ", target " + std::to_string(t));
            const auto* found = TargetRecord(records, t);
            ASSERT_NE(found, nullptr);
            EXPECT_NEAR(found->first.angle, ExpectedAngle(c, t), Tolerance(c));
        }
        if (::testing::Test::HasFailure()) {
            return;  // one map tells it
        }
    }
}

// In a level-5 block once the tracks are confirmed, the track that each target's detection
// joined (the id in its slot) stands at the target's x and y.
inline void ExpectTracksAtTargets(const Bytes& block, const Case& c) {
    const size_t slotBytes = 36 + 8 * static_cast<size_t>(kHistory);
    const auto records = Records(block, SlotLayout(c));
    for (int t = 0; t < kTargets; ++t) {
        SCOPED_TRACE("target " + std::to_string(t));
        const auto* detection = TargetRecord(records, t);
        ASSERT_NE(detection, nullptr);
        uint32_t id = 0;
        std::memcpy(&id, detection->second + 20, sizeof(id));
        const float* track = nullptr;
        float words[3];  // id, x, y
        for (size_t slot = 0; slot < kTrackSlots && track == nullptr; ++slot) {
            std::memcpy(words, block.data() + 12 + slot * slotBytes, sizeof(words));
            if (words[0] != 0.0f && words[0] == static_cast<float>(id)) {
                track = words;
            }
        }
        ASSERT_NE(track, nullptr) << "track " << id;
        const double range = kRangeBins[t] * kRangeBinMetres;
        const double angle = ExpectedAngle(c, t);
        const double tolerance = 1e-4 + range * Tolerance(c);
        EXPECT_NEAR(track[1], range * std::sin(angle), tolerance);
        EXPECT_NEAR(track[2], range * std::cos(angle), tolerance);
    }
}

// Every record of the blocks against numpy (tests/reference/angle_records.py).
inline ::testing::AssertionResult NumpyAgrees(const std::vector<Bytes>& blocks,
                                              const Layout& layout, const Case& c) {
    const std::string dir = TestPaths::MakeTempDir("korvante-angles");
    {
        std::ofstream out(dir + "/blocks.bin", std::ios::binary);
        for (const Bytes& block : blocks) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size()));
        }
        std::ofstream(dir + "/layout.json")
            << "{\"angNfft\": " << c.angNfft << ", \"nrChn\": " << c.nrChn
            << ", \"interpolate\": " << (c.interpolate ? "true" : "false")
            << ", \"flip\": false, \"blockBytes\": " << (blocks.empty() ? 0 : blocks[0].size())
            << ", \"first\": " << layout.first << ", \"stride\": " << layout.stride
            << ", \"values\": " << layout.values << "}";
    }
    int status = -1;
    const std::string output = TestPaths::RunScript(
        "tests/reference/angle_records.py", dir + "/layout.json " + dir + "/blocks.bin", &status);
    std::filesystem::remove_all(dir);
    if (status != 0) {
        return ::testing::AssertionFailure() << output;
    }
    return ::testing::AssertionSuccess() << output;
}

// Every check of one level's blocks: the list (4), or the tracker's blocks (5), their detection
// slots and the tracks.
inline void ExpectBlocksPlaceTargets(int level, const std::vector<Bytes>& blocks, const Case& c) {
    const Layout layout = level == 4 ? ListLayout(c) : SlotLayout(c);
    ExpectTargetsListed(blocks, layout, c);
    EXPECT_TRUE(NumpyAgrees(blocks, layout, c));
    if (level == 5) {
        ASSERT_GT(blocks.size(), static_cast<size_t>(kSettledMap));
        ExpectTracksAtTargets(blocks[kSettledMap], c);
    }
}

}  // namespace AngleScene
