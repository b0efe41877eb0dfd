// Computation-level ports of one live device, in-process: the device's access object, the
// network board simulator and a client on 127.0.0.1. Covers the result holders the stages fill
// for viewers and how a port ends when a stage fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/RangeDopplerPort.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/SocketDeviceHandler.h"
#include "computation/DetectionListData.h"
#include "computation/ExtensionManager.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/TargetTrackerData.h"
#include "core/Observer.h"
#include "public/VisualizationNotifier.h"
#include "recording/HdfManager.h"
#include "sim/BoardSim.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

// The same three values size the simulated frames, the board simulator and the device's N, NrChn,
// Np and Mult settings, so one change here keeps all of them in step.
constexpr int kStageN = 64;
constexpr int kStageNrChn = 2;
constexpr int kStageMult = 8;

// Counts the frames a holder announces; a viewer waits on it.
class CountingViewer : public VisualizationNotifier {
public:
    // Closing is not counted; only announced frames matter to these tests.
    void SourceClosed() override {}
    // Each call adds one under the lock; notify_all runs after the lock is released, so a woken
    // waiter does not block at once on the mutex again.
    void Notify() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    // Returns false after 20 s instead of hanging. The predicate is checked before the first
    // sleep, so frames announced before the wait still count, and >= accepts a count that has
    // already gone past the target.
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;  // guarded by m_mutex
};

// A range-Doppler port whose range-profile level fails at the third frame.
class FailingRangeDopplerPort : public RangeDopplerPort {
public:
    using RangeDopplerPort::RangeDopplerPort;

protected:
    // m_frames counts every call on this port. Calls 1 and 2 and any after 3 delegate to the real
    // computation, while call 3 returns false without computing.
    bool ComputeRangeProfile(const uint8_t* frame) override {
        if (++m_frames == 3) {
            return false;
        }
        return RangeDopplerPort::ComputeRangeProfile(frame);
    }

private:
    int m_frames = 0;
};

class LevelPortStageTest : public ::testing::Test {
protected:
    // Builds four frames from one simulated target plus noise, and the board simulator serves only
    // those frames. A fatal assertion here makes gtest skip the test body.
    void SetUp() override {
        BoardSim::Settings settings;
        settings.n = kStageN;
        settings.nrChn = kStageNrChn;
        settings.mult = kStageMult;
        // The last three arguments, 128, 16 and 32, are the same values OpenBoard gives
        // Range_NFFT, Vel_NFFT and Ang_NFFT.
        FmcwFrameSimulator sim(kStageN, kStageNrChn, kStageMult, 128, 16, 32);
        sim.AddTarget({12.0, 2.0, 3.0, 1500.0, 0.0});
        sim.SetNoise(10.0, 3);
        for (int i = 0; i < 4; ++i) {
            settings.frames.push_back(sim.NextFrame());
        }
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        // Data ports are handed out from m_dataPortStart upward. The failing-stage test connects
        // to exactly this number because it builds its port by hand.
        m_registry.GetPortManager().SetAddress("127.0.0.1");
        m_dataPortStart = static_cast<uint32_t>(TestHost::FreeDataPortSeries());
        m_registry.GetPortManager().SetDataPortStart(m_dataPortStart);
    }

    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions only work in functions
    // that return void. A failed Open is reported, but the device is still returned.
    std::shared_ptr<SocketDeviceHandler> OpenBoard() {
        auto device = std::make_shared<SocketDeviceHandler>(
            "127.0.0.1", static_cast<uint32_t>(m_board->GetCommandPort()),
            static_cast<uint32_t>(m_board->GetDataPort()), &m_registry);
        // The device gets its own owning pointer before Open.
        device->SetSelf(device);
        EXPECT_TRUE(device->Open());
        device->SetConfig("N", ConfigData::Int(kStageN));
        device->SetConfig("NrChn", ConfigData::Int(kStageNrChn));
        device->SetConfig("FuSca", ConfigData::Double(1.0 / 1024.0));
        device->SetConfig("fStrt", ConfigData::Double(76.0e9));
        device->SetConfig("fStop", ConfigData::Double(77.0e9));
        device->SetConfig("TRampUp", ConfigData::Double(25.6e-6));
        device->SetConfig("fs", ConfigData::Double(10.0e6));
        // Calibration has one entry per channel, set to 1 + 0i.
        device->SetConfig("CalRe", ConfigData::DoubleArray(std::vector<double>(kStageNrChn, 1.0)));
        device->SetConfig("CalIm", ConfigData::DoubleArray(std::vector<double>(kStageNrChn, 0.0)));
        device->SetConfig("Range_NFFT", ConfigData::Int(128));
        device->SetConfig("Tp", ConfigData::Double(40.0e-6));
        // Np is kept equal to kStageMult and to SetMult below.
        device->SetConfig("Np", ConfigData::Int(kStageMult));
        device->SetConfig("Vel_NFFT", ConfigData::Int(16));
        device->SetConfig("Ang_NFFT", ConfigData::Int(32));
        device->SetConfig("DL_NumDetections", ConfigData::Int(8));
        device->SetMult(kStageMult);
        device->SetBufferSize(16);
        return device;
    }

    // Declaration order matters: the notifier is built before the registry that holds its address
    // and is destroyed after it. m_board is destroyed first of the three.
    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
    // Overwritten in SetUp; the 6000 is only a default.
    uint32_t m_dataPortStart = 6000;
};

