// The Plimsel device's stream on the fake bus: one request cycle per frame (request, frame read,
// block read), each frame reordered chirp by chirp into one block per channel, no counter check,
// every cycle completed before the device takes commands again, and a failing device that ends
// the stream without hanging the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "access/LiveAccess.h"
#include "access/StateManager.h"
#include "acquisition/DeviceList.h"
#include "acquisition/PlimselBufferHandler.h"
#include "acquisition/PlimselDeviceHandler.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/FakeUsbDeviceTest.h"
#include "support/SharedConstants.h"

namespace {

constexpr uint16_t kRequestCode = 0x9032;

struct ReorderCase {
    const char* name;
    uint32_t n;
    uint32_t nrChn;
    uint32_t mult;
    std::vector<uint16_t> received;
    std::vector<uint16_t> stored;
};

std::ostream& operator<<(std::ostream& out, const ReorderCase& c) {
    return out << c.name;
}

class ReorderTest : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(ReorderTest, SamplesOfEachChannelFollowOneAnotherWithinTheirChirp) {
    const ReorderCase& c = GetParam();
    std::vector<uint16_t> frame = c.received;
    std::vector<uint16_t> scratch(c.n * c.nrChn);
    PlimselBufferHandler::ReorderFrame(frame.data(), c.n, c.nrChn, c.mult, scratch.data());
    EXPECT_EQ(frame, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ReorderTest,
    ::testing::Values(
        // a0 b0 a1 b1 -> a0 a1 b0 b1
        ReorderCase{"TwoChannelsTwoSamples", 2, 2, 1, {10, 20, 11, 21}, {10, 11, 20, 21}},
        // Two chirps: samples never move between them.
        ReorderCase{"ChirpByChirp",
                    2,
                    2,
                    2,
                    {10, 20, 11, 21, 30, 40, 31, 41},
                    {10, 11, 20, 21, 30, 31, 40, 41}},
        ReorderCase{"ThreeChannels", 2, 3, 1, {1, 2, 3, 4, 5, 6}, {1, 4, 2, 5, 3, 6}},
        ReorderCase{
            "OneChannelStaysAsItIs", 4, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

class PlimselBufferHandlerTest : public FakeUsbDeviceTest<PlimselDeviceHandler> {
protected:
    static constexpr uint32_t kN = 64;
    static constexpr uint32_t kNrChn = 4;
    static constexpr uint32_t kMult = 8;
    static constexpr uint32_t kSamples = kN * kNrChn * kMult;

    std::shared_ptr<PlimselBufferHandler> StartRun(uint32_t frames, uint32_t slots,
                                                   const std::string& settings = "") {
        m_ids = FakeUsb::SetBus("plimsel uid=00C0FFEE:00000042 " + settings);
        m_list = std::make_unique<DeviceList>(&m_registry);
        m_device = std::dynamic_pointer_cast<PlimselDeviceHandler>(
            m_list->GetPlimselDeviceHandler(UsbDeviceInfo::Plimsel()).lock());
        EXPECT_TRUE(m_device && m_device->Open());
        if (!m_device) {
            return nullptr;
        }
        m_device->SetConfig("N", ConfigData::Int(kN));
        m_device->SetConfig("NrChn", ConfigData::Int(kNrChn));
        m_device->SetMult(kMult);
        m_device->SetBufferSize(slots);
        m_device->SetUsbNrTx(96);
        auto buffer = std::dynamic_pointer_cast<PlimselBufferHandler>(
            m_device->GetLiveAccess().CreateBuffer(false, false, false));
        EXPECT_TRUE(buffer);
        if (buffer) {
            EXPECT_EQ(m_device->StartBuffer(frames), "");
        }
        return buffer;
    }

    // The device sends one 16-bit ramp over all frames; sample s of channel ch in chirp c of
    // frame f is stored at c*N*NrChn + ch*N + s and was received at c*N*NrChn + s*NrChn + ch.
    static uint16_t Expected(uint64_t frame, uint32_t c, uint32_t ch, uint32_t s) {
        return static_cast<uint16_t>(frame * kSamples + c * kN * kNrChn + s * kNrChn + ch);
    }

    // Takes frames as a consumer does; the count of frames that matched, from `first` on.
    size_t ConsumeReordered(BufferHandler& buffer, size_t count, uint64_t first) {
        const auto key = static_cast<int64_t>(buffer.GetKey());
        StateManager& turns = m_registry.GetStateManager();
        std::vector<uint16_t> frame(kSamples);
        size_t taken = 0;
        while (taken < count && buffer.WaitForFrame(WaitBound::kInProcessMs)) {
            if (!turns.ChangeState(key, StateManager::kBusy)) {
                break;
            }
            const bool got = buffer.GetFrame(reinterpret_cast<uint8_t*>(frame.data()),
                                             buffer.GetFrameSize(), nullptr);
            turns.ChangeState(key, StateManager::kIdle);
            if (!got) {
                continue;
            }
            for (uint32_t c = 0; c < kMult; ++c) {
                for (uint32_t ch = 0; ch < kNrChn; ++ch) {
                    for (uint32_t s = 0; s < kN; ++s) {
                        const uint16_t want = Expected(first + taken, c, ch, s);
                        const uint16_t got = frame[c * kN * kNrChn + ch * kN + s];
                        if (got != want) {
                            ADD_FAILURE()
                                << "frame " << taken << " chirp " << c << " channel " << ch
                                << " sample " << s << ": " << got << ", expected " << want;
                            return taken;
                        }
                    }
                }
            }
            ++taken;
        }
        return taken;
    }

    template <typename Done>
    bool WaitUntil(BufferHandler& buffer, Done done) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kInProcessMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            buffer.WaitForFrame(10);
        }
        return true;
    }

    size_t Requests() {
        const auto commands = FakeUsb::GetStats(m_ids[0]).commands;
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), kRequestCode));
    }

