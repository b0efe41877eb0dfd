#pragma once
// Replays of recordings that may lie, through the real server (korvante-testhost): a server with
// one client in a recording folder, one replay of a file at each kind that reads the damaged
// part, and what every replay must give: a port or a refusal ("File-Replay failed. ..."), and on
// a port only the recording's own samples. A death of the server or a sanitizer's report shows
// in its exit status. Shared by the fuzz tests of dataset headers and of trees and by the tests
// of hand-made faults. The recordings follow RecordingPattern: the fixtures of
// make_recordings.py and the server's writer (WriteOwn).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/RecordingFixtures.h"
#include "support/TestHost.h"

class HdfManager;

namespace ReplayFuzz {

using TestHost::Bytes;

constexpr uint32_t kN = RecordingFixtures::kN;
// Stored results of the fixtures and of WriteOwn: frames of 30 values.
constexpr uint32_t kStoredSamples = 30;
// Camera images of 2 x 2 pixels of 3 channels: (k * 13 + j * 7) mod 256 for byte j of image k.
constexpr uint32_t kImageBytes = 12;
// Refusals: "File-Replay failed." with or without a reason after it, and for a stored result
// also the refusal of a recording whose properties cannot be read.
constexpr const char* kRefused = "File-Replay failed.";
constexpr const char* kNoData = "Replay failed. No data available.";

// What reads a dataset: a raw replay, a stored-result replay, a replay at the range profile
// level computed from the raw data (a current device needed), and the camera stream of a raw
// replay.
enum Kind : unsigned { kRaw = 1, kStored = 2, kLevel = 4, kCamera = 8 };
constexpr unsigned kEveryKind[] = {kRaw, kStored, kLevel, kCamera};

// The recording a replay streams, and how much of it is compared.
struct Expected {
    uint32_t n = kN;
    uint32_t nrChn = RecordingFixtures::kNrChn;
    uint32_t mult = RecordingFixtures::kMult;
    // Frames of the recording, all of whose blocks (images of a camera stream, rows of a stored
    // result) are compared; 0: only the first 3 blocks. Each block that may not come (the damage
    // may end the stream) is waited for a short while.
    uint32_t frames = 0;
    // The recording must stream: a refusal, or a block that does not come, fails; with frames,
    // its raw or stored stream then ends.
    bool whole = false;
};

// Block k of a raw stream as the recording holds it: chirp k % mult of frame k / mult, n samples
// of each channel.
Bytes RawBlock(const Expected& recording, uint64_t k);
Bytes StoredBlock(uint64_t f);
Bytes Image(uint64_t k);

// <file> in the working folder by the server's writer: `frames` frames of N samples of nrChn
// channels in mult chirps, a stored detection list of kStoredSamples values a frame and one
// camera stream ("Front", one image a frame), every chunk written past the deflate filter.
// Empty when it was written, else why not.
std::string WriteOwn(HdfManager& manager, const std::string& file, uint32_t frames,
                     uint32_t nrChn = RecordingFixtures::kNrChn,
                     uint32_t mult = RecordingFixtures::kMult);

// A recording of WriteOwn whose trees have parents: more frames than one node of the writer's
// chunk indexes holds (64), one chirp each.
constexpr uint32_t kOwnFrames = 66;
constexpr uint32_t kOwnMult = 1;

// The payload of a replay command naming a recording.
using WireBytes::WithName;
// The payload of a replay of <name>.h5 (0x6154, 0x6149): a word, start position 0, the name's
// length and the name, padded to whole words.
Bytes ReplayPayload(const std::string& name);

// Shard `index` (from 0) of `count` of a fuzz test's files: the lines (one per file) at the
// positions index, index + count, ... Spread over the whole list, every shard gets files of every
// message or node; the shards together replay each file once.
struct Shard {
    int index = 0;
    int count = 1;
    std::vector<std::string> Of(const std::vector<std::string>& lines) const;
    // The suite's prefix: "<group>_<index + 1>of<count>", e.g. "Channels_2of4".
    std::string Prefix(const std::string& group) const;
};

// Cases of a fuzz test that share a name, and the number of shards their files are split into.
template <typename Case>
struct ShardGroup {
    const char* name;
    std::vector<Case> cases;
    int shards;
};

// Registers `test` once per shard of a group, in suites "<Prefix>/<fixture>" that the test
// runner runs side by side, each in a process of its own; make(shard) returns the test, a
// Fixture. Before RUN_ALL_TESTS (a fuzz test calls it while its program starts).
template <typename Fixture, typename Make>
void RegisterShards(const std::string& group, int count, const char* fixture,
                    const std::string& test, const char* file, int line, Make make) {
    for (int index = 0; index < count; ++index) {
        const Shard shard{index, count};
        const std::string suite = shard.Prefix(group) + "/" + fixture;
        ::testing::RegisterTest(suite.c_str(), test.c_str(), nullptr, nullptr, file, line,
                                [make, shard]() -> Fixture* { return make(shard); });
    }
}

// A test host with one client whose recording folder is the folder given, on an extra data-port
// series (many run side by side).
class Server {
public:
    // With level, a logger on the fake bus is the current device that level replays need.
    ::testing::AssertionResult Start(const std::string& folder, bool level = false,
                                     const std::vector<std::string>& arguments = {});
    // One replay of <name>.h5 at one kind; empty when its reply and stream were sound.
    std::string Replay(unsigned kind, const std::string& name, const Expected& expected);
    // Replays every file of `lines` (its name up to the first blank, then what was changed, as
    // `legend` says) at every kind of `kinds`; a failure per unsound replay, naming the line.
    // Stops after ten.
    void ReplayEach(const std::vector<std::string>& lines, const std::string& legend,
                    unsigned kinds, const Expected& expected);
    // Ends the client and the host; the host's exit status (0: it ended cleanly, and no
    // sanitizer complained). The end of its output goes to `output`.
    int Stop(std::string& output);
    TestHost::Client& Client() { return m_client; }
    TestHost::Host& Host() { return m_host; }

private:
    TestHost::Host m_host;
    TestHost::Client m_client;
};

}  // namespace ReplayFuzz
