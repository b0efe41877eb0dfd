#include "sim/BoardSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>

#include "core/CommandCodes.h"
#include "core/CommandReceiver.h"

namespace {

// The whole version reply: Frame gets 128 / 4 - 1 = 31 payload words, and 31 * 4 + 4 header bytes
// make 128.
constexpr size_t kVersionReplyBytes = 128;
constexpr uint8_t kOversizedWords = 255;  // the words byte of the largest frame
// The counter pattern repeats after 65536 words.
constexpr size_t kPatternPeriodBytes = 2 * 65536;

// Listens on loopback only, with a backlog of 8; with port 0 the system picks the port, and
// getsockname reports the bound one through boundPort. Any failure of socket, bind or listen gives
// -1, with the socket closed.
int ListenOn(int port, int* boundPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *boundPort = ntohs(address.sin_port);
    return fd;
}

// Little-endian: 0x11223344 is written as 44 33 22 11.
void PutWord(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

// A frame of `words` payload words: the given values first, then fill bytes.
std::vector<uint8_t> Frame(uint16_t code, std::initializer_list<uint32_t> values, uint8_t words,
                           uint8_t fill = 0) {
    // The payload is `words` words of fill with the values written over its start; the frame adds
    // 4 header bytes, so the UID reply of 2 words is 12 bytes.
    std::vector<uint8_t> payload(4u * words, fill);
    uint8_t* next = payload.data();
    for (uint32_t value : values) {
        PutWord(next, value);
        next += 4;
    }
    std::vector<uint8_t> frame(payload.size() + 4);
    BuildCommandFrame(0, code, payload.data(), words, frame.data(), static_cast<int>(frame.size()));
    return frame;
}

}  // namespace

BoardSim::BoardSim() : BoardSim(Settings()) {}

// The versions are kept apart from the settings so that SetVersions can change them under the
// mutex while the command thread builds replies.
BoardSim::BoardSim(const Settings& settings)
    : m_settings(settings),
      m_cypressVersion(settings.cypressVersion),
      m_fpgaVersion(settings.fpgaVersion) {}

// The threads capture this object, so they are stopped and joined before it goes.
BoardSim::~BoardSim() {
    Stop();
}

// Samples of 2 bytes each, in 32-bit arithmetic: n 256, nrChn 2, mult 1 give 1024 bytes.
uint32_t BoardSim::GetFrameBytes() const {
    return m_settings.n * m_settings.nrChn * m_settings.mult * 2;
}

// The pipe comes first because Stop writes to it. When a listen fails no thread starts, and
// whatever was opened is closed by Stop, at the latest in the destructor.
bool BoardSim::Start() {
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        return false;
    }
    m_commandListen = ListenOn(m_settings.commandPort, &m_commandPort);
    m_dataListen = ListenOn(m_settings.dataPort, &m_dataPort);
    if (m_commandListen < 0 || m_dataListen < 0) {
        return false;
    }
    m_commandThread = std::thread([this] { CommandLoop(); });
    m_dataThread = std::thread([this] { DataLoop(); });
    return true;
}

void BoardSim::Stop() {
    // The exchange lets only the first call do the work, so the destructor after an explicit Stop
    // returns at once.
    if (m_stop.exchange(true)) {
        return;
    }
    // The byte is never drained, so from now on every poll that watches the pipe returns at once
    // and every loop of both threads ends.
    if (m_wakePipe[1] >= 0) {
        char byte = 0;
        (void)!::write(m_wakePipe[1], &byte, 1);
    }
    if (m_commandThread.joinable()) {
        m_commandThread.join();
    }
    if (m_dataThread.joinable()) {
        m_dataThread.join();
    }
    // Closed only after both joins, so no thread polls or accepts on a closed descriptor.
    for (int* fd : {&m_commandListen, &m_dataListen, &m_wakePipe[0], &m_wakePipe[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

// ServeCommand faults a command while the count is nonzero and counts down only positive counts: 2
// faults the next two commands, a negative count faults every command from now on, 0 none.
void BoardSim::SetCommandFault(CommandFault fault, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
    m_faultCount = count;
}

// Taken at the next version command, which reads both under the mutex.
void BoardSim::SetVersions(uint32_t cypressVersion, uint32_t fpgaVersion) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cypressVersion = cypressVersion;
    m_fpgaVersion = fpgaVersion;
}

// A copy taken under the lock, so a test can read it while the command thread appends.
std::vector<BoardSim::Command> BoardSim::GetCommands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

int BoardSim::GetCommandConnections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandConnections;
}

bool BoardSim::CommandConnectionsSequential() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sequential;
}

uint64_t BoardSim::GetFramesSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesSent;
}

