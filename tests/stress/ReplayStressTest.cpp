// Many clients replaying good and damaged recordings at once through the real server
// (korvante-testhost): raw, stored-result and level replays of the same and of different files,
// for KORVANTE_STRESS_SECONDS seconds (30 by default). Every command must get its reply, every
// good raw replay must start with the recording's first chirp, and the server must end cleanly
// (a sanitizer's report shows in its exit status).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::ParseReplayReply;
using TestHost::ReplayReply;
using TestHost::Words;
using WireBytes::Word;

constexpr int kClients = 16;
constexpr int kDefaultSeconds = 30;
constexpr int kMangledCopies = 60;
// How long the server may take to end on SIGTERM once the clients are gone.
constexpr int kEndMs = 30000;
// How long a reply or an expected block may take; a block that may not come is waited for less.
constexpr int kReplyMs = 20000;
constexpr int kBlockMs = 5000;

// Recordings the server reads whole: a raw replay of them starts with chirp 0 of frame 0.
const char* const kGood[] = {"version1",       "version2", "version2_results",
                             "version2_split", "unclosed", "latest"};
// What half of the clients replay over and over: every reader of these meets the others.
const char* const kShared[] = {"version2_results", "latest", "root_attribute_damaged", "mangled_3",
                               "mangled_9"};

