#pragma once
// A frame buffer with an in-process producer, for tests and benchmarks of the ring itself:
// Produce fills the next ring slot in place and hands it over, as a transport does.
#include <cstring>
#include <functional>

#include "acquisition/BufferHandler.h"

class RingBuffer : public BufferHandler {
public:
    RingBuffer(const BufferSettings& settings, Observer* registry)
        : BufferHandler(settings, registry, nullptr) {}

    void Run() override {}
    void Acquire() override {}
    void ReleaseDevice() override { ++m_releases; }

    int GetReleases() const { return m_releases; }

    // Waits (no spinning) for a free slot of a running request, lets `fill` write the frame
    // into it and stores it. False when the buffer stopped.
    bool Produce(const std::function<void(uint8_t*)>& fill) {
        {
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [this] {
                return IsStopped() || (m_freeSlots > 0 &&
                                       (m_framesToSubmit >= 1 || m_framesToSubmit == kUnlimited));
            });
            if (IsStopped()) {
                return false;
            }
            m_freeSlots -= 1;
            if (m_framesToSubmit > 0) {
                m_framesToSubmit -= 1;
            }
        }
        const int32_t slot = (m_lastSlot + 1) % GetSlotCount();
        uint8_t* target = SlotAddress(slot);
        fill(target);
        PutFrame(reinterpret_cast<const uint16_t*>(target), slot);
        m_lastSlot = slot;
        return true;
    }

    bool Produce(const uint8_t* frame) {
        return Produce([&](uint8_t* slot) { std::memcpy(slot, frame, GetFrameSize()); });
    }

    size_t Queued() {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        return m_queue.size();
    }

    // Slots the producer may write now.
    int32_t FreeSlots() {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        return m_freeSlots;
    }

private:
    int32_t m_lastSlot = -1;
    int m_releases = 0;
};
