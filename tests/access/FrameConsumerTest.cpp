#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "access/FrameConsumer.h"
#include "access/StateManager.h"
#include "acquisition/RingBuffer.h"
#include "core/Observer.h"
#include "core/ThreadBase.h"
#include "sim/BoardSim.h"
#include "support/RecordingNotifier.h"
#include "support/SharedConstants.h"

namespace {

constexpr int kIdleWaitMs = 20;

// The thread object whose stop flag ends the consumer.
class Owner : public ThreadBase {
public:
    void Run() override {}
};

// Keeps the counter of every frame it gets; refuses the frame number `refuseAt` (1-based).
class CountingSink : public FrameSink {
public:
    explicit CountingSink(int refuseAt) : m_refuseAt(refuseAt) {}
    bool Put(const uint8_t* frame, uint32_t bytes, uint64_t /*timestamp*/) override {
        sizes.push_back(bytes);
        counters.push_back(static_cast<uint16_t>(frame[0] | (frame[1] << 8)));
        return static_cast<int>(counters.size()) != m_refuseAt;
    }
    void Idle() override { ++idles; }

    std::vector<uint16_t> counters;
    std::vector<uint32_t> sizes;
    int idles = 0;

private:
    int m_refuseAt;
};

class FrameConsumerTest : public ::testing::Test {
protected:
    void SetUp() override {
        BufferSettings settings;
        settings.n = SmallScene::kN;
        settings.nrChn = SmallScene::kNrChn;
        settings.mult = SmallScene::kMult;
        settings.slotCount = 16;
        settings.transferCount = 4;
        m_buffer = std::make_shared<RingBuffer>(settings, &m_registry);
        m_buffer->SetSelf(m_buffer);
        ASSERT_TRUE(m_registry.GetStateManager().Register(static_cast<int64_t>(m_buffer->GetKey()),
                                                          StateManager::kIdle));
        m_buffer->SetFrameLimit(0);
        m_buffer->StartTransfers();
        m_consumer = MakeConsumer();
        ASSERT_TRUE(m_consumer->Allocate(SmallScene::kN, SmallScene::kNrChn, SmallScene::kMult));
    }

    std::unique_ptr<FrameConsumer> MakeConsumer() {
        return std::make_unique<FrameConsumer>(m_owner, &m_registry, m_buffer.get(), kIdleWaitMs);
    }