int BoardSim::GetDataConnections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataConnections;
}

// ServeCommand notifies after each recorded command; false when the timeout passes with fewer than
// `count` recorded.
bool BoardSim::WaitForCommands(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_commands.size() >= count; });
}

// True once any data connection has ended, not one in particular.
bool BoardSim::WaitForDataClosed(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_dataClosed > 0; });
}

// The table holds two periods (262144 bytes), so a full period starts contiguously at any counter
// offset. Since the pattern repeats every period, each piece of at most a period is copied from
// the same start and continues the ramp; counter 65535 gives words 0xFFFF, 0x0000, 0x0001. An odd
// byte count is rounded down to whole words.
void BoardSim::FillFrame(uint16_t counter, uint8_t* out, size_t bytes) {
    // Word i of a frame is counter + i (16-bit wrap), little-endian: every word follows from
    // the counter, and a frame is copied out of one ramp table, so the simulator streams at
    // memory speed and the receiver sets the pace.
    constexpr size_t kPeriodBytes = 2 * 65536;
    static const std::vector<uint8_t> ramp = [] {
        std::vector<uint8_t> table(2 * kPeriodBytes);
        for (size_t i = 0; i < table.size() / 2; ++i) {
            table[2 * i] = static_cast<uint8_t>(i);
            table[2 * i + 1] = static_cast<uint8_t>(i >> 8);
        }
        return table;
    }();
    const size_t length = bytes & ~static_cast<size_t>(1);
    const uint8_t* start = ramp.data() + 2 * static_cast<size_t>(counter);
    for (size_t done = 0; done < length;) {
        const size_t piece = std::min(length - done, kPeriodBytes);
        std::memcpy(out + done, start, piece);
        done += piece;
    }
}

// False on timeout, poll error, the stop byte or a stop already set; true when fd is readable,
// hung up or in error, so the caller's recv then sees the end. EINTR polls again with the whole
// timeout.
bool BoardSim::WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    while (!m_stop) {
        int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (fds[1].revents & POLLIN)) {
            return false;
        }
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    return false;
}

