// One client asking the real server (korvante-testhost) over and over for the replays of
// recordings whose dataset headers it refuses: the server's resident memory stays flat. Each
// refused open of such a dataset inside the HDF5 library keeps memory there; the server does not
// take that path again for an unchanged file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/CommandCodes.h"
#include "support/DamagedHeaders.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;
using TestHost::ParseReplayReply;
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

Bytes WithName(Bytes words, const std::string& name) {
    words.insert(words.end(), name.begin(), name.end());
    words.resize((words.size() + 3) / 4 * 4, ' ');
    return words;
}

class RefusedReplayMemory : public RecordingFolder {};

TEST_F(RefusedReplayMemory, LongLoopsOfRefusedReplaysLeaveTheServersMemoryFlat) {
    // A stored detection list whose chunk claims 0xFF000001 rows (1 stored).
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2_results"}), "");
    ASSERT_EQ(DamagedHeaders::One(m_folder + "/version2_results.h5", "Extension_DetectionList1",
                                  m_folder, "huge", DamagedHeaders::kLayout, 14, 0xFF),
              "");
    TestHost::Host host;
    ASSERT_TRUE(host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries())) << host.Output();
    TestHost::Client client;
    ASSERT_TRUE(client.Connect(host.GetListenPort()));
    ASSERT_EQ(client.Command(ServerCommand::kSetHdfPath, WithName({}, m_folder)),
              TestHost::OkReply());
    const std::string name = "huge";
    const uint32_t length = static_cast<uint32_t>(name.size());
    long settled = 0;
    std::string refusal;
    for (int pair = 0; pair < kSettlePairs + kPairs; ++pair) {
        if (pair == kSettlePairs) {
            settled = ResidentKiB(host.GetPid());
        }
        // The raw data replays; the stored result is refused.
        const Bytes raw =
            client.Command(FileCommand::kReplayFile, WithName(Words({0, 0, length}), name));
        ASSERT_TRUE(ParseReplayReply(raw).ok) << ParseReplayReply(raw).error;
        ASSERT_EQ(client.Command(FileCommand::kStopReplay), TestHost::OkReply());
        const Bytes stored =
            client.Command(FileCommand::kReplayExtensionFile, WithName(Words({0, length}), name));
        refusal = ParseReplayReply(stored).error;
        ASSERT_EQ(refusal.rfind("File-Replay failed. ", 0), 0u) << refusal;
    }
    const long grown = ResidentKiB(host.GetPid()) - settled;
    if (kMeasured) {
        EXPECT_LT(grown, kLooseBoundKiB) << "KiB grown over " << kPairs << " pairs of replays";
    }
    EXPECT_EQ(refusal, "File-Replay failed. File " + m_folder + "/huge.h5 couldn't be opened.");
    client.Close();
    EXPECT_EQ(host.Stop(), 0) << host.Output();
}

}  // namespace
