// The board example of the README as a client runs it: the real server (korvante-testhost) and
// the network board simulator streaming the moving scene of `korvante-boardsim --targets
// --rate 20`, with the example's computation parameters. The first range profile peaks at both
// targets; over 300 maps after the first second the detection list lists both targets in every
// map and seldom anything else, and the tracker holds one confirmed track per target, each id
// staying with its target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "computation/DetectionList.h"
#include "computation/TargetTracker.h"
#include "sim/TargetScene.h"
#include "support/LevelScene.h"

namespace {

using TestHost::Bytes;
using TestHost::PortReply;

// The scene's frames are 50 ms apart (the example's --rate 20); the board sends them faster, so
// that the test takes less time than the scene.
constexpr double kScenePeriod = 0.05;
constexpr double kPace = 50.0;
constexpr int kSettleMaps = 20;  // the first second, while the clutter map settles
constexpr int kCountedMaps = 300;
constexpr int kMaps = kSettleMaps + kCountedMaps;

// The example's parameters (README, "Without hardware").
std::vector<LevelScene::Param> ExampleParams() {
    return LevelScene::ChirpParams(LevelScene::kNrChn,
                                   {
                                       {"Range_NFFT", ConfigData::Int(LevelScene::kRangeNfft)},
                                       {"Tp", ConfigData::Double(TargetScene::kTp)},
                                       {"Np", ConfigData::Int(LevelScene::kMult)},
                                       {"Vel_NFFT", ConfigData::Int(LevelScene::kVelNfft)},
                                       {"Ang_NFFT", ConfigData::Int(LevelScene::kAngNfft)},
                                       {"DL_NumDetections", ConfigData::Int(10)},
                                       {"Thres_Mult", ConfigData::Double(2.8)},
                                       {"Track_dT", ConfigData::Double(kScenePeriod)},
                                       {"Track_VarX", ConfigData::Double(0.25)},
                                       {"Track_VarY", ConfigData::Double(0.25)},
                                   });
}

// Metres of a range bin and m/s of a velocity bin, from the chirp alone.
constexpr double kLight = 299863380.46612763;
constexpr double kRangeBinMetres =
    kLight * TargetScene::kFs * TargetScene::kTRampUp /
    (2 * (TargetScene::kFStop - TargetScene::kFStrt) * LevelScene::kRangeNfft);
constexpr double kVelocityBin = kLight / (TargetScene::kFStrt + TargetScene::kFStop) /
                                (LevelScene::kVelNfft * TargetScene::kTp);

// Where a target of the scene is in map k: range (m), radial velocity (m/s), and x, y (m) at its
// angle.
struct Truth {
    double range, velocity, x, y;
};

Truth TruthOf(const TargetScene::MovingTarget& target, int k) {
    const TargetScene::LanePlace place = TargetScene::PlaceOnLane(target, k * kScenePeriod);
    const double angle = std::asin(2.0 * target.start.angleBin / LevelScene::kAngNfft);
    const double range = place.rangeBin * kRangeBinMetres;
    return {range, place.binsPerSecond * kRangeBinMetres, range * std::sin(angle),
            range * std::cos(angle)};
}

const TargetScene::MovingTarget kTargets[2] = {TargetScene::kMovingStrong,
                                               TargetScene::kMovingWeak};

class BoardExample : public LevelScene::LevelPortEndToEnd {
protected:
    void SetUp() override {
        Start(
            {}, 0, false, ExampleParams(),
            [](uint64_t i) { return TargetScene::MovingFrame(i, kScenePeriod); }, kPace);
    }

    // Opens a level's port for `maps` blocks and reads them all.
    std::vector<Bytes> ReadLevel(uint32_t level, int maps) {
        const PortReply reply = OpenLevel(level, 0);
        EXPECT_TRUE(reply.ok) << reply.error;
        std::vector<Bytes> blocks;
        const int data = reply.ok ? ConnectData(reply.port) : -1;
        for (int k = 0; data >= 0 && k < maps; ++k) {
            Bytes block;
            if (!ReadBlock(data, reply.frameSize, block)) {
                ADD_FAILURE() << "level " << level << ": block " << k << " did not come";
                break;
            }
            blocks.push_back(std::move(block));
        }
        EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseDataPort), TestHost::OkReply());
        EXPECT_TRUE(WaitUntilPortFinished());
        return blocks;
    }
};

