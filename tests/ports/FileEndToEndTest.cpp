// Recordings as a client makes them: the real server (korvante-testhost) records the network
// board simulator into HDF5 files that h5py then reads back whole (tests/recording/
// check_recording.py).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/CommandCodes.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::Words;
using WireBytes::Word;

// The board's pace (frames per second) where a running recording is closed: what the file then
// holds stays small however long the wait for its first frames took.
constexpr double kClosingPace = 500.0;

// Builds a command payload: the words before, the name's length as one word, the name's bytes, the
// words after, then zero padding. For example, Named({512, 8}, "legacy", {}) is 4 + 4 + 4 + 6 = 18
// bytes, padded to 20.
Bytes Named(std::initializer_list<uint32_t> before, const std::string& name,
            std::initializer_list<uint32_t> after) {
    Bytes payload = Words(before);
    payload = WireBytes::Concat(payload, Word(static_cast<uint32_t>(name.size())));
    payload.insert(payload.end(), name.begin(), name.end());
    payload = WireBytes::Concat(payload, Words(after));
    payload.resize((payload.size() + 3) / 4 * 4, 0);  // commands travel in whole words
    return payload;
}

// Runs the real server host, a client connected to its listen port and a board simulator; every
// test calls Start (or starts the host itself) first.
class FileEndToEnd : public ::testing::Test {
protected:
    // The host is stopped only if it was started and not killed; the temp folder is removed
    // whatever happened.
    void TearDown() override {
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        std::error_code ignored;
        // The error_code overload keeps a failed removal, or an empty m_folder, from throwing
        // during teardown.
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The order matters: the board starts first because its ports go into the open command, then
    // the host and client, then the recording folder and time, then the board is opened and N,
    // NrChn and Mult are set.
    void Start(uint32_t n, uint32_t nrChn, uint32_t mult, double frameRate = 0.0) {
        m_n = n;
        m_nrChn = nrChn;
        m_mult = mult;
        BoardSim::Settings settings;
        settings.n = n;
        settings.nrChn = nrChn;
        settings.mult = mult;
        settings.frameRate = frameRate;
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        // An ASSERT inside a void helper returns only from Start, so the calling test goes on and
        // shows further failures.
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        m_folder = TestPaths::MakeTempDir("korvante-files");
        Bytes path(m_folder.begin(), m_folder.end());
        path.resize((path.size() + 3) / 4 * 4, ' ');  // whole words; trailing blanks are dropped
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        SetInt("N", n);
        SetInt("NrChn", nrChn);
        ASSERT_EQ(m_client.Command(ServerCommand::kSetMult, Word(mult)), TestHost::OkReply());
        // Appended timestamps are switched off before any recording starts.
        ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(0)), TestHost::OkReply());
    }

    // Sets one integer config value by name and asserts an OK reply.
    void SetInt(const std::string& name, uint32_t value) {
        ASSERT_EQ(
            m_client.Command(ServerCommand::kSetConfig,
                             WireBytes::ConfigPayload(ConfigWireType::kInt, name, Word(value))),
            TestHost::OkReply());
    }

    // Recordings land in m_folder as name.h5.
    std::string FileOf(const std::string& name) const { return m_folder + "/" + name + ".h5"; }

    // Waits until the recording, still being written, holds that many frames on disk (a
    // recording closed while frames are in flight keeps the ones written; the exact count is
    // pinned by the frame-limit test).
    ::testing::AssertionResult WaitForRecordedFrames(const std::string& name, int64_t frames) {
        // Polls the row count of ChnTime in the open file until it reaches frames, within the
        // server wait bound.
        return TestHost::WaitForRecordedRows(FileOf(name), "ChnTime", frames, 0,
                                             WaitBound::kServerMs);
    }

    // Polls the file query until it answers finished (OK): the buffer ends just after the file.
    bool WaitUntilFileFinished(uint16_t code = CurrentDeviceCommand::kQueryFile,
                               const Bytes& payload = {}) {
        // Legacy commands pass their own code and device word, so the same poll serves both
        // command sets.
        return m_client.WaitUntilFinished(code, payload, WaitBound::kServerMs);
    }

    // The h5py checker on a recording of board frames; frames < 0: as many as the file holds,
    // at least -frames.
    std::string Check(const std::string& file, int64_t frames, uint64_t low, uint64_t high,
                      bool* passed) {
        // The checker's JSON is built by hand: frames -1 becomes "frames": "file" with
        // "minFrames": 1, while frames 100 becomes 100 with "minFrames": 0. low and high bound the
        // accepted stamps.
        std::string json =
            "{\"n\": " + std::to_string(m_n) + ", \"nrChn\": " + std::to_string(m_nrChn) +
            ", \"mult\": " + std::to_string(m_mult) +
            ", \"frames\": " + (frames >= 0 ? std::to_string(frames) : std::string("\"file\"")) +
            ", \"minFrames\": " + std::to_string(frames < 0 ? -frames : 0) +
            ", \"pattern\": \"board\", \"raw\": true, \"standard\": true, "
            "\"measurementStart\": true, \"anyProperties\": true, "
            "\"properties\": [], \"fileName\": \"" +
            file + "\", \"stampsBetween\": [" + std::to_string(low) + ", " + std::to_string(high) +
            "]}";
        return TestPaths::CheckRecording("check_recording.py", file, json, passed);
    }

    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
    std::string m_folder;
    uint32_t m_n = 0;
    uint32_t m_nrChn = 0;
    uint32_t m_mult = 0;
    // Set once the host is running so that TearDown stops it; cleared again by the test that kills
    // the host.
    bool m_started = false;
};

