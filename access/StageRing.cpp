/*
 * Moves frames from one computation level to the next through slots grouped into blocks. The
 * producer calls AcquireSlot, fills the slot, then calls CommitSlot, which queues the first slot
 * index of each completed block in m_blocks, with a copy of its detection records when given.
 * TakeBlock copies the oldest block out and only then dequeues it; TakeDetections dequeues a block
 * with its records alone. Stop ends both sides at once, while Close lets the consumer drain the
 * queue first.
 */
#include "access/StageRing.h"

#include <cstring>
#include <limits>
#include <new>

bool StageRing::Allocate(uint32_t slotSize, uint32_t blockLength, uint32_t blockCount,
                         uint32_t outputBytes) {
    // A zero block length or count leaves no ring; such settings are refused here.
    if (slotSize == 0 || blockLength == 0 || blockCount == 0) {
        return false;
    }
    m_slots.frameSize = slotSize;
    m_output.size = outputBytes;
    // The consumer input (one block) comes back as AllocateFrameBuffers' output area.
    if (!ConfigurationBase::AllocateFrameBuffers(blockLength, blockCount, m_slots, m_input,
                                                 m_output, outputBytes != 0)) {
        return false;
    }
    // The sizes are recorded only on success. The slot count is the frame count
    // AllocateFrameBuffers gave the ring.
    m_slotSize = slotSize;
    m_blockLength = blockLength;
    m_slotCount = m_slots.frameCount;
    return true;
}

bool StageRing::AllocateValues(uint32_t valueBytes) {
    // The product is taken in 64 bits so it cannot wrap: 4096 bytes over 12 slots gives 49152,
    // well within int32.
    const uint64_t total = uint64_t(valueBytes) * m_slotCount;
    if (valueBytes == 0 || m_slotCount == 0 ||
        total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    m_values.data.reset(new (std::nothrow) uint8_t[total]);
    m_values.size = static_cast<uint32_t>(total);
    m_valueBytes = valueBytes;
    return m_values.data != nullptr;
}

int32_t StageRing::AcquireSlot() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_slotFreed.wait(lock, [this] {
        if (m_stopped || m_blocks.empty()) {
            return true;
        }
        const int32_t oldest = m_blocks.front();
        // The slot at m_write is free unless it lies inside the oldest queued block. With blocks
        // of 4 and the oldest block at 4, write 5 waits, while write 8 or write 2 goes on.
        return oldest > m_write || oldest + int32_t(m_blockLength) <= m_write;
    });
    return m_stopped ? -1 : m_write;
}

void StageRing::CommitSlot(const std::vector<Detection>* detections) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint32_t next = uint32_t(m_write) + 1;
        // A block completes when the next index is a multiple of the block length: write 3 with
        // blocks of 4 queues the block that starts at 0.
        if (next % m_blockLength == 0) {
            m_blocks.push_back(int32_t(next - m_blockLength));
            if (detections != nullptr) {
                m_detections.push_back(*detections);
            }
        }
        m_write = int32_t(next % m_slotCount);
    }
    m_blockQueued.notify_one();
}

bool StageRing::TakeBlock() {
    int32_t first = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_blockQueued.wait(lock, [this] { return m_stopped || m_closed || !m_blocks.empty(); });
        // A closed ring still hands out its queued blocks; it answers false only once the queue is
        // empty.
        if (m_stopped || m_blocks.empty()) {
            return false;
        }
        first = m_blocks.front();
    }
    // The copy is made without the lock because the block stays at the front of the queue, so the
    // producer cannot refill its slots meanwhile.
    std::memcpy(m_input.data.get(), Slot(first), size_t(m_blockLength) * m_slotSize);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.pop_front();
    }
    // Only now may the producer refill those slots.
    m_slotFreed.notify_one();
    return true;
}

bool StageRing::TakeDetections(std::vector<Detection>& out) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_blockQueued.wait(lock, [this] { return m_stopped || m_closed || !m_blocks.empty(); });
        if (m_stopped || m_blocks.empty()) {
            return false;
        }
        m_blocks.pop_front();
        // Blocks and record vectors are queued and removed in lockstep.
        if (!m_detections.empty()) {
            out.swap(m_detections.front());
            m_detections.pop_front();
        } else {
            out.clear();
        }
    }
    m_slotFreed.notify_one();
    return true;
}

void StageRing::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_slotFreed.notify_all();
    m_blockQueued.notify_all();
}

void StageRing::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_blockQueued.notify_all();
}
