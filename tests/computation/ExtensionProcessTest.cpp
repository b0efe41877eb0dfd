// DataExtension with real extension processes: the test extension program installed as
// "KorvanteExtension" in a temporary extensions folder plays one scenario per start. Every
// scenario's outcome is checked, and that nothing is left behind: no process, no shared memory,
// no semaphore, no socket file.
#include "computation/DataExtension.h"
#include "computation/ExtensionManager.h"
#include "computation/RangeProfileData.h"
#include "computation/WindowHandler.h"
#include "core/Observer.h"
#include "platform/ExtensionFolder.h"
#include "sim/ExtensionSim.h"
#include "support/ExtensionProcesses.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kScenarios[] = {"normal", "status4",   "silent",      "oversized",
                                  "short",  "wrongkind", "smallmemory", "crash"};

// Shortens the wait for a started process's first reply while it lives.
// Processes that answer are waited for patiently (sanitizer builds on a loaded machine start
// them slowly); silent ones are given up after the wait their case names.
constexpr std::chrono::milliseconds kPatientReplyWait{30000};
constexpr std::chrono::milliseconds kShortReplyWait{1000};

bool NoChildLeft() {
    return ExtensionProcesses::ChildrenOf(::getpid()).empty();
}

class ExtensionProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataExtension::SetReplyWait(kPatientReplyWait);
        m_work = TestPaths::MakeTempDir("korvante-extproc");
        const std::string extensions = m_work + "/extensions";
        std::filesystem::create_directory(extensions);
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        extensions + "/KorvanteExtension");
        for (const char* scenario : kScenarios) {
            std::ofstream(extensions + "/" + scenario + ".so") << scenario;
        }
        ExtensionFolder::Set(extensions);
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_work);
        m_observer = std::make_unique<Observer>(&m_notifier);
        m_extension = std::make_unique<DataExtension>(m_observer.get());
        m_extension->AttachDevice(nullptr);
        ASSERT_TRUE(m_extension->IsAttached());
        m_id = m_extension->GetInstanceId();
        m_runFolder = m_observer->GetWindowHandler().lock()->GetRunFolder();
    }

    void TearDown() override {
        if (m_input >= 0) {
            ::close(m_input);
        }
        m_extension.reset();
        EXPECT_FALSE(std::filesystem::exists(m_runFolder + "/" + WindowHandler::WindowName(m_id)));
        m_observer.reset();
        EXPECT_FALSE(std::filesystem::exists(m_runFolder));
        EXPECT_TRUE(NoChildLeft());
        EXPECT_TRUE(ExtensionProcesses::SharedNamesOfInstance(m_id).empty());
        std::filesystem::current_path(m_oldFolder);
        ExtensionFolder::Set("");
        std::filesystem::remove_all(m_work);
        DataExtension::SetReplyWait(DataExtension::kReplyWait);
    }

    ExtensionManager& Settings() { return m_observer->GetExtensionManager(); }

    // Endpoint A: a listening socket of the test on 127.0.0.1.
    SocketAddress ListenInput() {
        m_input = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_input, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_input, 1), 0);
        socklen_t size = sizeof address;
        ::getsockname(m_input, reinterpret_cast<sockaddr*>(&address), &size);
        return {"127.0.0.1", ntohs(address.sin_port)};
    }

    // After a stop: no process, no shared names; the window stays for the next start.
    void ExpectStoppedClean() {
        EXPECT_EQ(m_extension->GetProcessCount(), 0u);
        EXPECT_TRUE(NoChildLeft());
        EXPECT_TRUE(ExtensionProcesses::SharedNamesOfInstance(m_id).empty());
        EXPECT_FALSE(m_extension->GetRangeProfileData());
    }

    bool StartLevel(const std::string& scenario, uint32_t& mult, uint32_t& size,
                    const SocketAddress& input = {"127.0.0.1", 1},
                    const SocketAddressList& outputs = {}) {
        EXPECT_TRUE(Settings().SetExtension(-2, scenario + ".so"));
        const double params[] = {1.5, -2.0};
        EXPECT_TRUE(Settings().SetExtensionParam(-2, 0, 2, params));
        uint32_t count = 0;
        return m_extension->StartLevelExtension(2, input, outputs, kN, kNrChn, mult, size, count,
                                                nullptr, false, 0, nullptr, false, false);
    }

    static constexpr uint32_t kN = 8;
    static constexpr uint32_t kNrChn = 2;

    std::string m_work;
    std::filesystem::path m_oldFolder;
    RecordingNotifier m_notifier;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<DataExtension> m_extension;
    uint64_t m_id = 0;
    std::string m_runFolder;
    int m_input = -1;
};

