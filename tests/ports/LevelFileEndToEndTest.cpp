// Recordings at the computation levels past range profiles as a client makes them: the real
// server (korvante-testhost) and the network board simulator with planted targets. The client
// streams a level port first, then records the same raw frames at the same level with
// "Create File"; h5py (tests/recording/check_recording.py) reads the recording back whole and
// its rows must equal the blocks the port streamed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/LevelScene.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::PortReply;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

constexpr uint32_t kBoardFrames = 24;  // raw frames of the board per data connection: 12 maps

// 0x6160 for the data-port entry: key -1, no library, the level selection, no parameters.
Bytes LevelSelection(uint32_t level) {
    return Words({0xFFFFFFFFu, 0, level, 0});
}

// Thread names of a process, counted.
std::map<std::string, int> ThreadNames(pid_t pid) {
    std::map<std::string, int> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        ++names[comm];
    }
    return names;
}

class LevelFileEndToEnd : public LevelScene::LevelPortEndToEnd {
protected:
    void TearDown() override {
        LevelScene::LevelPortEndToEnd::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void UseFolder() {
        m_folder = TestPaths::MakeTempDir("korvante-levelfiles");
        Bytes path(m_folder.begin(), m_folder.end());
        path.resize((path.size() + 3) / 4 * 4, ' ');  // whole words; trailing blanks are dropped
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
    }

    void SelectLevel(uint32_t level) {
        const Bytes reply =
            m_client.Command(ExtensionCommand::kConfigExtension, LevelSelection(level));
        ASSERT_FALSE(reply.empty());
        ASSERT_NE(reply, TestHost::ErrorReply("Invalid Command given."));
    }

    // Every block the level port streams for the board's frames.
    std::vector<Bytes> StreamLevel(int level, size_t blocks, uint32_t* blockBytes) {
        std::vector<Bytes> streamed;
        const PortReply reply = OpenLevel(uint32_t(level), kBoardFrames);
        EXPECT_TRUE(reply.ok) << reply.error;
        const int data = reply.ok ? ConnectData(reply.port) : -1;
        if (data < 0) {
            return streamed;
        }
        *blockBytes = reply.frameSize;
        for (size_t i = 0; i < blocks; ++i) {
            Bytes block;
            if (!ReadBlock(data, reply.frameSize, block)) {
                ADD_FAILURE() << "block " << i;
                break;
            }
            streamed.push_back(block);
        }
        EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseDataPort), TestHost::OkReply());
        EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
        EXPECT_TRUE(WaitUntilPortFinished());
        return streamed;
    }

    bool WaitUntilFileFinished() {
        return m_client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile, {},
                                          WaitBound::kServerMs);
    }

    std::string FileOf(const std::string& name) const { return m_folder + "/" + name + ".h5"; }

    // The h5py checker: the level's datasets hold the given rows (all, or the first ones when
    // `prefix`), with their three attributes, and no raw channels.
    std::string Check(const std::string& name, const char* dataSet, bool split,
                      const std::vector<Bytes>& rows, uint32_t blockBytes, bool prefix,
                      bool* passed) {
        const std::string file = FileOf(name);
        const std::string rowsFile = file + ".rows";
        {
            std::ofstream out(rowsFile, std::ios::binary);
            for (const Bytes& row : rows) {
                out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
            }
        }
        const uint32_t samples = blockBytes / 2;
        const uint32_t count = split ? uint32_t(LevelScene::kNrChn) : 1;
        const std::string json =
            "{\"n\": " + std::to_string(LevelScene::kN) +
            ", \"nrChn\": " + std::to_string(LevelScene::kNrChn) +
            ", \"mult\": " + std::to_string(LevelScene::kMult) +
            ", \"frames\": 0, \"raw\": false, \"standard\": true, \"measurementStart\": " +
            (prefix ? "\"ifRows\"" : "true") +
            ", \"anyProperties\": true, \"properties\": [], \"fileName\": \"" + file +
            "\", \"extension\": {\"name\": \"" + dataSet + "\", \"path\": \"" + dataSet +
            "\", \"split\": " + (split ? "true" : "false") +
            ", \"count\": " + std::to_string(count) + ", \"samples\": " + std::to_string(samples) +
            ", \"cols\": " + std::to_string(samples / count) +
            ", \"frames\": " + (prefix ? std::string("\"file\"") : std::to_string(rows.size())) +
            ", \"floats\": true, \"rowsFile\": \"" + rowsFile + "\"}}";
        const std::string output =
            TestPaths::CheckRecording("check_recording.py", file, json, passed);
        std::filesystem::remove(rowsFile);
        return output;
    }

    std::string m_folder;
};

