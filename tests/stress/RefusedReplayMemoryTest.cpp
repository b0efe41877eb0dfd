// One client asking the real server (korvante-testhost) over and over for the replays of
// recordings it refuses: the server's resident memory stays flat. Each refused open of such a
// dataset or file inside the HDF5 library keeps memory there; the server does not take that path
// again for an unchanged file. Under the sanitizers the loops are short, and every reply is
// checked; a leak shows in the host's exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "core/CommandCodes.h"
#include "support/DamagedHeaders.h"
#include "support/DamagedTrees.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;
using TestHost::ParseReplayReply;
using TestHost::ReplayReply;
using TestHost::Words;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers keep freed memory aside, so resident memory says nothing: the loop only runs.
constexpr bool kMeasured = false;
constexpr int kSettlePairs = 0;
constexpr int kPairs = 20;
#else
constexpr bool kMeasured = true;
constexpr int kSettlePairs = 50;
constexpr int kPairs = 500;
#endif
// Before the server refused the header itself, 500 pairs took some 30 MiB; after it, the loop
// grows the server by well under 1 MiB.
constexpr long kLooseBoundKiB = 6 * 1024;

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

class RefusedReplayMemory : public RecordingFolder {
protected:
    // Starts a host on the folder and asks for the raw replay of <name>.h5 and then for its
    // stored result, pair after pair (a replay that starts is stopped); `check` sees the two
    // replies of each pair. The KiB the host grew by after the settling pairs.
    long GrowthOverPairs(const std::string& name, int settlePairs, int pairs,
                         const std::function<void(const ReplayReply&, const ReplayReply&)>& check) {
        TestHost::Host host;
        EXPECT_TRUE(host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()))
            << host.Output();
        TestHost::Client client;
        EXPECT_TRUE(client.Connect(host.GetListenPort()));
        EXPECT_EQ(client.Command(ServerCommand::kSetHdfPath, WireBytes::WithName({}, m_folder)),
                  TestHost::OkReply());
        const uint32_t length = static_cast<uint32_t>(name.size());
        long settled = 0;
        for (int pair = 0; pair < settlePairs + pairs && !HasFailure(); ++pair) {
            if (pair == settlePairs) {
                settled = ResidentKiB(host.GetPid());
            }
            const ReplayReply raw = ParseReplayReply(client.Command(
                FileCommand::kReplayFile, WireBytes::WithName(Words({0, 0, length}), name)));
            if (raw.ok) {
                EXPECT_EQ(client.Command(FileCommand::kStopReplay), TestHost::OkReply());
            }
            const ReplayReply stored = ParseReplayReply(client.Command(
                FileCommand::kReplayExtensionFile, WireBytes::WithName(Words({0, length}), name)));
            if (stored.ok) {
                EXPECT_EQ(client.Command(FileCommand::kStopExtensionReplay), TestHost::OkReply());
            }
            check(raw, stored);
        }
        const long grown = ResidentKiB(host.GetPid()) - settled;
        client.Close();
        EXPECT_EQ(host.Stop(), 0) << host.Output();
        return grown;
    }
};

TEST_F(RefusedReplayMemory, LongLoopsOfRefusedReplaysLeaveTheServersMemoryFlat) {
    // A stored detection list whose chunk claims 0xFF000001 rows (1 stored).
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2_results"}), "");
    ASSERT_EQ(DamagedHeaders::One(m_folder + "/version2_results.h5", "Extension_DetectionList1",
                                  m_folder, "huge", DamagedHeaders::kLayout, 14, 0xFF),
              "");
    std::string refusal;
    const long grown = GrowthOverPairs(
        "huge", kSettlePairs, kPairs, [&](const ReplayReply& raw, const ReplayReply& stored) {
            // A damaged stored result refuses the file: the raw replay says what the stored
            // result's replay says.
            ASSERT_FALSE(raw.ok);
            ASSERT_FALSE(stored.ok);
            EXPECT_EQ(raw.error, stored.error);
            refusal = stored.error;
            ASSERT_EQ(refusal.rfind("File-Replay failed. ", 0), 0u) << refusal;
        });
    if (kMeasured) {
        EXPECT_LT(grown, kLooseBoundKiB) << "KiB grown over " << kPairs << " pairs of replays";
    }
    EXPECT_EQ(refusal, "File-Replay failed. File " + m_folder +
                           "/huge.h5 couldn't be opened: its dataset Extension_DetectionList1 "
                           "holds a layout that no writer writes.");
}

// Files the library refuses to take whole: a header that goes on at address 0 (the newest
// format, checksums made to fit), a file cut short whose end-of-file address says so, an
// end-of-file address within the file's structures.
struct LeakCase {
    const char* name;
    const char* recording;
    const char* fault;
};

const LeakCase kLeakCases[] = {
    {"continuation_zero", "latest_continued", "continuation_zero"},
    {"truncated", "version2_results", "eof_truncated"},
    {"eof_below", "version2_results", "eof_below"},
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLongPairs = kPairs;
#else
// A refused file kept some 260 bytes a pair: 10000 pairs grew the server by 2.6 MiB, where
// the loop of a file taken whole grows it by a few KiB.
constexpr int kLongPairs = 10000;
#endif
constexpr long kTightBoundKiB = 1024;

class RefusedFileMemory : public RefusedReplayMemory,
                          public ::testing::WithParamInterface<LeakCase> {};

TEST_P(RefusedFileMemory, LongLoopsOfRefusedReplaysLeaveTheServersMemoryFlat) {
    const LeakCase& c = GetParam();
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {c.recording}), "");
    ASSERT_EQ(DamagedTrees::Fault(m_folder + "/" + c.recording + ".h5", m_folder, c.name, c.fault),
              "");
    const long grown = GrowthOverPairs(
        c.name, kSettlePairs, kLongPairs, [](const ReplayReply& raw, const ReplayReply& stored) {
            // Each a port or a refusal.
            for (const ReplayReply* r : {&raw, &stored}) {
                ASSERT_TRUE(r->ok || r->error.rfind("File-Replay failed.", 0) == 0 ||
                            r->error == "Replay failed. No data available.")
                    << r->error;
            }
        });
    if (kMeasured) {
        EXPECT_LT(grown, kTightBoundKiB) << "KiB grown over " << kLongPairs << " pairs of replays";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileMemory, ::testing::ValuesIn(kLeakCases),
                         [](const ::testing::TestParamInfo<LeakCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
