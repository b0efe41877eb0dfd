#include "support/Loopback.h"

#include "support/TestPaths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace Loopback {

namespace {
// Port and address are stored in network byte order; port 0 lets bind pick an ephemeral port.
sockaddr_in LocalAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
}  // namespace

Pair MakePair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LocalAddress(0);
    socklen_t length = sizeof(address);
    // Binding port 0 and then calling getsockname reads back the port the kernel chose; a backlog
    // of 1 is enough for the single connect.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        throw std::runtime_error("loopback listener failed");
    }
    Pair pair;
    // The connect completes into the listen queue before accept runs, so one thread can do both
    // without blocking.
    pair.client = ConnectTo(ntohs(address.sin_port));
    pair.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (pair.client < 0 || pair.server < 0) {
        throw std::runtime_error("loopback connect failed");
    }
    return pair;
}

namespace {

// A successful bind shows no socket holds the port right now. The probe is closed at once, so
// nothing stays reserved. False also when no socket could be made, so Next then skips the port.
bool IsFreeNow(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    const sockaddr_in address = LocalAddress(port);
    const bool free =
        ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return free;
}

}  // namespace

// m_unusable is declared before m_file, so it already exists when OpenLockFile writes into it.
// m_start spreads processes over the range: pid 12345 with 240 blocks starts at block 105.
PortBlocks::PortBlocks(const std::string& lockFile, int firstPort, int blockSize, int blocks)
    : m_file(TestPaths::OpenLockFile(lockFile, m_unusable)),
      m_firstPort(firstPort),
      m_blockSize(blockSize),
      m_blocks(blocks),
      m_start(static_cast<int>(::getpid() % blocks)),
      m_taken(static_cast<size_t>(blocks), false) {}

PortBlocks::~PortBlocks() {
    if (m_file >= 0) {
        ::close(m_file);  // frees every block of this holder
    }
}

// Scans every block once, wrapping from m_start, and skips blocks this holder already used up. An
// open-file-description lock belongs to m_file, not the process, so it conflicts with any other
// open of the file and lasts until m_file is closed.
bool PortBlocks::TakeBlock() {
    for (int i = 0; i < m_blocks; ++i) {
        const int block = (m_start + i) % m_blocks;
        if (m_taken[static_cast<size_t>(block)]) {
            continue;
        }
        // A byte of the file per block, locked for this open file until it is closed.
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = block;
        range.l_len = 1;
        int locked;
        do {
            locked = ::fcntl(m_file, F_OFD_SETLK, &range);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            m_taken[static_cast<size_t>(block)] = true;
            m_block = block;
            // Restarts the walk at the first port of the new block.
            m_next = 0;
            return true;
        }
    }
    return false;
}

// Ports that are not free are passed for good, because m_next has already moved past them. m_block
// starts at -1, so the first call takes a block. With firstPort 20000, blockSize 50 and block 105,
// the ports are 25250 to 25299.
int PortBlocks::Next() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file < 0) {
        throw std::runtime_error("no loopback port: " + m_unusable);
    }
    for (;;) {
        while (m_block >= 0 && m_next < m_blockSize) {
            const int port = m_firstPort + m_block * m_blockSize + m_next++;
            if (IsFreeNow(port)) {
                return port;
            }
        }
        if (!TakeBlock()) {
            throw std::runtime_error("no free loopback port: every block is used or held");
        }
    }
}

int FreePort() {
    // Ports below the kernel's range for outgoing connections (32768 and up on Linux): a port
    // handed out there can be taken by any test's client socket before the server binds it.
    // A port that is merely free now could be handed to a second process before the first one's
    // server binds it (a test host starts slowly on a loaded machine): ports come from blocks
    // held through a lock file that every test run on this machine shares. Never destroyed:
    // servers may ask for ports until the program ends.
    static PortBlocks* const blocks =
        new PortBlocks(TestPaths::SharedLockPath("korvante-test-ports.lock"), 20000, 50, 240);
    // 240 blocks of 50 from 20000 cover 20000 to 31999. The static is built once even with
    // concurrent first calls, and Next serialises later calls.
    return blocks->Next();
}

int ConnectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    const sockaddr_in address = LocalAddress(port);
    // A failed connect closes its socket, so -1 leaves nothing open.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool WriteAll(int socket, const void* bytes, std::size_t length) {
    const char* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process. Short sends loop on the rest.
        const ssize_t sent = ::send(socket, data + done, length - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool WriteAll(int socket, const std::string& bytes) {
    return WriteAll(socket, bytes.data(), bytes.size());
}

// The timeout bounds each wait, not the whole read. A recv of 0 (peer closed) returns false; bytes
// read before that stay in the buffer.
bool ReadExactly(int socket, void* bytes, std::size_t length, int timeoutMs) {
    char* data = static_cast<char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        pollfd fd{socket, POLLIN, 0};
        const int ready = ::poll(&fd, 1, timeoutMs);
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        const ssize_t received = ::recv(socket, data + done, length - done, 0);
        if (received <= 0) {
            if (received < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(received);
    }
    return true;
}

FullListener::FullListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LocalAddress(0);
    socklen_t length = sizeof(address);
    // Backlog 0 keeps the queue as short as the kernel allows, so few fillers are needed.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback listener failed");
    }
    m_port = ntohs(address.sin_port);
    // Connect until one connect stays unanswered: the queue is full from then on.
    for (int i = 0; i < 64; ++i) {
        // Nonblocking, so connect returns at once. Writable within 300 ms means the handshake was
        // answered; a poll result of 0 means no answer, so the queue is full. Fillers stay open to
        // keep it full.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0) {
            break;
        }
        m_fillers.push_back(filler);
        (void)::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        pollfd wait{filler, POLLOUT, 0};
        if (::poll(&wait, 1, 300) == 0) {
            return;
        }
    }
    throw std::runtime_error("accept queue never filled");
}

FullListener::~FullListener() {
    for (int filler : m_fillers) {
        ::close(filler);
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

void Abort(int socket) {
    // Linger on with a zero timeout makes close send a reset and drop unsent data.
    linger hard{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(socket);
}

void Close(int socket) {
    if (socket >= 0) {
        ::close(socket);
    }
}

// Each whitespace-separated token is parsed as base 16 and cut to one char: "00 61" gives bytes
// 0x00 and 0x61. std::stoul throws on a token that is not hex.
std::string Bytes(const std::string& hex) {
    std::istringstream in(hex);
    std::string result;
    std::string item;
    while (in >> item) {
        result.push_back(static_cast<char>(std::stoul(item, nullptr, 16)));
    }
    return result;
}

}  // namespace Loopback
