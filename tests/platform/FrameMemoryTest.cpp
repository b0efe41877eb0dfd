#include "platform/FrameMemory.h"

#include <gtest/gtest.h>

#include <cstring>

// A ring given back is the next ring of its size, frames and all: a device that records again
// starts on memory that is mapped already. A ring of another size lets it go and is kept in its
// place; every block is usable to its last byte (the sanitizer build checks the bounds and that
// nothing is freed twice or lost).
TEST(FrameMemory, RingGivenBack_IsTheNextRingOfItsSize) {
    const size_t ring = 3 * FrameMemory::kHugePageBytes + 12345;
    const size_t other = ring + FrameMemory::kHugePageBytes;
    uint8_t* first = nullptr;
    {
        FrameMemory::Block block = FrameMemory::Allocate(ring);
        ASSERT_TRUE(block);
        first = block.get();
        std::memset(first, 0xA5, ring);
    }
    {
        FrameMemory::Block again = FrameMemory::Allocate(ring);
        ASSERT_EQ(again.get(), first);
        EXPECT_EQ(again[0], 0xA5);
        EXPECT_EQ(again[ring - 1], 0xA5);
    }
    {
        FrameMemory::Block larger = FrameMemory::Allocate(other);
        ASSERT_TRUE(larger);
        std::memset(larger.get(), 0x5A, other);
    }
    FrameMemory::Block fresh = FrameMemory::Allocate(ring);
    ASSERT_TRUE(fresh);
    std::memset(fresh.get(), 0, ring);
    for (size_t bytes : {size_t{1}, FrameMemory::kHugePageBytes - 1}) {
        FrameMemory::Block small = FrameMemory::Allocate(bytes);
        ASSERT_TRUE(small);
        std::memset(small.get(), 1, bytes);
    }
}
