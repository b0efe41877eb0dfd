/*
 * Wraps the POSIX IPv4 stream sockets of one connection object: an outgoing command connection, a
 * device's command and data pair, an accepted connection, a single listener, or one or more
 * data-port listeners that each take one client. Every wait polls the socket together with an
 * eventfd wake descriptor, so Stop sets the stop flag, signals the eventfd and shuts every socket
 * down to end waits at once; a thread-local deadline set through WaitDeadline bounds waits
 * further. Descriptors live in atomics and are replaced or closed under m_socketMutex, each close
 * taking its descriptor by exchange. Received bytes beyond what a caller asked for stay in a
 * per-socket pending string for the next receive.
 */
#include "core/SocketBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Component name and text printed when send reports ENOBUFS.
const char* const kSendComponent = "DataPort";
const char* const kOverflowText = "Buffer overflow\n";

// A stop wakes every wait at once through the wake descriptor; this bound only guards against a
// stop flag set without it.
constexpr int kWaitBoundMs = 100;

// The calling thread's wait deadline; none while it is the largest time point.
thread_local std::chrono::steady_clock::time_point t_waitDeadline =
    std::chrono::steady_clock::time_point::max();

// The poll timeout for the next round, or -1 when the thread's deadline has passed.
int NextPollTimeout() {
    // With no deadline set, polls run in rounds of kWaitBoundMs so the stop flag is rechecked at
    // least that often.
    if (t_waitDeadline == std::chrono::steady_clock::time_point::max()) {
        return kWaitBoundMs;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        t_waitDeadline - std::chrono::steady_clock::now());
    // duration_cast truncates, so less than a millisecond left counts as passed: 250 ms left gives
    // 100, 40 ms gives 40, 0.6 ms gives -1.
    if (left.count() <= 0) {
        return -1;
    }
    return static_cast<int>(std::min<long long>(left.count(), kWaitBoundMs));
}

sockaddr_in MakeAddress(const SocketAddress& address) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    // Only the low 16 bits of the port are used: 70000 becomes 4464.
    result.sin_port = htons(static_cast<uint16_t>(address.port & 0xFFFF));
    // inet_addr yields INADDR_NONE for text it cannot parse.
    result.sin_addr.s_addr = inet_addr(address.host.c_str());
    return result;
}

int NewStreamSocket() {
    // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void ShutdownSocket(int socket) {
    if (socket != SocketBase::kInvalidSocket) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

// Callers hold the socket mutex.
void CloseSocketAtomic(std::atomic<int>& socket) {
    // The exchange hands the descriptor to exactly one closer, and the slot reads invalid before
    // the number is released for reuse.
    const int old = socket.exchange(SocketBase::kInvalidSocket);
    if (old != SocketBase::kInvalidSocket) {
        ::shutdown(old, SHUT_RDWR);
        ::close(old);
    }
}

// Errors accept reports for a peer that vanished before it was taken; the listener goes on.
bool IsTransientAcceptError(int error) {
    // These codes mean only the one pending connection failed; WaitForClients keeps polling on
    // them and gives up on any other.
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Accepted kinds get one send slot aimed at the command socket, but no socket is made here;
// AttachConnection stores one.
SocketBase::SocketBase(SocketKind kind) {
    m_kind = kind;
    OpenWake();
    if (kind == SocketKind::kAcceptedConnection || kind == SocketKind::kAcceptedWithAddress) {
        m_count = 1;
        m_sendTarget = SendTarget::kConnection;
        if (kind == SocketKind::kAcceptedWithAddress) {
            m_addressLength = sizeof(sockaddr_in);
        }
    } else {
        m_valid = false;
    }
}

SocketBase::SocketBase(SocketKind kind, const SocketAddress& address) {
    m_kind = kind;
    OpenWake();
    // An outgoing connection only creates its command socket here; Connect makes the connection.
    if (kind == SocketKind::kOutgoingConnection) {
        CreateSocket(address);
    } else if (kind == SocketKind::kDataPortListener) {
        m_sendTarget = SendTarget::kClients;
        AllocateTables(1, true);
        SetupListening(0, address);
    } else {
        m_valid = false;
    }
}

SocketBase::SocketBase(SocketKind kind, const SocketAddressList& addresses) {
    m_kind = kind;
    OpenWake();
    if (kind == SocketKind::kDataPortListeners) {
        m_sendTarget = SendTarget::kClients;
        // One listen slot and one client slot per address; an empty list leaves zero slots, so
        // Send does nothing and WaitForClients returns true at once.
        AllocateTables(static_cast<int>(addresses.size()), true);
        // Every address is set up; a failure on any one leaves the object invalid.
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            SetupListening(static_cast<int>(i), addresses[i]);
        }
    } else {
        m_valid = false;
    }
}

SocketBase::SocketBase(SocketKind kind, const SocketAddress& address, int backlog) {
    m_kind = kind;
    OpenWake();
    // A plain listener has no client slots, so WaitForClients returns false for it.
    if (kind == SocketKind::kListener) {
        m_backlog = backlog;
        AllocateTables(1, false);
        SetupListening(0, address);
    } else {
        m_valid = false;
    }
}

SocketBase::SocketBase(SocketKind kind, const SocketAddress& commandAddress,
                       const SocketAddress& dataAddress) {
    m_kind = kind;
    OpenWake();
    // Device connections: a command socket toward commandAddress and a data socket toward
    // dataAddress, connected later through Connect and ConnectData.
    if (kind == SocketKind::kDeviceConnections) {
        m_count = 1;
        m_sendTarget = SendTarget::kConnection;
        CreateSocket(commandAddress);
        m_dataAddress = MakeAddress(dataAddress);
        // ConnectData replaces this socket with a fresh one on each call; a failure to make it
        // still marks the object invalid.
        const int data = NewStreamSocket();
        if (data < 0) {
            m_valid = false;
        }
        m_dataSocket.store(data < 0 ? kInvalidSocket : data);
    } else {
        m_valid = false;
    }
}

SocketBase::~SocketBase() {
    // Sockets are closed first, the wake descriptor last.
    CloseAll();
    if (m_wakeFd != kInvalidSocket) {
        ::close(m_wakeFd);
    }
}

void SocketBase::OpenWake() {
    // Non-blocking, so draining an unsignalled eventfd never blocks; without a wake descriptor the
    // object is invalid and waits poll the socket alone in bounded rounds.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        m_wakeFd = kInvalidSocket;
        m_valid = false;
    }
}

