// Recordings made to stop or stall a reader, replayed through the real server (korvante-testhost):
// trees that lead back to themselves, a chunk as large as the library allows, object headers that
// go on inside the superblock, end-of-file addresses that lie. Each file is replayed at every kind
// that reads its damaged part; each reply must be a refusal ("File-Replay failed. ...") or a port
// whose stream holds only the recording's own samples, and the server must serve a good
// recording after them and end cleanly (a death or a sanitizer's report shows in its exit
// status). The files come from tests/recording/damage_trees.py and make_recordings.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "support/DamagedTrees.h"
#include "support/InPlaceChanges.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"

namespace {

using ReplayFuzz::Bytes;
using ReplayFuzz::Expected;
using ReplayFuzz::kCamera;
using ReplayFuzz::kEveryKind;
using ReplayFuzz::kLevel;
using ReplayFuzz::kOwnFrames;
using ReplayFuzz::kOwnMult;
using ReplayFuzz::kRaw;
using ReplayFuzz::kRefused;
using ReplayFuzz::kStored;
using ReplayFuzz::RawBlock;
using ReplayFuzz::Server;
using ReplayFuzz::WriteOwn;

// The channels of the fixture "latest".
constexpr uint32_t kLatestNrChn = 12;

struct Fault {
    const char* recording;  // a fixture of make_recordings.py, or "own": the server's writer
    const char* fault;      // of damage_trees.py; none: the recording as it is
    const char* tree;       // the dataset (or "/": the root group) the fault lies in
    unsigned kinds;
};

// A tree node whose child 0 is the node itself (a leaf made a level above the leaves for it), or
// a leaf made its parent's level whose child 0 is its parent, in each kind of dataset: channels
// as version 1 packet tables, of version 2 and of the current layout, deflated, timestamps,
// camera images of both layouts and their timestamps, a stored result, a result split over three
// datasets, and the root group's tree.
const Fault kLoops[] = {
    {"version1", "loop", "Chn1", kRaw},
    {"version1_smallk", "loop_parent", "Chn1", kRaw},
    {"version2", "loop", "Chn2", kRaw},
    {"version2_smallk", "loop_parent", "Chn2", kRaw},
    {"own", "loop", "Chn1", kRaw | kLevel},
    {"own", "loop_parent", "Chn1", kRaw | kLevel},
    {"deflated_smallk", "loop", "Chn1", kRaw},
    {"deflated_smallk", "loop_parent", "Chn1", kRaw},
    {"own", "loop", "ChnTime", kRaw},
    {"own", "loop_parent", "ChnTime", kRaw},
    {"own", "loop", "Front", kCamera},
    {"own", "loop_parent", "Front", kCamera},
    {"version2", "loop", "Front", kCamera},
    {"version2_smallk", "loop_parent", "Front", kCamera},
    {"own", "loop", "FrontTime_ms", kCamera},
    {"own", "loop_parent", "FrontTime_ms", kCamera},
    {"own", "loop", "Extension_DetectionList", kStored},
    {"own", "loop_parent", "Extension_DetectionList", kStored},
    {"version2_results_smallk", "loop", "Extension_DetectionList1", kStored},
    {"version2_results_smallk", "loop_parent", "Extension_DetectionList3", kStored},
    {"own", "loop", "/", kRaw | kStored | kCamera},
    {"version2_results_smallk", "loop_parent", "/", kRaw | kStored},
};

// Object headers whose continuation leads to address 0 or into the superblock (a newest-format
// header, whose checksum is made to fit, and one of the oldest format, which has none).
const Fault kContinuations[] = {
    {"latest_continued", "continuation_zero", "Chn1", kRaw},
    {"latest_continued", "continuation_superblock", "Chn1", kRaw},
    {"continued", "continuation_superblock", "Chn1", kRaw},
};

// A file cut short (its end-of-file address beyond its end), one cut whose end-of-file address
// says so, one whose end-of-file address lies within its structures (of the oldest format, and of
// the newest, whose superblock's checksum is made to fit: the library's open of it dies).
const Fault kEnds[] = {
    {"own", "eof_beyond", "Chn1", kRaw | kStored | kCamera},
    {"own", "eof_truncated", "Chn1", kRaw | kStored | kCamera},
    {"own", "eof_below", "Chn1", kRaw | kStored | kCamera},
    {"latest", "eof_below", "Chn1", kRaw},
};

class HostileRecordingReplay : public RecordingFolder {
protected:
    // Writes the source recordings of the faults into the folder.
    void MakeSources(const std::vector<Fault>& faults) {
        std::vector<std::string> fixtures;
        for (const Fault& f : faults) {
            const std::string recording = f.recording;
            if (recording == "own" && !m_own) {
                ASSERT_EQ(
                    WriteOwn(Manager(), "own.h5", kOwnFrames, RecordingFixtures::kNrChn, kOwnMult),
                    "");
                m_own = true;
            } else if (recording != "own") {
                fixtures.push_back(recording);
            }
        }
        ASSERT_EQ(RecordingFixtures::Make(m_folder, fixtures), "");
    }

