// Recordings whose trees lie, replayed through the real server (korvante-testhost). One field of
// one node of one tree of a good recording is changed per file (tests/recording/damage_trees.py):
// of the chunk index of one dataset, or of the root group's symbol table tree ("/"), which every
// replay walks to find its datasets. Every file is replayed at each kind that reads the tree.
// Every reply must be a port or a refusal, a stream must carry only the recording's own samples
// (all of them are compared: a changed leaf may lie anywhere in the recording), and the server
// must end cleanly: a death or a sanitizer's report shows in its exit status.
//
// The trees have parents and several leaves: the fixtures are written with small tree nodes (a
// chunk index node of 4 children, 16 for the 36 chunks of version 1; a group node of 2), and the
// server's writer, whose nodes take 64 chunks, writes 66 frames. Every node of every tree is
// changed.
// Sampling, to stay within CI's time: of a node's keys and children only the first, the middle
// and the last are changed, each child to the node itself, its parent, 0, the end of file and the
// undefined address, and both loops are always made (damage_trees.py lists every change). In
// Release every change of the children is made and every third of the others (level, entries,
// siblings, the parts of the keys): some 1050 files. Under the sanitizers, where each file that
// the server's own walk lets through costs a checker process of some 0.4 s of CPU, every twelfth
// of either, counted over the nodes so that each node gets other fields and values: some 260
// files, about 70 s of CPU. The one node of the writer's root group gets every change. The
// writer's recording has one chirp a frame, so that a whole stream is 66 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/DamagedTrees.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

namespace {

using ReplayFuzz::kOwnFrames;
using ReplayFuzz::kOwnMult;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kTreeStride = 12;
constexpr int kChildren = 12;
#else
constexpr int kTreeStride = 3;
constexpr int kChildren = 1;
#endif

struct TreeCase {
    const char* recording;  // a fixture of make_recordings.py, or "own": the server's writer
    const char* tree;       // a dataset's chunk index, or "/": the root group's tree
    unsigned kinds;
    bool parents;  // the tree has nodes below a parent
    bool every;    // every change is made, else a sample
};

// The cases of one server, and the shards that split their files: every shard is a suite of its
// own that the test runner runs side by side with the others, with a server of its own.
using TreeGroup = ReplayFuzz::ShardGroup<TreeCase>;

// A group's two shards take some 8 s each under the sanitizers, alone on a loaded machine.
const TreeGroup kTreeGroups[] = {
    {"OwnChannels",
     {{"own", "Chn1", ReplayFuzz::kRaw | ReplayFuzz::kLevel, true, false},
      {"own", "ChnTime", ReplayFuzz::kRaw, true, false},
      {"own", "/", ReplayFuzz::kRaw | ReplayFuzz::kStored | ReplayFuzz::kCamera, false, true}},
     2},
    {"OwnResults",
     {{"own", "Extension_DetectionList", ReplayFuzz::kStored, true, false},
      {"own", "Front", ReplayFuzz::kCamera, true, false},
      {"own", "FrontTime_ms", ReplayFuzz::kCamera, true, false}},
     2},
    // Version 1 packet tables, version 2 channels, deflated channels of the current layout.
    {"FixtureChannels",
     {{"version1_smallk", "Chn1", ReplayFuzz::kRaw, true, false},
      {"version2_smallk", "Chn2", ReplayFuzz::kRaw, true, false},
      {"deflated_smallk", "Chn1", ReplayFuzz::kRaw, true, false}},
     2},
    // A result split over three datasets, a root group of three levels, a camera of packets.
    {"FixtureResults",
     {{"version2_results_smallk", "Extension_DetectionList2", ReplayFuzz::kStored, true, false},
      {"version2_results_smallk", "/", ReplayFuzz::kRaw | ReplayFuzz::kStored, true, false},
      {"version2_smallk", "Front", ReplayFuzz::kCamera, true, false}},
     2},
};

// One group's files of one shard.
class TreeFuzz : public RecordingFolder {
public:
    TreeFuzz(const TreeGroup& group, ReplayFuzz::Shard shard)
        : m_cases(group.cases), m_shard(shard) {}
    void TestBody() override;

private:
    static ReplayFuzz::Expected Recording(const std::string& recording) {
        const bool own = recording == "own";
        ReplayFuzz::Expected expected;
        expected.mult = own ? kOwnMult : RecordingFixtures::kMult;
        expected.frames = own ? kOwnFrames : RecordingFixtures::kFrames;
        return expected;
    }

    const std::vector<TreeCase> m_cases;
    const ReplayFuzz::Shard m_shard;
};

void TreeFuzz::TestBody() {
    const std::vector<TreeCase>& cases = m_cases;
    std::map<std::string, unsigned> recordings;  // the kinds each recording is read at
    std::vector<std::vector<std::string>> lines;
    for (const TreeCase& c : cases) {
        const std::string recording = c.recording;
        if (recordings.count(recording) == 0) {
            ASSERT_EQ(recording == "own" ? ReplayFuzz::WriteOwn(Manager(), "own.h5", kOwnFrames,
                                                                RecordingFixtures::kNrChn, kOwnMult)
                                         : RecordingFixtures::Make(m_folder, {recording}),
                      "");
        }
        recordings[recording] |= c.kinds;
        lines.push_back(DamagedTrees::Each(m_folder + "/" + recording + ".h5", m_folder,
                                           "fuzz" + std::to_string(lines.size()), {c.tree},
                                           c.every ? 1 : kTreeStride, c.every ? 1 : kChildren));
        ASSERT_GE(lines.back().size(), 10u) << c.recording << " " << c.tree;
        // A node below a parent was changed to point back to it.
        const bool parents =
            std::any_of(lines.back().begin(), lines.back().end(), [](const std::string& line) {
                return line.find(" loop_parent ") != std::string::npos;
            });
        ASSERT_EQ(parents, c.parents) << c.recording << " " << c.tree;
    }
    const bool level = std::any_of(cases.begin(), cases.end(), [](const TreeCase& c) {
        return (c.kinds & ReplayFuzz::kLevel) != 0;
    });
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, level));
    // The undamaged recordings stream whole at every kind: every shard's refusals are the
    // damage's.
    for (const auto& recording : recordings) {
        ReplayFuzz::Expected whole = Recording(recording.first);
        whole.whole = true;
        for (unsigned kind : ReplayFuzz::kEveryKind) {
            if (recording.second & kind) {
                EXPECT_EQ(server.Replay(kind, recording.first, whole), "") << recording.first;
            }
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        server.ReplayEach(m_shard.Of(lines[i]), "(tree, node, field, value)", cases[i].kinds,
                          Recording(cases[i].recording));
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// Suites "OwnChannels_1of2/TreeFuzz" and so on.
const bool kTreeShardsRegistered = [] {
    for (const TreeGroup& group : kTreeGroups) {
        ReplayFuzz::RegisterShards<TreeFuzz>(
            group.name, group.shards, "TreeFuzz",
            "EveryReplyIsAPortOrARefusalAndStreamsHoldOnlyTheRecording", __FILE__, __LINE__,
            [&group](ReplayFuzz::Shard shard) { return new TreeFuzz(group, shard); });
    }
    return true;
}();

}  // namespace