void SocketBase::AllocateTables(int slots, bool withClients) {
    m_addresses.assign(static_cast<std::size_t>(slots), sockaddr_in{});
    // std::atomic can be neither copied nor moved, so the vectors are built anew rather than
    // resized, and each slot is set to kInvalidSocket explicitly.
    m_listenSockets = std::vector<std::atomic<int>>(static_cast<std::size_t>(slots));
    for (auto& socket : m_listenSockets) {
        socket.store(kInvalidSocket);
    }
    m_clientSockets = std::vector<std::atomic<int>>(withClients ? slots : 0);
    for (auto& socket : m_clientSockets) {
        socket.store(kInvalidSocket);
    }
    // m_count is the number of send slots Send walks.
    m_count = slots;
}

void SocketBase::SetupListening(int index, const SocketAddress& address) {
    // A host that is no dotted IPv4 address would become 255.255.255.255, which binds.
    in_addr host{};
    // c_str would cut a host with an embedded NUL short, so such text is refused along with
    // anything inet_pton does not read as a dotted IPv4 address.
    if (address.host.find('\0') != std::string::npos ||
        ::inet_pton(AF_INET, address.host.c_str(), &host) != 1) {
        FailSetup(EINVAL);
        return;
    }
    m_addresses[index] = MakeAddress(address);
    const int socket = NewStreamSocket();
    if (socket < 0) {
        FailSetup(errno);
        return;
    }
    // Stored before the remaining steps, so a later failure still leaves the descriptor for
    // CloseAll to close.
    m_listenSockets[index].store(socket);
    m_addressLength = sizeof(sockaddr_in);
    if (!SetNonBlocking(socket)) {
        FailSetup(errno);
        return;
    }
    // SO_REUSEADDR lets a restart bind a port still held in TIME_WAIT; its failure is ignored.
    const int reuse = 1;
    (void)::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&m_addresses[index]),
               sizeof(sockaddr_in)) != 0) {
        FailSetup(errno);
        return;
    }
    // m_backlog bounds the queue of connections not yet accepted.
    if (::listen(socket, m_backlog) != 0) {
        FailSetup(errno);
    }
}

void SocketBase::FailSetup(int error) {
    m_valid = false;
    // Only the first error is kept: a bind failing with EADDRINUSE on slot 0 and then EINVAL on
    // slot 1 leaves EADDRINUSE.
    if (m_setupError == 0) {
        m_setupError = error;
    }
}

