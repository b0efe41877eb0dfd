// Computation-level ports as a client walks them: the real server (korvante-testhost) and the
// network board simulator streaming FMCW frames with planted targets over 127.0.0.1. The client
// sets the computation parameters, opens a level with 0x6140 and cuts the stream by the frame
// size of the reply. Every block must equal what the computation classes make in-process of the
// same raw frames, and the planted targets must sit where the FFT grids put them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "computation/TargetTracker.h"
#include "sim/BoardSim.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/FakeConfigReader.h"
#include "support/LevelScene.h"
#include "support/Loopback.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"

namespace {

using LevelScene::LevelPortEndToEnd;
using TestHost::Bytes;
using TestHost::PortReply;

// Where the stronger planted target must show up in block `index`, level by level; it moves
// one range bin out per map.
void ExpectTargetFound(int level, const LevelScene::Reference& ref, size_t index,
                       const Bytes& block) {
    // Works out where the stronger planted target must be in one block and checks it in the way
    // the level's layout allows. The expected range bin is kStrong.rangeBin plus index * perMap /
    // kFramesPerStep, with integer division. For example, block 11 with perMap 2 expects 22 /
    // kFramesPerStep bins beyond the start. Levels 2 and 3 look for a power peak in the block
    // itself, level 4 parses its detections, and level 5 checks the in-process tracks of the same
    // block.
    const ConfigurationBase& s = ref.settings;
    const RangeProfileConfig& rp = s.GetRangeProfileConfig();
    const int bins = rp.binCount;
    // Raw frames that one block stands for: 1 at level 2, otherwise the chirps of a block divided
    // by kMult chirps per raw frame, e.g. 2 when Np is 2 * kMult.
    const int perMap = level == 2 ? 1 : int(ref.chirps) / LevelScene::kMult;
    const int rangeBin =
        int(LevelScene::kStrong.rangeBin) + int(index) * perMap / LevelScene::kFramesPerStep;
    if (level == 2) {
        // Summed over every chirp and channel, the strongest bin is the target's.
        std::vector<float> power(bins, 0.0f);
        // A level-2 block is rows of `bins` complex values, so the row count is the byte size
        // divided by the complex size and by `bins`; each row's magnitudes are summed bin by bin.
        const auto* values = reinterpret_cast<const LevelScene::Complex*>(block.data());
        for (size_t row = 0; row < block.size() / sizeof(LevelScene::Complex) / bins; ++row) {
            for (int b = 0; b < bins; ++b)
                power[b] += std::abs(values[row * bins + b]);
        }
        const int peak = int(std::max_element(power.begin(), power.end()) - power.begin());
        // The peak is an index into the profile, which starts at rp.minBin, so minBin is added
        // before comparing it with the absolute range bin.
        EXPECT_EQ(peak + rp.minBin, rangeBin);
        return;
    }
    if (level == 3) {
        // A level-3 block is one bins × vel grid per channel, channel after channel, with velocity
        // varying fastest; the grids are summed cell by cell across channels.
        const int vel = s.GetRangeDopplerConfig().velCount;
        const auto* values = reinterpret_cast<const LevelScene::Complex*>(block.data());
        std::vector<float> power(size_t(bins) * vel, 0.0f);
        for (int ch = 0; ch < LevelScene::kNrChn; ++ch) {
            for (size_t cell = 0; cell < power.size(); ++cell) {
                power[cell] += std::abs(values[size_t(ch) * power.size() + cell]);
            }
        }
        const int peak = int(std::max_element(power.begin(), power.end()) - power.begin());
        // With velocity fastest, peak / vel gives the range row and peak % vel gives the velocity
        // cell.
        EXPECT_EQ(peak / vel, rangeBin);
        // Zero velocity sits in the middle of the axis.
        EXPECT_EQ(peak % vel, vel / 2 + int(LevelScene::kStrong.dopplerBin));
        return;
    }
    // Levels 4 and 5 work in metres: the expected bin becomes rangeFirst + rangeBin * rangeStep.
    const DetectionListConfig& dl = s.GetDetectionListConfig();
    const double range = dl.rangeFirst + rangeBin * dl.rangeStep;
    if (level == 4) {
        std::vector<Detection> detections;
        // The block is parsed as dl.NumDetections slots, each holding one record sized for kNrChn
        // channels; one detection within 1.5 range steps is enough.
        DetectionList::ReadDetections(block.data(), int32_t(block.size()), detections,
                                      dl.NumDetections, LevelScene::kNrChn,
                                      int32_t(DetectionList::GetRecordSize(LevelScene::kNrChn)));
        const bool found = std::any_of(detections.begin(), detections.end(), [&](const auto& d) {
            return std::fabs(d.range - range) <= 1.5 * dl.rangeStep;
        });
        EXPECT_TRUE(found) << detections.size() << " detections, none at " << range << " m";
        return;
    }
    // Level 5 does not parse the block: it takes the reference tracks of the same block index
    // (at() throws past the end). Each track's distance hypot(x, y) may be off by at most two
    // range steps.
    const std::vector<Track>& tracks = ref.tracks.at(index);
    const bool tracked = std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) {
        return std::fabs(std::hypot(t.x, t.y) - range) <= 2.0 * dl.rangeStep;
    });
    EXPECT_TRUE(tracked) << tracks.size() << " tracks, none at " << range << " m";
}

