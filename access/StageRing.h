#pragma once
// Hand-over between a producing computation level and the next one: B x K frame slots that the
// producer fills one frame at a time and hands over one block of B frames at a time, and the
// consumer's private copy of one block. The detection-list ring also carries the detection
// records of each frame (queued with its block) and a value area per slot for the detection
// computation.
// Threading: exactly one producer thread and one consumer thread. m_mutex guards m_write,
// m_blocks, m_detections, m_stopped and m_closed. Slot memory is written and read without it: the
// producer writes only a slot outside the oldest queued block, the consumer reads only the oldest
// queued block and removes it from the queue after copying it. Waits block on condition variables;
// Stop wakes both sides at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/Detection.h"

class StageRing {
public:
    StageRing() = default;
    StageRing(const StageRing&) = delete;
    StageRing& operator=(const StageRing&) = delete;

    // Allocates the slots and the consumer input (and the consuming level's output of
    // outputBytes when outputBytes is not 0). Sizes are checked in 64 bits; false when one is
    // zero, too large or an allocation fails.
    bool Allocate(uint32_t slotSize, uint32_t blockLength, uint32_t blockCount,
                  uint32_t outputBytes);
    // A value area of valueBytes per slot (detection-list ring).
    bool AllocateValues(uint32_t valueBytes);

    // Producer: waits until slot w lies outside the oldest queued block; its index, or -1 once
    // the ring is stopped.
    int32_t AcquireSlot();
    // Producer: hands slot w over; a completed block is queued, with a copy of the frame's
    // detection records when given.
    void CommitSlot(const std::vector<Detection>* detections = nullptr);

    // Consumer: waits for the oldest block and copies it into the consumer input; false once the
    // ring is stopped.
    bool TakeBlock();
    // Consumer of the detection-list ring: removes the oldest block and moves its detection
    // records into `out` without copying frame bytes; false once the ring is stopped.
    bool TakeDetections(std::vector<Detection>& out);

    // Ends every wait, now and later.
    void Stop();
    // Producer: no more frames come; the consumer still takes the blocks queued, then its take
    // answers false.
    void Close();

    uint8_t* Slot(int32_t index) { return m_slots.data.get() + size_t(index) * m_slotSize; }
    uint8_t* ValueArea(int32_t index) { return m_values.data.get() + size_t(index) * m_valueBytes; }
    uint8_t* Input() { return m_input.data.get(); }
    uint8_t* Output() { return m_output.data.get(); }
    uint32_t GetSlotSize() const { return m_slotSize; }
    uint32_t GetBlockLength() const { return m_blockLength; }
    uint32_t GetValueBytes() const { return m_valueBytes; }

private:
    uint32_t m_slotSize = 0;
    uint32_t m_blockLength = 0;
    uint32_t m_slotCount = 0;
    uint32_t m_valueBytes = 0;
    FrameRing m_slots;
    FrameBuffer m_input;
    FrameBuffer m_output;
    FrameBuffer m_values;

    std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    std::condition_variable m_blockQueued;
    int32_t m_write = 0;                              // guarded by m_mutex
    std::deque<int32_t> m_blocks;                     // guarded by m_mutex
    std::deque<std::vector<Detection>> m_detections;  // guarded by m_mutex
    bool m_stopped = false;                           // guarded by m_mutex
    bool m_closed = false;                            // guarded by m_mutex
};