TEST_F(LevelPortStageTest, LevelRecordingServesTheHoldersOfEveryLevelItComputes) {
    const std::string folder = TestPaths::MakeTempDir("korvante-levelholders");
    // The output folder and the computation level (4, via kDataPortKey) must be set before
    // CreateFile, which returns an empty string on success.
    ASSERT_TRUE(m_registry.GetHdfManager().SetHdfPath(folder));
    ASSERT_TRUE(m_registry.GetExtensionManager().SetExtensionParam(ExtensionManager::kDataPortKey,
                                                                   4, 0, nullptr));
    auto device = OpenBoard();
    std::string fileName;
    ASSERT_EQ(device->CreateFile("lists", 0, 0, fileName), "");
    LiveAccess& access = device->GetLiveAccess();
    auto rp = access.GetRangeProfileData();
    auto rd = access.GetRangeDopplerData();
    ASSERT_TRUE(rp && rd && access.GetDetectionListData());
    // A detection-list recording computes no tracks.
    EXPECT_FALSE(access.GetTargetTrackerData());
    // A viewer of the maps sees them, though the recording stores detection lists.
    auto viewer = std::make_shared<CountingViewer>();
    // The viewer is attached to the range-Doppler holder, not to the detection lists that the
    // recording stores.
    rd->SetNotifier(viewer);
    ASSERT_TRUE(viewer->WaitFor(2));
    EXPECT_EQ(device->CloseFile(), "");
    // Once the file is closed, the device's access object no longer hands out the range-Doppler
    // holder.
    EXPECT_FALSE(access.GetRangeDopplerData());
    EXPECT_TRUE(std::filesystem::exists(fileName));
    device->Close();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(LevelPortStageTest, DeeperPortFillsTheHoldersOfEveryLevelItComputes) {
    auto device = OpenBoard();
    uint32_t port = 0, video = 0, chirps = 0, frameSize = 0;
    // Level 5 is requested. The call fills in the listening port and the size of each block the
    // client receives.
    ASSERT_EQ(device->OpenPort(5, false, 0, "127.0.0.1", port, video, chirps, frameSize), "");
    LiveAccess& access = device->GetLiveAccess();
    auto rp = access.GetRangeProfileData();
    auto rd = access.GetRangeDopplerData();
    auto dl = access.GetDetectionListData();
    auto tt = access.GetTargetTrackerData();
    ASSERT_TRUE(rp && rd && dl && tt);
    // A viewer that watches only the range profiles sees them, though the port sends tracks.
    auto viewer = std::make_shared<CountingViewer>();
    auto trackViewer = std::make_shared<CountingViewer>();
    rp->SetNotifier(viewer);
    tt->SetNotifier(trackViewer);
    const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
    ASSERT_GE(data, 0);
    std::vector<uint8_t> block(frameSize);
    // One full block is read before the viewers are waited on.
    ASSERT_TRUE(TestHost::ReadExact(data, block.data(), block.size()));
    ASSERT_TRUE(viewer->WaitFor(2));
    ASSERT_TRUE(trackViewer->WaitFor(1));
    uint32_t n = 0, nrChn = 0, mult = 0, extra = 0, rpBytes = 0, ttBytes = 0;
    rp->GetFormat(n, nrChn, mult, extra, rpBytes);
    tt->GetFormat(n, nrChn, mult, extra, ttBytes);
    // The size of a block on the wire equals the size of a track holder frame.
    EXPECT_EQ(ttBytes, frameSize);
    std::vector<uint8_t> latest(rpBytes);
    EXPECT_TRUE(rp->GetLatestFrame(mult, latest.data(), rpBytes));
    // assign both resizes the vector to the track frame size and zeroes it.
    latest.assign(ttBytes, 0);
    EXPECT_TRUE(tt->GetLatestFrame(mult, latest.data(), ttBytes));
    ::close(data);
    // The client socket is closed first; the port's end is then confirmed by the buffer's removal.
    device->CloseDataPort();
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveBuffer", 1));
    device->Close();
}

TEST_F(LevelPortStageTest, StageFailingMidStream_EndsThePortTheStreamAndTheBufferWithAnError) {
    auto device = OpenBoard();
    LiveAccess& access = device->GetLiveAccess();
    // The buffer and port are built by hand so the port can be the failing subclass.
    std::shared_ptr<BufferHandler> buffer = access.CreateBuffer(false, false, false);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(access.StartBuffer(0), "");
    const SocketAddressList addresses = {SocketAddress{"127.0.0.1", int(m_dataPortStart)}};
    auto port = std::make_shared<FailingRangeDopplerPort>(
        addresses, SocketAddressList{}, &m_registry, buffer, kStageN, kStageNrChn, kStageMult, 0,
        device.get(), false, false, false, true);
    // On failure, the port's own error text is added to the assertion message.
    ASSERT_TRUE(port->IsValid()) << port->GetErrorMessage();
    port->SetClientHost("127.0.0.1");
    port->SetSelf(port);
    // The port is made the buffer's consumer before its thread starts.
    buffer->SetConsumerThread(port);
    std::thread thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(port));
    const int data = TestHost::ConnectFrom("127.0.0.1", int(m_dataPortStart));
    ASSERT_GE(data, 0);
    // One map per two frames at most before the failure; then the stream ends.
    EXPECT_TRUE(TestHost::WaitForClose(data));
    ::close(data);
    // The port's thread returns by itself after the failing stage, so join does not block once the
    // socket has closed.
    thread.join();
    EXPECT_TRUE(m_notifier.WaitForCount("AddLogError", 1));
    const auto errors = m_notifier.Texts("AddLogError");
    // The exact log text is compared, so changing that message in the port breaks this test.
    EXPECT_NE(
        std::find(errors.begin(), errors.end(), "Range Profile computation failed; the port ends."),
        errors.end());
    EXPECT_TRUE(port->IsStopped());
    EXPECT_TRUE(buffer->IsStopped());
    // The test's references to the port and buffer are dropped before the device is closed.
    port.reset();
    buffer.reset();
    device->Close();
}

}  // namespace