// One row of the level table: the test name, the level opened, and whether the server is started
// with timestamps.
struct LevelPortCase {
    const char* name;
    int level;
    bool timestamp;
};

void PrintTo(const LevelPortCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelTable : public LevelPortEndToEnd, public ::testing::WithParamInterface<LevelPortCase> {};

// Streams a level port over the real server and compares every block with the in-process reference
// made from the same parameters and raw frames.
TEST_P(LevelTable, BlocksEqualTheInProcessChainAndShowThePlantedTargets) {
    const LevelPortCase& c = GetParam();
    // Two raw frames per map, so the range-profile ring hands over blocks of two.
    constexpr int kFrames = 24;
    const std::vector<LevelScene::Param> params = LevelScene::LevelParams(2 * LevelScene::kMult);
    const auto frames = LevelScene::SceneFrames(kFrames, false, LevelScene::kFramesPerStep);
    LevelScene::Reference ref;
    // The reference is computed before the server starts; an empty result would make the block
    // loop below check nothing.
    LevelScene::ComputeReference(c.level, params, frames, ref);
    ASSERT_FALSE(ref.blocks.empty());
    Start(frames, kFrames, c.timestamp, params);

    const PortReply reply = OpenLevel(uint32_t(c.level), kFrames);
    ASSERT_TRUE(reply.ok) << reply.error;
    // No other port is open, so the level gets the first number of the host's data-port series.
    EXPECT_EQ(reply.port, uint32_t(m_host.GetDataPortStart()));
    // The frame size is given in bytes: the client cuts the stream by it.
    EXPECT_EQ(reply.frameSize, ref.blockBytes);
    // The chirps per block in the reply must match the chirps the reference counted for one block.
    EXPECT_EQ(reply.mult, ref.chirps);
    EXPECT_EQ(reply.videoCount, 0u);
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);
    // Exactly as many blocks are read as the reference holds. The target is checked only on the
    // last block, where it has moved farthest from its start.
    for (size_t i = 0; i < ref.blocks.size(); ++i) {
        Bytes block;
        ASSERT_TRUE(ReadBlock(data, reply.frameSize, block)) << "block " << i;
        std::string why;
        EXPECT_TRUE(LevelScene::SameBlock(block, ref.blocks[i], &why))
            << "block " << i << ": " << why;
        if (i + 1 == ref.blocks.size()) {
            ExpectTargetFound(c.level, ref, i, block);
        }
    }
    // Close the port, then wait for the server to drop the socket and for the port query to report
    // it finished, in that order.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseDataPort), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    EXPECT_TRUE(WaitUntilPortFinished());
    const char* names[] = {"Range Profile", "Range Doppler", "Detection List", "Target Tracker"};
    // names is indexed by level - 2, so it is valid only for levels 2 to 5, which are all the
    // table uses.
    const std::string kind = names[c.level - 2];
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tOpen " + kind + " Port."));
    EXPECT_TRUE(m_host.WaitForOutput("\t" + kind + " Port: " + std::to_string(reply.port)));
    // The host prints RemoveBuffer once the port's buffer has gone.
    EXPECT_TRUE(m_host.WaitForOutput("RemoveBuffer\t"));
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelTable,
                         ::testing::Values(LevelPortCase{"RangeProfile", 2, false},
                                           LevelPortCase{"RangeDoppler", 3, false},
                                           LevelPortCase{"DetectionList", 4, false},
                                           LevelPortCase{"TargetTracker", 5, false},
                                           LevelPortCase{"RangeProfileWithTimestamps", 2, true},
                                           LevelPortCase{"DetectionListWithTimestamps", 4, true}),
                         [](const ::testing::TestParamInfo<LevelPortCase>& info) {
                             return info.param.name;
                         });

