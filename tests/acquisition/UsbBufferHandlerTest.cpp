// The USB data logger's transfer pool on the fake bus: frames whole and in order through split
// transfers and a timed-out one, no slot lost, the device lock released at the end of a run and
// on stop, and a full ring that waits for its consumer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/LiveAccess.h"
#include "access/StateManager.h"
#include "acquisition/DeviceList.h"
#include "acquisition/UsbBufferHandler.h"
#include "acquisition/UsbDeviceHandler.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/FakeUsbDeviceTest.h"
#include "support/SharedConstants.h"

namespace {

class UsbBufferHandlerTest : public FakeUsbDeviceTest<UsbDeviceHandler> {
protected:
    // An open logger whose frames are `n` samples of one channel, `slots` ring slots.
    std::shared_ptr<BufferHandler> StartRun(const std::string& bus, uint32_t n, uint32_t slots,
                                            uint32_t transfers, uint32_t frames) {
        m_ids = FakeUsb::SetBus(bus);
        m_list = std::make_unique<DeviceList>(&m_registry);
        m_device = std::dynamic_pointer_cast<UsbDeviceHandler>(
            m_list->GetUsbDeviceHandler(UsbDeviceInfo::DataLogger()).lock());
        EXPECT_TRUE(m_device && m_device->Open());
        if (!m_device) {
            return nullptr;
        }
        m_device->SetConfig("N", ConfigData::Int(static_cast<int32_t>(n)));
        m_device->SetConfig("NrChn", ConfigData::Int(1));
        m_device->SetMult(1);
        m_device->SetBufferSize(slots);
        m_device->SetUsbNrTx(transfers);
        auto buffer = m_device->GetLiveAccess().CreateBuffer(false, false, false);
        EXPECT_TRUE(buffer);
        if (buffer) {
            EXPECT_EQ(m_device->StartBuffer(frames), "");
        }
        return buffer;
    }

    // Takes frames as a consumer does and checks each is whole and follows the one before:
    // word i of a frame is its counter + i, the counter starting at 1 and advancing by one per
    // frame (Mult 1).
    size_t ConsumeInOrder(BufferHandler& buffer, size_t count) {
        const auto key = static_cast<int64_t>(buffer.GetKey());
        StateManager& turns = m_registry.GetStateManager();
        std::vector<uint8_t> frame(buffer.GetFrameSize());
        const size_t words = frame.size() / 2;
        size_t taken = 0;
        uint16_t expected = 1;
        while (taken < count && buffer.WaitForFrame(WaitBound::kInProcessMs)) {
            if (!turns.ChangeState(key, StateManager::kBusy)) {
                break;
            }
            const bool got = buffer.GetFrame(frame.data(), buffer.GetFrameSize(), nullptr);
            turns.ChangeState(key, StateManager::kIdle);
            if (!got) {
                continue;
            }
            const auto word = [&](size_t i) {
                return static_cast<uint16_t>(frame[2 * i] | frame[2 * i + 1] << 8);
            };
            if (word(0) != expected ||
                word(words / 2) != static_cast<uint16_t>(expected + words / 2) ||
                word(words - 1) != static_cast<uint16_t>(expected + words - 1)) {
                ADD_FAILURE() << "frame " << taken << " starts with " << word(0) << ", expected "
                              << expected;
                return taken;
            }
            ++expected;
            ++taken;
        }
        return taken;
    }

    bool WaitUntilIdle(BufferHandler& buffer) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kInProcessMs);
        while (buffer.GetState() != BufferHandler::kIdle) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            buffer.WaitForFrame(10);
        }
        return true;
    }

    // A command with the lock flag passes only when no run holds the device.
    bool CommandPasses() {
        const uint8_t version[8] = {0x00, 0x90, 0x02, 0x00, 0, 0, 0, 0};
        return m_device->Write(8, version, true) == 8;
    }
};

struct StreamCase {
    const char* name;
    const char* bus;
    uint32_t samples;  // per frame
    uint32_t slots;
    uint32_t transfers;
    uint32_t frames;
};

std::ostream& operator<<(std::ostream& out, const StreamCase& c) {
    return out << c.name;
}

class StreamTest : public UsbBufferHandlerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, EveryFrameArrivesWholeAndInOrderAndTheRunEnds) {
    const StreamCase& c = GetParam();
    auto buffer = StartRun(c.bus, c.samples, c.slots, c.transfers, c.frames);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(ConsumeInOrder(*buffer, c.frames), c.frames);
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
    ASSERT_TRUE(WaitUntilIdle(*buffer));
    EXPECT_EQ(buffer->GetTransfersInFlight(), 0);
    EXPECT_TRUE(CommandPasses());
    // No slot was lost: a second run fills the whole ring again.
    EXPECT_EQ(m_device->StartBuffer(c.slots), "");
    std::vector<uint8_t> frame(buffer->GetFrameSize());
    size_t second = 0;
    while (second < c.slots && buffer->WaitForFrame(WaitBound::kInProcessMs) &&
           buffer->GetFrame(frame.data(), buffer->GetFrameSize(), nullptr)) {
        ++second;
    }
    EXPECT_EQ(second, c.slots);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamTest,
    ::testing::Values(
        StreamCase{"WholeTransfers", "logger", 1024, 8, 96, 200},
        // The load: 128 KiB frames, every 7th transfer split, one timeout, 64 slots.
        StreamCase{"SplitAndTimedOut", "logger stream-split=7 stream-stall=100", 65536, 64, 96,
                   10000},
        StreamCase{"EveryTransferHalf", "logger stream-split=1", 512, 4, 4, 50},
        StreamCase{"OneSlot", "logger stream-split=3", 256, 1, 96, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbBufferHandlerTest, PoolHoldsNoMoreTransfersThanSlots) {
    auto buffer = StartRun("logger", 256, 64, 96, 1);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::static_pointer_cast<UsbBufferHandler>(buffer)->GetPoolSize(), 64);
}

TEST_F(UsbBufferHandlerTest, FullRingWaitsForItsConsumer) {
    auto buffer = StartRun("logger", 256, 4, 96, 0);
    ASSERT_TRUE(buffer);
    // Nobody consumes: four frames fill the ring and no transfer is left in flight.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kInProcessMs);
    while (buffer->GetTransfersInFlight() != 0 && std::chrono::steady_clock::now() < end) {
        buffer->WaitForFrame(10);
    }
    EXPECT_EQ(buffer->GetTransfersInFlight(), 0);
    EXPECT_EQ(ConsumeInOrder(*buffer, 40), 40u);
}

TEST_F(UsbBufferHandlerTest, StopDuringARunReleasesTheDevice) {
    auto buffer = StartRun("logger", 4096, 16, 96, 0);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(ConsumeInOrder(*buffer, 50), 50u);
    m_device->StopBuffer();
    EXPECT_TRUE(CommandPasses());
}

// A buffer kept beyond its device's stop (by a consumer that lets go late) still ends its
// transfers and unlocks the device: the device waits for it before its record goes.
TEST_F(UsbBufferHandlerTest, DeviceGoesOnlyAfterItsLastBuffer) {
    auto buffer = StartRun("logger", 256, 8, 96, 0);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(ConsumeInOrder(*buffer, 10), 10u);
    const std::weak_ptr<BufferHandler> watch = buffer;
    std::atomic<bool> released{false};
    std::thread holder([kept = std::move(buffer), &released]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
        kept.reset();
    });
    m_device.reset();
    m_list.reset();  // the last owner of the device
    EXPECT_TRUE(released);
    EXPECT_TRUE(watch.expired());
    holder.join();
}

}  // namespace
