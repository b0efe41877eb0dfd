/*
 * Carries framed messages over Unix stream sockets. Send connects to a path, writes one message
 * and hands the socket to the caller. MessageListener binds the path and accepts connections from
 * the same user only. In Serve it reads each connection and passes every complete message to the
 * handler. A frame is dwData in 8 bytes and the length in 4, both little-endian, then the data.
 * The listener and accepted sockets are non-blocking, so no accept or read waits.
 */
#include "platform/MessageLink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Bytes read from one connection per pass, so one busy peer cannot hold the loop.
constexpr size_t kReadPerPass = 256 * 1024;

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path that would not fit is refused rather
    // than cut.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Only processes of the server's own user may talk to its windows.
bool IsOwnUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the peer's credentials as of its connect. A failed query counts as another
    // user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

uint64_t ReadLe(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    // Little-endian: the last byte is shifted in first, so bytes 01 02 give 0x0201.
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void PutLe(std::string& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        // Lowest byte first; the char cast keeps the low 8 bits, so 0x0201 with count 2 gives 01
        // 02.
        out += static_cast<char>(value >> (8 * i));
    }
}

}  // namespace

std::string MessageLink::Encode(uint64_t dwData, const void* data, uint32_t length) {
    std::string bytes;
    bytes.reserve(kHeaderBytes + length);
    PutLe(bytes, dwData, 8);
    PutLe(bytes, length, 4);
    if (length > 0) {
        bytes.append(static_cast<const char*>(data), length);
    }
    return bytes;
}

bool MessageLink::Send(const std::string& path, uint64_t dwData, const void* data, uint32_t length,
                       int* socket) {
    *socket = -1;
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    const std::string bytes = Encode(dwData, data, length);
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has gone into EPIPE instead of a SIGPIPE that would end
        // the process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    *socket = fd;
    // The connected socket now belongs to the caller, who closes it; every failure above closed it
    // and left *socket at -1.
    return true;
}

MessageListener::~MessageListener() {
    Close();
}

MessageListener::MessageListener(MessageListener&& other) noexcept {
    *this = std::move(other);
}

MessageListener& MessageListener::operator=(MessageListener&& other) noexcept {
    if (this != &other) {
        Close();
        // exchange leaves other's descriptor at -1, so its own Close unlinks nothing.
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        other.m_path.clear();
        m_connections = std::move(other.m_connections);
        other.m_connections.clear();
    }
    return *this;
}

bool MessageListener::Create(const std::string& path) {
    Close();
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    ::unlink(path.c_str());
    // The unlink above clears whatever holds the path, since bind fails on an existing name. The
    // backlog matches the connection limit.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, static_cast<int>(MessageLink::kMaxConnections)) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void MessageListener::Close() {
    for (Connection& connection : m_connections) {
        ::close(connection.fd);
    }
    m_connections.clear();
    // Only a bound listener unlinks its path; a moved-from one unlinks nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_path.c_str());
    }
    m_path.clear();
}

void MessageListener::AppendDescriptors(std::vector<int>& fds) const {
    if (m_fd >= 0) {
        fds.push_back(m_fd);
    }
    for (const Connection& connection : m_connections) {
        fds.push_back(connection.fd);
    }
}

void MessageListener::AcceptPending(bool keep) {
    if (m_fd < 0) {
        return;
    }
    for (;;) {
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // ECONNABORTED means one queued client gave up, and another may be waiting. Any other
            // error, EAGAIN included, ends the round.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        // Connections of another user, past the limit, or arriving while keep is false are
        // accepted and closed at once, which empties the backlog.
        if (!keep || !IsOwnUser(fd) || m_connections.size() >= MessageLink::kMaxConnections) {
            ::close(fd);
            continue;
        }
        m_connections.push_back(Connection{fd, {}});
    }
}

void MessageListener::Serve(const MessageLink::Handler& handler) {
    AcceptPending(true);
    // i advances only past a kept connection; an erase shifts the next one into slot i.
    for (size_t i = 0; i < m_connections.size();) {
        if (ReadConnection(m_connections[i], handler)) {
            ++i;
        } else {
            ::close(m_connections[i].fd);
            m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void MessageListener::Discard() {
    for (Connection& connection : m_connections) {
        ::close(connection.fd);
    }
    m_connections.clear();
    // Buffered partial messages are dropped along with their connections, and the backlog is
    // emptied too.
    AcceptPending(false);
}

bool MessageListener::ReadConnection(Connection& connection, const MessageLink::Handler& handler) {
    uint8_t chunk[16 * 1024];
    size_t readThisPass = 0;
    bool open = true;
    // The bound counts received bytes; with 16 KiB chunks, at most 16 reads run before the loop
    // yields with data still queued.
    while (open && readThisPass < kReadPerPass) {
        ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            open = false;
            break;
        }
        if (n == 0) {
            open = false;
            break;
        }
        readThisPass += static_cast<size_t>(n);
        connection.pending.insert(connection.pending.end(), chunk, chunk + n);
        // Whole messages go out as soon as they are complete.
        size_t used = 0;
        while (connection.pending.size() - used >= MessageLink::kHeaderBytes) {
            const uint8_t* head = connection.pending.data() + used;
            // The length is checked as soon as a header is whole, so a header claiming too much
            // ends the connection before pending grows to hold it.
            const uint64_t length64 = ReadLe(head + 8, 4);
            if (length64 > MessageLink::kMaxMessageBytes) {
                std::printf("WindowHandler ERROR: Message of %llu bytes refused.\n",
                            static_cast<unsigned long long>(length64));
                std::fflush(stdout);
                return false;
            }
            const size_t length = static_cast<size_t>(length64);
            // Example: the header and 60 data bytes buffered with a length of 100; 60 < 100, so it
            // waits for more.
            if (connection.pending.size() - used - MessageLink::kHeaderBytes < length) {
                break;
            }
            MessageLink::Message message;
            message.dwData = ReadLe(head, 8);
            message.length = static_cast<uint32_t>(length);
            message.data = head + MessageLink::kHeaderBytes;
            // message.data points into pending and stays valid only during this call, since the
            // erase below moves the bytes.
            handler(message);
            used += MessageLink::kHeaderBytes + length;
        }
        // Handled messages are cut once per chunk, so many small ones cost one erase.
        connection.pending.erase(connection.pending.begin(),
                                 connection.pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // A peer that closed may still have left whole messages; a partial one is dropped.
    return open;
}
