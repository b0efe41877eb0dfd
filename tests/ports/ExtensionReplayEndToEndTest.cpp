// Replays through extension processes as a client drives them: the real server
// (korvante-testhost) with the test extension program installed as "KorvanteExtension" in its
// extensions folder replays a recording that this test wrote; the network board simulator is
// the current device the current-device block asks for. The extension processes read the replay,
// serve the client and end with the replay; afterwards no process (not even a zombie), no shared
// memory and no semaphore of the server is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/CommandCodes.h"
#include "recording/HdfWriter.h"
#include "sim/BoardSim.h"
#include "sim/ExtensionSim.h"
#include "support/ChirpRecording.h"
#include "support/ExtensionProcesses.h"
#include "support/Loopback.h"
#include "support/RecordingFolder.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using ExtensionProcesses::ChildrenOf;
using ExtensionProcesses::CommandLineOf;
using ExtensionProcesses::ExtensionPayload;
using TestHost::Bytes;
using TestHost::ParseReplayReply;
using TestHost::ReplayReply;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

// Long enough that a replay outlives every test that stops it: 5 ms per chirp.
constexpr uint32_t kLongFrames = 1000;
// The name is of whole words, so the level word follows it directly.
const std::string kRecordingName = "rec1";
const char* const kReplayScenarios[] = {"normal", "status4", "smallmemory", "crash", "patient"};

// The command line items that follow the library: level or selection, the parameter count, the
// parameters as 16 hexadecimal digits, and the replay item when present.
std::vector<std::string> Tail(const std::vector<std::string>& arguments, size_t count) {
    return arguments.size() < count
               ? arguments
               : std::vector<std::string>(arguments.end() - static_cast<long>(count),
                                          arguments.end());
}

class ExtensionReplayEndToEnd : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        m_extensions = TestPaths::MakeTempDir("korvante-extreplay");
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_extensions + "/KorvanteExtension");
        for (const char* scenario : kReplayScenarios) {
            std::ofstream(m_extensions + "/" + scenario + ".so") << scenario;
        }
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries(),
                                 {"--extensions", m_extensions}));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, WithName({}, m_folder)),
                  TestHost::OkReply());
        // The current-device block needs a current device; the replays never touch it.
        m_board = std::make_unique<BoardSim>(BoardSim::Settings{});
        ASSERT_TRUE(m_board->Start());
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
    }

    void TearDown() override {
        m_client.Close();
        if (m_started) {
            // A sanitizer finding or an unclean end shows as a non-zero exit status.
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        m_board.reset();
        std::filesystem::remove_all(m_extensions);
        RecordingFolder::TearDown();
    }

    // The words, then the text padded with blanks to whole words.
    static Bytes WithName(Bytes words, const std::string& name) {
        words.insert(words.end(), name.begin(), name.end());
        words.resize((words.size() + 3) / 4 * 4, ' ');
        return words;
    }

    void WriteRecording(uint32_t frames, bool parameters) {
        ASSERT_TRUE(ChirpRecording::Write(m_observer.get(), kRecordingName + ".h5",
                                          ChirpRecording::kGeometry, frames, parameters));
    }

    void UseExtension(int32_t key, const std::string& library) {
        const Bytes reply =
            m_client.Command(ExtensionCommand::kConfigExtension, ExtensionPayload(key, library, 0));
        const Bytes error = TestHost::ErrorReply("x");
        ASSERT_FALSE(reply.size() >= 2 && reply[0] == error[0] && reply[1] == error[1])
            << "configuring " << library;
    }

    // 0x6149: kind, packets, name length, name, level.
    ReplayReply ReplayAt(uint32_t kind, uint32_t level) {
        return ParseReplayReply(m_client.Command(
            CurrentDeviceCommand::kReplayFile,
            WireBytes::Concat(
                WithName(Words({kind, 0, static_cast<uint32_t>(kRecordingName.size())}),
                         kRecordingName),
                Word(level))));
    }

    int ConnectTo(uint32_t port, const std::string& from = Loopback::kHost) {
        // The port the reply names takes a client at once, as a client connects once: the
        // process listened on it before it described itself.
        return TestHost::ConnectFrom(from, static_cast<int>(port));
    }

    bool WaitUntilReplayFinished() {
        return m_client.WaitUntilFinished(FileCommand::kQueryExtensionReplay, {},
                                          WaitBound::kServerMs);
    }

    // The extension processes of the server, each with its command line.
    std::vector<std::vector<std::string>> Processes() {
        std::vector<std::vector<std::string>> lines;
        for (pid_t child : ChildrenOf(m_host.GetPid())) {
            lines.push_back(CommandLineOf(child));
        }
        return lines;
    }

    void ExpectNothingLeft() {
        EXPECT_EQ(ExtensionProcesses::WaitUntilNothingLeft(m_host.GetPid(), WaitBound::kServerMs),
                  "");
    }

    // The session's one replay is free again: a plain replay starts and stops.
    void ExpectPlainReplayStarts() {
        const ReplayReply plain = ParseReplayReply(m_client.Command(
            FileCommand::kReplayFile,
            WithName(Words({0, 0, static_cast<uint32_t>(kRecordingName.size())}), kRecordingName)));
        EXPECT_TRUE(plain.ok) << plain.error << m_host.Output();
        EXPECT_EQ(m_client.Command(FileCommand::kStopReplay), TestHost::OkReply());
    }

    std::string m_extensions;
    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
    bool m_started = false;
};

