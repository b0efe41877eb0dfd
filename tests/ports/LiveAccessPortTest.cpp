// The raw port of one live device, in-process: the device's access object, the network board
// simulator and a client on 127.0.0.1. Covers how a port ends and what it gives back.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "access/DataPort.h"
#include "access/PortManager.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/SocketDeviceHandler.h"
#include "core/Observer.h"
#include "public/VisualizationProperties.h"
#include "sim/BoardSim.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"

namespace {

class LiveAccessPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoardSim::Settings settings;
        settings.n = 32;
        settings.nrChn = 2;
        settings.mult = 2;
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        m_registry.GetPortManager().SetAddress("127.0.0.1");
        m_dataPortStart = static_cast<uint32_t>(TestHost::FreeDataPortSeries());
        m_registry.GetPortManager().SetDataPortStart(m_dataPortStart);
    }

    std::shared_ptr<SocketDeviceHandler> OpenBoard() {
        auto device = std::make_shared<SocketDeviceHandler>(
            "127.0.0.1", static_cast<uint32_t>(m_board->GetCommandPort()),
            static_cast<uint32_t>(m_board->GetDataPort()), &m_registry);
        device->SetSelf(device);
        EXPECT_TRUE(device->Open());
        device->SetConfig("N", ConfigData::Int(32));
        device->SetConfig("NrChn", ConfigData::Int(2));
        device->SetMult(2);
        device->SetBufferSize(16);
        return device;
    }

    static constexpr uint32_t kFrameBytes = 32 * 2 * 2 * 2;

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
    uint32_t m_dataPortStart = 6000;
};

TEST_F(LiveAccessPortTest, PortEndingOnItsThreadWithTheLastDeviceReference_GivesEverythingBack) {
    auto device = OpenBoard();
    uint32_t port = 0, video = 0, mult = 0, frameSize = 0;
    ASSERT_EQ(device->OpenDataPort(0, "127.0.0.1", port, video, mult, frameSize), "");
    EXPECT_EQ(port, m_dataPortStart);
    EXPECT_EQ(frameSize, kFrameBytes);
    const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
    ASSERT_GE(data, 0);
    uint8_t frame[kFrameBytes];
    ASSERT_TRUE(TestHost::ReadExact(data, frame, sizeof frame));
    const uint64_t key = device->GetKey();
    // From here only the running buffer keeps the device: when the client goes, the port ends
    // on its own thread and the device goes with it there.
    device.reset();
    ::close(data);
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveDevice", 1));
    EXPECT_EQ(m_notifier.CallsOf("RemoveDevice")[0].Number(0), key);
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveBuffer", 1));
    // The port's number is free again; the thread that ended on itself is joined by the
    // registry (at the latest when it goes), not left running.
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveActivity", 2));
    m_registry.GetRetiredThreads().JoinAll();
    EXPECT_EQ(m_registry.GetPortManager().AllocDataPort(0), m_dataPortStart);
}

TEST_F(LiveAccessPortTest, PortIsAnnouncedInTheBufferPropertiesAndTheDebugTree) {
    auto device = OpenBoard();
    uint32_t port = 0, video = 0, mult = 0, frameSize = 0;
    ASSERT_EQ(device->OpenDataPort(0, "127.0.0.1", port, video, mult, frameSize), "");
    auto buffer = device->GetLiveAccess().GetBuffer().lock();
    ASSERT_TRUE(buffer);
    VisualizationProperties* properties = buffer->GetProperties();
    properties->Lock();
    EXPECT_EQ(properties->general.at("Name").data, "Data-Port " + std::to_string(port));
    EXPECT_EQ(properties->general.at("Path").data, "-");
    EXPECT_EQ(properties->general.at("Version").data, "-");
    properties->Unlock();
    const auto nodes = m_notifier.CallsOf("AddDebugNode");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Arg(2), "Raw Data Port");
    ASSERT_EQ(nodes[0].values.size(), 1u);
    EXPECT_EQ(nodes[0].values[0].name, "127.0.0.1");
    EXPECT_EQ(nodes[0].values[0].value, static_cast<int32_t>(port));
    const auto buffers = m_notifier.CallsOf("AddBuffer");
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].Arg(1), "Dataport: " + std::to_string(port));
    buffer.reset();
    device->CloseDataPort();
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveBuffer", 1));
    EXPECT_TRUE(device->IsDataPortClosed());
    device->Close();
}

TEST_F(LiveAccessPortTest, KeepAlivePortWaitsOnAnIdleBufferUntilClosed) {
    auto device = OpenBoard();
    uint32_t port = 0, video = 0, mult = 0, frameSize = 0;
    // Keep-alive with a run of 2 frames: after them the buffer is idle and the port waits.
    device->SetKeepDataPortAlive(true);
    ASSERT_EQ(device->OpenDataPort(2, "127.0.0.1", port, video, mult, frameSize), "");
    const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
    ASSERT_GE(data, 0);
    uint8_t frame[kFrameBytes];
    ASSERT_TRUE(TestHost::ReadExact(data, frame, sizeof frame));
    ASSERT_TRUE(TestHost::ReadExact(data, frame, sizeof frame));
    // The run is over (the buffer says so once it is idle; the client may hold the last frame
    // before), and the port lives on.
    ASSERT_TRUE(m_notifier.WaitFor([](const std::vector<RecordingNotifier::Call>& calls) {
        for (const auto& call : calls) {
            if (call.op == "SetBufferActivity" && call.Number(1) == 0xFFFFFFFFu) {
                return true;
            }
        }
        return false;
    })) << "waited for the buffer's report that its run is over";
    EXPECT_FALSE(device->GetLiveAccess().GetDataPort().expired());
    EXPECT_FALSE(device->IsDataPortClosed());
    device->CloseDataPort();
    EXPECT_TRUE(TestHost::WaitForClose(data));
    ::close(data);
    EXPECT_TRUE(device->GetLiveAccess().GetDataPort().expired());
    // The idle buffer's thread holds the device: closing it joins that thread before the
    // registry goes away with the fixture.
    device->Close();
}

}  // namespace
