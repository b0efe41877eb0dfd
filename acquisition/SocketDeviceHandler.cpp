/*
 * Talks to the network board over sockets: each command opens a fresh command connection. Each
 * reply is waited for by peeking at the socket until a whole frame is there, and is then read by
 * the frame reader. Open, Close and the gated Write and Read share the handler mutex; Open calls
 * ReadUid, which goes through Ask with the lock flag off because that mutex is already held.
 * CreateBufferHandler gives a socket buffer a strong reference to this handler, and LockDevice and
 * UnlockDevice hand the board to one holder at a time.
 */
#include "acquisition/SocketDeviceHandler.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "acquisition/SocketBufferHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"

namespace {

// Bytes up to the end of the first acceptable frame in `bytes`, as the frame reader finds it;
// length + 1 when no header is there yet.
size_t FrameEnd(const uint8_t* bytes, size_t length) {
    // Each zero byte is tried as the last byte of a 4-byte header: code in the two bytes three and
    // two before it, little-endian, and the word count in the byte just before. For bytes 10 00 03
    // 00 with an acceptable code 0x0010 the frame ends at 12; a word count of 0 counts as one
    // word, and leading junk only shifts the start.
    for (size_t i = 3; i < length; ++i) {
        if (bytes[i] != 0) {
            continue;
        }
        const uint16_t code = static_cast<uint16_t>(bytes[i - 3] | (bytes[i - 2] << 8));
        if (CommandReceiver::IsAcceptableCode(code)) {
            const size_t words = std::max<size_t>(bytes[i - 1], 1);
            return (i - 3) + 4 * words;
        }
    }
    // One past what is there tells the caller to wait for at least one more byte.
    return length + 1;
}

void SetLowWater(int socket, int bytes) {
    ::setsockopt(socket, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof(bytes));
}

}  // namespace

SocketDeviceHandler::SocketDeviceHandler(const std::string& host, uint32_t commandPort,
                                         uint32_t dataPort, Observer* registry)
    : CommandReceiver(SocketAddress{host, static_cast<int>(commandPort)},
                      SocketAddress{host, static_cast<int>(dataPort)}),
      DeviceHandler(kNetworkDevice, registry),
      m_host(host),
      m_commandPort(commandPort) {
    SetConnected(true);
}

SocketDeviceHandler::~SocketDeviceHandler() {
    if (IsOpen()) {
        Close();
    }
}

bool SocketDeviceHandler::IsOpen() {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    return m_openFlag;
}

bool SocketDeviceHandler::Open() {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    // Opening an open handler does nothing, so the UID is not read again.
    if (m_openFlag) {
        return true;
    }
    if (!Connect()) {
        m_accessState = kOpenFailed;
        SetErrorText(kConnectionFailed);
        return false;
    }
    m_accessState = kOpened;
    // The handler counts as open even if this read failed; the next Open after a Close tries the
    // UID again.
    if (!m_uidKnown) {
        ReadUid();
    }
    m_openFlag = true;
    return true;
}

bool SocketDeviceHandler::Close() {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    // The shutdown wakes a buffer receiving on the data socket; that buffer ends before the
    // descriptors are closed, so it never reads a number that was handed out again.
    ShutdownAll();
    m_liveAccess.StopAll();
    CloseAll();
    m_openFlag = false;
    return true;
}

int SocketDeviceHandler::Write(uint32_t length, const uint8_t* data, bool lock) {
    std::unique_lock<std::mutex> guard(m_handlerMutex, std::defer_lock);
    if (lock) {
        guard.lock();
    }
    // One connection per command: the board answers on the connection the command came on.
    CloseSocket();
    CreateSocket(SocketAddress{m_host, static_cast<int>(m_commandPort)});
    m_commandPending.clear();
    // A stop left from an ended buffer must not fail the next command's connect.
    ResetStop();
    if (!Connect()) {
        return 0;
    }
    // Send reports only success or failure, so a partial send returns 0 like no send at all.
    return Send(data, static_cast<int>(length)) ? static_cast<int>(length) : 0;
}

bool SocketDeviceHandler::Read(size_t& length, uint8_t* buffer, bool lock) {
    std::unique_lock<std::mutex> guard(m_handlerMutex, std::defer_lock);
    if (lock) {
        guard.lock();
    }
    return ReadReply(length, buffer);
}

bool SocketDeviceHandler::ReadReply(size_t& length, uint8_t* buffer) {
    const size_t capacity = length;
    // Zeroed first so every failure reports no bytes; the incoming value serves only as the
    // capacity.
    length = 0;
    // Also bounds the frame read below when junk pushed the reply past the look-ahead.
    WaitDeadline deadline{m_replyTimeout};
    if (!IsConnected() || !WaitForReply(GetCommandSocket())) {
        return false;
    }
    uint64_t frameLength = 0;
    if (!ReadFrame(frameLength, buffer, capacity)) {
        return false;
    }
    length = static_cast<size_t>(frameLength);
    return true;
}