TEST_F(FileEndToEnd, MainRoad_CreateRecordCloseAndH5pyReadsTheWholeLayout) {
    Start(256, 4, 16, kClosingPace);
    // before and after bracket the stamps that the checker accepts.
    const uint64_t before = TestHost::NowMs();
    const Bytes reply =
        m_client.Command(CurrentDeviceCommand::kCreateFile, TestHost::CreateFilePayload("run1"));
    ASSERT_EQ(reply, TestHost::TextReply(FileOf("run1")));
    ASSERT_TRUE(WaitForRecordedFrames("run1", 1));
    // While the file is open, the query answers 1.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryFile), TestHost::ValueReply(1));
    // Close answers once the file is complete: it is read at once.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    const uint64_t after = TestHost::NowMs();
    // After the close, the query is polled until it answers OK.
    EXPECT_TRUE(WaitUntilFileFinished());
    bool passed = false;
    const std::string output = Check(FileOf("run1"), -1, before, after, &passed);
    EXPECT_TRUE(passed) << output;
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tCreate File run1."));
    EXPECT_TRUE(m_host.WaitForOutput("\tWrite \"run1.h5\"\t"));
    EXPECT_TRUE(m_host.WaitForOutput("AddBuffer\t"));
    EXPECT_TRUE(m_host.WaitForOutput("Create File: run1"));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tClose File."));
}

TEST_F(FileEndToEnd, FrameLimitEndsTheRecordingAfterExactlyThatManyFrames) {
    Start(64, 2, 4);
    const uint64_t before = TestHost::NowMs();
    // The third argument of the payload is the frame limit, 100 here.
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("limited", 0, 100)),
              TestHost::TextReply(FileOf("limited")));
    // The recording ends by itself at the limit, with no close sent.
    ASSERT_TRUE(WaitUntilFileFinished());
    const uint64_t after = TestHost::NowMs();
    bool passed = false;
    const std::string output = Check(FileOf("limited"), 100, before, after, &passed);
    EXPECT_TRUE(passed) << output;
    // Nothing is left to close.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseFile),
              TestHost::ErrorReply("File not yet created or already closed."));
    // The device records again right away.
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("again", 0, 5)),
              TestHost::TextReply(FileOf("again")));
    ASSERT_TRUE(WaitUntilFileFinished());
    // The first test's before is reused as the lower stamp bound of the second file.
    const std::string second = Check(FileOf("again"), 5, before, TestHost::NowMs(), &passed);
    EXPECT_TRUE(passed) << second;
}