TEST_F(ExtensionReplayEndToEnd, MainRoad_LevelProcessReadsTheRecordingAndServesTheClient) {
    WriteRecording(kLongFrames, true);
    // Kind 1 with level 1: the raw chirps go to the data-port library's range-profile process,
    // which the client reads.
    const ReplayReply r = ReplayAt(1, 1);
    ASSERT_TRUE(r.ok) << r.error << m_host.Output();
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tReplay File rec1 with Extension.\n"));
    EXPECT_EQ(r.level, 1u);
    EXPECT_EQ(r.mult, ExtensionSim::kMult);
    EXPECT_EQ(r.frameSize, ExtensionSim::ChannelSize(ChirpRecording::kGeometry.n,
                                                     ChirpRecording::kGeometry.nrChn));
    EXPECT_EQ(r.cameras, 0u);
    EXPECT_EQ(r.infoBytes, 0u);
    EXPECT_EQ(m_client.Command(FileCommand::kQueryExtensionReplay), TestHost::ValueReply(1));

    // One process: the level, the recording's parameters, and the replay item at the end.
    const auto processes = Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(Tail(processes[0], 6),
              (std::vector<std::string>{"2", "3", "3ff0000000000000", "4000000000000000",
                                        "3fe0000000000000", "false"}));

    const int data = ConnectTo(r.port);
    ASSERT_GE(data, 0);
    uint32_t previous = 0;
    for (int i = 0; i < 5; ++i) {
        Bytes block(2 * static_cast<size_t>(r.frameSize));
        ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs))
            << i;
        // Block c of the process carries chirp c - 1 of the recording, whole: it read every
        // chirp from the first.
        const uint32_t counter = WordAt(block, 0);
        ASSERT_GE(counter, 1u);
        EXPECT_EQ(block,
                  ExtensionSim::Block(
                      counter, 2, ChirpRecording::Chirp(ChirpRecording::kGeometry, counter - 1)))
            << i;
        if (i > 0) {
            EXPECT_EQ(counter, previous + 1);
        }
        previous = counter;
    }

    EXPECT_EQ(m_client.Command(FileCommand::kStopExtensionReplay), TestHost::OkReply());
    EXPECT_EQ(m_client.Command(FileCommand::kQueryExtensionReplay), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    ::close(data);
    ExpectNothingLeft();
    ExpectPlainReplayStarts();
}

// The port the replay's last process serves takes the replaying client only.
TEST_F(ExtensionReplayEndToEnd, StrangerIsRefusedOnThePortTheProcessServes) {
    WriteRecording(kLongFrames, true);
    const ReplayReply r = ReplayAt(1, 1);
    ASSERT_TRUE(r.ok) << r.error << m_host.Output();
    const int stranger = ConnectTo(r.port, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    EXPECT_TRUE(TestHost::WaitForClose(stranger, 5000));
    ::close(stranger);
    const int data = ConnectTo(r.port);
    ASSERT_GE(data, 0);
    Bytes block(2 * static_cast<size_t>(r.frameSize));
    EXPECT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs));
    EXPECT_EQ(m_client.Command(FileCommand::kStopExtensionReplay), TestHost::OkReply());
    ::close(data);
    ExpectNothingLeft();
}

