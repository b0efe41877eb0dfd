// A replay takes its ports once its recording is open: while one client's new recording is walked
// and checked (here its checker is held stopped), other clients' replays of a checked recording
// get every port of the series, and the first replay gets its port once its check is done. A
// recording that is refused says why in the reply.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "support/ExtensionProcesses.h"
#include "support/Loopback.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;

// Clients beside the one whose recording is checked: as many as the series has data ports.
constexpr int kBystanders = 10;
// How long the replay of a recording whose checker is held may take to answer.
constexpr int kHeldReplyMs = 120000;

// The checker program of the host, stopped for one scope.
class StoppedChecker {
public:
    explicit StoppedChecker(pid_t host) {
        for (const pid_t child : ExtensionProcesses::ChildrenOf(host, true)) {
            if (ExtensionProcesses::IsRecordingChecker(child)) {
                m_checkers.push_back(child);
            }
        }
        for (const pid_t checker : m_checkers) {
            ::kill(checker, SIGSTOP);
        }
    }
    ~StoppedChecker() { Continue(); }
    StoppedChecker(const StoppedChecker&) = delete;
    StoppedChecker& operator=(const StoppedChecker&) = delete;

    size_t Count() const { return m_checkers.size(); }
    void Continue() {
        for (const pid_t checker : m_checkers) {
            ::kill(checker, SIGCONT);
        }
        m_checkers.clear();
    }

private:
    std::vector<pid_t> m_checkers;
};

class ReplayVettingEndToEnd : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        m_host.SetMaxClients(kBystanders + 4);
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        TestHost::Client setup;
        ASSERT_TRUE(setup.Connect(m_host.GetListenPort()));
        ASSERT_EQ(setup.Command(ServerCommand::kSetHdfPath, WireBytes::WithName({}, m_folder)),
                  TestHost::OkReply());
    }
    void TearDown() override {
        EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        RecordingFolder::TearDown();
    }

    // A client's replay of <name>.h5 (the raw channels).
    static TestHost::ReplayReply Replay(TestHost::Client& client, const std::string& name,
                                        int timeoutMs = 20000) {
        const Bytes payload = ReplayFuzz::ReplayPayload(name);
        return TestHost::ParseReplayReply(
            client.Command(FileCommand::kReplayFile, payload, timeoutMs));
    }

    TestHost::Host m_host;
};

TEST_F(ReplayVettingEndToEnd, ARecordingBeingCheckedHoldsNoPort) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "checked.h5", 4), "");
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "new.h5", 5), "");
    {
        // The checker program starts with the first check.
        TestHost::Client first;
        ASSERT_TRUE(first.Connect(m_host.GetListenPort()));
        ASSERT_TRUE(Replay(first, "checked").ok);
        first.Command(FileCommand::kStopReplay);
    }
    StoppedChecker checker(m_host.GetPid());
    ASSERT_EQ(checker.Count(), 1u);

    TestHost::Client waiting;
    ASSERT_TRUE(waiting.Connect(m_host.GetListenPort()));
    TestHost::ReplayReply held;
    std::thread replay([&] { held = Replay(waiting, "new", kHeldReplyMs); });
    const bool asked = m_host.WaitForOutput("Replay File new.");

    std::vector<std::unique_ptr<TestHost::Client>> bystanders;
    for (int b = 0; b < kBystanders && asked; ++b) {
        bystanders.push_back(std::make_unique<TestHost::Client>());
        ASSERT_TRUE(bystanders.back()->Connect(m_host.GetListenPort()));
        const TestHost::ReplayReply reply = Replay(*bystanders.back(), "checked");
        EXPECT_TRUE(reply.ok) << "bystander " << b << ": " << reply.error;
    }
    for (auto& bystander : bystanders) {
        bystander->Command(FileCommand::kStopReplay);
    }
    checker.Continue();
    replay.join();
    ASSERT_TRUE(asked) << "the server never took up the replay of the new recording";
    EXPECT_TRUE(held.ok) << held.error;
    waiting.Command(FileCommand::kStopReplay);
}

TEST_F(ReplayVettingEndToEnd, ARefusedRecordingSaysWhy) {
    std::ofstream(m_folder + "/text.h5") << "root:x:0:0:root:/root:/bin/bash\n";
    TestHost::Client client;
    ASSERT_TRUE(client.Connect(m_host.GetListenPort()));
    const TestHost::ReplayReply reply = Replay(client, "text");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "File-Replay failed. File " + m_folder +
                               "/text.h5 couldn't be opened: it is not an HDF5 file.");
    EXPECT_TRUE(m_host.WaitForOutput(reply.error));
}

}  // namespace