struct RecordingCase {
    const char* name;
    int level;
    const char* dataSet;
    bool split;
    const char* activity;
};

void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelFileTable : public LevelFileEndToEnd,
                       public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(LevelFileTable, RowsEqualWhatTheLevelPortStreamsForTheSameFrames) {
    const RecordingCase& c = GetParam();
    const std::vector<LevelScene::Param> params = LevelScene::LevelParams(2 * LevelScene::kMult);
    const auto frames = LevelScene::SceneFrames(kBoardFrames, false, LevelScene::kFramesPerStep);
    LevelScene::Reference ref;
    LevelScene::ComputeReference(c.level, params, frames, ref);
    ASSERT_EQ(ref.blocks.size(), size_t(kBoardFrames / 2));
    Start(frames, kBoardFrames, false, params);
    UseFolder();

    uint32_t blockBytes = 0;
    const std::vector<Bytes> streamed = StreamLevel(c.level, ref.blocks.size(), &blockBytes);
    ASSERT_EQ(streamed.size(), ref.blocks.size());
    for (size_t i = 0; i < streamed.size(); ++i) {
        std::string why;
        EXPECT_TRUE(LevelScene::SameBlock(streamed[i], ref.blocks[i], &why))
            << "block " << i << ": " << why;
    }

    // The same frames again (a new buffer reconnects to the board), recorded at the level; the
    // frame limit ends the recording once every frame taken became its row.
    SelectLevel(uint32_t(c.level));
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload(c.name, kBoardFrames, kBoardFrames)),
              TestHost::TextReply(FileOf(c.name)));
    ASSERT_TRUE(WaitUntilFileFinished()) << m_host.Output();
    bool passed = false;
    const std::string output =
        Check(c.name, c.dataSet, c.split, streamed, blockBytes, false, &passed);
    EXPECT_TRUE(passed) << output;
    EXPECT_TRUE(
        m_host.WaitForOutput(std::string("\tWrite ") + c.activity + " to \"" + c.name + ".h5\"\t"));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelFileTable,
    ::testing::Values(RecordingCase{"RangeDoppler", 3, "RangeDoppler", true, "Range Doppler"},
                      RecordingCase{"DetectionList", 4, "DetectionList", false, "Detection List"},
                      RecordingCase{"TargetTracker", 5, "TargetTracker", false, "Target Tracker"}),
    [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

TEST_F(LevelFileEndToEnd, CloseFileAnswersWithTheRecordingCompleteAndItsWorkersGone) {
    const std::vector<LevelScene::Param> params = LevelScene::LevelParams(2 * LevelScene::kMult);
    const auto frames = LevelScene::SceneFrames(kBoardFrames, false, LevelScene::kFramesPerStep);
    LevelScene::Reference ref;
    LevelScene::ComputeReference(5, params, frames, ref);
    Start(frames, kBoardFrames, false, params);
    UseFolder();
    SelectLevel(5);
    // No frame limit: the recording runs until it is closed.
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("tracks", kBoardFrames, 0)),
              TestHost::TextReply(FileOf("tracks")));
    // The writer's thread and the workers of the three deeper levels, by their names.
    std::map<std::string, int> names;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kServerMs);
    while (std::chrono::steady_clock::now() < deadline) {
        names = ThreadNames(m_host.GetPid());
        if (names["FileWriterDL"] == 2) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(names["FileWriter"], 1);
    EXPECT_EQ(names["FileWriterRD"], 1);
    EXPECT_EQ(names["FileWriterDL"], 2);

    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    // Read at once: the reply comes after the file was closed. It holds the first rows.
    bool passed = false;
    const std::string output =
        Check("tracks", "TargetTracker", false, ref.blocks, ref.blockBytes, true, &passed);
    EXPECT_TRUE(passed) << output;
    names = ThreadNames(m_host.GetPid());
    EXPECT_EQ(names.count("FileWriterRD") + names.count("FileWriterDL"), 0u);
}

