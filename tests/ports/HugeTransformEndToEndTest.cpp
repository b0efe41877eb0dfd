// A client whose computation needs a very long FFT, as the other clients and the operator meet
// it: the real server (korvante-testhost) and two network board simulators over 127.0.0.1.
// Client A sets "Range_NFFT" 0x100000, a size the server accepts, and computes range profiles
// of frames of 480 chirps (a live port, a level recording or a level replay). The plan of that
// size must not keep client B waiting for its own level port, level recording or level replay,
// and SIGTERM must end the server cleanly and at once while A's plan is made or a frame of it is
// computed.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "recording/HdfWriter.h"
#include "sim/BoardSim.h"
#include "support/LevelRecording.h"
#include "support/LevelScene.h"
#include "support/Loopback.h"
#include "support/RecordingFolder.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"

namespace {

using LevelScene::ConfigBytes;
using LevelScene::Param;
using TestHost::Bytes;
using TestHost::Words;
using WireBytes::Word;

constexpr uint32_t kHugeNfft = 0x100000;
// Client A's board: 4 x 120 chirps of 64 samples, so one frame is 480 transforms of kHugeNfft
// points (near the most a frame may hold) and takes seconds; the cut to the first centimetre
// keeps the frame sent small.
constexpr uint32_t kHugeN = 64;
constexpr uint32_t kHugeNrChn = 4;
constexpr uint32_t kHugeMult = 120;
constexpr double kHugeRangeMax = 0.01;
// Client B's board and levels are the planted scene's.
constexpr uint32_t kSceneMult = LevelScene::kMult;

// Failure bounds of the waits. B's reply waits for A's plan at most about a second; before plans
// were bounded it waited 12 to 41 s. The host's orderly stop is asked for within
// KORVANTE_TEST_STOP_WAIT_MS (5000 by default; the product's own bound, 1800, holds on a quiet
// machine, but the sanitizer builds on two loaded cores take longer); before, it waited out the
// whole plan or frame.
constexpr int kOtherClientWaitMs = 6000;
constexpr int kStopBoundMs = 10000;

std::string StopWaitMs() {
    const char* value = std::getenv("KORVANTE_TEST_STOP_WAIT_MS");
    return value != nullptr && *value != '\0' ? value : "5000";
}

// Names of whole words: the level word of a replay follows the name directly.
const char* const kHugeRecording = "huge";
const char* const kSceneRecording = "near";

// Thread names: the client sessions, and the threads that compute A's frames.
const char* const kSessionThread = "ClientHandler";
const char* const kPortThread = "Range Profile";
const char* const kWriterThread = "FileWriter";
const char* const kReplayThread = "FileReplay_";
// Processor time a computing thread has used when it is surely inside a frame: far more than
// opening, reading or sending take here, far less than one frame of the huge transforms.
constexpr int64_t kInsideFrameMs = 200;

std::vector<Param> HugeParams(uint32_t nfft = kHugeNfft) {
    return LevelScene::ChirpParams(kHugeNrChn,
                                   {
                                       {"Range_NFFT", ConfigData::Int(static_cast<int32_t>(nfft))},
                                       {"Range_RMax", ConfigData::Double(kHugeRangeMax)},
                                   });
}

// 0x6145: kind 0, name, packets, no frame limit.
Bytes CreateFilePayload(const std::string& name) {
    return WireBytes::Concat(
        WireBytes::WithName(Words({0, static_cast<uint32_t>(name.size())}), name), Words({8, 0}));
}

// 0x6149: start position 0, the name, then the level.
Bytes LevelReplayPayload(const std::string& name, uint32_t level) {
    return WireBytes::Concat(
        WireBytes::WithName(Words({0, 0, static_cast<uint32_t>(name.size())}), name), Word(level));
}

// Processor time the threads of the process whose names start with `prefix` have used, in ms.
int64_t ThreadCpuMs(pid_t pid, const std::string& prefix) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const int64_t ticks = ::sysconf(_SC_CLK_TCK);
    int64_t total = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        const size_t close = stat.rfind(')');
        if (name.compare(0, prefix.size(), prefix) != 0 || close == std::string::npos) {
            continue;
        }
        // After the name: state, then ten fields, then user and system time in ticks.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        int64_t user = 0;
        int64_t system = 0;
        for (int i = 0; i < 11 && fields >> field; ++i) {
        }
        if (fields >> user >> system && ticks > 0) {
            total += (user + system) * 1000 / ticks;
        }
    }
    return total;
}

