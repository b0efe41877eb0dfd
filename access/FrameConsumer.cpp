/*
 * Moves frames from a device's ring to one sink on the owner's thread. Allocate fixes the frame
 * size, and Run then repeats TakeFrame and Deliver until the owner stops, the buffer closes or the
 * sink refuses a frame. TakeFrame waits on the buffer and peeks a frame during a busy turn in the
 * StateManager. Deliver feeds the raw log and the sink, then calls ReleaseFrame, so a frame
 * pointer is valid only until that release.
 */
#include "access/FrameConsumer.h"

#include <cstring>
#include <new>

#include "access/StateManager.h"
#include "acquisition/BufferHandler.h"
#include "core/CommandCodec.h"
#include "core/Observer.h"
#include "core/ThreadBase.h"

FrameConsumer::FrameConsumer(ThreadBase& owner, Observer* registry, BufferHandler* buffer,
                             int idleWaitMs)
    : m_owner(owner), m_registry(registry), m_buffer(buffer), m_idleWaitMs(idleWaitMs) {}

// On failure m_frameSize keeps its previous value, which is 0 before the first success.
bool FrameConsumer::Allocate(int64_t n, uint32_t nrChn, uint32_t mult) {
    uint64_t bytes = 0;
    if (m_registry == nullptr || m_buffer == nullptr ||
        !BufferHandler::RingFrameBytes(n, nrChn, mult, bytes)) {
        return false;
    }
    m_frameSize = static_cast<uint32_t>(bytes);
    return true;
}

bool FrameConsumer::SetTimestampAtEnd(bool on) {
    m_timestampAtEnd = on;
    // Called before a successful Allocate, this gives no copy, and with on set it returns false.
    m_stamped.reset(on && m_frameSize != 0 ? new (std::nothrow) uint8_t[m_frameSize] : nullptr);
    return !on || m_stamped != nullptr;
}

void FrameConsumer::SetRawLog(std::shared_ptr<HdfWriter> writer) {
    m_rawLog = writer ? std::make_unique<HdfFrameSink>(std::move(writer), HdfFrameSink::Rows::kRaw)
                      : nullptr;
}

void FrameConsumer::Wake() {
    if (m_buffer != nullptr) {
        m_buffer->WakeFrameWaiters();
    }
}

FrameConsumer::Take FrameConsumer::TakeFrame(const uint8_t*& frame) {
    if (!m_buffer->WaitForFrame(m_idleWaitMs, &m_owner)) {
        // Stopped with nothing queued: no frame can come any more.
        return m_buffer->IsStopped() ? Take::kClosed : Take::kNone;
    }
    StateManager& turns = m_registry->GetStateManager();
    const auto key = static_cast<int64_t>(m_buffer->GetKey());
    // A refused busy turn is treated as a closed buffer, which ends Run with kClosing.
    if (!turns.ChangeState(key, StateManager::kBusy)) {
        return Take::kClosed;
    }
    frame = m_buffer->PeekFrame(m_frameSize, &m_timestamp);
    // The turn goes back to idle right after the peek; the slot stays held until ReleaseFrame in
    // Deliver.
    turns.ChangeState(key, StateManager::kIdle);
    return frame != nullptr ? Take::kFrame : Take::kNone;
}

bool FrameConsumer::Deliver(FrameSink& sink, const uint8_t* frame) {
    if (m_rawLog) {
        m_rawLog->Put(frame, m_frameSize, m_timestamp);
    }
    if (m_timestampAtEnd) {
        // The slot is released right after the copy, so the producer gets it back before the sink
        // writes. Only the copy's last 8 bytes are overwritten.
        std::memcpy(m_stamped.get(), frame, m_frameSize);
        m_buffer->ReleaseFrame();
        CommandCodec::PutValue64(m_stamped.get() + m_frameSize - 8, m_timestamp);
        return sink.Put(m_stamped.get(), m_frameSize, m_timestamp);
    }
    // The sink reads straight from the ring, so the release must wait until Put returns.
    const bool taken = sink.Put(frame, m_frameSize, m_timestamp);
    m_buffer->ReleaseFrame();
    return taken;
}

FrameConsumer::End FrameConsumer::Run(FrameSink& sink) {
    while (!m_owner.IsStopped()) {
        const uint8_t* frame = nullptr;
        switch (TakeFrame(frame)) {
            case Take::kClosed:
                return End::kClosing;
            case Take::kNone:
                // After each idle wait the loop goes back to the stop flag.
                sink.Idle();
                continue;
            case Take::kFrame:
                break;
        }
        if (!Deliver(sink, frame)) {
            return End::kRefused;
        }
    }
    return End::kStopped;
}