TEST_F(FileEndToEnd, LegacyCreateTakesBufferSizeAndMultAndClosesByDeviceNumber) {
    Start(64, 2, 8, kClosingPace);
    const uint64_t before = TestHost::NowMs();
    // The legacy create carries 512 and 8 before the name; the host log line shows them after N 64
    // and NrChn 2.
    ASSERT_EQ(m_client.Command(FileCommand::kCreateFile, Named({512, 8}, "legacy", {})),
              TestHost::TextReply(FileOf("legacy")));
    EXPECT_TRUE(m_host.WaitForOutput("Create File: legacy\t64\t2\t8\t512"));
    ASSERT_TRUE(WaitForRecordedFrames("legacy", 1));
    // Legacy commands take the device number as a word; device 0 is the opened board.
    EXPECT_EQ(m_client.Command(FileCommand::kQueryFile, Word(0)), TestHost::ValueReply(1));
    EXPECT_EQ(m_client.Command(FileCommand::kCloseFile, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(WaitUntilFileFinished(FileCommand::kQueryFile, Word(0)));
    bool passed = false;
    const std::string output = Check(FileOf("legacy"), -1, before, TestHost::NowMs(), &passed);
    EXPECT_TRUE(passed) << output;
    // The extension close ends a plain recording as well.
    ASSERT_EQ(m_client.Command(FileCommand::kCreateFile, Named({0, 8}, "legacy2", {})),
              TestHost::TextReply(FileOf("legacy2")));
    // The extension close returns OK on a plain recording and ends it.
    EXPECT_EQ(m_client.Command(FileCommand::kCloseExtensionFile, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(WaitUntilFileFinished(FileCommand::kQueryFile, Word(0)));
}

// One refused command: its code, its payload and the exact reply expected.
struct CreateRefusalCase {
    const char* name;
    uint16_t code;
    Bytes payload;
    Bytes reply;
};

// Prints only the case name, so a failure shows the name instead of the payload bytes.
void PrintTo(const CreateRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class FileRefusals : public FileEndToEnd,
                     public ::testing::WithParamInterface<CreateRefusalCase> {};

TEST_P(FileRefusals, AnswerTheDesignedErrorAndCreateNothing) {
    Start(64, 2, 4);
    // A file of another recording sits in the folder and must stay as it is.
    const std::string victim = m_folder + "/victim.h5";
    {
        std::ofstream out(victim);
        out << "keep";
    }
    const CreateRefusalCase& c = GetParam();
    EXPECT_EQ(m_client.Command(c.code, c.payload), c.reply);
    // The query answers OK: no file is open after the refusal.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryFile), TestHost::OkReply());
    size_t entries = 0;
    // Only victim.h5 may remain in the folder, so a refused create left no file behind.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    // Nothing was left behind that keeps the device from recording.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("fine", 0, 3)),
              TestHost::TextReply(FileOf("fine")));
    EXPECT_TRUE(WaitUntilFileFinished());
}

// The text shared by every refused name.
const char* const kNameRefused = "File creation failed. Invalid recording name given.";

// The final lambda turns each case name into the test name. The malformed and short creates get
// the generic invalid-command reply, not the name refusal, and a query on unknown device 7 answers
// OK even though a close on it is an error.
INSTANTIATE_TEST_SUITE_P(
    Files, FileRefusals,
    ::testing::Values(
        CreateRefusalCase{"ParentFolder", CurrentDeviceCommand::kCreateFile,
                          TestHost::CreateFilePayload("../outside"),
                          TestHost::ErrorReply(kNameRefused)},
        CreateRefusalCase{"AbsolutePath", CurrentDeviceCommand::kCreateFile,
                          TestHost::CreateFilePayload("/tmp/korvante-outside"),
                          TestHost::ErrorReply(kNameRefused)},
        CreateRefusalCase{"DotDot", CurrentDeviceCommand::kCreateFile,
                          TestHost::CreateFilePayload(".."), TestHost::ErrorReply(kNameRefused)},
        CreateRefusalCase{"ControlCharacter", CurrentDeviceCommand::kCreateFile,
                          TestHost::CreateFilePayload("a\nb"), TestHost::ErrorReply(kNameRefused)},
        CreateRefusalCase{"Backslash", FileCommand::kCreateFile, Named({0, 4}, "a\\b", {}),
                          TestHost::ErrorReply(kNameRefused)},
        CreateRefusalCase{"NameRunsPastPayload", CurrentDeviceCommand::kCreateFile,
                          Words({0, 50, 0, 0}), TestHost::ErrorReply("Invalid Command given.")},
        CreateRefusalCase{"ShortCreate", CurrentDeviceCommand::kCreateFile, Words({0, 0, 0}),
                          TestHost::ErrorReply("Invalid Command given.")},
        CreateRefusalCase{"ShortLegacyCreate", FileCommand::kCreateFile, Named({0, 4}, "", {}),
                          TestHost::ErrorReply("Invalid Command given.")},
        CreateRefusalCase{"WriteFileObsolete",
                          CurrentDeviceCommand::kWriteFile,
                          {},
                          TestHost::ErrorReply("Command  \"Write File\" is obsolete.")},
        CreateRefusalCase{"WriteFileIgnored",
                          FileCommand::kWriteFile,
                          {},
                          TestHost::ErrorReply("Command  \"Write File\" is ignored. Please use "
                                               "CloseFile() to stop streaming.")},
        CreateRefusalCase{"StopFileObsolete",
                          FileCommand::kStopFile,
                          {},
                          TestHost::ErrorReply("Command  \"Stop File\" is obsolete.")},
        CreateRefusalCase{"CloseWithNothingOpen",
                          CurrentDeviceCommand::kCloseFile,
                          {},
                          TestHost::ErrorReply("File not yet created or already closed.")},
        CreateRefusalCase{"CloseUnknownDevice", FileCommand::kCloseFile, Word(7),
                          TestHost::ErrorReply("Invalid device given.")},
        CreateRefusalCase{
            "ExtensionFileUnavailable", FileCommand::kCreateExtensionFile,
            Named({0, 0}, "ext", {3, 0, 0, 0, 1, 0, 0x3FF00000}),
            TestHost::ErrorReply("Command CreateExtensionFile is currently unavailable.")},
        CreateRefusalCase{"QueryUnknownDeviceIsFinished", FileCommand::kQueryFile, Word(7),
                          TestHost::OkReply()}),
    [](const ::testing::TestParamInfo<CreateRefusalCase>& info) { return info.param.name; });

TEST_F(FileEndToEnd, SecondCreateIsRefusedAndTheFirstRecordingGoesOn) {
    // The first recording goes on to its frame limit: a close right after the refusal could come
    // before the writer took a frame on a loaded machine. The board's pace keeps it open for two
    // seconds, long after the second create is answered.
    constexpr uint32_t kLimit = 100;
    Start(64, 2, 4, 50.0);
    const uint64_t before = TestHost::NowMs();
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               TestHost::CreateFilePayload("first", 0, kLimit)),
              TestHost::TextReply(FileOf("first")));
    // Both creates are refused without touching the first recording: no second.h5 is made, and
    // first holds exactly kLimit frames.
    EXPECT_EQ(
        m_client.Command(CurrentDeviceCommand::kCreateFile, TestHost::CreateFilePayload("second")),
        TestHost::ErrorReply("File is already created."));
    // A recording of the same name as the open one cannot replace it either.
    EXPECT_EQ(
        m_client.Command(CurrentDeviceCommand::kCreateFile, TestHost::CreateFilePayload("first")),
        TestHost::ErrorReply("File is already created."));
    ASSERT_TRUE(WaitUntilFileFinished());
    EXPECT_FALSE(std::filesystem::exists(FileOf("second")));
    bool passed = false;
    const std::string output = Check(FileOf("first"), kLimit, before, TestHost::NowMs(), &passed);
    EXPECT_TRUE(passed) << output;
}

TEST_F(FileEndToEnd, NoDeviceAnswersDeviceNotSet) {
    // Only the host and client are started; no board is opened.
    ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
    m_started = true;
    ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile, TestHost::CreateFilePayload("x")),
              TestHost::ErrorReply("Device not set."));
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kCloseFile),
              TestHost::ErrorReply("Device not set."));
    // The query still answers OK, since nothing is recording.
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryFile), TestHost::OkReply());
    // The legacy create names the device number as invalid, not "Device not set."
    EXPECT_EQ(m_client.Command(FileCommand::kCreateFile, Named({0, 4}, "x", {})),
              TestHost::ErrorReply("Invalid device given."));
}

TEST_F(FileEndToEnd, KilledServerLeavesEveryFrameUpToTheLastCheckpoint) {
    Start(256, 4, 16, kClosingPace);  // 32 KiB frames
    const uint64_t before = TestHost::NowMs();
    ASSERT_EQ(
        m_client.Command(CurrentDeviceCommand::kCreateFile, TestHost::CreateFilePayload("killed")),
        TestHost::TextReply(FileOf("killed")));
    // Past the checkpoint of 1000 frames.
    ASSERT_TRUE(WaitForRecordedFrames("killed", 1000));
    // Kill ends the host with no clean close; clearing m_started keeps TearDown from stopping it
    // again.
    ASSERT_TRUE(m_host.Kill());
    m_started = false;
    bool passed = false;
    // The limit -1000 means as many frames as the file holds, with at least 1000 of them readable.
    const std::string output = Check(FileOf("killed"), -1000, before, TestHost::NowMs(), &passed);
    EXPECT_TRUE(passed) << output;
}

}  // namespace