// Waits until those threads have used `ms` of processor time.
bool WaitForCpu(pid_t pid, const std::string& prefix, int64_t ms) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kServerMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ThreadCpuMs(pid, prefix) >= ms) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class HugeTransformEndToEnd : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        BoardSim::Settings huge;
        huge.n = kHugeN;
        huge.nrChn = kHugeNrChn;
        huge.mult = kHugeMult;
        m_hugeBoard = std::make_unique<BoardSim>(huge);
        ASSERT_TRUE(m_hugeBoard->Start());
        BoardSim::Settings scene;
        scene.n = LevelScene::kN;
        scene.nrChn = LevelScene::kNrChn;
        scene.mult = kSceneMult;
        scene.frames = LevelScene::SceneFrames(4, false);
        m_sceneBoard = std::make_unique<BoardSim>(scene);
        ASSERT_TRUE(m_sceneBoard->Start());
        m_host.SetMaxClients(8);
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries(),
                                 {"--stop-wait", StopWaitMs()}));
        m_started = true;
        ASSERT_TRUE(m_a.Connect(m_host.GetListenPort()));
        ASSERT_TRUE(m_b.Connect(m_host.GetListenPort()));
        ASSERT_EQ(m_a.Command(ServerCommand::kSetHdfPath, WireBytes::WithName({}, m_folder)),
                  TestHost::OkReply());
    }

    void TearDown() override {
        if (m_started) {
            // A test that stopped the host itself checked how; here only that it ends.
            EXPECT_NE(m_host.Stop(kStopBoundMs), -2) << m_host.Output();
        }
        if (m_opening.joinable()) {
            m_opening.join();
        }
        m_a.Close();
        m_b.Close();
        RecordingFolder::TearDown();
    }

    // Makes the board the client's current device with these frames and parameters.
    static void OpenBoard(TestHost::Client& client, const BoardSim& board, uint32_t mult,
                          const std::vector<Param>& params) {
        ASSERT_EQ(
            client.Command(ServerCommand::kOpenByType,
                           TestHost::OpenBoardPayload(board.GetCommandPort(), board.GetDataPort())),
            TestHost::OkReply());
        std::vector<Param> all = {{"N", ConfigData::Int(static_cast<int32_t>(kHugeN))},
                                  {"NrChn", ConfigData::Int(static_cast<int32_t>(kHugeNrChn))}};
        all.insert(all.end(), params.begin(), params.end());
        for (const Param& p : all) {
            ASSERT_EQ(client.Command(ServerCommand::kSetConfig, ConfigBytes(p)),
                      TestHost::OkReply())
                << p.name;
        }
        ASSERT_EQ(client.Command(ServerCommand::kSetBufferSize, Word(8)), TestHost::OkReply());
        ASSERT_EQ(client.Command(ServerCommand::kSetMult, Word(mult)), TestHost::OkReply());
    }

    void OpenHugeBoard() { OpenBoard(m_a, *m_hugeBoard, kHugeMult, HugeParams()); }
    void OpenSceneBoard() {
        OpenBoard(m_b, *m_sceneBoard, kSceneMult, LevelScene::LevelParams(2 * kSceneMult));
    }

    // Client A asks for its range-profile port on a thread of its own; true once the server is
    // making the plan of kHugeNfft points for it: its buffer is there and A's session thread has
    // computed for 50 ms since (the sessions do nothing else meanwhile).
    bool StartOpeningHugePort() {
        const int64_t before = ThreadCpuMs(m_host.GetPid(), kSessionThread);
        m_opening = std::thread([this] {
            m_openReply =
                m_a.Command(CurrentDeviceCommand::kOpenPort, Words({2, 8}), WaitBound::kServerMs);
        });
        return m_host.WaitForOutput(
                   "\tRange Profile Port: " + std::to_string(m_host.GetDataPortStart()) + "\t",
                   WaitBound::kServerMs) &&
               WaitForCpu(m_host.GetPid(), kSessionThread, before + 50);
    }

    // Selects the level the next "Create File" records.
    static void SelectLevel(TestHost::Client& client, uint32_t level) {
        const Bytes reply =
            client.Command(ExtensionCommand::kConfigExtension, Words({0xFFFFFFFFu, 0, level, 0}));
        ASSERT_FALSE(reply.empty());
        ASSERT_NE(reply, TestHost::ErrorReply("Invalid Command given."));
    }

    // A recording of the huge board's frames with A's parameters.
    bool WriteHugeRecording() {
        ParameterMap params;
        for (const Param& p : HugeParams()) {
            params[p.name] = p.value;
        }
        HdfWriter writer(Manager());
        if (!writer.Create(std::string(kHugeRecording) + ".h5", kHugeNrChn, kHugeN, kHugeMult,
                           params, false, {}, true, true)) {
            return false;
        }
        std::vector<uint8_t> frame;
        for (uint64_t f = 0; f < 2; ++f) {
            RecordingPattern::FillFrame(frame, f, kHugeN, kHugeNrChn, kHugeMult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
        return true;
    }

    TestHost::Host m_host;
    TestHost::Client m_a;
    TestHost::Client m_b;
    std::unique_ptr<BoardSim> m_hugeBoard;
    std::unique_ptr<BoardSim> m_sceneBoard;
    std::thread m_opening;
    Bytes m_openReply;  // written by m_opening
    bool m_started = false;
};

// What client B does while A's plan is made, and the reply that says it was done.
enum class OtherWork { kLevelPort, kLevelRecording, kLevelReplay };

struct OtherCase {
    const char* name;
    OtherWork work;
};

void PrintTo(const OtherCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherClient : public HugeTransformEndToEnd,
                    public ::testing::WithParamInterface<OtherCase> {};

TEST_P(OtherClient, IsAnsweredWhileTheHugePlanIsMade) {
    const OtherCase& c = GetParam();
    OpenHugeBoard();
    OpenSceneBoard();
    LevelRecording::Setup scene;
    if (c.work == OtherWork::kLevelReplay) {
        ASSERT_TRUE(LevelRecording::Write(m_observer.get(), std::string(kSceneRecording) + ".h5",
                                          scene, false));
    }
    if (c.work == OtherWork::kLevelRecording) {
        SelectLevel(m_b, 2);
    }
    ASSERT_TRUE(StartOpeningHugePort()) << "A's plan being made\n" << m_host.Output();

    const auto asked = std::chrono::steady_clock::now();
    switch (c.work) {
        case OtherWork::kLevelPort: {
            const TestHost::PortReply reply = TestHost::ParsePortReply(
                m_b.Command(CurrentDeviceCommand::kOpenPort, Words({2, 8}), kOtherClientWaitMs));
            EXPECT_TRUE(reply.ok) << "B's level port, within " << kOtherClientWaitMs
                                  << " ms while A's plan is made: " << reply.error;
            break;
        }
        case OtherWork::kLevelRecording: {
            const Bytes reply = m_b.Command(CurrentDeviceCommand::kCreateFile,
                                            CreateFilePayload(kSceneRecording), kOtherClientWaitMs);
            EXPECT_EQ(reply, TestHost::TextReply(m_folder + "/" + kSceneRecording + ".h5"))
                << "B's level recording, within " << kOtherClientWaitMs
                << " ms while A's plan is made";
            break;
        }
        case OtherWork::kLevelReplay: {
            const TestHost::ReplayReply reply = TestHost::ParseReplayReply(
                m_b.Command(CurrentDeviceCommand::kReplayFile,
                            LevelReplayPayload(kSceneRecording, 2), kOtherClientWaitMs));
            EXPECT_TRUE(reply.ok) << "B's level replay, within " << kOtherClientWaitMs
                                  << " ms while A's plan is made: " << reply.error;
            break;
        }
    }
    RecordProperty("ReplyMs",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - asked)
                                        .count()));
    // A's port opens too, with the cut of each of its 480 chirps.
    m_opening.join();
    const TestHost::PortReply huge = TestHost::ParsePortReply(m_openReply);
    ASSERT_TRUE(huge.ok) << huge.error;
    EXPECT_EQ(huge.mult, kHugeMult);
    EXPECT_EQ(huge.frameSize % (kHugeNrChn * kHugeMult * 8), 0u);
}