struct FileRefusalCase {
    const char* name;
    uint32_t level;
    std::vector<LevelScene::Param> params;
    const char* reply;
    bool refusedBeforeTheFile;
    // Set once the level is selected (0x6160 answers a value the level refuses with the
    // reason, and keeps the level it had).
    std::vector<LevelScene::Param> afterSelection = {};
};

void PrintTo(const FileRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<LevelScene::Param> WithoutParam(const std::string& name) {
    std::vector<LevelScene::Param> params = LevelScene::LevelParams(2 * LevelScene::kMult);
    params.erase(std::remove_if(params.begin(), params.end(),
                                [&](const LevelScene::Param& p) { return p.name == name; }),
                 params.end());
    return params;
}

class LevelFileRefusals : public LevelFileEndToEnd,
                          public ::testing::WithParamInterface<FileRefusalCase> {};

TEST_P(LevelFileRefusals, AnswerTheTextAndLeaveTheDeviceFree) {
    const FileRefusalCase& c = GetParam();
    Start(LevelScene::SceneFrames(2, false), kBoardFrames, false, c.params);
    UseFolder();
    SelectLevel(c.level);
    for (const LevelScene::Param& p : c.afterSelection) {
        ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig, LevelScene::ConfigBytes(p)),
                  TestHost::OkReply());
    }
    const Bytes refused = m_client.Command(CurrentDeviceCommand::kCreateFile,
                                           TestHost::CreateFilePayload("refused", kBoardFrames, 0));
    EXPECT_EQ(refused, TestHost::ErrorReply(c.reply))
        << std::string(refused.begin() + std::min<size_t>(4, refused.size()), refused.end());
    // A writer refused after its buffer was made lets that buffer end.
    EXPECT_TRUE(WaitUntilFileFinished());
    if (c.refusedBeforeTheFile) {
        EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    }
    // Nothing is left running that keeps the device from streaming.
    const PortReply reply = OpenLevel(2, 1);
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseDataPort), TestHost::OkReply());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LevelFileRefusals,
    ::testing::Values(
        FileRefusalCase{"LevelSeven", 7, LevelScene::LevelParams(2 * LevelScene::kMult),
                        "File creation failed. Invalid computation level given.", true},
        FileRefusalCase{"RangeDopplerWithoutChirpPeriod", 3, WithoutParam("Tp"),
                        "File creation failed. Not enough parameters for Range Doppler "
                        "computation. Missing parameter(s) is/are: Tp.",
                        false},
        // The writer's error text travels in the reply.
        FileRefusalCase{"TrackerFrameTooLarge",
                        5,
                        LevelScene::LevelParams(2 * LevelScene::kMult),
                        "File creation failed. Invalid parameter for Target Tracker computation: "
                        "A target-tracker frame of 24000001172 bytes is too large.",
                        false,
                        {{"TT_HistLen", ConfigData::Int(300000000)}}}),
    [](const ::testing::TestParamInfo<FileRefusalCase>& info) { return info.param.name; });

// 0x6154: a word, start 0, a name of whole words.
Bytes WholeWordReplay(const std::string& name) {
    Bytes payload = Words({0, 0, static_cast<uint32_t>(name.size())});
    payload.insert(payload.end(), name.begin(), name.end());
    return payload;
}

// 0x6149 of kind 0: as 0x6154 (the kind in place of the word), then the level.
Bytes WholeWordReplayAtLevel(const std::string& name, uint32_t level) {
    return WireBytes::Concat(WholeWordReplay(name), Word(level));
}

// The floats of an answer's bytes (0x6160's axis).
std::vector<float> Floats(const Bytes& reply) {
    std::vector<float> values(reply.size() > 4 ? (reply.size() - 4) / 4 : 0);
    std::memcpy(values.data(), reply.data() + 4, values.size() * 4);
    return values;
}

struct SlotCase {
    uint32_t nrChn;
    int32_t detectionSlots;  // TT_NumDetections
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.nrChn << " channels, " << c.detectionSlots << " detection slots";
}

class TrackerSlots : public LevelFileEndToEnd, public ::testing::WithParamInterface<SlotCase> {};