void SocketBase::CreateSocket(const SocketAddress& address) {
    m_commandAddress = MakeAddress(address);
    m_addressLength = sizeof(sockaddr_in);
    // Any earlier command socket is closed under the mutex first, so calling this again starts
    // over with a fresh, unconnected socket.
    std::lock_guard<std::mutex> lock(m_socketMutex);
    CloseSocketAtomic(m_commandSocket);
    const int socket = NewStreamSocket();
    if (socket < 0) {
        m_valid = false;
        return;
    }
    m_commandSocket.store(socket);
}

void SocketBase::CloseSocket() {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    CloseSocketAtomic(m_commandSocket);
}

void SocketBase::CloseAll() {
    // Afterwards the tables are empty, so index lookups give kInvalidSocket or an empty address.
    std::lock_guard<std::mutex> lock(m_socketMutex);
    CloseSocketAtomic(m_commandSocket);
    CloseSocketAtomic(m_dataSocket);
    for (auto& socket : m_clientSockets) {
        CloseSocketAtomic(socket);
    }
    for (auto& socket : m_listenSockets) {
        CloseSocketAtomic(socket);
    }
    m_clientSockets.clear();
    m_listenSockets.clear();
    m_addresses.clear();
}

void SocketBase::ShutdownAll() {
    // No descriptor is closed meanwhile, so no number is shut down after another socket got it.
    std::lock_guard<std::mutex> lock(m_socketMutex);
    // shutdown makes polls on these sockets report hangup or end of stream, while the descriptor
    // numbers stay owned until CloseAll.
    ShutdownSocket(m_commandSocket.load());
    ShutdownSocket(m_dataSocket.load());
    for (auto& socket : m_clientSockets) {
        ShutdownSocket(socket.load());
    }
    for (auto& socket : m_listenSockets) {
        ShutdownSocket(socket.load());
    }
}

void SocketBase::Stop() {
    // The flag is set before the wake so a waiter that wakes sees IsStopped and returns kStopped
    // instead of draining the signal; the shutdown also ends waits polled without a wake
    // descriptor.
    ThreadBase::Stop();
    if (m_wakeFd != kInvalidSocket) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof(one));
    }
    ShutdownAll();
}

bool SocketBase::SetNonBlocking(int socket, bool nonBlocking) {
    // Only O_NONBLOCK changes; the other status flags are kept.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0;
}

// EBADF and ENOTSOCK count too: a descriptor already closed under the object means the connection
// is gone.
bool SocketBase::IsConnectionLostError(int error) {
    switch (error) {
        case ENOTSOCK:
        case ENETDOWN:
        case ENETRESET:
        case ECONNABORTED:
        case ECONNRESET:
        case ENOTCONN:
        case ESHUTDOWN:
        case ETIMEDOUT:
        case EPIPE:
        case EBADF:
            return true;
        default:
            return false;
    }
}

// Reads errno, so it must run right after the failing socket call.
bool SocketBase::IsConnectionLost() {
    return IsConnectionLostError(errno);
}

void SocketBase::AttachConnection(int socket, const sockaddr_in& peer) {
    // Stored without the mutex and without closing a command socket held before.
    m_commandSocket.store(socket);
    m_commandAddress = peer;
    m_addressLength = sizeof(sockaddr_in);
}

int SocketBase::GetListeningSocket(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_listenSockets.size()) {
        return kInvalidSocket;
    }
    return m_listenSockets[index].load();
}

sockaddr_in SocketBase::GetAddress(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_addresses.size()) {
        return sockaddr_in{};
    }
    return m_addresses[index];
}

int SocketBase::GetListeningPort(int index) const {
    const int socket = GetListeningSocket(index);
    if (socket == kInvalidSocket) {
        return 0;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    // getsockname reports the port actually bound, so a listener set up on port 0 gives the port
    // the kernel chose; 0 means no socket or a failed query.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return 0;
    }
    return ntohs(bound.sin_port);
}

std::string SocketBase::HostText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) == nullptr) {
        return {};
    }
    return text;
}

int SocketBase::ClientSocketAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_clientSockets.size()) {
        return kInvalidSocket;
    }
    return m_clientSockets[index].load();
}

SocketBase::WaitDeadline::WaitDeadline(std::chrono::milliseconds limit)
    : m_previous(t_waitDeadline) {
    t_waitDeadline = std::min(t_waitDeadline, std::chrono::steady_clock::now() + limit);
}

SocketBase::WaitDeadline::~WaitDeadline() {
    t_waitDeadline = m_previous;
}