// The example's range profile: the first chirp's first channel peaks at the two targets' bins.
TEST_F(BoardExample, FirstRangeProfilePeaksAtBothTargets) {
    const std::vector<Bytes> blocks = ReadLevel(2, 1);
    ASSERT_EQ(blocks.size(), 1u);
    const int bins = LevelScene::kRangeNfft / 2 + 1;
    std::vector<double> db(bins);
    for (int k = 0; k < bins; ++k) {
        std::complex<float> value;
        std::memcpy(&value, blocks[0].data() + 8 * k, 8);
        db[k] = 10 * std::log10(std::norm(value) + 1e-30);
    }
    const double top = *std::max_element(db.begin(), db.end());
    std::vector<int> peaks;
    for (int k = 1; k + 1 < bins; ++k) {
        if (db[k - 1] < db[k] && db[k] >= db[k + 1] && db[k] > top - 20) peaks.push_back(k);
    }
    EXPECT_EQ(peaks, (std::vector<int>{20, 42}));
}

// Level 4: both targets at their range and velocity in every map, at most one other record in
// 95 % of the maps.
TEST_F(BoardExample, DetectionListShowsEachTargetOnce) {
    const std::vector<Bytes> blocks = ReadLevel(4, kMaps);
    ASSERT_EQ(blocks.size(), size_t(kMaps));
    int bothListed = 0;
    int fewOthers = 0;
    std::map<int, int> othersPerMap;
    for (int k = kSettleMaps; k < kMaps; ++k) {
        std::vector<Detection> detections;
        DetectionList::ReadDetections(blocks[k].data(), int32_t(blocks[k].size()), detections, 10,
                                      LevelScene::kNrChn,
                                      int32_t(DetectionList::GetRecordSize(LevelScene::kNrChn)));
        bool listed[2] = {false, false};
        int others = 0;
        for (const Detection& d : detections) {
            bool target = false;
            for (int t = 0; t < 2; ++t) {
                const Truth truth = TruthOf(kTargets[t], k);
                if (!listed[t] && std::fabs(d.range - truth.range) <= 1.5 * kRangeBinMetres &&
                    std::fabs(d.radialVelocity - truth.velocity) <= 1.5 * kVelocityBin) {
                    listed[t] = target = true;
                    break;
                }
            }
            others += target ? 0 : 1;
        }
        if (listed[0] && listed[1]) {
            ++bothListed;
        } else {
            ADD_FAILURE() << "map " << k << ": strong " << (listed[0] ? "" : "not ")
                          << "listed, weak " << (listed[1] ? "" : "not ") << "listed";
        }
        fewOthers += others <= 1 ? 1 : 0;
        ++othersPerMap[others];
    }
    std::string spread;
    for (const auto& [others, maps] : othersPerMap) {
        spread += " " + std::to_string(others) + ":" + std::to_string(maps);
    }
    EXPECT_EQ(bothListed, kCountedMaps);
    EXPECT_GE(fewOthers, kCountedMaps * 95 / 100) << "other records per map (count:maps)" << spread;
}

// Level 5: one confirmed track at each target (at its place, with its velocity) and no other in
// 90 % of the maps; a track id never moves from one target to the other.
TEST_F(BoardExample, TrackerHoldsOneTrackPerTarget) {
    const std::vector<Bytes> blocks = ReadLevel(5, kMaps);
    ASSERT_EQ(blocks.size(), size_t(kMaps));
    uint32_t histLen = 0;
    std::memcpy(&histLen, blocks[0].data(), 4);
    const size_t record = TargetTracker::kTrackRecordBaseBytes + 8 * size_t(histLen);
    int oneEach = 0;
    std::map<uint32_t, std::set<int>> targetsOfId;
    for (int k = kSettleMaps; k < kMaps; ++k) {
        int onTarget[2] = {0, 0};
        int elsewhere = 0;
        for (int slot = 0; slot < 10; ++slot) {
            float t[9];
            std::memcpy(t, blocks[k].data() + TargetTracker::kHeaderBytes + slot * record,
                        sizeof t);
            if (t[0] == 0.0f) continue;
            // The nearest target within 2 m is the track's.
            int nearest = -1;
            double best = 2.0;
            for (int i = 0; i < 2; ++i) {
                const Truth truth = TruthOf(kTargets[i], k);
                const double distance = std::hypot(t[1] - truth.x, t[2] - truth.y);
                if (distance < best) {
                    best = distance;
                    nearest = i;
                }
            }
            if (nearest < 0) {
                ++elsewhere;
                continue;
            }
            targetsOfId[uint32_t(t[0])].insert(nearest);
            const bool moving =
                std::fabs(t[3] - TruthOf(kTargets[nearest], k).velocity) <= 1.5 * kVelocityBin;
            moving ? ++onTarget[nearest] : ++elsewhere;
        }
        oneEach += onTarget[0] == 1 && onTarget[1] == 1 && elsewhere == 0 ? 1 : 0;
    }
    EXPECT_GE(oneEach, kCountedMaps * 90 / 100);
    for (const auto& [id, targets] : targetsOfId) {
        EXPECT_EQ(targets.size(), 1u) << "track " << id << " passed from one target to the other";
    }
}

}  // namespace