    void Produce(int frames) {
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(m_buffer->Produce([&](uint8_t* slot) {
                BoardSim::FillFrame(m_counter, slot, m_buffer->GetFrameSize());
            }));
            ++m_counter;
        }
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::shared_ptr<RingBuffer> m_buffer;
    Owner m_owner;
    std::unique_ptr<FrameConsumer> m_consumer;
    uint16_t m_counter = 1;
};

// A sink that refuses a frame ends the consumer at once: the frames after it stay in the ring
// for whoever takes them next (the turn was handed back), and none is taken twice.
TEST_F(FrameConsumerTest, RefusedFrame_EndsTheConsumerAndLeavesTheRestToTheNext) {
    Produce(6);
    CountingSink sink(3);
    EXPECT_EQ(m_consumer->Run(sink), FrameConsumer::End::kRefused);
    EXPECT_EQ(sink.counters, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(sink.sizes, std::vector<uint32_t>(3, m_buffer->GetFrameSize()));
    EXPECT_EQ(m_buffer->Queued(), 3u);

    // The buffer closes: the next consumer takes what is left, then ends.
    m_buffer->Stop();
    CountingSink next(0);
    std::unique_ptr<FrameConsumer> second = MakeConsumer();
    ASSERT_TRUE(second->Allocate(SmallScene::kN, SmallScene::kNrChn, SmallScene::kMult));
    EXPECT_EQ(second->Run(next), FrameConsumer::End::kClosing);
    EXPECT_EQ(next.counters, (std::vector<uint16_t>{4, 5, 6}));
}

// A consumer waiting on an empty ring ends as soon as its owner or the buffer is stopped, and
// says which.
TEST_F(FrameConsumerTest, WaitingConsumer_EndsOnEitherStop) {
    struct Case {
        const char* name;
        bool stopOwner;
        FrameConsumer::End end;
    };
    const Case cases[] = {
        {"owner stopped", true, FrameConsumer::End::kStopped},
        {"buffer stopped", false, FrameConsumer::End::kClosing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_owner.ResetStop();
        CountingSink sink(0);
        FrameConsumer::End end = FrameConsumer::End::kRefused;
        std::thread thread([&] { end = m_consumer->Run(sink); });
        if (c.stopOwner) {
            m_owner.Stop();
            m_consumer->Wake();
        } else {
            m_buffer->Stop();
        }
        thread.join();
        EXPECT_EQ(end, c.end);
        EXPECT_TRUE(sink.counters.empty());
    }
}

// A sink hands frames out in place: while it has one, that frame's slot is not free for the
// producer, so the bytes it reads are the frame's own; the slot is free again once the sink is
// done with it, also when it refused the frame.
TEST_F(FrameConsumerTest, FrameInTheSink_KeepsItsSlotUntilTheSinkIsDone) {
    Produce(2);
    const int32_t freeBefore = m_buffer->FreeSlots();
    struct HoldingSink : FrameSink {
        bool Put(const uint8_t* frame, uint32_t bytes, uint64_t /*timestamp*/) override {
            freeWhileHeld.push_back(buffer->FreeSlots());
            std::vector<uint8_t> expected(bytes);
            BoardSim::FillFrame(static_cast<uint16_t>(freeWhileHeld.size()), expected.data(),
                                bytes);
            intact.push_back(std::equal(expected.begin(), expected.end(), frame));
            return freeWhileHeld.size() < 2;
        }
        RingBuffer* buffer = nullptr;
        std::vector<int32_t> freeWhileHeld;
        std::vector<bool> intact;
    } sink;
    sink.buffer = m_buffer.get();
    EXPECT_EQ(m_consumer->Run(sink), FrameConsumer::End::kRefused);
    EXPECT_EQ(sink.freeWhileHeld, (std::vector<int32_t>{freeBefore, freeBefore + 1}));
    EXPECT_EQ(sink.intact, (std::vector<bool>{true, true}));
    EXPECT_EQ(m_buffer->FreeSlots(), freeBefore + 2);
    EXPECT_EQ(m_buffer->Queued(), 0u);
}

// A frame that carries its timestamp in its last 8 bytes gets them in a copy: the sink sees the
// stamp, low byte first, while the ring's frame, which a viewer still reads, stays as the device
// sent it.
TEST_F(FrameConsumerTest, StampedFrame_CarriesTheStampWhileTheRingKeepsTheFrame) {
    ASSERT_TRUE(m_consumer->SetTimestampAtEnd(true));
    Produce(1);
    struct StampSink : FrameSink {
        bool Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override {
            got.assign(frame, frame + bytes);
            stamp = timestamp;
            return false;
        }
        std::vector<uint8_t> got;
        uint64_t stamp = 0;
    } sink;
    EXPECT_EQ(m_consumer->Run(sink), FrameConsumer::End::kRefused);
    const uint32_t bytes = m_buffer->GetFrameSize();
    std::vector<uint8_t> sent(bytes);
    BoardSim::FillFrame(1, sent.data(), bytes);
    ASSERT_EQ(sink.got.size(), bytes);
    EXPECT_NE(sink.stamp, 0u);
    uint64_t stamp = 0;
    for (int i = 7; i >= 0; --i) {
        stamp = (stamp << 8) | sink.got[bytes - 8 + static_cast<uint32_t>(i)];
    }
    EXPECT_EQ(stamp, sink.stamp);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end() - 8, sink.got.begin()));
    std::vector<uint8_t> viewed(bytes);
    ASSERT_TRUE(m_buffer->GetLatestFrame(SmallScene::kMult, viewed.data(), bytes));
    EXPECT_EQ(viewed, sent);
}

}  // namespace