int StressSeconds() {
    const char* text = std::getenv("KORVANTE_STRESS_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : kDefaultSeconds;
}

// Whether the peer closed the connection (nothing more is pending).
bool IsClosed(int socket) {
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool IsGood(const std::string& name) {
    for (const char* good : kGood) {
        if (name == good) {
            return true;
        }
    }
    return false;
}

// The first block of a raw replay: one chirp, its channels one after another.
Bytes FirstChirp(uint32_t bytes) {
    Bytes chirp(bytes);
    auto* samples = reinterpret_cast<int16_t*>(chirp.data());
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        samples[i] =
            RecordingPattern::Sample(0, 0, i / RecordingFixtures::kN, i % RecordingFixtures::kN);
    }
    return chirp;
}

struct Figures {
    std::atomic<uint64_t> commands{0};
    std::atomic<uint64_t> streamed{0};
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> unanswered{0};
};

class ReplayStress : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-stress");
        std::vector<std::string> names;
        for (int k = 0; k < kMangledCopies; ++k) {
            names.push_back("mangled_" + std::to_string(k));
        }
        ASSERT_EQ(RecordingFixtures::Make(m_folder), "");
        ASSERT_EQ(RecordingFixtures::Make(m_folder, names), "");
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            if (entry.path().extension() == ".h5" &&
                entry.path().stem().string().rfind("outside", 0) != 0) {
                m_recordings.push_back(entry.path().stem().string());
            }
        }
        std::sort(m_recordings.begin(), m_recordings.end());
        // A logger on the fake bus is the current device the level replays need.
        m_host.SetEnvironment(
            {"LD_PRELOAD=" + TestPaths::FakeUsbPreload(), "KORVANTE_FAKEUSB_BUS=logger"});
        m_host.SetMaxClients(kClients + 1);
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()))
            << m_host.Output();
    }
    void TearDown() override {
        m_host.Stop(kEndMs);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // One client's session until the deadline; false when a command went unanswered.
    bool Replay(int client, std::chrono::steady_clock::time_point deadline, Figures& figures) {
        TestHost::Client session;
        if (!session.Connect(m_host.GetListenPort()) ||
            session.Command(ServerCommand::kSetHdfPath, WireBytes::WithName({}, m_folder)) !=
                TestHost::OkReply() ||
            session.Command(ServerCommand::kOpenByType, Words({0, 0})).empty()) {
            ADD_FAILURE() << "client " << client << " could not start";
            return false;
        }
        std::mt19937 random(static_cast<uint32_t>(client));
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string name = client % 2 == 1 ? kShared[random() % std::size(kShared)]
                                                     : m_recordings[random() % m_recordings.size()];
            const uint32_t length = static_cast<uint32_t>(name.size());
            const uint32_t kind = random() % 4;
            Bytes reply;
            if (kind == 0) {
                reply = session.Command(FileCommand::kReplayFile,
                                        WireBytes::WithName(Words({0, 0, length}), name));
            } else if (kind == 1) {
                reply = session.Command(FileCommand::kReplayExtensionFile,
                                        WireBytes::WithName(Words({0, length}), name));
            } else {
                // A level from raw data (1) to the target tracker (5); the level word follows
                // the name's bytes.
                Bytes payload = Words({0, 0, length});
                payload.insert(payload.end(), name.begin(), name.end());
                payload = WireBytes::Concat(payload, Word(1 + random() % 5));
                payload.resize((payload.size() + 3) / 4 * 4, ' ');
                reply = session.Command(CurrentDeviceCommand::kReplayFile, payload);
            }
            ++figures.commands;
            if (reply.empty()) {
                ++figures.unanswered;
                ADD_FAILURE() << "client " << client << ": no reply to replay kind " << kind
                              << " of " << name;
                return false;
            }
            const ReplayReply r = ParseReplayReply(reply);
            if (!r.ok) {
                ++figures.refused;
                continue;
            }
            ++figures.streamed;
            const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(r.port));
            if (data >= 0 && r.frameSize > 0 && r.frameSize <= (1u << 20)) {
                Bytes block(r.frameSize);
                const uint32_t blocks = random() % 4;
                for (uint32_t b = 0; b < blocks; ++b) {
                    // A good recording's first block surely comes, also when sixteen replays
                    // share two loaded cores: it is waited for as long as a reply.
                    const bool expected = b == 0 && kind == 0 && IsGood(name);
                    const bool read = TestHost::ReadExact(data, block.data(), block.size(),
                                                          expected ? kReplyMs : kBlockMs);
                    if (expected) {
                        EXPECT_TRUE(read) << "client " << client << ": no first block of " << name
                                          << (IsClosed(data) ? " (the data connection was closed)"
                                                             : " within the wait");
                        EXPECT_EQ(block, FirstChirp(r.frameSize))
                            << "client " << client << ": first block of " << name;
                    }
                    if (!read) {
                        break;
                    }
                }
            }
            if (data >= 0) {
                ::close(data);
            }
            if (session.Command(FileCommand::kStopReplay).empty()) {
                ++figures.unanswered;
                ADD_FAILURE() << "client " << client << ": no reply to the stop after " << name;
                return false;
            }
        }
        return !session.Command(ServerCommand::kGetVersion).empty();
    }

    std::string m_folder;
    std::vector<std::string> m_recordings;
    TestHost::Host m_host;
};

TEST_F(ReplayStress, SixteenClientsReplayingGoodAndDamagedRecordingsLeaveTheServerRunning) {
    ASSERT_GT(m_recordings.size(), static_cast<size_t>(kMangledCopies));
    const int seconds = StressSeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Figures figures;
    std::atomic<int> lost{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            if (!Replay(c, deadline, figures)) {
                ++lost;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    const std::string summary =
        std::to_string(seconds) + " s: " + std::to_string(figures.commands) + " replays asked, " +
        std::to_string(figures.streamed) + " streamed, " + std::to_string(figures.refused) +
        " refused, " + std::to_string(figures.unanswered) + " unanswered";
    std::printf("%s\n", summary.c_str());
    RecordProperty("figures", summary);
    EXPECT_EQ(lost, 0) << summary;
    EXPECT_GT(figures.streamed, 0u) << summary;
    // A death, a sanitizer report or an unclean end shows here.
    const int status = m_host.Stop(kEndMs);
    const std::string output = m_host.Output();
    EXPECT_EQ(status, 0) << (status == -2 ? "the server did not end within 30 s of SIGTERM; " : "")
                         << summary << "\n"
                         << output.substr(output.size() > 20000 ? output.size() - 20000 : 0);
}

}  // namespace