    static Expected Recording(const std::string& recording) {
        Expected expected;
        const bool own = recording == "own";
        expected.nrChn = recording == "latest" ? kLatestNrChn : RecordingFixtures::kNrChn;
        expected.mult = own ? kOwnMult : RecordingFixtures::kMult;
        expected.frames = own ? kOwnFrames : RecordingFixtures::kFrames;
        return expected;
    }

    // A raw replay of each of `names` is refused; then "version2" streams whole and the server
    // ends cleanly.
    void ExpectRefusedThenServes(Server& server, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const Bytes reply =
                server.Client().Command(FileCommand::kReplayFile, ReplayFuzz::ReplayPayload(name));
            const TestHost::ReplayReply replay = TestHost::ParseReplayReply(reply);
            EXPECT_EQ(replay.error.rfind(kRefused, 0), 0u)
                << name << ": " << (replay.ok ? "a port" : replay.error);
            if (replay.ok) {
                server.Client().Command(FileCommand::kStopReplay);
            }
        }
        Expected whole = Recording("version2");
        whole.whole = true;
        EXPECT_EQ(server.Replay(kRaw, "version2", whole), "");
        std::string output;
        EXPECT_EQ(server.Stop(output), 0) << output;
    }

    // Each fault made and replayed at its kinds; then the good recording streams whole.
    void ReplayEach(const std::vector<Fault>& faults) {
        ASSERT_NO_FATAL_FAILURE(MakeSources(faults));
        Server server;
        ASSERT_TRUE(server.Start(m_folder, true));
        for (size_t i = 0; i < faults.size(); ++i) {
            const Fault& f = faults[i];
            const std::string name = "fault_" + std::to_string(i);
            ASSERT_EQ(DamagedTrees::Fault(m_folder + "/" + f.recording + ".h5", m_folder, name,
                                          f.fault, f.tree),
                      "");
            for (unsigned kind : kEveryKind) {
                if (f.kinds & kind) {
                    EXPECT_EQ(server.Replay(kind, name, Recording(f.recording)), "")
                        << f.recording << " " << f.tree << " " << f.fault << ", kind " << kind;
                }
            }
        }
        Expected whole = Recording(faults.front().recording);
        whole.whole = true;
        EXPECT_EQ(server.Replay(kRaw, faults.front().recording, whole), "");
        std::string output;
        EXPECT_EQ(server.Stop(output), 0) << output;
    }

    bool m_own = false;
};

// A raw replay a client drives block by block: its reply, and its stream. A replay whose stream
// is not connected yet waits for it with its recording open.
class ClientReplay {
public:
    ClientReplay(TestHost::Client& client, const std::string& name, bool connect = true)
        : m_client(client) {
        // A first replay vets the file first: a checker's turn on a busy machine.
        const Bytes reply =
            client.Command(FileCommand::kReplayFile, ReplayFuzz::ReplayPayload(name), 60000);
        m_reply = TestHost::ParseReplayReply(reply);
        if (connect) {
            Connect();
        }
    }
    void Connect() {
        if (m_reply.ok && m_socket < 0) {
            m_socket = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(m_reply.port));
        }
    }
    ~ClientReplay() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
        if (m_reply.ok) {
            m_client.Command(FileCommand::kStopReplay);
        }
    }
    ClientReplay(const ClientReplay&) = delete;
    ClientReplay& operator=(const ClientReplay&) = delete;

    const TestHost::ReplayReply& Reply() const { return m_reply; }
    // The next `count` blocks (all up to the stream's end when 0), each the recording's; why
    // not, else "".
    std::string Read(const Expected& recording, uint64_t count) {
        if (m_socket < 0) {
            return "no stream: " + m_reply.error;
        }
        Bytes block(m_reply.frameSize);
        for (uint64_t b = 0; count == 0 || b < count; ++b, ++m_next) {
            if (!TestHost::ReadExact(m_socket, block.data(), block.size(), 30000)) {
                if (count == 0 && m_next == uint64_t{recording.frames} * recording.mult &&
                    TestHost::WaitForClose(m_socket, 30000)) {
                    return "";
                }
                return "block " + std::to_string(m_next) + " did not come";
            }
            if (block != RawBlock(recording, m_next)) {
                return "block " + std::to_string(m_next) + " is not the recording's";
            }
        }
        return "";
    }

