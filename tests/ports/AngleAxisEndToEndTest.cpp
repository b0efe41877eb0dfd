// Targets planted at known angles (support/AngleScene.h), as a client sees them: the real server
// (korvante-testhost) and the network board simulator, the level-4 and level-5 blocks on the
// wire for angle transforms of odd and even lengths. Each target is listed where numpy's fftshift
// puts it, every record and detection slot at numpy's angle for its own channel values, and the
// track each target's detection joined stands at the target. A recording made at these levels
// replays the rows it stores, byte for byte, also rows that the levels compute otherwise.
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
#include "support/SharedConstants.h"

namespace {

using LevelScene::PortReply;

class AngleAxisEndToEnd : public LevelScene::LevelPortEndToEnd,
                          public ::testing::WithParamInterface<AngleScene::Case> {
protected:
    // The blocks of one level port over the board's frames: one per map.
    std::vector<TestHost::Bytes> Stream(uint32_t level, uint32_t frames) {
        std::vector<TestHost::Bytes> blocks;
        const PortReply reply = OpenLevel(level, frames);
        EXPECT_TRUE(reply.ok) << reply.error;
        const int data = reply.ok ? ConnectData(reply.port) : -1;
        for (uint32_t i = 0; data >= 0 && i < frames; ++i) {
            TestHost::Bytes block;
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
    const AngleScene::Case& c = GetParam();
    const auto frames = AngleScene::Frames(c);
    const auto count = static_cast<uint32_t>(frames.size());
    Start(frames, count, false, AngleScene::Params(c), {}, 0.0, static_cast<uint32_t>(c.nrChn));

    for (const uint32_t level : {4u, 5u}) {
        SCOPED_TRACE("level " + std::to_string(level));
        AngleScene::ExpectBlocksPlaceTargets(int(level), Stream(level, count), c);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, AngleAxisEndToEnd, ::testing::ValuesIn(AngleScene::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 0x6149 of kind 0: a word, start 0, the name, then the level, in whole words.
TestHost::Bytes ReplayAtLevel(const std::string& name, uint32_t level) {
    TestHost::Bytes payload = TestHost::Words({0, 0, static_cast<uint32_t>(name.size())});
    payload.insert(payload.end(), name.begin(), name.end());
    payload = WireBytes::Concat(payload, WireBytes::Word(level));
    payload.resize((payload.size() + 3) / 4 * 4, 0);
    return payload;
}

// Rows that no computation of the recording's frames gives: each record's angle half a column
// of the angle transform (1 / Ang_NFFT in sine) lower.
std::vector<TestHost::Bytes> Moved(std::vector<TestHost::Bytes> rows,
                                   const AngleScene::Layout& layout, int angNfft) {
    for (TestHost::Bytes& row : rows) {
        for (const auto& record : AngleScene::Records(row, layout)) {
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
    const AngleScene::Case& c = AngleScene::kCases[2];  // Ang_NFFT 63
    const auto frames = AngleScene::Frames(c);
    Start(frames, static_cast<uint32_t>(frames.size()), false, AngleScene::Params(c), {}, 0.0,
          static_cast<uint32_t>(c.nrChn));
    TestHost::Bytes path(m_folder.begin(), m_folder.end());
    path.resize((path.size() + 3) / 4 * 4, ' ');  // whole words; trailing blanks are dropped
    ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());

    struct Level {
        uint32_t level;
        const char* name;
        AngleScene::Layout layout;
    };
    for (const Level& l : {Level{4, "DetectionList", AngleScene::ListLayout(c)},
                           Level{5, "TargetTracker", AngleScene::SlotLayout(c)}}) {
        SCOPED_TRACE(l.name);
        LevelScene::Reference ref;
        ASSERT_NO_FATAL_FAILURE(LevelScene::ComputeReference(int(l.level), AngleScene::Params(c),
                                                             frames, ref, c.nrChn));
        const std::vector<TestHost::Bytes> rows = Moved(ref.blocks, l.layout, c.angNfft);
        ASSERT_NE(rows, ref.blocks);
        {
            ParameterMap parameters;
            for (const AngleScene::Param& p : AngleScene::Params(c)) {
                parameters[p.name] = p.value;
            }
            HdfManager manager;
            HdfWriter writer(manager);
            ASSERT_TRUE(writer.Create(m_folder + "/" + l.name + ".h5", c.nrChn, TargetScene::kN,
                                      TargetScene::kMult, parameters, false, {}, false, true))
                << writer.GetError();
            const auto samples = static_cast<int32_t>(ref.blockBytes / 2);
            ASSERT_TRUE(writer.CreateExtensionDataSets(l.name, samples, false, l.name));
            for (const TestHost::Bytes& row : rows) {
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
            TestHost::Bytes block;
            ASSERT_TRUE(ReadBlock(data, reply.frameSize, block)) << "row " << i;
            EXPECT_EQ(block, rows[i]) << "row " << i;
        }
        EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    }
}

}  // namespace