// With Np equal to kMult each raw frame makes one range-Doppler map. The client reads 12 blocks
// from four distinct frames, and the board and port are both given a count of 0. Whatever frames a
// slow reader ends up receiving, each block must equal one of the four reference maps.
TEST_F(LevelPortEndToEnd, ThrottledClient_GetsOnlyWholeMapsAndTheServerStaysResponsive) {
    // Every raw frame stands alone and makes one map, so whichever frames the slow client's
    // pipeline takes, each block must be the map of one of them.
    constexpr int kDistinct = 4;
    const std::vector<LevelScene::Param> params = LevelScene::LevelParams(LevelScene::kMult);
    auto frames = LevelScene::SceneFrames(kDistinct, true);
    // Frames differ by their noise only; a shifted target in one makes them tell apart.
    for (int i = 0; i < kDistinct; ++i) {
        FmcwFrameSimulator sim(LevelScene::kN, LevelScene::kNrChn, LevelScene::kMult,
                               LevelScene::kRangeNfft, LevelScene::kVelNfft, LevelScene::kAngNfft);
        // A fresh simulator adds one target per frame, with a first field of 10, 16, 22 and 28 for
        // i = 0 to 3. Its samples are added to the scene frame as int16_t, so the four maps differ
        // beyond their noise.
        sim.AddTarget({10.0 + 6.0 * i, double(i) - 2.0, 0.0, 900.0, 0.0});
        const auto extra = sim.NextFrame();
        for (size_t k = 0; k < frames[i].size(); ++k) {
            frames[i][k] = int16_t(frames[i][k] + extra[k]);
        }
    }
    LevelScene::Reference ref;
    LevelScene::ComputeReference(3, params, frames, ref);
    ASSERT_EQ(ref.blocks.size(), size_t(kDistinct));
    Start(frames, 0, false, params);

    const PortReply reply = OpenLevel(3, 0);
    ASSERT_TRUE(reply.ok) << reply.error;
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);
    // Each block is followed by a version request that must be answered within 5 s and by a 30 ms
    // pause, so the server works under a slow reader.
    for (int i = 0; i < 12; ++i) {
        Bytes block;
        ASSERT_TRUE(ReadBlock(data, reply.frameSize, block)) << "block " << i;
        const bool known =
            std::any_of(ref.blocks.begin(), ref.blocks.end(),
                        [&](const Bytes& want) { return LevelScene::SameBlock(block, want); });
        EXPECT_TRUE(known) << "block " << i;
        // The client reads slowly; the server answers commands meanwhile.
        const auto asked = std::chrono::steady_clock::now();
        const Bytes version = m_client.Command(ServerCommand::kGetVersion);
        ASSERT_GE(version.size(), 4u);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // The query answers 1 while the throttled port is still open, before it is closed.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryDataPort), TestHost::ValueReply(1));
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseDataPort), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    EXPECT_TRUE(WaitUntilPortFinished());
}

// Closing the data socket from the client side must end even the level-5 port; the fixture's data
// sockets are cleared first, before the socket is closed here.
TEST_F(LevelPortEndToEnd, ClientGoingAway_EndsTheDeepestPortAndANewOneOpens) {
    const std::vector<LevelScene::Param> params = LevelScene::LevelParams(LevelScene::kMult);
    Start(LevelScene::SceneFrames(4, true), 0, false, params);
    const PortReply reply = OpenLevel(5, 0);
    ASSERT_TRUE(reply.ok) << reply.error;
    int data = ConnectData(reply.port);
    Bytes block;
    ASSERT_TRUE(ReadBlock(data, reply.frameSize, block));
    m_dataSockets.clear();
    ::close(data);
    EXPECT_TRUE(WaitUntilPortFinished());
    const PortReply again = OpenLevel(4, 0);
    ASSERT_TRUE(again.ok) << again.error;
    // The reopened level-4 port gets the same number, so the first port's number was released.
    EXPECT_EQ(again.port, reply.port);
    data = ConnectData(again.port);
    EXPECT_TRUE(ReadBlock(data, again.frameSize, block));
}

// Refusals: the text the client gets, its log line, and nothing left running after it.
struct LevelRefusalCase {
    const char* name;
    int level;
    bool withExtension;
    std::vector<LevelScene::Param> params;
    const char* logLine;
    std::string reply;
};