private:
    TestHost::Client& m_client;
    TestHost::ReplayReply m_reply;
    int m_socket = -1;
    uint64_t m_next = 0;
};

// A recording changed in place while the server replays it, at the file's size and with its
// modification time kept: a chunk index's last leaf made to loop (the library would meet it at
// the end of a replay), its chunks pointed at address 0 (the superblock's bytes would stream as
// samples), and the root group's tree made to loop while a second client asks for the same file
// (which it shares while the file is open). One stream runs across the change; another, asked
// before it and waiting for its client, keeps the file open and reads every block after it.
// Every stream holds the recording's samples to its end, and the server ends cleanly.
using InPlaceChanges::Change;

class ChangedWhileReplayed : public HostileRecordingReplay,
                             public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedWhileReplayed, EveryStreamHoldsTheRecordingToItsEnd) {
    // Blocks of one chirp: more chunks than several leaves of the writer's indexes hold.
    constexpr uint32_t kFrames = 600;
    Expected recording;
    recording.nrChn = 2;
    recording.mult = 1;
    recording.frames = kFrames;
    ASSERT_EQ(WriteOwn(Manager(), "changed.h5", kFrames, recording.nrChn, recording.mult), "");
    Server server;
    ASSERT_TRUE(server.Start(m_folder));
    {
        ClientReplay first(server.Client(), "changed");
        ASSERT_TRUE(first.Reply().ok) << first.Reply().error;
        ASSERT_EQ(first.Read(recording, 20), "");
        TestHost::Client waiting;
        ASSERT_TRUE(waiting.Connect(server.Host().GetListenPort()));
        ClientReplay held(waiting, "changed", false);
        ASSERT_TRUE(held.Reply().ok) << held.Reply().error;
        ASSERT_EQ(DamagedTrees::ChangeInPlace(m_folder + "/changed.h5", GetParam().fault,
                                              GetParam().tree),
                  "");
        // A loop in the root's tree: a second client's open shares the checked image.
        if (std::string(GetParam().tree) == "/") {
            TestHost::Client other;
            ASSERT_TRUE(other.Connect(server.Host().GetListenPort()));
            ClientReplay second(other, "changed");
            ASSERT_TRUE(second.Reply().ok) << second.Reply().error;
            EXPECT_EQ(second.Read(recording, 0), "");
        }
        held.Connect();
        EXPECT_EQ(held.Read(recording, 0), "");
        EXPECT_EQ(first.Read(recording, 0), "");
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(HostileRecordingReplay, ChangedWhileReplayed,
                         ::testing::ValuesIn(InPlaceChanges::Of(true)), InPlaceChanges::Named);

// 100,000 links in a root (hard links to one dataset) would be visited by every reader of the
// file with the HDF5 lock held: refused. One within the bounds (500 links), replayed in a loop
// by one client, keeps no other client's replay waiting beyond a link's turn.
TEST_F(HostileRecordingReplay, ARootOfManyLinksHoldsNoOtherClientUp) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"links_100000", "links_500", "version2"}), "");
    Server server;
    ASSERT_TRUE(server.Start(m_folder));
    {
        ClientReplay refused(server.Client(), "links_100000");
        EXPECT_EQ(refused.Reply().error.rfind(kRefused, 0), 0u)
            << (refused.Reply().ok ? "a port" : refused.Reply().error);
    }
    std::atomic<bool> done{false};
    std::atomic<int> looped{0};
    std::string loopError;
    std::thread loop([&] {
        while (!done) {
            ClientReplay replay(server.Client(), "links_500");
            if (!replay.Reply().ok) {
                loopError = "the looping client's replay: " + replay.Reply().error;
                done = true;
                return;
            }
            ++looped;
        }
    });
    TestHost::Client bystander;
    const bool connected = bystander.Connect(server.Host().GetListenPort());
    std::chrono::steady_clock::duration longest{};
    std::string bystanderError = connected ? "" : "the bystander did not connect";
    // Bounded by the looping client's turns: a few while it loops, at least two of its replays.
    for (int i = 0; bystanderError.empty() && !done && (i < 5 || looped < 2); ++i) {
        const auto asked = std::chrono::steady_clock::now();
        ClientReplay replay(bystander, "version2");
        longest = std::max(longest, std::chrono::steady_clock::now() - asked);
        if (!replay.Reply().ok) {
            bystanderError = "the bystander's replay: " + replay.Reply().error;
        }
    }
    done = true;
    loop.join();
    EXPECT_EQ(loopError, "");
    EXPECT_EQ(bystanderError, "");
    EXPECT_GE(looped, 2);
    RecordProperty(
        "LongestBystanderReplyMs",
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// A recording that names a filter this build lacks is refused, naming it, and no process that
// opens recordings (the server, the checker) looks for the filter among the libraries of
// HDF5's plugin path: their code never runs there.
TEST_F(HostileRecordingReplay, AFilterThisBuildLacksLoadsNoPlugin) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"chn_lzf", "version2"}), "");
    const std::string mark = m_folder + "/plugin-loaded";
    Server server;
    server.Host().SetEnvironment({std::string("HDF5_PLUGIN_PATH=") + KORVANTE_PLUGIN_PROBE_DIR,
                                  "KORVANTE_TEST_PLUGIN_MARK=" + mark});
    ASSERT_TRUE(server.Start(m_folder));
    {
        ClientReplay replay(server.Client(), "chn_lzf");
        EXPECT_FALSE(replay.Reply().ok);
        EXPECT_NE(replay.Reply().error.find("32000"), std::string::npos) << replay.Reply().error;
    }
    Expected whole = Recording("version2");
    whole.whole = true;
    EXPECT_EQ(server.Replay(kRaw, "version2", whole), "");
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
    EXPECT_FALSE(std::filesystem::exists(mark)) << TestPaths::RunCapture("cat '" + mark + "'");
}