struct LevelScenario {
    const char* scenario;
    bool started;
    const char* status;
};

class LevelScenarioTest : public ExtensionProcessTest,
                          public ::testing::WithParamInterface<LevelScenario> {};

TEST_P(LevelScenarioTest, OutcomeAndNothingLeftBehind) {
    // A silent process is given up after a short wait here; the user-extension table below
    // keeps the real one.
    if (std::string(GetParam().scenario) == "silent") {
        DataExtension::SetReplyWait(kShortReplyWait);
    }
    uint32_t mult = 0;
    uint32_t size = 0;
    const bool started = StartLevel(GetParam().scenario, mult, size);
    EXPECT_EQ(started, GetParam().started);
    EXPECT_EQ(m_extension->GetStatusText(), GetParam().status);
    if (started) {
        EXPECT_EQ(mult, ExtensionSim::kMult);
        EXPECT_EQ(size, ExtensionSim::ChannelSize(kN, kNrChn));
        auto holder = m_extension->GetRangeProfileData();
        ASSERT_TRUE(holder);
        uint32_t n, nrChn, holderMult, extra, bytes;
        holder->GetFormat(n, nrChn, holderMult, extra, bytes);
        EXPECT_EQ(bytes, 2 * size);
        EXPECT_EQ(holderMult, ExtensionSim::kMult);
        double first, last;
        uint32_t count;
        holder->GetXRange(first, last, count);
        EXPECT_EQ(count, kN);
        EXPECT_EQ(last, kN - 1.0);
    } else {
        // A failed start ends its process at once and leaves no holder or names.
        EXPECT_FALSE(m_extension->GetRangeProfileData());
        EXPECT_EQ(m_extension->GetProcessCount(), 0u);
        EXPECT_TRUE(ExtensionProcesses::SharedNamesOfInstance(m_id).empty());
    }
    m_extension->StopExtension();
    ExpectStoppedClean();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, LevelScenarioTest,
    ::testing::Values(LevelScenario{"normal", true, ""},
                      LevelScenario{"status4", false, "Required functions are not available."},
                      LevelScenario{"silent", false, ""}, LevelScenario{"oversized", true, ""},
                      LevelScenario{"short", false, "Invalid extension description."},
                      LevelScenario{"wrongkind", false, "Communication failed."},
                      LevelScenario{"smallmemory", false, "Communication failed."}),
    [](const ::testing::TestParamInfo<LevelScenario>& info) {
        return std::string(info.param.scenario);
    });