// Waits without a timeout until all bytes have come; false on a stop, an error, or the peer
// closing before the last byte.
bool BoardSim::ReadExact(int fd, uint8_t* out, size_t bytes) {
    size_t got = 0;
    while (got < bytes) {
        if (!WaitReadable(fd, -1)) {
            return false;
        }
        ssize_t n = ::recv(fd, out + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Non-blocking sends let the stop flag be checked between pieces, and partial sends move on by
// what was taken. False on a stop, a send error or, with endsWithPeer, the peer's end.
bool BoardSim::SendAll(int fd, const uint8_t* data, size_t bytes, bool endsWithPeer) {
    size_t sent = 0;
    while (sent < bytes) {
        if (m_stop) {
            return false;
        }
        ssize_t n = ::send(fd, data + sent, bytes - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        // The peer's window is full: sleep until it takes bytes again or the simulator stops.
        // A server that closes the data connection without reading what it was sent can leave
        // its window shut until the system drops the connection a minute later: on the data
        // connection the server's end (its FIN) ends the stream, and the next connection is
        // taken at once.
        const auto events = static_cast<short>(endsWithPeer ? POLLOUT | POLLRDHUP : POLLOUT);
        pollfd fds[2] = {{fd, events, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if ((ready < 0 && errno != EINTR) || ready == 0 || (fds[1].revents & POLLIN) ||
            (endsWithPeer && (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)))) {
            return false;
        }
    }
    return true;
}

// Connections are served in turn: the next accept waits until ServeCommand returns, so a second
// connection opened meanwhile waits in the backlog. A wait or accept that fails only loops back to
// the stop check.
void BoardSim::CommandLoop() {
    while (!m_stop) {
        if (!WaitReadable(m_commandListen, -1)) {
            continue;
        }
        int fd = ::accept4(m_commandListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_commandOpen) {
                m_sequential = false;
            }
            ++m_commandConnections;
            m_commandOpen = true;
        }
        ServeCommand(fd);
        ::close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commandOpen = false;
    }
}

void BoardSim::ServeCommand(int fd) {
    uint8_t header[4];
    if (!ReadExact(fd, header, sizeof(header))) {
        return;
    }
    Command command;
    // The header holds the code in bytes 0 and 1, little-endian, and in byte 2 the frame's words
    // counting the header word itself; 0 counts as 1. A byte 2 of 3 means 12 bytes, 8 more to
    // read.
    command.code = static_cast<uint16_t>(header[0] | (header[1] << 8));
    size_t words = header[2] == 0 ? 1 : header[2];
    command.bytes.assign(header, header + 4);
    command.bytes.resize(4 * words);
    // A command cut short is neither recorded nor answered.
    if (words > 1 && !ReadExact(fd, command.bytes.data() + 4, 4 * words - 4)) {
        return;
    }

    std::vector<uint8_t> reply;
    if (command.code == BoardCommand::kVersion) {
        std::lock_guard<std::mutex> lock(m_mutex);
        reply = Frame(command.code, {m_cypressVersion, m_fpgaVersion}, kVersionReplyBytes / 4 - 1);
    } else if (command.code == BoardCommand::kUid) {
        reply = Frame(command.code, {m_settings.uidHigh, m_settings.uidLow}, 2);
    } else {
        // Any other command is echoed byte for byte, header included.
        reply = command.bytes;
    }

    CommandFault fault = CommandFault::None;
    {
        // The fault is taken under the same lock that records the command, so the countdown
        // follows the recorded order; the notify wakes WaitForCommands.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(command);
        if (m_faultCount != 0) {
            fault = m_fault;
            if (m_faultCount > 0) {
                --m_faultCount;
            }
        }
        m_changed.notify_all();
    }

    switch (fault) {
        case CommandFault::None:
            SendAll(fd, reply.data(), reply.size());
            break;
        case CommandFault::OversizedReply: {
            // 254 payload words plus the header word make a frame of 255 words, 1020 bytes.
            const std::vector<uint8_t> big = Frame(command.code, {}, kOversizedWords - 1, 0xA5);
            SendAll(fd, big.data(), big.size());
            break;
        }
        // No reply: the drain below waits for the peer to give up.
        case CommandFault::Silence:
            break;
        case CommandFault::CloseMidFrame:
            // Half the reply, then return without the drain, so CommandLoop closes the connection
            // at once.
            SendAll(fd, reply.data(), reply.size() / 2);
            return;
        case CommandFault::ShortReply:
            // The last word is dropped and byte 2 set to the new count: the 128-byte version reply
            // goes out as 124 bytes with 31 words. A reply of the header alone goes out whole.
            if (reply.size() > 4) {
                reply.resize(reply.size() - 4);
                reply[2] = static_cast<uint8_t>(reply.size() / 4);
            }
            SendAll(fd, reply.data(), reply.size());
            break;
        case CommandFault::JunkThenCutFrame: {
            // 600 bytes of 0xFF, then the header and 510 of the 1016 payload bytes of a 1020-byte
            // frame: 1114 bytes whose frame never ends.
            constexpr size_t kJunk = 600;  // more than a reader can look ahead in one frame
            std::vector<uint8_t> cut(kJunk, 0xFF);
            const std::vector<uint8_t> big = Frame(command.code, {}, kOversizedWords - 1, 0x5A);
            cut.insert(cut.end(), big.begin(), big.begin() + 4 + 2u * kOversizedWords);
            SendAll(fd, cut.data(), cut.size());
            break;
        }
        case CommandFault::SlowReply:
            SendAll(fd, reply.data(), reply.size() / 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a slow board
            // The halves are 200 ms apart.
            SendAll(fd, reply.data() + reply.size() / 2, reply.size() - reply.size() / 2);
            break;
    }
    // Wait for the peer to close (it opens a new connection per command); drop extra bytes.
    uint8_t sink[256];
    // Ends on the peer's close, an error or a stop.
    while (WaitReadable(fd, -1)) {
        ssize_t n = ::recv(fd, sink, sizeof(sink), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
    }
}

void BoardSim::DataLoop() {
    while (!m_stop) {
        if (!WaitReadable(m_dataListen, -1)) {
            continue;
        }
        int fd = ::accept4(m_dataListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_dataConnections;
        }
        // Shut down before the close, so the peer sees the end even while it still sends.
        StreamFrames(fd);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted and notified only after the close, which is what WaitForDataClosed waits for.
        ++m_dataClosed;
        m_changed.notify_all();
    }
}

void BoardSim::StreamFrames(int fd) {
    const size_t frameBytes = GetFrameBytes();
    // Counter frames are windows of one pattern a period longer than a frame (frame c starts at
    // its word c): each goes out in one send, without being assembled first.
    const bool counterFrames = m_settings.frames.empty() && !m_settings.makeFrame;
    // The buffer is filled once from counter 0; the frame with counter c is sent from byte 2c.
    // Since the counter is at most 65535, 2c + frameBytes stays within frameBytes + 131072.
    std::vector<uint8_t> frame(counterFrames ? frameBytes + kPatternPeriodBytes : frameBytes);
    if (counterFrames) {
        FillFrame(0, frame.data(), frame.size());
    }
    // Counters start at 1 and advance by mult per frame, wrapping at 16 bits: with mult 2, frames
    // 0, 1, 2 carry 1, 3, 5.
    uint16_t counter = 1;
    auto next = std::chrono::steady_clock::now();
    const auto period = m_settings.frameRate > 0.0
                            ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(1.0 / m_settings.frameRate))
                            : std::chrono::steady_clock::duration::zero();
    for (uint64_t index = 0; !m_stop; ++index) {
        // A frameCount of 0 streams until the stop or the peer's end.
        if (m_settings.frameCount != 0 && index >= m_settings.frameCount) {
            // Keep the connection until the peer closes it.
            uint8_t sink[64];
            while (WaitReadable(fd, -1) && ::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            return;
        }
        const uint16_t thisCounter = counter;
        counter = static_cast<uint16_t>(counter + m_settings.mult);
        // The counter has already advanced, so the receiver sees a gap of mult; nothing is sent or
        // counted.
        if (static_cast<int64_t>(index) == m_settings.dropFrame) {
            continue;
        }
        if (!counterFrames) {
            const std::vector<int16_t> made =
                m_settings.frames.empty() ? m_settings.makeFrame(index) : std::vector<int16_t>();
            // Given frames are cycled by index, or else made by the callback; samples short of a
            // frame are padded with zeros and extra ones are not sent.
            const std::vector<int16_t>& samples =
                m_settings.frames.empty() ? made
                                          : m_settings.frames[index % m_settings.frames.size()];
            for (size_t i = 0; i < frameBytes / 2; ++i) {
                const uint16_t word = i < samples.size() ? static_cast<uint16_t>(samples[i]) : 0;
                frame[2 * i] = static_cast<uint8_t>(word & 0xFF);
                frame[2 * i + 1] = static_cast<uint8_t>(word >> 8);
            }
            // The first sample of each chirp of n * nrChn samples becomes the counter plus the
            // chirp's index: with n 256 and nrChn 2 at bytes 0, 1024, 2048.
            if (m_settings.counterInFrames && frameBytes > 0) {
                const size_t chirpBytes = 2 * size_t{m_settings.n} * m_settings.nrChn;
                for (uint32_t chirp = 0; chirp < m_settings.mult; ++chirp) {
                    const auto count = static_cast<uint16_t>(thisCounter + chirp);
                    frame[chirp * chirpBytes] = static_cast<uint8_t>(count & 0xFF);
                    frame[chirp * chirpBytes + 1] = static_cast<uint8_t>(count >> 8);
                }
            }
        }
        // `next` adds up periods from the start, so a late frame does not shift later ones; a rate
        // of 0 sends as fast as the peer takes.
        if (period.count() > 0) {
            next += period;
            std::this_thread::sleep_until(next);  // pacing of the simulated board only
        }
        // At closeMidFrame's index half the frame goes out and the stream ends.
        const size_t bytes =
            static_cast<int64_t>(index) == m_settings.closeMidFrame ? frameBytes / 2 : frameBytes;
        const uint8_t* data = frame.data() + (counterFrames ? 2 * size_t{thisCounter} : 0);
        // The peer's end stops the stream; only a whole frame sent is counted.
        if (!SendAll(fd, data, bytes, true) || bytes != frameBytes) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_framesSent;
    }
}
