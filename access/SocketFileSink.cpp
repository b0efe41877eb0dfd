#include "access/SocketFileSink.h"

#include <climits>
#include <new>
#include <thread>

#include "access/FileSink.h"

SocketFileSink::SocketFileSink(FileSink* owner, const DataPortInfo& port, int32_t index)
    : SocketBase(SocketKind::kOutgoingConnection, SocketAddress{port.host, port.port}),
      m_address{port.host, port.port},
      m_owner(owner),
      m_kind(port.kind),
      m_index(index) {
    // The size comes from a device, an extension or a camera: checked in 64 bits. An empty
    // block would make the receive loop spin; one past INT32_MAX cannot be handed on.
    const uint64_t bytes = port.kind == DataPortInfo::kExtensionValues
                               ? 2 * static_cast<uint64_t>(port.size)
                               : static_cast<uint64_t>(port.size);
    if (bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) {
        m_valid = false;
        return;
    }
    m_block.reset(new (std::nothrow) uint8_t[bytes]());
    if (!m_block) {
        m_valid = false;
        return;
    }
    m_blockSize = static_cast<uint32_t>(bytes);
}

SocketFileSink::~SocketFileSink() = default;

bool SocketFileSink::ConnectWhenListening() {
    const auto deadline = std::chrono::steady_clock::now() + kListenWait;
    // A stopped owner ends the tries too: nobody waits for a port that never listened.
    while (!IsStopped() && (m_owner == nullptr || !m_owner->IsStopped())) {
        if (Connect()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // A refused socket cannot connect again: a fresh one tries after a short pause.
        CreateSocket(m_address);
        if (!m_valid) {
            return false;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    return false;
}

void SocketFileSink::Run() {
    if (!m_valid || !ConnectWhenListening()) {
        return;
    }
    while (Receive(m_block.get(), m_blockSize)) {
        if (m_owner != nullptr) {
            m_owner->WriteData(m_kind, m_index, m_block.get(), static_cast<int32_t>(m_blockSize));
        }
        if (IsStopped()) {
            return;
        }
    }
}