TEST_F(ExtensionProcessTest, FramesGoInThroughTheInputAndResultsComeBackThroughTheChannel) {
    const SocketAddress input = ListenInput();
    const SocketAddress output{"127.0.0.1", Loopback::FreePort()};
    uint32_t mult = 0;
    uint32_t size = 0;
    ASSERT_TRUE(StartLevel("normal", mult, size, input, {output}));
    int frames = ::accept(m_input, nullptr, nullptr);
    ASSERT_GE(frames, 0);
    int client = -1;
    for (int attempt = 0; attempt < 10000 && client < 0; ++attempt) {
        client = Loopback::ConnectTo(output.port);
        if (client < 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ASSERT_GE(client, 0);

    auto holder = m_extension->GetRangeProfileData();
    ASSERT_TRUE(holder);
    std::vector<uint8_t> latest(2 * size);
    for (uint32_t counter = 1; counter <= 3; ++counter) {
        std::vector<uint8_t> frame(ExtensionSim::FrameBytes(kN, kNrChn));
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<uint8_t>(counter * 31 + i);
        }
        ASSERT_TRUE(Loopback::WriteAll(frames, frame.data(), frame.size()));
        const std::vector<uint8_t> expected = ExtensionSim::Block(counter, 2, frame);
        ASSERT_EQ(expected.size(), latest.size());
        // The holder keeps the latest block; wait until this frame's block is it.
        bool seen = false;
        for (int pass = 0; pass < 10000 && !seen; ++pass) {
            seen =
                holder->GetLatestFrame(mult, latest.data(), static_cast<uint32_t>(latest.size())) &&
                latest == expected;
            if (!seen) {
                std::this_thread::sleep_for(1ms);
            }
        }
        EXPECT_TRUE(seen) << "block " << counter;
        // The same block reaches a client of the extension's own port.
        std::vector<uint8_t> sent(expected.size());
        ASSERT_TRUE(Loopback::ReadExactly(client, sent.data(), sent.size()));
        EXPECT_EQ(sent, expected);
    }
    m_extension->StopExtension();
    ExpectStoppedClean();
    // The process is gone: its port closes.
    uint8_t byte;
    EXPECT_FALSE(Loopback::ReadExactly(client, &byte, 1));
    ::close(client);
    ::close(frames);
}

TEST_F(ExtensionProcessTest, ProcessThatDiesIsReapedAndReported) {
    std::mutex mutex;
    std::condition_variable ended;
    int endStatus = -1;
    m_extension->SetProcessEndHandler([&](int status) {
        std::lock_guard<std::mutex> lock(mutex);
        endStatus = status;
        ended.notify_all();
    });
    uint32_t mult = 0;
    uint32_t size = 0;
    // Its description came before it died: the start itself succeeds.
    EXPECT_TRUE(StartLevel("crash", mult, size));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(ended.wait_for(lock, 10s, [&] { return endStatus != -1; }));
        EXPECT_EQ(endStatus, 3);
    }
    EXPECT_EQ(m_notifier.Texts("AddLogError"),
              std::vector<std::string>{"KorvanteExtension ended unexpectedly (exit code 3)."});
    EXPECT_EQ(m_extension->GetProcessCount(), 0u);
    EXPECT_TRUE(NoChildLeft());
    m_extension->StopExtension();
    ExpectStoppedClean();
}

