// The data-port library's level in front of a live device's client, in-process: the level's
// extension process (the test extension program) reads the internal raw port, serves the client
// and puts every block into its shared-memory channel, from which the device's range-profile
// holder fills. Closing the port ends the process and removes the channel's names.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/PortManager.h"
#include "acquisition/SocketDeviceHandler.h"
#include "computation/ExtensionManager.h"
#include "computation/RangeProfileData.h"
#include "core/Observer.h"
#include "platform/ExtensionFolder.h"
#include "sim/BoardSim.h"
#include "sim/ExtensionSim.h"
#include "support/ExtensionProcesses.h"
#include "support/RecordingNotifier.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono_literals;

// A block of the level: its header, then one raw frame of the board, whole.
void ExpectLevelBlock(const std::vector<uint8_t>& block) {
    // The level's header comes first and the board's frame follows it. The frame's first two
    // bytes, read little-endian, are the board's counter, and the expected frame is rebuilt from
    // that counter.
    const std::vector<uint8_t> frame(block.begin() + ExtensionSim::kHeaderBytes, block.end());
    std::vector<uint8_t> expected(frame.size());
    BoardSim::FillFrame(static_cast<uint16_t>(frame[0] | frame[1] << 8), expected.data(),
                        expected.size());
    EXPECT_EQ(frame, expected);
    // The whole block must match one rebuilt from the block's own first word and the frame. The 2
    // is the same value the fixture passes to SetExtensionParam.
    EXPECT_EQ(block, ExtensionSim::Block(TestHost::WordAt(block, 0), 2, frame));
}

// SetUp links the test extension program into a fresh extensions folder and starts a board with
// Mult 1. It then gives the registry's port manager the loopback address and a free data-port
// series. TearDown clears the folder setting before the directory is deleted.
class ExtensionLevelHolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_extensions = TestPaths::MakeTempDir("korvante-extlevel");
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_extensions + "/KorvanteExtension");
        ExtensionFolder::Set(m_extensions);
        BoardSim::Settings settings;
        settings.n = SmallScene::kN;
        settings.nrChn = SmallScene::kNrChn;
        settings.mult = 1;
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        const int series = TestHost::FreeDataPortSeries();
        m_registry.GetPortManager().SetAddress("127.0.0.1");
        // Video ports start at a number derived from the same free series, so the data and video
        // numbers stay together.
        m_registry.GetPortManager().SetDataPortStart(static_cast<uint32_t>(series));
        m_registry.GetPortManager().SetVideoPortStart(
            static_cast<uint32_t>(TestHost::VideoPortStart(series)));
        // The data-port library computes the range profile; no user extension.
        m_registry.GetExtensionManager().SetExtensionParam(ExtensionManager::kDataPortKey, 2, 0,
                                                           nullptr);
    }
    void TearDown() override {
        ExtensionFolder::Set("");
        std::filesystem::remove_all(m_extensions);
    }

    std::string m_extensions;
    RecordingNotifier m_notifier;
    // Members are built in declaration order, so the notifier already exists when the registry
    // takes its address, and it is destroyed after the registry.
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
};

TEST_F(ExtensionLevelHolderTest, BlocksReachTheClientAndTheHolderAndCloseLeavesNothing) {
    auto device = std::make_shared<SocketDeviceHandler>(
        "127.0.0.1", static_cast<uint32_t>(m_board->GetCommandPort()),
        static_cast<uint32_t>(m_board->GetDataPort()), &m_registry);
    device->SetSelf(device);
    ASSERT_TRUE(device->Open());
    device->SetConfig("N", ConfigData::Int(SmallScene::kN));
    device->SetConfig("NrChn", ConfigData::Int(SmallScene::kNrChn));
    device->SetMult(1);
    device->SetBufferSize(16);
    // The instance id is taken before the port opens. At the end it is used to check that this
    // instance's shared names are gone.
    const uint64_t id = device->GetLiveAccess().GetExtension().GetInstanceId();

    uint32_t port = 0, video = 0, mult = 0, frameSize = 0;
    // An empty string means the port opened. The port number, video count, Mult and frame size
    // come back through the reference arguments.
    ASSERT_EQ(device->OpenExtensionPort(0, "127.0.0.1", port, video, mult, frameSize), "");
    EXPECT_EQ(mult, ExtensionSim::kMult);
    EXPECT_EQ(frameSize, ExtensionSim::ChannelSize(SmallScene::kN, SmallScene::kNrChn));
    EXPECT_EQ(device->GetLiveAccess().GetExtension().GetProcessCount(), 1u);
    // Opening the port sends exactly one AddDebugValues, and its third argument names the level.
    const auto values = m_notifier.CallsOf("AddDebugValues");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].Arg(2), "Range Profile");

    int data = -1;
    // The extension process may not listen yet, so the connect is retried up to 10000 times with 1
    // ms sleeps.
    for (int attempt = 0; attempt < 10000 && data < 0; ++attempt) {
        data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        if (data < 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(data, 0);
    // The frame size counts 16-bit words, so one block is 2 * frameSize bytes.
    std::vector<uint8_t> block(2 * static_cast<size_t>(frameSize));
    ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size()));
    ExpectLevelBlock(block);

    // The holder keeps the latest block that came through the shared memory.
    auto holder = device->GetRangeProfileData();
    ASSERT_TRUE(holder);
    std::vector<uint8_t> latest(block.size());
    bool filled = false;
    // The holder fills from shared memory some time after the client's read, so it is polled the
    // same way as the connect.
    for (int pass = 0; pass < 10000 && !filled; ++pass) {
        filled = holder->GetLatestFrame(mult, latest.data(), static_cast<uint32_t>(latest.size()));
        if (!filled) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(filled);
    ExpectLevelBlock(latest);
    // The test drops its own holder reference before the close, so the later empty check reflects
    // only the device.
    holder.reset();

    device->CloseDataPort();
    EXPECT_TRUE(TestHost::WaitForClose(data));
    ::close(data);
    // RemoveBuffer marks the end of the close. Only after it are the device state, process count
    // and shared names checked.
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveBuffer", 1));
    EXPECT_TRUE(device->IsDataPortClosed());
    EXPECT_EQ(device->GetLiveAccess().GetExtension().GetProcessCount(), 0u);
    EXPECT_FALSE(device->GetRangeProfileData());
    EXPECT_TRUE(ExtensionProcesses::SharedNamesOfInstance(id).empty());
    EXPECT_TRUE(ExtensionProcesses::ChildrenOf(::getpid()).empty());  // reaped: no child left
    device->Close();
}

}  // namespace
