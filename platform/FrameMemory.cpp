/*
 * Hands out memory: plain malloc below kHugePageBytes, otherwise whole huge-page multiples aligned
 * to that size. The Release deleter parks a given-back ring as the single kept one, and Allocate
 * reuses it when the capacities match. Both sides swap under g_keptMutex and free outside it.
 */
#include "platform/FrameMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_keptMutex;
uint8_t* g_kept = nullptr;       // guarded by g_keptMutex
std::size_t g_keptCapacity = 0;  // guarded by g_keptMutex

// The kept ring when it has this capacity; nullptr otherwise, when any other is let go.
uint8_t* TakeKept(std::size_t capacity) {
    uint8_t* kept = nullptr;
    bool fits = false;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        std::swap(kept, g_kept);
        // The kept ring is always taken out, so a capacity that does not match frees it; at most
        // one ring is ever kept.
        fits = g_keptCapacity == capacity;
        g_keptCapacity = 0;
    }
    if (fits) {
        return kept;
    }
    std::free(kept);
    return nullptr;
}

}  // namespace

void FrameMemory::Release::operator()(uint8_t* bytes) const {
    if (capacity == 0 || bytes == nullptr) {
        std::free(bytes);
        return;
    }
    uint8_t* dropped = bytes;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        std::swap(dropped, g_kept);
        // The newest ring replaces the kept one, which is freed after the lock is let go.
        g_keptCapacity = capacity;
    }
    std::free(dropped);
}

FrameMemory::Block FrameMemory::Allocate(std::size_t bytes) {
    if (bytes < kHugePageBytes) {
        // malloc(0) may return null, which would read as no memory; asking for 1 byte avoids that.
        return Block(static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)));
    }
    // Rounded up: 5 MiB asked gives 6 MiB. The check after it catches a sum that wrapped.
    const std::size_t capacity = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (capacity < bytes) {
        return Block();
    }
    if (uint8_t* kept = TakeKept(capacity)) {
        return Block(kept, Release{capacity});
    }
    Block block(static_cast<uint8_t*>(std::aligned_alloc(kHugePageBytes, capacity)),
                Release{capacity});
    if (block) {
        // Only a request: plain pages do as well.
        (void)::madvise(block.get(), capacity, MADV_HUGEPAGE);
    }
    return block;
}