TEST_F(HostileRecordingReplay, TreesThatLeadBackToThemselvesAreRefusedOrStreamOnlyTheRecording) {
    ReplayEach({std::begin(kLoops), std::end(kLoops)});
}

TEST_F(HostileRecordingReplay,
       HeadersContinuedIntoTheSuperblockAreRefusedOrStreamOnlyTheRecording) {
    ReplayEach({std::begin(kContinuations), std::end(kContinuations)});
}

TEST_F(HostileRecordingReplay, EndOfFileAddressesThatLieAreRefusedOrStreamOnlyTheRecording) {
    ReplayEach({std::begin(kEnds), std::end(kEnds)});
}

// Chn1's chunks pointed at Chn2's, whose samples would stream as Chn1's: both are refused.
TEST_F(HostileRecordingReplay, ChunksSharedWithAnotherDatasetAreRefused) {
    ReplayEach({{"own", "chunks_shared", "Chn1", kRaw}});
}

// A root holding 125 arrays of 8,000 values (8 MB, beyond what the attributes of one object may
// take; every reader of the root would go over them), and a root attribute whose name has no
// NUL where its size says (the library would copy the name on past its message): refused.
TEST_F(HostileRecordingReplay, RootAttributesBeyondTheBoundsOrNotWholeAreRefused) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder,
                                      {"attributes_heavy", "attribute_unterminated", "version2"}),
              "");
    Server server;
    ASSERT_TRUE(server.Start(m_folder));
    ExpectRefusedThenServes(server, {"attributes_heavy", "attribute_unterminated"});
}

// "Chn1" with chunks of 2^25 rows of 16 samples (1 GiB), its one chunk deflated: legal to the
// library, but the writers write chunks of Mult rows, and inflating it would hold every client.
TEST_F(HostileRecordingReplay, AChunkFarLargerThanTheWritersWriteIsRefused) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"huge_chunk", "version2"}), "");
    Server server;
    ASSERT_TRUE(server.Start(m_folder));
    ExpectRefusedThenServes(server, {"huge_chunk"});
}

// The checker process that opens a recording before the server does, under limits: with the
// server's own walk of the trees switched off (a switch for tests), a looped tree kills the
// checker instead of the server, which refuses the replay and serves on.
TEST_F(HostileRecordingReplay, WithoutItsOwnTreeWalkTheServerRefusesALoopedTreeAndServesOn) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2"}), "");
    ASSERT_EQ(DamagedTrees::Fault(m_folder + "/version2.h5", m_folder, "looped", "loop", "Chn1"),
              "");
    Server server;
    ASSERT_TRUE(server.Start(m_folder, false, {"--no-tree-walk"}));
    ExpectRefusedThenServes(server, {"looped"});
}

}  // namespace
