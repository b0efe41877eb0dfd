/*
 * Implements the two frame sinks. The socket sink sends each frame and counts it against an
 * optional limit; the HDF5 sink writes raw or level rows and never refuses a frame.
 */
#include "access/FrameSink.h"

#include "core/SocketBase.h"
#include "recording/HdfWriter.h"

SocketFrameSink::SocketFrameSink(SocketBase& socket, uint32_t limit, bool keepAlive)
    : m_socket(socket), m_limit(limit), m_keepAlive(keepAlive) {}

bool SocketFrameSink::Put(const uint8_t* frame, uint32_t bytes, uint64_t /*timestamp*/) {
    if (!m_socket.Send(frame, static_cast<int>(bytes))) {
        return false;
    }
    // With a limit of 3, the third frame resets the count and returns m_keepAlive, so a kept-alive
    // stream counts the next 3 frames afresh.
    if (m_limit != 0 && ++m_sent >= m_limit) {
        m_sent = 0;
        return m_keepAlive;
    }
    return true;
}

HdfFrameSink::HdfFrameSink(HdfWriter& writer, Rows rows) : m_writer(writer), m_rows(rows) {}

// m_keep is declared before m_writer, so it holds the writer before the reference is bound to it.
HdfFrameSink::HdfFrameSink(std::shared_ptr<HdfWriter> writer, Rows rows)
    : m_keep(std::move(writer)), m_writer(*m_keep), m_rows(rows) {}

bool HdfFrameSink::Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) {
    if (m_rows == Rows::kRaw) {
        m_writer.WriteFrame(frame, bytes, &timestamp);
    } else {
        // Level rows are 16-bit values, so a frame of 400 bytes gives 200 of them.
        m_writer.WriteExtensionFrame(reinterpret_cast<const int16_t*>(frame), bytes / 2);
    }
    return true;
}

void HdfFrameSink::Idle() {
    m_writer.CheckpointIfDue();
}
