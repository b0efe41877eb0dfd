/*
 * Turns a byte stream into command frames and sends replies over SocketBase's sockets. ReadHeader
 * scans m_commandPending, plus fresh reads, for the next acceptable code followed by a zero flag
 * byte, and leaves only the bytes after that header pending. ReadPayload then takes the payload
 * from the same pending bytes, so each frame needs ReadHeader first and ReadPayload second.
 * ReadCommand and ReadFrame pair the two and clear the connected flag when the stream ends or
 * fails. BuildCommandFrame writes the same header format for outgoing frames.
 */
#include "core/CommandReceiver.h"

#include "core/CommandCodes.h"

#include <cstring>

namespace {
// Bytes of an unfinished header that may still be completed by the next read.
constexpr std::size_t kKeptHeaderBytes = 3;
}  // namespace

CommandReceiver::CommandReceiver() : SocketBase(SocketKind::kAcceptedConnection) {}

CommandReceiver::CommandReceiver(const SocketAddress& commandAddress,
                                 const SocketAddress& dataAddress)
    : SocketBase(SocketKind::kDeviceConnections, commandAddress, dataAddress) {}

CommandReceiver::CommandReceiver(SocketKind kind) : SocketBase(kind) {}

CommandReceiver::~CommandReceiver() = default;

bool CommandReceiver::IsAcceptableCode(uint16_t code) {
    return (code >= CommandRange::kAcceptableFirst && code <= CommandRange::kAcceptableLast) ||
           (code >= CommandRange::kDeviceProtocolFirst &&
            code <= CommandRange::kDeviceProtocolLast);
}

int CommandReceiver::ReadHeader(uint16_t& code) {
    // ReadHeader works on a copy so that m_commandPending changes only when a header is found. On
    // close, error or stop it returns with the pending bytes unchanged.
    std::string copy = m_commandPending;
    for (;;) {
        if (copy.size() > 3) {
            // Each zero byte at offset i ≥ 3 is tried as a flag byte, with the code in the two
            // bytes before the words byte. For pending bytes 7 7 05 61 03 00, at i = 5 the code is
            // 0x6105 and the words byte is 3.
            for (std::size_t i = 3; i < copy.size(); ++i) {
                if (copy[i] != 0) {
                    continue;
                }
                const auto low = static_cast<uint8_t>(copy[i - 3]);
                const auto high = static_cast<uint8_t>(copy[i - 2]);
                const auto candidate = static_cast<uint16_t>(low | (high << 8));
                if (IsAcceptableCode(candidate)) {
                    const int words = static_cast<uint8_t>(copy[i - 1]);
                    // Only the bytes after the header stay pending; the junk before it and the
                    // header itself are consumed.
                    m_commandPending.assign(copy, i + 1, std::string::npos);
                    code = candidate;
                    return words;
                }
            }
            // Junk is dropped; the last three bytes may start a header that is still arriving.
            copy.erase(0, copy.size() - kKeptHeaderBytes);
        }
        int error = 0;
        // Newly read bytes go into the local copy, and the scan starts again.
        switch (ReadChunk(m_commandSocket.load(), copy, m_commandArea, &error)) {
            case Fill::kData:
                break;
            case Fill::kStopped:
                return kReadStopped;
            case Fill::kClosed:
                // A closed peer returns 0, the same value as a header whose words byte is 0.
                return 0;
            case Fill::kRecvError:
                if (IsConnectionLostError(error)) {
                    m_connected.store(false);
                }
                return kReadError;
            case Fill::kWaitError:
            default:
                return kReadError;
        }
    }
}

std::string CommandReceiver::ReadPayload(unsigned count) {
    if (count == 0) {
        return {};
    }
    int error = 0;
    switch (FillPending(m_commandSocket.load(), m_commandPending, m_commandArea, count, &error)) {
        case Fill::kData: {
            // The payload is taken from the front of the pending bytes, which ReadHeader left
            // starting right after the header.
            std::string payload = m_commandPending.substr(0, count);
            m_commandPending.erase(0, count);
            return payload;
        }
        case Fill::kClosed:
            m_connected.store(false);
            return {};
        case Fill::kRecvError:
            if (IsConnectionLostError(error)) {
                m_connected.store(false);
            }
            return {};
        // Stop and wait errors land here and leave the connected flag as it is.
        default:
            return {};
    }
}

std::string CommandReceiver::ReadCommand(uint16_t& code) {
    if (!m_connected.load()) {
        return {};
    }
    const int words = ReadHeader(code);
    // 0 covers both a closed peer and a header of 0 words, which cannot even hold its own header.
    if (words <= 0) {
        m_connected.store(false);
        return {};
    }
    // The words byte counts the header: 3 words give 8 payload bytes. 1 word gives none, which
    // comes back as an empty string, the same as a failure.
    return ReadPayload(4u * static_cast<unsigned>(words) - 4u);
}

bool CommandReceiver::ReadFrame(uint64_t& length, uint8_t* buffer, std::size_t capacity) {
    length = 0;
    if (!m_connected.load()) {
        return false;
    }
    uint16_t code = 0;
    const int words = ReadHeader(code);
    if (words <= 0) {
        m_connected.store(false);
        return false;
    }
    // The words byte is at most 255, so frameBytes is at most 1020.
    const unsigned frameBytes = 4u * static_cast<unsigned>(words);
    const unsigned payloadBytes = frameBytes - 4u;
    std::string payload;
    if (payloadBytes > 0) {
        payload = ReadPayload(payloadBytes);
        if (payload.empty()) {
            return false;
        }
    }
    if (buffer == nullptr || frameBytes > capacity) {
        // Read off the stream so the next frame is found, but never written past the buffer.
        return false;
    }
    buffer[0] = static_cast<uint8_t>(code & 0xFF);
    buffer[1] = static_cast<uint8_t>(code >> 8);
    buffer[2] = static_cast<uint8_t>(words);
    // The flag is written as 0, the only value ReadHeader accepts.
    buffer[3] = 0;
    if (payloadBytes > 0) {
        std::memcpy(buffer + 4, payload.data(), payloadBytes);
    }
    length = frameBytes;
    return true;
}

bool CommandReceiver::SendResponse(const std::string& bytes) {
    return Send(bytes.data(), static_cast<int>(bytes.size()));
}

uint32_t BuildCommandFrame(uint8_t flag, uint16_t code, const void* payload, uint8_t words,
                           void* output, int size) {
    // Example: 2 payload words make a 12-byte frame whose words byte is 3. The value is computed
    // in 32 bits, so it cannot wrap for any uint8_t count.
    const uint32_t frameBytes = 4u * words + 4u;
    // 255 payload words would wrap the words byte to 0: no frame can carry them.
    if (words > CommandReceiver::kMaxPayloadBytes / 4) {
        return 0;
    }
    if (output == nullptr || size < 0 || frameBytes > static_cast<uint32_t>(size)) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(output);
    out[0] = static_cast<uint8_t>(code & 0xFF);
    out[1] = static_cast<uint8_t>(code >> 8);
    out[2] = static_cast<uint8_t>(words + 1);
    out[3] = flag;
    if (words > 0) {
        if (payload != nullptr) {
            std::memcpy(out + 4, payload, 4u * words);
        } else {
            std::memset(out + 4, 0, 4u * words);
        }
    }
    return frameBytes;
}
