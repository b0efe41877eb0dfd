#include "access/FrameConsumer.h"

#include <new>

#include "access/StateManager.h"
#include "acquisition/BufferHandler.h"
#include "core/CommandCodec.h"
#include "core/Observer.h"
#include "core/ThreadBase.h"

FrameConsumer::FrameConsumer(ThreadBase& owner, Observer* registry, BufferHandler* buffer,
                             int idleWaitMs)
    : m_owner(owner), m_registry(registry), m_buffer(buffer), m_idleWaitMs(idleWaitMs) {}

bool FrameConsumer::Allocate(int64_t n, uint32_t nrChn, uint32_t mult) {
    uint64_t bytes = 0;
    if (m_registry == nullptr || m_buffer == nullptr ||
        !BufferHandler::RingFrameBytes(n, nrChn, mult, bytes)) {
        return false;
    }
    m_frame.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_frame) {
        return false;
    }
    m_frameSize = static_cast<uint32_t>(bytes);
    return true;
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

FrameConsumer::Take FrameConsumer::TakeFrame() {
    if (!m_buffer->WaitForFrame(m_idleWaitMs, &m_owner)) {
        // Stopped with nothing queued: no frame can come any more.
        return m_buffer->IsStopped() ? Take::kClosed : Take::kNone;
    }
    StateManager& turns = m_registry->GetStateManager();
    const auto key = static_cast<int64_t>(m_buffer->GetKey());
    if (!turns.ChangeState(key, StateManager::kBusy)) {
        return Take::kClosed;
    }
    const bool got = m_buffer->GetFrame(m_frame.get(), m_frameSize, &m_timestamp);
    turns.ChangeState(key, StateManager::kIdle);
    return got ? Take::kFrame : Take::kNone;
}

FrameConsumer::End FrameConsumer::Run(FrameSink& sink) {
    while (!m_owner.IsStopped()) {
        switch (TakeFrame()) {
            case Take::kClosed:
                return End::kClosing;
            case Take::kNone:
                sink.Idle();
                continue;
            case Take::kFrame:
                break;
        }
        if (m_rawLog) {
            m_rawLog->Put(m_frame.get(), m_frameSize, m_timestamp);
        }
        if (m_timestampAtEnd) {
            CommandCodec::PutValue64(m_frame.get() + m_frameSize - 8, m_timestamp);
        }
        if (!sink.Put(m_frame.get(), m_frameSize, m_timestamp)) {
            return End::kRefused;
        }
    }
    return End::kStopped;
}