SocketBase::Wait SocketBase::WaitFor(int socket, short events) {
    // An invalid descriptor fails at once instead of being polled.
    if (socket == kInvalidSocket) {
        return Wait::kError;
    }
    for (;;) {
        if (IsStopped()) {
            return Wait::kStopped;
        }
        // A passed deadline ends the wait as an error, the same result as a failed poll.
        const int timeout = NextPollTimeout();
        if (timeout < 0) {
            return Wait::kError;
        }
        pollfd fds[2] = {{socket, events, 0}, {m_wakeFd, POLLIN, 0}};
        // Without a wake descriptor only the socket is polled, and a stop is noticed at the next
        // bounded round.
        const int ready = ::poll(fds, m_wakeFd == kInvalidSocket ? 1 : 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Wait::kError;
        }
        if (ready == 0) {
            // A round that timed out loops back to recheck the stop flag and the deadline.
            continue;
        }
        // Reading the eventfd resets its counter to zero, so a stale wake does not make every
        // later poll return at once.
        if (fds[1].revents != 0) {
            if (IsStopped()) {
                return Wait::kStopped;
            }
            // A wake left over from a stop that was reset since.
            uint64_t value = 0;
            (void)!::read(m_wakeFd, &value, sizeof(value));
        }
        // POLLNVAL means the descriptor is not open; any other result such as POLLERR or POLLHUP
        // counts as ready, so the following recv or send reports the condition.
        if (fds[0].revents & POLLNVAL) {
            return Wait::kError;
        }
        if (fds[0].revents != 0) {
            return Wait::kReady;
        }
    }
}

SocketBase::Wait SocketBase::WaitReadable(int socket) {
    return WaitFor(socket, POLLIN);
}

SocketBase::Wait SocketBase::WaitWritable(int socket) {
    return WaitFor(socket, POLLOUT);
}

// Reads at most kReceiveChunk bytes into area and appends them to pending; error receives errno
// only for kRecvError.
SocketBase::Fill SocketBase::ReadChunk(int socket, std::string& pending, char* area, int* error) {
    for (;;) {
        const Wait wait = WaitReadable(socket);
        if (wait == Wait::kStopped) {
            return Fill::kStopped;
        }
        if (wait == Wait::kError) {
            return Fill::kWaitError;
        }
        const ssize_t received = ::recv(socket, area, kReceiveChunk, MSG_DONTWAIT);
        if (received > 0) {
            pending.append(area, static_cast<std::size_t>(received));
            return Fill::kData;
        }
        if (received == 0) {
            return Fill::kClosed;
        }
        const int code = errno;
        // Readiness can be spurious; EAGAIN and EINTR loop back to wait again unless the object is
        // stopped.
        if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
            if (IsStopped()) {
                return Fill::kStopped;
            }
            continue;
        }
        if (error != nullptr) {
            *error = code;
        }
        return Fill::kRecvError;
    }
}

SocketBase::Fill SocketBase::FillPending(int socket, std::string& pending, char* area,
                                         std::size_t count, int* error) {
    const std::size_t before = pending.size();
    // Loops until pending holds count bytes; it may end up holding more, which stay for the next
    // call.
    while (pending.size() < count) {
        const Fill fill = ReadChunk(socket, pending, area, error);
        // On failure pending is cut back to its size on entry: with 3 bytes held and 10 asked, 4
        // more followed by a close leave the 3.
        if (fill != Fill::kData) {
            // Bytes received during a failed call are dropped.
            pending.resize(before);
            return fill;
        }
    }
    return Fill::kData;
}