INSTANTIATE_TEST_SUITE_P(Works, OtherClient,
                         ::testing::Values(OtherCase{"LevelPort", OtherWork::kLevelPort},
                                           OtherCase{"LevelRecording", OtherWork::kLevelRecording},
                                           OtherCase{"LevelReplay", OtherWork::kLevelReplay}),
                         [](const ::testing::TestParamInfo<OtherCase>& info) {
                             return info.param.name;
                         });

// While A's plan is made, four more clients ask for huge transforms of other lengths at once (one
// a prime); B's level port, of a transform of the size radars use, is answered while they are
// planned, and every huge port opens too.
TEST_F(HugeTransformEndToEnd, OtherClientIsAnsweredWhileSeveralHugePlansAreAsked) {
    const uint32_t lengths[] = {0x90000, 0xA0000, 0xC0000, 999983};
    struct HugeClient {
        BoardSim board;
        TestHost::Client client;
        Bytes reply;  // written by asking
        std::thread asking;
        explicit HugeClient(const BoardSim::Settings& settings) : board(settings) {}
    };
    // One frame of one chirp each: the plans are what matters here.
    BoardSim::Settings single;
    single.n = kHugeN;
    single.nrChn = kHugeNrChn;
    single.mult = 1;
    single.frameCount = 1;
    std::vector<std::unique_ptr<HugeClient>> others;
    for (const uint32_t length : lengths) {
        others.push_back(std::make_unique<HugeClient>(single));
        HugeClient& other = *others.back();
        ASSERT_TRUE(other.board.Start());
        ASSERT_TRUE(other.client.Connect(m_host.GetListenPort()));
        OpenBoard(other.client, other.board, 1, HugeParams(length));
    }
    OpenHugeBoard();
    OpenSceneBoard();
    ASSERT_TRUE(StartOpeningHugePort()) << "A's plan being made\n" << m_host.Output();
    for (auto& other : others) {
        other->asking = std::thread([&client = other->client, &reply = other->reply] {
            reply = client.Command(CurrentDeviceCommand::kOpenPort, Words({2, 8}),
                                   WaitBound::kServerMs);
        });
    }

    const auto asked = std::chrono::steady_clock::now();
    const TestHost::PortReply reply = TestHost::ParsePortReply(
        m_b.Command(CurrentDeviceCommand::kOpenPort, Words({2, 8}), kOtherClientWaitMs));
    EXPECT_TRUE(reply.ok) << "B's level port, within " << kOtherClientWaitMs
                          << " ms while five huge plans are asked: " << reply.error;
    RecordProperty("ReplyMs",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - asked)
                                        .count()));
    m_opening.join();
    EXPECT_TRUE(TestHost::ParsePortReply(m_openReply).ok);
    for (size_t i = 0; i < others.size(); ++i) {
        others[i]->asking.join();
        const TestHost::PortReply huge = TestHost::ParsePortReply(others[i]->reply);
        EXPECT_TRUE(huge.ok) << "the port of " << lengths[i] << " points: " << huge.error;
    }
}