void PrintTo(const LevelRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// The default parameters with one Np of kMult, minus every entry of the given name; remove_if
// drops all matches, not just the first.
std::vector<LevelScene::Param> Without(const std::string& name) {
    std::vector<LevelScene::Param> params = LevelScene::LevelParams(LevelScene::kMult);
    params.erase(std::remove_if(params.begin(), params.end(),
                                [&](const LevelScene::Param& p) { return p.name == name; }),
                 params.end());
    return params;
}

// The default parameters with one entry appended at the end.
std::vector<LevelScene::Param> With(const std::string& name, const ConfigData& value) {
    std::vector<LevelScene::Param> params = LevelScene::LevelParams(LevelScene::kMult);
    params.push_back({name, value});
    return params;
}

class RefusalTable : public LevelPortEndToEnd,
                     public ::testing::WithParamInterface<LevelRefusalCase> {};

// Every case opens with Np = kMult parameters (or with one of them missing or changed) and expects
// the open to be refused. Afterwards it checks the log lines and shows that a raw port still
// opens.
TEST_P(RefusalTable, AnswersTheTextAndLeavesNothingRunning) {
    const LevelRefusalCase& c = GetParam();
    Start(LevelScene::SceneFrames(2, true), 0, false, c.params);
    const PortReply reply = OpenLevel(uint32_t(c.level), 0, c.withExtension);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.reply);
    EXPECT_TRUE(m_host.WaitForOutput(std::string("AddLogHighlight\t") + c.logLine));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogError\t" + c.reply));
    // Nothing was left behind: the query says closed and a raw port opens on the same number.
    EXPECT_TRUE(WaitUntilPortFinished());
    // A level-0 port opening on the series' first number shows that the refused open left no port
    // or buffer behind.
    const PortReply sound = OpenLevel(0, 0);
    ASSERT_TRUE(sound.ok) << sound.error;
    EXPECT_EQ(sound.port, uint32_t(m_host.GetDataPortStart()));
}

// Each case's name becomes its test name through the last lambda.
INSTANTIATE_TEST_SUITE_P(
    Levels, RefusalTable,
    ::testing::Values(
        LevelRefusalCase{
            "RangeProfileWithoutCalibration", 2, false, Without("CalRe"),
            "Open Range Profile Port.",
            "Range Profile Port couldn't be opened. Not enough Parameters for Range Profile "
            "Computation. Missing parameter(s) is/are: CalRe."},
        LevelRefusalCase{"RangeDopplerWithoutNp", 3, false, Without("Np"),
                         "Open Range Doppler Port.",
                         "Range Doppler Port couldn't be opened. Not enough parameters for Range "
                         "Doppler computation. Missing parameter(s) is/are: Np."},
        // Every profile is scaled by 1 / FuSca: the port says so, as the replays do.
        LevelRefusalCase{
            "RangeProfileOfNoScale", 2, false, With("FuSca", ConfigData::Double(0.0)),
            "Open Range Profile Port.",
            "Range Profile Port couldn't be opened. Invalid parameter for Range Profile "
            "computation: FuSca must not be 0."},
        LevelRefusalCase{
            "RangeDopplerRingOfNoBlocks", 3, false, With("RD_BufSiz", ConfigData::Int(0)),
            "Open Range Doppler Port.",
            "Range Doppler Port couldn't be opened. Invalid parameter for Range Doppler "
            "computation: RD_BufSiz must be at least 1 (is 0)."},
        LevelRefusalCase{
            "DetectionListOfNoDetections", 4, false, With("DL_NumDetections", ConfigData::Int(0)),
            "Open Detection List Port.",
            "Detection List Port couldn't be opened. Invalid parameter for Detection List "
            "computation: DL_NumDetections must be at least 1 (is 0)."},
        LevelRefusalCase{"TargetTrackerWithExtension", 5, true,
                         LevelScene::LevelParams(LevelScene::kMult),
                         "Open Target Tracker Port with Extension.",
                         "DataPort couldn't be opened. Extension is not fully configured."}),
    [](const ::testing::TestParamInfo<LevelRefusalCase>& info) { return info.param.name; });

// While level 4 streams, a second open at level 2 is refused with the still-active text, and the
// first stream still delivers a whole block.
TEST_F(LevelPortEndToEnd, SecondOpenWhileStreaming_IsRefusedAndTheFirstStreamGoesOn) {
    const std::vector<LevelScene::Param> params = LevelScene::LevelParams(LevelScene::kMult);
    Start(LevelScene::SceneFrames(4, true), 0, false, params);
    const PortReply reply = OpenLevel(4, 0);
    ASSERT_TRUE(reply.ok) << reply.error;
    const int data = ConnectData(reply.port);
    Bytes block;
    ASSERT_TRUE(ReadBlock(data, reply.frameSize, block));
    const PortReply second = OpenLevel(2, 0);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, "DataPort couldn't be opened. DataPort is still active.");
    EXPECT_TRUE(ReadBlock(data, reply.frameSize, block));
}

}  // namespace