// With TT_OutputCluster each detection slot holds a whole detection (2 NrChn + 6 words). The
// server's recordings of such tracks, of the raw frames and at the level, replay at level 5
// (0x6149) with the axis description the live level gives (0x6160) and the blocks' own headers
// hold: detection slots, words per slot, track slots, history length. The reply's third word is
// the chirps of one block: Np for tracks computed from raw frames, 1 for the stored rows of a
// recording made at the level, RP_Mult for range profiles, 1 for raw chirps (0x6154).
TEST_P(TrackerSlots, ReplaysDescribeTheBlocksTheySend) {
    const SlotCase& c = GetParam();
    const int32_t np = 2 * LevelScene::kMult;
    const std::vector<LevelScene::Param> params =
        LevelScene::ChirpParams(c.nrChn, {{"Range_NFFT", ConfigData::Int(LevelScene::kRangeNfft)},
                                          {"Tp", ConfigData::Double(TargetScene::kTp)},
                                          {"Np", ConfigData::Int(np)},
                                          {"Ang_NFFT", ConfigData::Int(LevelScene::kAngNfft)},
                                          {"DL_NumDetections", ConfigData::Int(10)},
                                          {"TT_OutputCluster", ConfigData::Int(1)},
                                          {"TT_NumDetections", ConfigData::Int(c.detectionSlots)},
                                          {"TT_NumTracks", ConfigData::Int(3)},
                                          {"TT_HistLen", ConfigData::Int(7)}});
    Start(TargetScene::Frames(kBoardFrames, false, LevelScene::kFramesPerStep, LevelScene::kN,
                              static_cast<int>(c.nrChn)),
          kBoardFrames, false, params, {}, 0.0, c.nrChn);
    UseFolder();
    const uint32_t words = 2 * c.nrChn + 6;
    const uint32_t slots = static_cast<uint32_t>(c.detectionSlots);
    const std::vector<float> axis = {float(slots), float(words), 3.0f, 7.0f};
    const uint32_t blockBytes = 12 + 3 * (36 + 8 * 7) + slots * words * 4;

    EXPECT_EQ(Floats(m_client.Command(ExtensionCommand::kConfigExtension, LevelSelection(5))),
              axis);
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("trk5", kBoardFrames, kBoardFrames)),
              TestHost::TextReply(FileOf("trk5")));
    ASSERT_TRUE(WaitUntilFileFinished()) << m_host.Output();
    SelectLevel(0);
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("raw1", kBoardFrames, kBoardFrames)),
              TestHost::TextReply(FileOf("raw1")));
    ASSERT_TRUE(WaitUntilFileFinished()) << m_host.Output();

    struct Replay {
        const char* name;
        uint32_t level;  // 0: 0x6154
        uint32_t mult;
    };
    for (const Replay& r : {Replay{"raw1", 5, uint32_t(np)}, Replay{"trk5", 5, 1},
                            Replay{"raw1", 2, uint32_t(LevelScene::kMult)}, Replay{"raw1", 0, 1}}) {
        SCOPED_TRACE(std::string(r.name) + " at level " + std::to_string(r.level));
        const TestHost::ReplayReply reply = TestHost::ParseReplayReply(
            r.level == 0 ? m_client.Command(FileCommand::kReplayFile, WholeWordReplay(r.name))
                         : m_client.Command(CurrentDeviceCommand::kReplayFile,
                                            WholeWordReplayAtLevel(r.name, r.level)));
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.mult, r.mult);
        Bytes block;
        const int data = ConnectData(reply.port);
        ASSERT_GE(data, 0);
        ASSERT_TRUE(ReadBlock(data, reply.frameSize, block));
        if (r.level == 5) {
            EXPECT_EQ(reply.level, 5u);
            EXPECT_EQ(reply.info, axis);
            EXPECT_EQ(reply.frameSize, blockBytes);
            EXPECT_EQ((std::vector<uint32_t>{WordAt(block, 0), WordAt(block, 4), WordAt(block, 8)}),
                      (std::vector<uint32_t>{7, slots, words}));
        }
        EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kStopReplay), TestHost::OkReply());
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, TrackerSlots,
                         ::testing::Values(SlotCase{1, 13}, SlotCase{2, 13}, SlotCase{4, 13},
                                           SlotCase{2, 0}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) {
                             return std::to_string(info.param.nrChn) + "Channels" +
                                    std::to_string(info.param.detectionSlots) + "Slots";
                         });

}  // namespace
