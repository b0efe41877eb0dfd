#pragma once
// A viewer's place beside the consumer of a ring (radar frames or camera images): the viewer
// peeks at the queue of slots not yet taken without taking them, and is shown the slots the
// consumer took before it saw them (the last kKept). Each frame is shown to it once.
// The owner guards it with its history mutex; the calls that read the queue also need the
// owner's queue mutex, taken after the history mutex.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class RingViewer {
public:
    static constexpr size_t kKept = 8;

    // The consumer took the queue's oldest slot (queue mutex held, the slot already removed):
    // kept for the viewer unless it has seen it.
    void Taken(int32_t slot);
    // The producer is about to write the slot: it is no longer kept.
    void Forget(int32_t slot);

    // Shows the viewer its next frame: `copy(slot)` runs while the slot cannot be written (under
    // queueMutex for a queued one). The oldest kept slot, else the first queued one it has not
    // seen; false when there is none.
    template <typename Copy>
    bool Show(std::mutex& queueMutex, const std::deque<int32_t>& queue, Copy&& copy) {
        if (!m_kept.empty()) {
            const int32_t slot = m_kept.front();
            m_kept.pop_front();
            copy(slot);
            return true;
        }
        std::lock_guard<std::mutex> lock(queueMutex);
        const int32_t slot = NextQueued(queue);
        if (slot < 0) {
            return false;
        }
        copy(slot);
        return true;
    }

private:
    // The first queued slot the viewer has not seen, marked seen; -1 when it has seen them all.
    int32_t NextQueued(const std::deque<int32_t>& queue);

    std::deque<int32_t> m_kept;  // taken slots the viewer has not seen, oldest first
    // Queued slots the viewer has seen, from the queue's front; -1 before it first looked.
    int32_t m_position = -1;
};