// What A's huge computation is doing when SIGTERM comes.
enum class HugeWork { kPlanning, kPortComputing, kRecordingComputing, kReplayComputing };

struct StopCase {
    const char* name;
    HugeWork work;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopDuring : public HugeTransformEndToEnd, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuring, SigtermEndsTheServerCleanlyAtOnce) {
    const StopCase& c = GetParam();
    OpenHugeBoard();
    int data = -1;
    switch (c.work) {
        case HugeWork::kPlanning:
            ASSERT_TRUE(StartOpeningHugePort()) << "A's plan being made\n" << m_host.Output();
            break;
        case HugeWork::kPortComputing: {
            const TestHost::PortReply reply = TestHost::ParsePortReply(
                m_a.Command(CurrentDeviceCommand::kOpenPort, Words({2, 8}), WaitBound::kServerMs));
            ASSERT_TRUE(reply.ok) << reply.error;
            data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(reply.port));
            ASSERT_GE(data, 0);
            ASSERT_TRUE(WaitForCpu(m_host.GetPid(), kPortThread, kInsideFrameMs))
                << "the port computing its first frame";
            break;
        }
        case HugeWork::kRecordingComputing:
            SelectLevel(m_a, 2);
            ASSERT_EQ(m_a.Command(CurrentDeviceCommand::kCreateFile,
                                  CreateFilePayload(kHugeRecording), WaitBound::kServerMs),
                      TestHost::TextReply(m_folder + "/" + kHugeRecording + ".h5"));
            ASSERT_TRUE(WaitForCpu(m_host.GetPid(), kWriterThread, kInsideFrameMs))
                << "the recording computing its first frame";
            break;
        case HugeWork::kReplayComputing: {
            ASSERT_TRUE(WriteHugeRecording());
            const TestHost::ReplayReply reply = TestHost::ParseReplayReply(
                m_a.Command(CurrentDeviceCommand::kReplayFile,
                            LevelReplayPayload(kHugeRecording, 2), WaitBound::kServerMs));
            ASSERT_TRUE(reply.ok) << reply.error;
            data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(reply.port));
            ASSERT_GE(data, 0);
            ASSERT_TRUE(WaitForCpu(m_host.GetPid(), kReplayThread, kInsideFrameMs))
                << "the replay computing its first frame";
            break;
        }
    }
    const auto signalled = std::chrono::steady_clock::now();
    const int status = m_host.Stop(kStopBoundMs);
    m_started = false;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    // 0: every worker was joined and every file closed; 3: the host gave up waiting for them;
    // -2: it was still running at the bound.
    EXPECT_EQ(status, 0) << "after " << took.count() << " ms\n" << m_host.Output();
    RecordProperty("StopMs", static_cast<int>(took.count()));
    if (data >= 0) {
        ::close(data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Works, StopDuring,
    ::testing::Values(StopCase{"Planning", HugeWork::kPlanning},
                      StopCase{"PortComputing", HugeWork::kPortComputing},
                      StopCase{"RecordingComputing", HugeWork::kRecordingComputing},
                      StopCase{"ReplayComputing", HugeWork::kReplayComputing}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
