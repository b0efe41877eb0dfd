// Recordings whose dataset headers lie, replayed through the real server (korvante-testhost).
// One byte of the object header of one dataset of a good recording is changed per file
// (tests/recording/damage_headers.py), and every file is replayed at each kind that reads the
// dataset. Every reply must be a port or a refusal, a stream must carry only the recording's own
// samples (its first blocks are compared), and the server must end cleanly: a death or a
// sanitizer's report shows in its exit status.
//
// Sampling, to stay within CI's time under the sanitizers: every message of the header (NIL
// messages aside; the header's own prefix counts as one) has each byte of its message header
// (the reserved ones aside) and of its first 12 data bytes changed, then every third data byte
// (messages of these datasets hold 2 to 40 bytes); each byte once with its top bit flipped and
// once set to 0xFF (at even offsets) or 0x00 (at odd offsets).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/DamagedHeaders.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

namespace {

constexpr int kHead = 12;
constexpr int kHeaderStride = 3;

struct FuzzCase {
    const char* recording;  // a fixture of make_recordings.py, or "own": the server's writer
    const char* dataset;
    uint32_t nrChn;
    unsigned kinds;
};

// The cases run in four groups, and each group's files in shards: every shard is a suite of its
// own that the test runner runs side by side with the others, with a server per case. The
// recordings of the server's writer stand for the version 2 layout too (the same messages, and a
// pipeline, which their chunks skip); "version2_corrupt" has channels whose chunks are deflated.
// A group's shards are about equal: some 20 s each under the sanitizers, alone on a loaded
// machine (the whole group there: 75 s for the cameras to 130 s for the channels).
const ReplayFuzz::ShardGroup<FuzzCase> kHeaderGroups[] = {
    {"Channels",
     {{"latest", "Chn1", 12, ReplayFuzz::kRaw},
      {"own", "Chn1", RecordingFixtures::kNrChn, ReplayFuzz::kRaw | ReplayFuzz::kLevel}},
     6},
    {"Tables",
     {{"version1", "Chn1", RecordingFixtures::kNrChn, ReplayFuzz::kRaw},
      {"own", "ChnTime", RecordingFixtures::kNrChn, ReplayFuzz::kRaw}},
     5},
    {"Deflate",
     {{"version2_corrupt", "Chn1", RecordingFixtures::kNrChn, ReplayFuzz::kRaw},
      {"own", "Extension_DetectionList", RecordingFixtures::kNrChn, ReplayFuzz::kStored}},
     5},
    {"Cameras",
     {{"own", "Front", RecordingFixtures::kNrChn, ReplayFuzz::kCamera},
      {"version2", "Front", RecordingFixtures::kNrChn, ReplayFuzz::kCamera}},
     4},
};

// One case's files of one shard.
class HeaderFuzz : public RecordingFolder {
public:
    HeaderFuzz(const FuzzCase& fuzzCase, ReplayFuzz::Shard shard)
        : m_case(fuzzCase), m_shard(shard) {}
    void TestBody() override;

private:
    const FuzzCase m_case;
    const ReplayFuzz::Shard m_shard;
};

void HeaderFuzz::TestBody() {
    const FuzzCase& c = m_case;
    if (std::string(c.recording) == "own") {
        ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", RecordingFixtures::kFrames), "");
    } else {
        ASSERT_EQ(RecordingFixtures::Make(m_folder, {c.recording}), "");
    }
    const std::vector<std::string> names = DamagedHeaders::Sampled(
        m_folder + "/" + c.recording + ".h5", c.dataset, m_folder, "fuzz", kHead, kHeaderStride);
    ASSERT_GT(names.size(), 50u);

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, (c.kinds & ReplayFuzz::kLevel) != 0));
    ReplayFuzz::Expected expected;
    expected.nrChn = c.nrChn;
    // The undamaged recording streams at every kind: every shard's refusals are the damage's.
    expected.whole = true;
    for (unsigned kind : ReplayFuzz::kEveryKind) {
        if (c.kinds & kind) {
            EXPECT_EQ(server.Replay(kind, c.recording, expected), "") << c.recording;
        }
    }
    expected.whole = false;
    server.ReplayEach(m_shard.Of(names), "(message type, offset, value)", c.kinds, expected);
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

std::string CaseName(const FuzzCase& c) {
    std::string name = std::string(c.recording) + "_" + c.dataset;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// Suites "Channels_1of4/HeaderFuzz" and so on, a test per case in each.
const bool kHeaderShardsRegistered = [] {
    for (const ReplayFuzz::ShardGroup<FuzzCase>& group : kHeaderGroups) {
        for (const FuzzCase& c : group.cases) {
            ReplayFuzz::RegisterShards<HeaderFuzz>(
                group.name, group.shards, "HeaderFuzz",
                "EveryReplyIsAPortOrARefusalAndStreamsHoldOnlyTheRecording/" + CaseName(c),
                __FILE__, __LINE__,
                [c](ReplayFuzz::Shard shard) { return new HeaderFuzz(c, shard); });
        }
    }
    return true;
}();

}  // namespace