TEST_F(ExtensionReplayEndToEnd, ExtensionLevelRunsEveryLevelThenTheUsersExtension) {
    WriteRecording(kLongFrames, true);
    UseExtension(0, "normal.so");
    // Kind 0 with level 6: the raw replay feeds the levels 2 to 5 of the data-port library and
    // the user's extension behind them, which the client reads.
    const ReplayReply r = ReplayAt(0, 6);
    ASSERT_TRUE(r.ok) << r.error << m_host.Output();
    EXPECT_EQ(r.level, 6u);
    EXPECT_EQ(r.mult, ExtensionSim::kMult);
    EXPECT_EQ(r.frameSize, ExtensionSim::ChannelSize(ChirpRecording::kGeometry.n,
                                                     ChirpRecording::kGeometry.nrChn));

    const auto processes = Processes();
    ASSERT_EQ(processes.size(), 5u);
    std::vector<std::string> levels;
    for (const auto& arguments : processes) {
        ASSERT_GE(arguments.size(), 6u);
        const bool replayItem = arguments.back() == "false";
        // Levels carry the recording's parameters and the replay item; the user's extension
        // its selection, no parameters and no replay item.
        const auto tail = Tail(arguments, replayItem ? 6 : 2);
        levels.push_back(tail[0]);
        if (replayItem) {
            EXPECT_EQ(tail[1], "3");
        } else {
            EXPECT_EQ(tail, (std::vector<std::string>{"0", "0"}));
        }
    }
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (std::vector<std::string>{"0", "2", "3", "4", "5"}));

    const int data = ConnectTo(r.port);
    ASSERT_GE(data, 0);
    uint32_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        Bytes block(2 * static_cast<size_t>(r.frameSize));
        ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs))
            << i;
        // Each block carries the input it counted whole: the stage before it.
        const Bytes input(block.begin() + ExtensionSim::kHeaderBytes, block.end());
        EXPECT_EQ(block, ExtensionSim::Block(WordAt(block, 0), 0, input)) << i;
        if (i > 0) {
            EXPECT_EQ(WordAt(block, 0), previous + 1);
        }
        previous = WordAt(block, 0);
    }

    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kStopReplay), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    ::close(data);
    ExpectNothingLeft();
}

TEST_F(ExtensionReplayEndToEnd, ReplayThatEndsTakesItsExtensionWithIt) {
    WriteRecording(4, true);
    const ReplayReply r = ReplayAt(1, 1);
    ASSERT_TRUE(r.ok) << r.error;
    // Eight chirps: the replay ends by itself and stops the process that read it.
    EXPECT_TRUE(WaitUntilReplayFinished());
    ExpectNothingLeft();
    EXPECT_EQ(m_host.Output().find("ended unexpectedly"), std::string::npos) << m_host.Output();
    ExpectPlainReplayStarts();
}

TEST_F(ExtensionReplayEndToEnd, EveryBlockReachesTheClientThroughTheLevelProcess) {
    constexpr uint32_t kFrames = 4;
    const uint32_t chirps = kFrames * ChirpRecording::kGeometry.mult;
    WriteRecording(kFrames, true);
    // The level process takes its client before it reads: every block it makes goes out.
    UseExtension(-1, "patient.so");
    const ReplayReply r = ReplayAt(1, 1);
    ASSERT_TRUE(r.ok) << r.error << m_host.Output();
    const int data = ConnectTo(r.port);
    ASSERT_GE(data, 0);
    // The blocks still inside the process when the recording ends come after it, then the
    // connection closes.
    std::vector<Bytes> blocks;
    Bytes block(2 * static_cast<size_t>(r.frameSize));
    while (blocks.size() <= chirps &&
           TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs)) {
        blocks.push_back(block);
    }
    ::close(data);
    ASSERT_EQ(blocks.size(), chirps);
    for (uint32_t k = 0; k < chirps; ++k) {
        EXPECT_EQ(blocks[k], ExtensionSim::Block(
                                 k + 1, 2, ChirpRecording::Chirp(ChirpRecording::kGeometry, k)))
            << "block " << k;
    }
    EXPECT_TRUE(WaitUntilReplayFinished());
    ExpectNothingLeft();
    // A process that ends with its input is no failure.
    EXPECT_EQ(m_host.Output().find("ended unexpectedly"), std::string::npos) << m_host.Output();
    ExpectPlainReplayStarts();
}

TEST_F(ExtensionReplayEndToEnd, ExtensionThatDiesEndsTheReplayWithAnError) {
    WriteRecording(kLongFrames, true);
    const ReplayReply r = ReplayAt(1, 1);
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<pid_t> children = ChildrenOf(m_host.GetPid());
    ASSERT_EQ(children.size(), 1u);
    // It dies while the replay feeds it: whether the server first sees the process end or the
    // replay's connection break, the end is reported with how the process ended.
    ASSERT_EQ(::kill(children[0], SIGTERM), 0);
    EXPECT_TRUE(
        m_host.WaitForOutput("AddLogError\tKorvanteExtension ended unexpectedly (signal 15).\n"))
        << m_host.Output();
    EXPECT_TRUE(WaitUntilReplayFinished());
    ExpectNothingLeft();
    ExpectPlainReplayStarts();
}

