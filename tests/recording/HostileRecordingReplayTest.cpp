// Recordings made to stop or stall a reader, replayed through the real server (korvante-testhost):
// trees that lead back to themselves, a chunk as large as the library allows, object headers that
// go on inside the superblock, end-of-file addresses that lie. Each file is replayed at every kind
// that reads its damaged part; each reply must be a refusal ("File-Replay failed. ...") or a port
// whose stream holds only the recording's own samples, and the server must serve a good
// recording after them and end cleanly (a death or a sanitizer's report shows in its exit
// status). The files come from tests/recording/damage_trees.py and make_recordings.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandCodes.h"
#include "support/DamagedTrees.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

namespace {

using namespace ReplayFuzz;
using TestHost::Words;

// The server's writer: more frames than one node of its chunk indexes holds (64), so that its
// trees have a parent.
constexpr uint32_t kOwnFrames = 66;
constexpr uint32_t kOwnMult = 1;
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

    // A raw replay of `name` is refused; then "version2" streams whole and the server ends
    // cleanly.
    void ExpectRefusedThenServes(Server& server, const std::string& name) {
        const uint32_t length = static_cast<uint32_t>(name.size());
        const Bytes reply = server.Client().Command(FileCommand::kReplayFile,
                                                    WithName(Words({0, 0, length}), name));
        const TestHost::ReplayReply replay = TestHost::ParseReplayReply(reply);
        EXPECT_EQ(replay.error.rfind(kRefused, 0), 0u) << (replay.ok ? "a port" : replay.error);
        if (replay.ok) {
            server.Client().Command(FileCommand::kStopReplay);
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

// "Chn1" with chunks of 2^25 rows of 16 samples (1 GiB), its one chunk deflated: legal to the
// library, but the writers write chunks of Mult rows, and inflating it would hold every client.
TEST_F(HostileRecordingReplay, AChunkFarLargerThanTheWritersWriteIsRefused) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"huge_chunk", "version2"}), "");
    Server server;
    ASSERT_TRUE(server.Start(m_folder));
    ExpectRefusedThenServes(server, "huge_chunk");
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
    ExpectRefusedThenServes(server, "looped");
}

}  // namespace
