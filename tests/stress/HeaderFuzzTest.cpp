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

using namespace ReplayFuzz;

constexpr int kHead = 12;
constexpr int kStride = 3;

struct FuzzCase {
    const char* recording;  // a fixture of make_recordings.py, or "own": the server's writer
    const char* dataset;
    uint32_t nrChn;
    unsigned kinds;
};

// The cases run as four suites, side by side under the test runner, one server each. The
// recordings of the server's writer stand for the version 2 layout too (the same messages, and a
// pipeline, which their chunks skip); "version2_corrupt" has channels whose chunks are deflated.
const FuzzCase kChannelCases[] = {
    {"latest", "Chn1", 12, kRaw},
    {"own", "Chn1", RecordingFixtures::kNrChn, kRaw | kLevel},
};
const FuzzCase kTableCases[] = {
    {"version1", "Chn1", RecordingFixtures::kNrChn, kRaw},
    {"own", "ChnTime", RecordingFixtures::kNrChn, kRaw},
};
const FuzzCase kDeflateCases[] = {
    {"version2_corrupt", "Chn1", RecordingFixtures::kNrChn, kRaw},
    {"own", "Extension_DetectionList", RecordingFixtures::kNrChn, kStored},
};
const FuzzCase kCameraCases[] = {
    {"own", "Front", RecordingFixtures::kNrChn, kCamera},
    {"version2", "Front", RecordingFixtures::kNrChn, kCamera},
};

class HeaderFuzz : public RecordingFolder, public ::testing::WithParamInterface<FuzzCase> {};

TEST_P(HeaderFuzz, EveryReplyIsAPortOrARefusalAndStreamsHoldOnlyTheRecording) {
    const FuzzCase& c = GetParam();
    if (std::string(c.recording) == "own") {
        ASSERT_EQ(WriteOwn(Manager(), "own.h5", RecordingFixtures::kFrames), "");
    } else {
        ASSERT_EQ(RecordingFixtures::Make(m_folder, {c.recording}), "");
    }
    const std::vector<std::string> names = DamagedHeaders::Sampled(
        m_folder + "/" + c.recording + ".h5", c.dataset, m_folder, "fuzz", kHead, kStride);
    ASSERT_GT(names.size(), 50u);

    Server server;
    ASSERT_TRUE(server.Start(m_folder, (c.kinds & kLevel) != 0));
    Expected expected;
    expected.nrChn = c.nrChn;
    // The undamaged recording streams at every kind.
    expected.whole = true;
    for (unsigned kind : kEveryKind) {
        if (c.kinds & kind) {
            EXPECT_EQ(server.Replay(kind, c.recording, expected), "") << c.recording;
        }
    }
    expected.whole = false;
    server.ReplayEach(names, "(message type, offset, value)", c.kinds, expected);
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

std::string CaseName(const ::testing::TestParamInfo<FuzzCase>& info) {
    std::string name = std::string(info.param.recording) + "_" + info.param.dataset;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Channels, HeaderFuzz, ::testing::ValuesIn(kChannelCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Tables, HeaderFuzz, ::testing::ValuesIn(kTableCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Deflate, HeaderFuzz, ::testing::ValuesIn(kDeflateCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Cameras, HeaderFuzz, ::testing::ValuesIn(kCameraCases), CaseName);

}  // namespace