TEST_F(ExtensionReplayEndToEnd, StoredExtensionResultsReplayAsStoredWithoutAProcess) {
    // Raw frames and one stored result of the user's extension per frame.
    constexpr uint32_t kFrames = 6;
    constexpr uint32_t kSamples = 24;
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(kRecordingName + ".h5", ChirpRecording::kGeometry.nrChn,
                                  ChirpRecording::kGeometry.n, ChirpRecording::kGeometry.mult, {},
                                  false, {}, true, true));
        ASSERT_TRUE(writer.CreateExtensionDataSets("lib/ext", kSamples, false, "Extension"));
        std::vector<uint8_t> frame;
        std::vector<int16_t> values;
        for (uint32_t f = 0; f < kFrames; ++f) {
            RecordingPattern::FillFrame(frame, f, ChirpRecording::kGeometry.n,
                                        ChirpRecording::kGeometry.nrChn,
                                        ChirpRecording::kGeometry.mult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            RecordingPattern::FillComputed(values, f, kSamples);
            writer.WriteExtensionFrame(values.data(), kSamples);
        }
    }
    const ReplayReply r = ParseReplayReply(m_client.Command(
        FileCommand::kReplayExtensionFile,
        WithName(Words({0, static_cast<uint32_t>(kRecordingName.size())}), kRecordingName)));
    ASSERT_TRUE(r.ok) << r.error << m_host.Output();
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tReplay Extension File rec1.\n"));
    EXPECT_EQ(r.level, 6u);
    EXPECT_EQ(r.mult, 1u);
    EXPECT_EQ(r.frameSize, kSamples * 2);
    EXPECT_TRUE(ChildrenOf(m_host.GetPid()).empty());

    const int data = ConnectTo(r.port);
    ASSERT_GE(data, 0);
    std::vector<int16_t> values;
    for (uint32_t f = 0; f < kFrames; ++f) {
        Bytes block(r.frameSize);
        ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs))
            << f;
        RecordingPattern::FillComputed(values, f, kSamples);
        EXPECT_EQ(std::memcmp(block.data(), values.data(), block.size()), 0) << f;
    }
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    ::close(data);
    EXPECT_TRUE(WaitUntilReplayFinished());
}

struct FailedReplayStart {
    const char* name;
    bool parameters;    // the recording holds the levels' parameters
    const char* level;  // the data-port library, or "" for the built-in one
    const char* user;   // the user's extension, or "" for none
    uint32_t kind;
    uint32_t replayLevel;
    const char* error;
};

void PrintTo(const FailedReplayStart& c, std::ostream* out) {
    *out << c.name;
}

class ExtensionReplayFails : public ExtensionReplayEndToEnd,
                             public ::testing::WithParamInterface<FailedReplayStart> {};

TEST_P(ExtensionReplayFails, ClientGetsWhyAndNothingIsLeft) {
    const FailedReplayStart& c = GetParam();
    WriteRecording(kLongFrames, c.parameters);
    if (*c.level != '\0') {
        UseExtension(-1, c.level);
    }
    if (*c.user != '\0') {
        UseExtension(0, c.user);
    }
    const ReplayReply r = ReplayAt(c.kind, c.replayLevel);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(m_host.WaitForOutput(std::string("AddLogError\t") + c.error + "\n"))
        << m_host.Output();
    EXPECT_TRUE(WaitUntilReplayFinished());
    ExpectNothingLeft();
    ExpectPlainReplayStarts();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionReplayFails,
    ::testing::Values(
        FailedReplayStart{"NoParameters", false, "", "", 1, 1,
                          "File-Replay failed. Not enough parameters available."},
        FailedReplayStart{
            "LevelMemoryTooSmall", true, "smallmemory.so", "", 1, 1,
            "File-Replay failed. Creation of Range Profile failed. Communication failed."},
        FailedReplayStart{
            "UserStatus", true, "", "status4.so", 0, 6,
            "File-Replay failed. Creation of Extension failed. Required functions are "
            "not available."},
        FailedReplayStart{
            "UserNotConfigured", true, "", "", 0, 6,
            "File-Replay failed. Creation of Extension failed. Extension is not fully "
            "configured."}),
    [](const ::testing::TestParamInfo<FailedReplayStart>& info) {
        return std::string(info.param.name);
    });

}  // namespace
