#include "acquisition/SocketBufferHandler.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

#include "acquisition/SocketDeviceHandler.h"
#include "core/Observer.h"
#include "core/RetiredThreads.h"
#include "platform/ThreadName.h"

namespace {

constexpr uint32_t kMaxFrameLimit = std::numeric_limits<int32_t>::max();

}  // namespace

SocketBufferHandler::SocketBufferHandler(const BufferSettings& settings, Observer* registry,
                                         std::shared_ptr<SocketDeviceHandler> device)
    : BufferHandler(settings, registry, device.get()), m_socketDevice(std::move(device)) {}

SocketBufferHandler::~SocketBufferHandler() {
    JoinReceiveThread();
    // Releasing the device may destroy it here; it never joins this thread (see LiveAccess).
    m_socketDevice.reset();
}

void SocketBufferHandler::JoinReceiveThread() {
    Observer* registry = GetRegistry();
    RetiredThreads::JoinOrRetire(m_receiveThread,
                                 registry != nullptr ? &registry->GetRetiredThreads() : nullptr);
}

void SocketBufferHandler::Run() {
    if (!m_socketDevice->ConnectData()) {
        return;
    }
    try {
        JoinReceiveThread();
        std::shared_ptr<ThreadBase> self = m_self.lock();
        if (!self) {
            return;
        }
        auto buffer = std::static_pointer_cast<SocketBufferHandler>(self);
        // The receive thread holds no strong reference: Run joins it before it returns.
        m_receiveThread = std::thread([buffer = buffer.get()] { buffer->ReceiveLoop(); });
        ThreadName::Set(m_receiveThread, kReceiveThreadName);
        self.reset();
        buffer.reset();
        Acquire();
        // The loop ended (stop or end request): the receive thread must not wait for a run
        // that never comes.
        Stop();
        JoinReceiveThread();
    } catch (const std::system_error&) {
    }
}

void SocketBufferHandler::Stop() {
    BufferHandler::Stop();
    m_socketDevice->SocketBase::Stop();
}

bool SocketBufferHandler::IsRunning(uint32_t /*endpoint*/) {
    return GetState() == kAcquiring;
}

void SocketBufferHandler::ReleaseDevice() {
    UnlockBoard();
}

void SocketBufferHandler::LockBoard() {
    // A second start request before the first run began must not wait for its own lock.
    if (!m_holdsBoard.exchange(true)) {
        m_socketDevice->LockDevice();
    }
}

void SocketBufferHandler::UnlockBoard() {
    if (m_holdsBoard.exchange(false)) {
        m_socketDevice->UnlockDevice();
    }
}

void SocketBufferHandler::Acquire() {
    DeviceHandler* device = GetDevice();
    while (!IsStopped()) {
        if (device->GetTransferRequestCount() != 0) {
            const auto request = device->PopTransferRequest();
            if (request.first == LiveAccess::kStartRequest) {
                // The limit is signed: a larger count would turn negative and stall the run.
                const uint32_t frames = std::min<uint32_t>(request.second, kMaxFrameLimit);
                SetFrameLimit(static_cast<int32_t>(frames));
                SetState(kAcquiring);
                ReportActivity(request.second);
                LockBoard();
                StartTransfers();
            } else if (request.first == LiveAccess::kEndRequest) {
                StopTransfers(true);
                UnlockBoard();
                return;
            }
            continue;
        }
        IdleWait();
    }
    UnlockBoard();
}

void SocketBufferHandler::ReceiveLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [this] {
                return m_freeSlots > 0 && (m_framesToSubmit >= 1 || m_framesToSubmit == kUnlimited);
            });
        }
        if (IsStopped()) {
            return;
        }
        ReceiveFrames();
        if (IsStopped()) {
            return;
        }
    }
}

void SocketBufferHandler::ReceiveFrames() {
    const int32_t slotCount = GetSlotCount();
    for (;;) {
        const int32_t next = (m_lastSlot + 1) % slotCount;
        {
            // A full ring: wait, without taking data from the socket, until a consumer frees
            // the oldest slot or the buffer stops.
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [this] { return m_freeSlots > 0 || IsStopped(); });
        }
        if (IsStopped()) {
            return;
        }
        if (!m_socketDevice->ReceiveData(SlotAddress(next), GetFrameSize())) {
            Stop();
            return;
        }
        bool waitForMore;
        {
            std::lock_guard<std::mutex> lock(m_transferMutex);
            m_freeSlots -= 1;
            if (m_framesToSubmit > 0) {
                m_framesToSubmit -= 1;
            }
            waitForMore =
                m_freeSlots < 1 || (m_framesToSubmit < 1 && m_framesToSubmit != kUnlimited);
        }
        PutFrame(reinterpret_cast<const uint16_t*>(SlotAddress(next)), next);
        m_lastSlot = next;
        if (waitForMore || IsStopped()) {
            return;
        }
    }
}