SocketBase::Fill SocketBase::ReceiveFrom(int socket, std::string& pending, char* area, void* buffer,
                                         unsigned count) {
    char* out = static_cast<char*>(buffer);
    const std::size_t held = pending.size();
    // The direct path is taken only when the bytes still missing are at least kReceiveChunk;
    // smaller requests go through pending.
    if (held < count && count - held >= kReceiveChunk) {
        // Large blocks go straight into the caller's buffer: read no more than is asked for,
        // so nothing is left over and nothing is copied twice. A stream that keeps up has the
        // bytes queued already: the wait comes only once a receive has emptied the socket.
        if (socket == kInvalidSocket) {
            return Fill::kWaitError;
        }
        // Held bytes are not read again: reading starts at offset held, and they are copied to the
        // front of the buffer at the end.
        std::size_t filled = held;
        bool drained = false;
        // A failed return leaves pending as it was; the caller's buffer then holds no defined
        // result.
        while (filled < count) {
            if (drained) {
                const Wait wait = WaitReadable(socket);
                if (wait == Wait::kStopped) {
                    return Fill::kStopped;
                }
                if (wait == Wait::kError) {
                    return Fill::kWaitError;
                }
            } else if (IsStopped()) {
                return Fill::kStopped;
            }
            const std::size_t wanted = count - filled;
            const ssize_t received = ::recv(socket, out + filled, wanted, MSG_DONTWAIT);
            if (received > 0) {
                filled += static_cast<std::size_t>(received);
                // A short read means the socket is empty, so the next round waits; a full read
                // tries again at once. Asking 64 KiB and getting 20 KiB sets drained, so the next
                // recv follows WaitReadable.
                drained = static_cast<std::size_t>(received) < wanted;
                continue;
            }
            if (received == 0) {
                return Fill::kClosed;
            }
            const int code = errno;
            if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
                if (IsStopped()) {
                    return Fill::kStopped;
                }
                // EAGAIN means the socket is empty and needs a wait; EINTR only retries the recv.
                drained = code != EINTR;
                continue;
            }
            (void)IsConnectionLost();
            return Fill::kRecvError;
        }
        std::memcpy(out, pending.data(), held);
        pending.clear();
        return Fill::kData;
    }
    int error = 0;
    const Fill fill = FillPending(socket, pending, area, count, &error);
    if (fill != Fill::kData) {
        return fill;
    }
    std::memcpy(out, pending.data(), count);
    // Bytes beyond count stay in pending for the next receive on this socket.
    pending.erase(0, count);
    return Fill::kData;
}

bool SocketBase::Receive(void* buffer, unsigned count) {
    // An empty request counts as done here, while ReceiveData below counts it as failure.
    if (count == 0) {
        return true;
    }
    return ReceiveFrom(m_commandSocket.load(), m_commandPending, m_commandArea, buffer, count) ==
           Fill::kData;
}

bool SocketBase::ReceiveData(void* buffer, unsigned count) {
    if (count == 0) {
        return false;
    }
    const Fill fill = ReceiveFrom(m_dataSocket.load(), m_dataPending, m_dataArea, buffer, count);
    if (fill == Fill::kStopped) {
        // The receiving thread may be started again on this object.
        ResetStop();
    }
    return fill == Fill::kData;
}

bool SocketBase::ConnectBounded(int socket, const sockaddr_in& address) {
    // A peer whose listen queue is full never answers: without a bound the connect would hang for
    // the kernel's full retry time (minutes), holding the caller and any server stop.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    // The socket is made non-blocking for the connect, and its original flags are restored
    // afterwards whatever the outcome.
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    bool connected = false;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in)) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        // The deadline bounds the writability wait to m_connectTimeout; once it passes, WaitFor
        // reports kError and the connect counts as failed.
        WaitDeadline deadline{m_connectTimeout};
        if (WaitWritable(socket) == Wait::kReady) {
            int error = 0;
            socklen_t length = sizeof(error);
            // Writability alone is no success: SO_ERROR holds the result of the background
            // connect, such as ECONNREFUSED.
            connected =
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    (void)::fcntl(socket, F_SETFL, flags);
    return connected;
}

bool SocketBase::Connect() {
    const int socket = m_commandSocket.load();
    if (socket == kInvalidSocket) {
        return false;
    }
    if (!ConnectBounded(socket, m_commandAddress)) {
        return false;
    }
    // Only a successful connect sets m_connected; SendAll clears it when the peer is lost.
    m_connected.store(true);
    return true;
}

bool SocketBase::ConnectData() {
    // Every data connection gets a fresh socket: one that was connected or shut down before
    // can never connect again.
    int socket = kInvalidSocket;
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        // Closing the old socket and storing the new one under the mutex means ShutdownAll never
        // shuts down a released number; the connect runs outside the lock, so Stop can reach the
        // socket while it waits.
        CloseSocketAtomic(m_dataSocket);
        socket = NewStreamSocket();
        if (socket < 0) {
            return false;
        }
        m_dataSocket.store(socket);
    }
    // Bytes pending from the previous data connection are dropped.
    m_dataPending.clear();
    return ConnectBounded(socket, m_dataAddress);
}

