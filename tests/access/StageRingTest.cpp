// The hand-over ring between two computation stages: which slots the producer may fill while
// blocks wait, lockstep of detection records and blocks, stops that end waits, refused sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "access/StageRing.h"

namespace {

// Producer side in a thread of its own, reporting each slot it got.
class Producer {
public:
    explicit Producer(StageRing& ring) : m_ring(ring) {}
    ~Producer() { Join(); }

    // Fills `count` slots, each with its running number.
    void Start(int count) {
        m_thread = std::thread([this, count] {
            for (int i = 0; i < count; ++i) {
                const int32_t slot = m_ring.AcquireSlot();
                if (slot < 0) {
                    break;
                }
                std::memcpy(m_ring.Slot(slot), &i, sizeof i);
                m_ring.CommitSlot();
                std::lock_guard<std::mutex> lock(m_mutex);
                m_slots.push_back(slot);
                m_changed.notify_all();
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        });
    }
    // The slots filled once `count` are filled (false after the timeout).
    bool WaitForSlots(size_t count, std::vector<int32_t>& slots) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool ok = m_changed.wait_for(lock, std::chrono::seconds(20),
                                           [&] { return m_slots.size() >= count || m_done; });
        slots = m_slots;
        return ok && m_slots.size() >= count;
    }
    size_t Filled() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_slots.size();
    }
    bool WaitDone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_done; });
    }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    StageRing& m_ring;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int32_t> m_slots;  // guarded by m_mutex
    bool m_done = false;           // guarded by m_mutex
};

int FirstValue(StageRing& ring) {
    int value = -1;
    std::memcpy(&value, ring.Input(), sizeof value);
    return value;
}

TEST(StageRing, ProducerWaitsBeforeTheOldestQueuedBlock) {
    // Blocks of 4, two blocks: with no consumer the producer fills slots 0 to 7 and waits.
    StageRing ring;
    ASSERT_TRUE(ring.Allocate(sizeof(int), 4, 2, 0));
    Producer producer(ring);
    producer.Start(12);
    std::vector<int32_t> slots;
    ASSERT_TRUE(producer.WaitForSlots(8, slots));
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Still waiting before slot 0: the consumer has not copied block 0.
    EXPECT_EQ(producer.Filled(), 8u);

    // Taking block 0 frees slots 0 to 3; the producer then waits before slot 4.
    ASSERT_TRUE(ring.TakeBlock());
    EXPECT_EQ(FirstValue(ring), 0);
    ASSERT_TRUE(producer.WaitForSlots(12, slots));
    EXPECT_EQ(std::vector<int32_t>(slots.begin() + 8, slots.end()),
              (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_TRUE(ring.TakeBlock());
    EXPECT_EQ(FirstValue(ring), 4);
    ASSERT_TRUE(ring.TakeBlock());
    EXPECT_EQ(FirstValue(ring), 8);
    producer.Join();
}

TEST(StageRing, SingleBlockRingUsesTheConsumerCopyAsSecondBuffer) {
    StageRing ring;
    ASSERT_TRUE(ring.Allocate(sizeof(int), 2, 1, 0));
    Producer producer(ring);
    producer.Start(4);
    std::vector<int32_t> slots;
    ASSERT_TRUE(producer.WaitForSlots(2, slots));
    ASSERT_TRUE(ring.TakeBlock());
    // The producer refills the block while the consumer works on its copy.
    ASSERT_TRUE(producer.WaitForSlots(4, slots));
    EXPECT_EQ(FirstValue(ring), 0);
    ASSERT_TRUE(ring.TakeBlock());
    EXPECT_EQ(FirstValue(ring), 2);
}

TEST(StageRing, StopEndsTheWaitsOfBothSides) {
    StageRing ring;
    ASSERT_TRUE(ring.Allocate(8, 1, 1, 0));
    auto consumer = std::async(std::launch::async, [&] { return ring.TakeBlock(); });
    Producer producer(ring);
    producer.Start(3);  // fills one slot, then waits for the consumer that never copied it
    std::vector<int32_t> slots;
    ASSERT_TRUE(producer.WaitForSlots(1, slots));
    // The consumer may have taken that one block; stopping ends whatever waits.
    ring.Stop();
    EXPECT_TRUE(producer.WaitDone());
    ASSERT_EQ(consumer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the stop ending the consumer's wait";
    consumer.get();
    EXPECT_FALSE(ring.TakeBlock());
    EXPECT_EQ(ring.AcquireSlot(), -1);
}

TEST(StageRing, CloseLetsTheConsumerTakeWhatWasQueuedThenEndsItsWait) {
    StageRing ring;
    ASSERT_TRUE(ring.Allocate(sizeof(int), 2, 2, 0));
    Producer producer(ring);
    producer.Start(3);  // one whole block and half of the next
    EXPECT_TRUE(producer.WaitDone());
    ring.Close();
    ASSERT_TRUE(ring.TakeBlock());
    EXPECT_EQ(FirstValue(ring), 0);
    // The half block never becomes one; the consumer's wait ends instead of hanging.
    EXPECT_FALSE(ring.TakeBlock());
    std::vector<Detection> records;
    EXPECT_FALSE(ring.TakeDetections(records));
}

TEST(StageRing, DetectionRecordsTravelInLockstepWithTheirFrames) {
    StageRing ring;
    ASSERT_TRUE(ring.Allocate(16, 1, 2, 0));
    ASSERT_TRUE(ring.AllocateValues(32));
    for (int frame = 0; frame < 2; ++frame) {
        const int32_t slot = ring.AcquireSlot();
        ASSERT_GE(slot, 0);
        std::vector<Detection> records(size_t(frame) + 1);
        records[0].range = float(frame);
        ring.CommitSlot(&records);
    }
    for (int frame = 0; frame < 2; ++frame) {
        std::vector<Detection> records;
        ASSERT_TRUE(ring.TakeDetections(records));
        ASSERT_EQ(records.size(), size_t(frame) + 1);
        EXPECT_EQ(records[0].range, float(frame));
    }
}

struct SizeCase {
    const char* name;
    uint32_t slotSize;
    uint32_t blockLength;
    uint32_t blockCount;
};

class RefusedSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RefusedSizes, AreRefusedWithoutAllocating) {
    StageRing ring;
    EXPECT_FALSE(
        ring.Allocate(GetParam().slotSize, GetParam().blockLength, GetParam().blockCount, 0));
}

INSTANTIATE_TEST_SUITE_P(
    StageRing, RefusedSizes,
    ::testing::Values(SizeCase{"ZeroSlot", 0, 4, 2}, SizeCase{"ZeroBlockLength", 8, 0, 2},
                      SizeCase{"ZeroBlockCount", 8, 4, 0},
                      // 2^31 bytes of consumer copy: beyond what a stage can hand on.
                      SizeCase{"BlockBeyondInt", 0x10000u, 0x8000u, 1},
                      SizeCase{"SlotsOverflow32Bits", 16, 0x10000u, 0x10000u}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

}  // namespace