    // A command through the direct channel gets its own reply: no block of the stream was left
    // for it to read.
    void ExpectCommandsAnswered() {
        const std::string header = {0x41, static_cast<char>(0x90), 0x01, 0x00};
        EXPECT_EQ(m_device->SendData(header, "DATA"),
                  std::string({0x41, static_cast<char>(0x90), 0x02, 0x00, 'D', 'A', 'T', 'A'}));
    }
};

TEST_F(PlimselBufferHandlerTest, FiftyFramesArriveReorderedOneRequestEach) {
    // Four slots: the ring wraps many times and waits for its consumer.
    auto buffer = StartRun(50, 4);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(ConsumeReordered(*buffer, 50, 0), 50u);
    ASSERT_TRUE(WaitUntil(*buffer, [&] { return buffer->GetState() == BufferHandler::kIdle; }));
    EXPECT_EQ(buffer->GetTransfersInFlight(), 0);
    EXPECT_EQ(buffer->GetStep(), PlimselBufferHandler::kSendRequest);
    // Exactly one request per frame, each followed by its frame read and its block read.
    EXPECT_EQ(Requests(), 50u);
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    EXPECT_EQ(stats.lastFrame, std::vector<uint8_t>({0x32, 0x90, 0x04, 0x00, 1, 0, 0, 0, 1, 0, 0, 0,
                                                     kSamples & 0xFF, kSamples >> 8, 0, 0}));
    // Frames carry no counter: nothing is reported as a frame error.
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
    EXPECT_TRUE(m_notifier.Texts("AddLogError").empty());
    ExpectCommandsAnswered();
    // The next run goes on with the device's next frame.
    ASSERT_EQ(m_device->StartBuffer(5), "");
    EXPECT_EQ(ConsumeReordered(*buffer, 5, 50), 5u);
}

TEST_F(PlimselBufferHandlerTest, StopMidStreamFinishesTheCycleAndFreesTheDevice) {
    auto buffer = StartRun(0, 8);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(ConsumeReordered(*buffer, 20, 0), 20u);
    // The stream owns the reply endpoint: a client's read is refused, not queued behind it.
    uint8_t reply[128];
    size_t length = sizeof reply;
    EXPECT_FALSE(m_device->Read(length, reply, true));
    m_device->StopAll();
    // Every request was followed by both of its reads: twice as many reads as requests.
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    EXPECT_EQ(stats.replyReads, 2 * Requests() + 2);  // and the two of the identity commands
    EXPECT_EQ(FakeUsb::TransfersInFlight(), 0u);
    ExpectCommandsAnswered();
}

TEST_F(PlimselBufferHandlerTest, DeviceThatRefusesTheRequestEndsTheStreamAndStopReturns) {
    auto buffer = StartRun(0, 8, "fault=unplug@0x9032");
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(
        WaitUntil(*buffer, [&] { return buffer->GetStep() == PlimselBufferHandler::kFailed; }));
    EXPECT_EQ(buffer->GetTransfersInFlight(), 0);
    m_device->StopAll();
    EXPECT_EQ(FakeUsb::TransfersInFlight(), 0u);
}

}  // namespace