bool SocketBase::SendAll(int socket, const char* bytes, int length) {
    int position = 0;
    // length is an int: zero or a negative length sends nothing and reports success.
    while (position < length) {
        if (IsStopped()) {
            return false;
        }
        const ssize_t sent =
            ::send(socket, bytes + position, static_cast<std::size_t>(length - position),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            position += static_cast<int>(sent);
            continue;
        }
        // A send that returns 0 is handled like EAGAIN.
        const int code = sent < 0 ? errno : EAGAIN;
        if (code == EINTR) {
            continue;
        }
        if (code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS) {
            if (code == ENOBUFS) {
                // ENOBUFS is reported on stdout and then waited out like a full send buffer.
                std::printf("%s ERROR: %s\n", kSendComponent, kOverflowText);
                std::fflush(stdout);
            }
            // A slow peer: wait until it takes bytes again.
            if (WaitWritable(socket) != Wait::kReady) {
                return false;
            }
            continue;
        }
        if (IsConnectionLostError(code)) {
            // m_connected is cleared only for errors that mean the peer is gone.
            m_connected.store(false);
        }
        // Any other hard error ends the send; retrying could never succeed.
        return false;
    }
    return true;
}

bool SocketBase::Send(const void* buffer, int length) {
    // An object with no send slots, such as one built from an empty address list, takes any send
    // as done.
    if (m_count <= 0) {
        return true;
    }
    if (m_sendTarget == SendTarget::kNone) {
        return false;
    }
    const char* bytes = static_cast<const char*>(buffer);
    // Clients get the bytes slot by slot; the first failure ends the call, so later slots miss
    // this buffer.
    for (int slot = 0; slot < m_count; ++slot) {
        const int target =
            m_sendTarget == SendTarget::kConnection ? m_commandSocket.load() : ClientSocketAt(slot);
        if (!SendAll(target, bytes, length)) {
            return false;
        }
    }
    return true;
}

bool SocketBase::WaitForClients() {
    const std::size_t slots = m_listenSockets.size();
    if (m_clientSockets.size() < slots) {
        // The listener accepts its clients itself.
        return false;
    }
    // accepted marks slots that got a client in this call; each round polls only the others, plus
    // the wake descriptor as the last entry.
    std::vector<bool> accepted(slots, false);
    std::vector<pollfd> fds;
    std::vector<std::size_t> slotOf;
    fds.reserve(slots + 1);
    slotOf.reserve(slots);
    std::size_t remaining = slots;
    while (remaining > 0) {
        if (IsStopped()) {
            return false;
        }
        fds.clear();
        slotOf.clear();
        // slotOf maps each polled entry back to its slot, since accepted slots drop out of fds.
        for (std::size_t i = 0; i < slots; ++i) {
            if (!accepted[i]) {
                fds.push_back({m_listenSockets[i].load(), POLLIN, 0});
                slotOf.push_back(i);
            }
        }
        fds.push_back({m_wakeFd, POLLIN, 0});
        // kWaitBoundMs bounds each round so the stop flag is rechecked even without a wake.
        const int ready = ::poll(fds.data(), fds.size(), kWaitBoundMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (ready == 0) {
            continue;
        }
        if (fds.back().revents != 0) {
            if (IsStopped()) {
                return false;
            }
            uint64_t value = 0;
            (void)!::read(m_wakeFd, &value, sizeof(value));
        }
        for (std::size_t k = 0; k < slotOf.size(); ++k) {
            if (fds[k].revents == 0) {
                continue;
            }
            if (fds[k].revents & POLLNVAL) {
                return false;
            }
            const std::size_t i = slotOf[k];
            sockaddr_in peer{};
            socklen_t length = sizeof(peer);
            // The client is made non-blocking, matching the MSG_DONTWAIT sends and the poll-based
            // waits.
            const int client = ::accept4(fds[k].fd, reinterpret_cast<sockaddr*>(&peer), &length,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) {
                // A transient error skips this listener for the round only; it is polled again
                // next time.
                if (!IsTransientAcceptError(errno)) {
                    return false;
                }
                if (IsStopped()) {
                    return false;
                }
                continue;
            }
            // A peer that AcceptPeer refuses is closed, and its slot keeps waiting for another
            // client.
            if (!AcceptPeer(static_cast<int>(i), peer)) {
                ::close(client);
                continue;
            }
            std::lock_guard<std::mutex> lock(m_socketMutex);
            // A client left in this slot by an earlier call is closed before the new one takes its
            // place, and the slot's address becomes the peer's.
            CloseSocketAtomic(m_clientSockets[i]);
            m_clientSockets[i].store(client);
            m_addresses[i] = peer;
            accepted[i] = true;
            --remaining;
        }
    }
    // Reached only once every slot holds a client accepted in this call.
    return true;
}
