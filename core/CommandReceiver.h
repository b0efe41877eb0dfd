#pragma once
// Reads framed commands (and device reply frames) from a byte stream that may hold junk, and
// writes replies. A frame is: code (2 bytes, low first), length in 32-bit words including the
// 4-byte header, a flag byte that must be 0, then the payload. The reader resynchronises on the
// next acceptable header. Base of the client session and of the network device.
#include "core/SocketBase.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CommandReceiver : public SocketBase {
public:
    static constexpr int kHeaderBytes = 4;
    // 254 payload words at most: the words byte counts the header too.
    static constexpr int kMaxPayloadBytes = 1016;
    static constexpr int kMaxFrameBytes = kMaxPayloadBytes + kHeaderBytes;
    // ReadHeader results besides the words byte.
    static constexpr int kReadError = -1;
    static constexpr int kReadStopped = -2;

    // An accepted connection.
    CommandReceiver();
    // Outgoing command and data connections.
    CommandReceiver(const SocketAddress& commandAddress, const SocketAddress& dataAddress);
    // kAcceptedConnection or kAcceptedWithAddress.
    explicit CommandReceiver(SocketKind kind);
    ~CommandReceiver() override;

    // Whether a code can start a command: 0x6000 to 0x7FFF and 0x9000 to 0x9FFF.
    static bool IsAcceptableCode(uint16_t code);

    // Waits for the next acceptable header; returns its words byte (0 to 255) and sets code.
    // 0 also when the peer closed, kReadError on a socket error, kReadStopped on stop.
    int ReadHeader(uint16_t& code);
    // The next count bytes of the connection; empty on failure and for count 0.
    std::string ReadPayload(unsigned count);
    // One whole command: its payload, the code in the out argument. Empty (with connected
    // cleared) when the connection is gone or the header carries 0 words.
    std::string ReadCommand(uint16_t& code);
    // One whole frame rebuilt into buffer (capacity bytes); length = 4 x words. A frame that
    // does not fit is read off the stream and refused (false, length 0).
    bool ReadFrame(uint64_t& length, uint8_t* buffer, std::size_t capacity);
    bool SendResponse(const std::string& bytes);
};

// Writes a command frame {code low, code high, words + 1, flag, payload} into output; returns
// its length in bytes, or 0 (nothing written) when it does not fit into size bytes.
uint32_t BuildCommandFrame(uint8_t flag, uint16_t code, const void* payload, uint8_t words,
                           void* output, int size);