// At the end of a replay the processes pass on what they hold and end with their input. One
// that ends the moment its input closes, before the drain waits, is no failure either.
TEST_F(ExtensionProcessTest, ProcessThatEndsAtOnceWithItsDrainedInputIsNoFailure) {
    std::atomic<bool> handlerCalled{false};
    m_extension->SetProcessEndHandler([&](int) { handlerCalled = true; });
    const SocketAddress input = ListenInput();
    uint32_t mult = 0;
    uint32_t size = 0;
    ASSERT_TRUE(StartLevel("normal", mult, size, input));
    int frames = ::accept(m_input, nullptr, nullptr);
    ASSERT_GE(frames, 0);
    bool endedWithInput = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    EXPECT_TRUE(m_extension->DrainProcesses(
        [&] {
            ::close(frames);
            // The process ends and is reaped before the drain itself begins to wait.
            while (m_extension->GetProcessCount() > 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            endedWithInput = m_extension->GetProcessCount() == 0;
        },
        deadline));
    EXPECT_TRUE(endedWithInput) << "the process did not end within 20 s of its input's end";
    // Its end is delivered whole before anything is checked.
    m_observer->GetWindowHandler().lock()->WaitForProcessEnds();
    EXPECT_TRUE(m_notifier.Texts("AddLogError").empty());
    EXPECT_FALSE(handlerCalled);
    m_extension->StopExtension();
    ExpectStoppedClean();
}

// A process ends with its input (exit code 0). While its owner stops it (a client's close ends
// the input first, then the processes) that end belongs to the stop; without a stop under way
// the process ended by itself: reported and handed to the owner. The end is seen before any
// StopExtension here, the order a close meets when the server is quick to see it.
struct InputEndCase {
    const char* name;
    bool stopUnderWay;
    std::vector<std::string> errors;
    int handlerStatus;  // -1: not called
};

void PrintTo(const InputEndCase& row, std::ostream* os) {
    *os << row.name;
}

class InputEndTest : public ExtensionProcessTest,
                     public ::testing::WithParamInterface<InputEndCase> {};

TEST_P(InputEndTest, ProcessThatEndsWithItsInputIsAFailureOnlyWithoutAStop) {
    const InputEndCase& row = GetParam();
    std::atomic<int> handlerStatus{-1};
    m_extension->SetProcessEndHandler([&](int status) { handlerStatus = status; });
    const SocketAddress input = ListenInput();
    uint32_t mult = 0;
    uint32_t size = 0;
    ASSERT_TRUE(StartLevel("normal", mult, size, input));
    const int frames = ::accept(m_input, nullptr, nullptr);
    ASSERT_GE(frames, 0);
    if (row.stopUnderWay) {
        m_extension->ExpectEnd();
    }
    ::close(frames);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_extension->GetProcessCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(m_extension->GetProcessCount(), 0u)
        << "the process did not end within 20 s of its input's end";
    // Its end is delivered whole before anything is checked.
    m_observer->GetWindowHandler().lock()->WaitForProcessEnds();
    EXPECT_EQ(m_notifier.Texts("AddLogError"), row.errors);
    EXPECT_EQ(handlerStatus, row.handlerStatus);
    m_extension->StopExtension();
    ExpectStoppedClean();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, InputEndTest,
    ::testing::Values(InputEndCase{"WhileItsOwnerStopsIt", true, {}, -1},
                      InputEndCase{"ByItself",
                                   false,
                                   {"KorvanteExtension ended unexpectedly (exit code 0)."},
                                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtensionProcessTest, TargetTrackerLevelGetsAChannelButNoHolderAndStopClosesIt) {
    ASSERT_TRUE(Settings().SetExtension(-5, "normal.so"));
    uint32_t mult = 0;
    uint32_t size = 0;
    uint32_t count = 0;
    ASSERT_TRUE(m_extension->StartLevelExtension(5, {"127.0.0.1", 1}, {}, kN, kNrChn, mult, size,
                                                 count, nullptr, false, 0, nullptr, false, false));
    EXPECT_FALSE(m_extension->GetTargetTrackerData());
    EXPECT_FALSE(ExtensionProcesses::SharedNamesOfInstance(m_id).empty());
    // Its channel is closed with the others: nothing is left to call into this object.
    m_extension->StopExtension();
    ExpectStoppedClean();
    m_extension.reset();
}

TEST_F(ExtensionProcessTest, AStartAfterAGoodOneTakesNothingFromIt) {
    uint32_t mult = 0;
    uint32_t size = 0;
    ASSERT_TRUE(StartLevel("normal", mult, size));
    uint32_t mult2 = 99;
    uint32_t size2 = 99;
    EXPECT_FALSE(StartLevel("short", mult2, size2));
    EXPECT_EQ(m_extension->GetStatusText(), "Invalid extension description.");
    EXPECT_EQ(mult2, 99u);
    EXPECT_EQ(size2, 99u);
    // The first, still running, keeps its holder.
    EXPECT_TRUE(m_extension->GetRangeProfileData());
    EXPECT_EQ(m_extension->GetProcessCount(), 1u);
    m_extension->StopExtension();
    ExpectStoppedClean();
}

struct UserScenario {
    const char* name;
    const char* library;  // "" = no entry 0
    bool program;         // KorvanteExtension present
    bool started;
    const char* status;
};

class UserScenarioTest : public ExtensionProcessTest,
                         public ::testing::WithParamInterface<UserScenario> {};

TEST_P(UserScenarioTest, OutcomeAndStatusText) {
    if (std::string(GetParam().name) == "Silent") {
        DataExtension::SetReplyWait(DataExtension::kReplyWait);  // the real default
    }
    if (!GetParam().program) {
        std::filesystem::remove(ExtensionFolder::ProgramPath());
    }
    if (*GetParam().library) {
        ASSERT_TRUE(Settings().SetExtension(0, GetParam().library));
        ASSERT_TRUE(Settings().SetExtensionParam(0, 6, 0, nullptr));
    }
    uint32_t mult = 0;
    uint32_t size = 0;
    const bool started = m_extension->StartExtension(0, {"127.0.0.1", 1}, {"127.0.0.1", 2}, {}, {},
                                                     kN, kNrChn, 0, nullptr, mult, size);
    EXPECT_EQ(started, GetParam().started);
    EXPECT_EQ(m_extension->GetStatusText(), GetParam().status);
    m_extension->StopExtension();
    ExpectStoppedClean();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, UserScenarioTest,
                         ::testing::Values(UserScenario{"Normal", "normal.so", true, true, ""},
                                           UserScenario{"Status4", "status4.so", true, false,
                                                        "Required functions are not available."},
                                           UserScenario{"Silent", "silent.so", true, false,
                                                        "Communication failed."},
                                           UserScenario{"NotConfigured", "", true, false,
                                                        "Extension is not fully configured."},
                                           UserScenario{"NoProgram", "normal.so", false, false,
                                                        "Starting KorvanteExtension.exe failed."}),
                         [](const ::testing::TestParamInfo<UserScenario>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ExtensionProcessTest, UserExtensionWithCamerasDescribesItsOutputs) {
    ASSERT_TRUE(Settings().SetExtension(0, "normal.so"));
    const double params[] = {2.5};
    ASSERT_TRUE(Settings().SetExtensionParam(0, 6, 1, params));
    ExtensionCameraRecord cameras[2];
    const char* names[] = {"Cam A", "Cam B"};
    for (int i = 0; i < 2; ++i) {
        cameras[i].rows = 480;
        cameras[i].cols = 640;
        cameras[i].channels = 3;
        cameras[i].type = 16;
        cameras[i].rate = 5 + 2 * static_cast<uint32_t>(i);
        std::strncpy(cameras[i].name, names[i], sizeof cameras[i].name);
    }
    uint32_t mult = 0;
    uint32_t size = 0;
    // The process listens on its first port: one no other test on this machine takes.
    const SocketAddress output{"127.0.0.1", Loopback::FreePort()};
    ASSERT_TRUE(m_extension->StartExtension(0, {"127.0.0.1", 1}, {"127.0.0.1", 2}, {output},
                                            {{"127.0.0.1", 7020}}, kN, kNrChn, 2, cameras, mult,
                                            size));
    EXPECT_EQ(mult, ExtensionSim::kMult);
    EXPECT_EQ(size, ExtensionSim::ChannelSize(kN, kNrChn));
    uint32_t value, cols, rows, channels, type, rate;
    char name[100];
    m_extension->GetOutputInfo(0, value, cols, rows, channels, type, rate, name, sizeof name);
    EXPECT_EQ(rows, 480u);
    EXPECT_EQ(rate, 5u);
    EXPECT_STREQ(name, "OutCam A");  // a name with a blank arrived as one item
    EXPECT_EQ(value, 1u);            // one parameter arrived
    // The extension left record 1 without a rate: it takes camera 1's.
    m_extension->GetOutputInfo(1, value, cols, rows, channels, type, rate, name, sizeof name);
    EXPECT_EQ(rate, 7u);
    EXPECT_EQ(value, 6u);  // the selection
    m_extension->GetOutputInfo(7, value, cols, rows, channels, type, rate, name, sizeof name);
    const double first = 2.5;
    uint64_t bits;
    std::memcpy(&bits, &first, sizeof bits);
    EXPECT_EQ(value, static_cast<uint32_t>(bits));
    m_extension->StopExtension();
    ExpectStoppedClean();
}

TEST_F(ExtensionProcessTest, OversizedDescriptionIsCutAndItsOutputCountClamped) {
    ASSERT_TRUE(Settings().SetExtension(0, "oversized.so"));
    ExtensionCameraRecord cameras[2];
    cameras[0].rate = 11;
    cameras[1].rate = 12;
    uint32_t mult = 0;
    uint32_t size = 0;
    // 1000 outputs claimed: only as many records as there are cameras take a camera's rate.
    ASSERT_TRUE(m_extension->StartExtension(0, {"127.0.0.1", 1}, {"127.0.0.1", 2}, {}, {}, kN,
                                            kNrChn, 2, cameras, mult, size));
    uint32_t value, cols, rows, channels, type, rate;
    char name[100];
    m_extension->GetOutputInfo(1, value, cols, rows, channels, type, rate, name, sizeof name);
    EXPECT_EQ(rate, 12u);
    m_extension->GetOutputInfo(8, value, cols, rows, channels, type, rate, name, sizeof name);
    EXPECT_EQ(rate, 5u);
    EXPECT_STREQ(name, "OutBig");
    m_extension->StopExtension();
    ExpectStoppedClean();
}

}  // namespace
