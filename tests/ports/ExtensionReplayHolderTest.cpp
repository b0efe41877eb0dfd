// A replay's level extension, in-process: a client's file access replays a recording with the
// extension flag; the level's process (the test extension program) reads the replay and puts
// every block into its shared-memory channel, from which the file access's range-profile holder
// fills. The holder answers property queries from the replayed recording. Stopping the replay
// ends the process and removes the channel's names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "computation/RangeProfileData.h"
#include "platform/ExtensionFolder.h"
#include "recording/HdfReader.h"
#include "sim/ExtensionSim.h"
#include "support/ChirpRecording.h"
#include "support/ExtensionProcesses.h"
#include "support/Loopback.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono_literals;

class ExtensionReplayHolderTest : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        m_extensions = TestPaths::MakeTempDir("korvante-extreplay-holder");
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_extensions + "/KorvanteExtension");
        ExtensionFolder::Set(m_extensions);
        const int series = TestHost::FreeDataPortSeries();
        m_observer->GetPortManager().SetAddress(Loopback::kHost);
        m_observer->GetPortManager().SetDataPortStart(static_cast<uint32_t>(series));
        m_observer->GetPortManager().SetVideoPortStart(
            static_cast<uint32_t>(TestHost::VideoPortStart(series)));
        m_access = std::make_unique<FileAccess>(m_observer.get(), 1);
        m_access->SetClientHost(Loopback::kHost);
    }
    void TearDown() override {
        m_access.reset();
        ExtensionFolder::Set("");
        std::filesystem::remove_all(m_extensions);
        RecordingFolder::TearDown();
    }

    std::string m_extensions;
    std::unique_ptr<FileAccess> m_access;
};

TEST_F(ExtensionReplayHolderTest, LevelHolderFillsFromTheChannelWithTheRecordingsProperties) {
    ASSERT_TRUE(
        ChirpRecording::Write(m_observer.get(), "rec.h5", ChirpRecording::kGeometry, 1000, true));
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0, level = 1;
    ASSERT_EQ(
        m_access->ReplayExtensionFile("rec", 0, port, cameras, mult, frameSize, level, true, true),
        "");
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(m_access->GetExtension().GetProcessCount(), 1u);
    const uint64_t id = m_access->GetExtension().GetInstanceId();

    // The raw replay has no range-profile holder of its own: the level's process fills the one
    // the file access hands out, which describes itself from the replayed recording.
    std::shared_ptr<RangeProfileData> holder = m_access->GetRangeProfileData();
    ASSERT_TRUE(holder);
    std::shared_ptr<HdfReader> reader = m_access->GetHdfReader();
    ASSERT_TRUE(reader);
    ASSERT_NE(reader->GetProperties(), nullptr);
    EXPECT_EQ(holder->GetProperties(), reader->GetProperties());

    std::vector<uint8_t> latest(2 * static_cast<size_t>(frameSize));
    bool filled = false;
    for (int pass = 0; pass < 20000 && !filled; ++pass) {
        filled = holder->GetLatestFrame(mult, latest.data(), static_cast<uint32_t>(latest.size()));
        if (!filled) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(filled);
    const uint32_t counter = TestHost::WordAt(latest, 0);
    ASSERT_GE(counter, 1u);
    EXPECT_EQ(latest,
              ExtensionSim::Block(counter, 2,
                                  ChirpRecording::Chirp(ChirpRecording::kGeometry, counter - 1)));
    holder.reset();

    m_access->StopReplay();
    EXPECT_TRUE(m_access->IsReplayFinished());
    EXPECT_FALSE(m_access->GetRangeProfileData());
    EXPECT_EQ(m_access->GetExtension().GetProcessCount(), 0u);
    EXPECT_TRUE(ExtensionProcesses::SharedNamesOfInstance(id).empty());
    EXPECT_TRUE(ExtensionProcesses::ChildrenOf(::getpid()).empty());  // reaped: no child left
}

}  // namespace
