#pragma once
// Device handler of the Halbrin2 network radar board. Every command opens a new TCP connection
// to the board's command port, sends the frame and reads the one reply frame from it; the
// second connection (data port) carries the measurement frames for SocketBufferHandler.
// Threading: m_handlerMutex serialises open, close and lock-flagged command transfers. The
// exclusive lock only marks the board as taken (commands do not wait for it); it may be
// released by a thread other than the one that took it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "acquisition/DeviceHandler.h"
#include "core/CommandReceiver.h"

class SocketDeviceHandler : public CommandReceiver, public DeviceHandler {
public:
    // The board takes the version command as 16 bytes although its header counts 2 words.
    static constexpr uint32_t kVersionCommandBytes = 16;
    // Header and four reserved payload words, all zero.
    static constexpr uint32_t kUidCommandBytes = 20;
    static constexpr size_t kVersionReplyBytes = 128;
    static constexpr size_t kReplyCapacity = 128;
    // Longest wait for a whole reply frame; a silent board counts as a failed receive.
    static constexpr int kReplyTimeoutMs = 3000;

    static constexpr const char* kConnectionFailed = "Connection failed.";
    static constexpr const char* kUidNotRead = "UID couldn't be read.";

    SocketDeviceHandler(const std::string& host, uint32_t commandPort, uint32_t dataPort,
                        Observer* registry);
    ~SocketDeviceHandler() override;

    bool IsOpen() override;
    bool Open() override;
    bool Close() override;
    void MarkClosed() override {}
    bool Read(size_t& length, uint8_t* buffer, bool lock) override;
    int Write(uint32_t length, const uint8_t* data, bool lock) override;
    void ReadUid() override;
    std::shared_ptr<BufferHandler> CreateBufferHandler(BufferSettings& settings) override;
    void ReadVersion() override;

    void LockDevice();
    void UnlockDevice();
    // Tests shorten the reply wait (default kReplyTimeoutMs); set before commands run.
    void SetReplyTimeout(std::chrono::milliseconds limit) { m_replyTimeout = limit; }

    const std::string& GetHost() const { return m_host; }
    uint32_t GetCommandPort() const { return m_commandPort; }

private:
    enum class Answer { kNotSent, kNoReply, kReply };
    // Sends a command of `bytes` bytes whose header counts `words` payload words, all zero, and
    // reads its reply frame (length: capacity in, frame bytes out). Neither takes the mutex.
    Answer Ask(uint16_t code, uint8_t words, uint32_t bytes, uint8_t* reply, size_t& length);
    bool ReadReply(size_t& length, uint8_t* buffer);
    // Waits until a whole reply frame (or the peer's close) is there; false on timeout.
    bool WaitForReply(int socket);

    std::mutex m_handlerMutex;
    std::mutex m_lockGuard;
    std::condition_variable m_lockReleased;
    bool m_lockHeld = false;  // guarded by m_lockGuard
    std::string m_host;
    uint32_t m_commandPort;
    std::chrono::milliseconds m_replyTimeout{kReplyTimeoutMs};
};
