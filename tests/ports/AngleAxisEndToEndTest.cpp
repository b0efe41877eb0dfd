// Targets planted at known angles (support/AngleScene.h), as a client sees them: the real server
// (korvante-testhost) and the network board simulator, the level-4 and level-5 blocks on the
// wire for angle transforms of odd and even lengths. Each target is listed where numpy's fftshift
// puts it, every record and detection slot at numpy's angle for its own channel values, and the
// track each target's detection joined stands at the target. A recording made at these levels
// replays the rows it stores, byte for byte, also rows that the levels now compute otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/HdfManager.h"
#include "recording/HdfWriter.h"
#include "support/AngleScene.h"
#include "support/LevelScene.h"

namespace {
namespace KORVANTE_UNIT {

using namespace AngleScene;
using LevelScene::PortReply;

class AngleAxisEndToEnd : public LevelScene::LevelPortEndToEnd,
                          public ::testing::WithParamInterface<Case> {
protected:
    // The blocks of one level port over the board's frames: one per map.
    std::vector<Bytes> Stream(uint32_t level, uint32_t frames) {
        std::vector<Bytes> blocks;
        const PortReply reply = OpenLevel(level, frames);
        EXPECT_TRUE(reply.ok) << reply.error;
        const int data = reply.ok ? ConnectData(reply.port) : -1;
        for (uint32_t i = 0; data >= 0 && i < frames; ++i) {
            Bytes block;
            if (!ReadBlock(data, reply.frameSize, block)) {
                ADD_FAILURE() << "level " << level << ", block " << i;
                break;
            }
            blocks.push_back(block);
        }
        EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseDataPort), TestHost::OkReply());
        EXPECT_TRUE(WaitUntilPortFinished());
        return blocks;
    }
};

TEST_P(AngleAxisEndToEnd, LevelBlocksPlaceTargetsWhereNumpyDoes) {
    const Case& c = GetParam();
    const auto frames = Frames(c);
    const auto count = static_cast<uint32_t>(frames.size());
    Start(frames, count, false, Params(c), {}, 0.0, static_cast<uint32_t>(c.nrChn));

    for (const uint32_t level : {4u, 5u}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ExpectBlocksPlaceTargets(int(level), Stream(level, count), c);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, AngleAxisEndToEnd, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 0x6149 of kind 0: a word, start 0, the name, then the level, in whole words.
Bytes ReplayAtLevel(const std::string& name, uint32_t level) {
    Bytes payload = TestHost::Words({0, 0, static_cast<uint32_t>(name.size())});
    payload.insert(payload.end(), name.begin(), name.end());
    payload = WireBytes::Concat(payload, WireBytes::Word(level));
    payload.resize((payload.size() + 3) / 4 * 4, 0);
    return payload;
}

// Rows that no computation of the recording's frames gives now: each record's angle half a
// column of the angle transform (1 / Ang_NFFT in sine) lower.
std::vector<Bytes> Moved(std::vector<Bytes> rows, const Layout& layout, int angNfft) {
    for (Bytes& row : rows) {
        for (const auto& record : Records(row, layout)) {
            const float angle =
                static_cast<float>(std::asin(std::sin(double(record.first.angle)) - 1.0 / angNfft));
            const size_t at = static_cast<size_t>(record.second - row.data()) + 12;
            std::memcpy(row.data() + at, &angle, sizeof(angle));
        }
    }
    return rows;
}

class StoredAngles : public LevelScene::LevelPortEndToEnd {
protected:
    void TearDown() override {
        LevelPortEndToEnd::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string m_folder = TestPaths::MakeTempDir("korvante-storedangles");
};

TEST_F(StoredAngles, RecordingsAtLevelsReplayTheirRowsAsStored) {
    const Case& c = kCases[2];  // Ang_NFFT 63
    const auto frames = Frames(c);
    Start(frames, static_cast<uint32_t>(frames.size()), false, Params(c), {}, 0.0,
          static_cast<uint32_t>(c.nrChn));
    Bytes path(m_folder.begin(), m_folder.end());
    path.resize((path.size() + 3) / 4 * 4, ' ');  // whole words; trailing blanks are dropped
    ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());

    struct Level {
        uint32_t level;
        const char* name;
        Layout layout;
    };
    for (const Level& l :
         {Level{4, "DetectionList", ListLayout(c)}, Level{5, "TargetTracker", SlotLayout(c)}}) {
        SCOPED_TRACE(l.name);
        LevelScene::Reference ref;
        ASSERT_NO_FATAL_FAILURE(
            LevelScene::ComputeReference(int(l.level), Params(c), frames, ref, c.nrChn));
        const std::vector<Bytes> rows = Moved(ref.blocks, l.layout, c.angNfft);
        ASSERT_NE(rows, ref.blocks);
        {
            ParameterMap parameters;
            for (const Param& p : Params(c)) {
                parameters[p.name] = p.value;
            }
            HdfManager manager;
            HdfWriter writer(manager);
            ASSERT_TRUE(writer.Create(m_folder + "/" + l.name + ".h5", c.nrChn, TargetScene::kN,
                                      TargetScene::kMult, parameters, false, {}, false, true))
                << writer.GetError();
            const auto samples = static_cast<int32_t>(ref.blockBytes / 2);
            ASSERT_TRUE(writer.CreateExtensionDataSets(l.name, samples, false, l.name));
            for (const Bytes& row : rows) {
                writer.WriteExtensionFrame(reinterpret_cast<const int16_t*>(row.data()),
                                           static_cast<uint32_t>(samples));
            }
        }
        const TestHost::ReplayReply reply = TestHost::ParseReplayReply(
            m_client.Command(CurrentDeviceCommand::kReplayFile, ReplayAtLevel(l.name, l.level)));
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_EQ(reply.frameSize, ref.blockBytes);
        const int data = ConnectData(reply.port);
        ASSERT_GE(data, 0);
        for (size_t i = 0; i < rows.size(); ++i) {
            Bytes block;
            ASSERT_TRUE(ReadBlock(data, reply.frameSize, block)) << "row " << i;
            EXPECT_EQ(block, rows[i]) << "row " << i;
        }
        EXPECT_TRUE(TestHost::WaitForClose(data, LevelScene::kWaitMs));
    }
}

}  // namespace KORVANTE_UNIT
}  // namespace