bool SocketDeviceHandler::WaitForReply(int socket) {
    if (socket == kInvalidSocket) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + m_replyTimeout;
    uint8_t peek[CommandReceiver::kMaxFrameBytes + 4];
    bool complete = false;
    for (;;) {
        // Peeking leaves the bytes for the frame reader, and MSG_DONTWAIT keeps this look from
        // blocking; the waiting is done by poll below.
        ssize_t received = ::recv(socket, peek, sizeof(peek), MSG_PEEK | MSG_DONTWAIT);
        if (received == 0) {
            complete = true;  // the peer closed: the frame reader reports it
            break;
        }
        if (received < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                complete = true;  // a socket error: the frame reader reports it
                break;
            }
            // No data yet, or an interrupted call, counts as zero bytes received.
            received = 0;
        }
        const size_t have = static_cast<size_t>(received);
        // With nothing received one byte is needed; otherwise FrameEnd gives the frame's end, so a
        // 3-word header at the front needs 12 bytes.
        const size_t need = have > 0 ? FrameEnd(peek, have) : 1;
        // A full look-ahead also ends the wait: the reply is longer than can be peeked, and the
        // frame reader takes it from there under ReadReply's deadline.
        if (need <= have || have == sizeof(peek)) {
            complete = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than one millisecond left truncates to zero and ends the wait as a timeout, with
        // `complete` still false.
        if (left.count() <= 0) {
            break;
        }
        // Sleep until the whole frame is there, the peer closes, or the time is up.
        SetLowWater(socket, static_cast<int>(need));
        // The hang-up and error flags end the wait early, so a closed or failed connection is
        // reported by the frame reader instead of being waited out.
        pollfd wait = {socket, POLLIN | POLLRDHUP, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready > 0 && (wait.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
            complete = true;
            break;
        }
        // A poll timeout just loops; the next pass peeks once more and then finds no time left.
        if (ready < 0 && errno != EINTR) {
            break;
        }
    }
    // The low-water mark goes back to one byte on every exit, so later reads on this socket are
    // not held back.
    SetLowWater(socket, 1);
    return complete;
}

SocketDeviceHandler::Answer SocketDeviceHandler::Ask(uint16_t code, uint8_t words, uint32_t bytes,
                                                     uint8_t* reply, size_t& length) {
    uint8_t command[kUidCommandBytes] = {};
    // A frame larger than the local command buffer is refused before anything is built or sent.
    if (bytes > sizeof(command) ||
        BuildCommandFrame(0, code, nullptr, words, command, static_cast<int>(bytes)) == 0 ||
        Write(bytes, command, false) != static_cast<int>(bytes)) {
        return Answer::kNotSent;
    }
    // The three answers let ReadUid stay silent when nothing was sent but log an error when the
    // board did not answer.
    return Read(length, reply, false) ? Answer::kReply : Answer::kNoReply;
}

void SocketDeviceHandler::ReadVersion() {
    uint8_t reply[kReplyCapacity];
    size_t length = sizeof(reply);
    if (Ask(BoardCommand::kVersion, 1, kVersionCommandBytes, reply, length) != Answer::kReply ||
        length != kVersionReplyBytes) {
        return;
    }
    m_cypressVersion = CommandCodec::ReplyWord(reply, 1);
    m_fpgaVersion = CommandCodec::ReplyWord(reply, 2);
}

void SocketDeviceHandler::ReadUid() {
    // The reply carries UID high and low in words 1 and 2.
    uint8_t reply[kReplyCapacity];
    size_t length = sizeof(reply);
    const Answer answer = Ask(BoardCommand::kUid, 4, kUidCommandBytes, reply, length);
    if (answer == Answer::kNotSent) {
        return;
    }
    // Words 1 and 2 need the reply to reach byte 12; a shorter one is logged like a missing reply.
    if (answer == Answer::kNoReply || length < 12) {
        KorvantePublic::Notifier* notifier =
            GetRegistry() != nullptr ? GetRegistry()->GetNotifier() : nullptr;
        if (notifier != nullptr) {
            notifier->AddLogError(kUidNotRead);
        }
        return;
    }
    const uint32_t high = CommandCodec::ReplyWord(reply, 1);
    const uint32_t low = CommandCodec::ReplyWord(reply, 2);
    SetUidValues(high, low);
    SetConfig(kUidHighName, ConfigData::Int(static_cast<int32_t>(high)));
    SetConfig(kUidLowName, ConfigData::Int(static_cast<int32_t>(low)));
    ReadVersion();
    m_uidKnown = true;
}

std::shared_ptr<BufferHandler> SocketDeviceHandler::CreateBufferHandler(BufferSettings& settings) {
    // A stop left by an earlier buffer is cleared before a new one is made.
    ResetStop();
    // Fails when no shared owner holds this handler, since the buffer needs a strong reference to
    // it.
    std::shared_ptr<ThreadBase> self = m_self.lock();
    if (!self) {
        return nullptr;
    }
    // One transfer per ring slot.
    settings.transferCount = settings.slotCount;
    return std::make_shared<SocketBufferHandler>(
        settings, GetRegistry(), std::static_pointer_cast<SocketDeviceHandler>(self));
}

void SocketDeviceHandler::LockDevice() {
    std::unique_lock<std::mutex> guard(m_lockGuard);
    // Waits while anyone holds the board; the lock is not reentrant, so a holder that calls again
    // waits forever, which SocketBufferHandler::LockBoard avoids with its own flag.
    m_lockReleased.wait(guard, [this] { return !m_lockHeld; });
    m_lockHeld = true;
    SetLocked(true);
}

void SocketDeviceHandler::UnlockDevice() {
    {
        std::lock_guard<std::mutex> guard(m_lockGuard);
        // Unlocking a board no one holds does nothing, so a second unlock changes nothing.
        if (!m_lockHeld) {
            return;
        }
        m_lockHeld = false;
        SetLocked(false);
    }
    // Waiters are woken after the mutex is released.
    m_lockReleased.notify_all();
}
