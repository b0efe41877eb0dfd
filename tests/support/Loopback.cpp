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
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        throw std::runtime_error("loopback listener failed");
    }
    Pair pair;
    pair.client = ConnectTo(ntohs(address.sin_port));
    pair.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (pair.client < 0 || pair.server < 0) {
        throw std::runtime_error("loopback connect failed");
    }
    return pair;
}

namespace {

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

// Takes one byte of the shared lock file for this process (until it ends); false when another
// process holds it.
bool LockByte(int file, int index, bool wait) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = index;
    range.l_len = 1;
    int result;
    do {
        result = ::fcntl(file, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

int FreePort() {
    // Ports below the kernel's range for outgoing connections (32768 and up on Linux): a port
    // handed out there can be taken by any test's client socket before the server binds it.
    // A port that is free now may be handed to a second process before the first one's server
    // binds it (a test host starts slowly on a loaded machine): the range is split into blocks,
    // each held by one process at a time through a byte of a lock file shared by every test
    // run on this machine, and a process hands out ports of its own blocks only.
    constexpr int kFirst = 20000;
    constexpr int kBlockSize = 50;
    constexpr int kBlocks = 240;
    static std::mutex mutex;
    static int file = -2;  // the lock file; -1 when it cannot be had
    static int block = -1;
    static int next = kBlockSize;
    static int blocksTried = 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (file == -2) {
        file = ::open(TestPaths::SharedLockPath("korvante-test-ports.lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    const int first = static_cast<int>(::getpid() % kBlocks);
    for (int handedOut = 0; handedOut < kBlocks * kBlockSize; ++handedOut) {
        if (next == kBlockSize) {
            // The next block no process holds; without the lock file, the next block.
            do {
                block = (first + blocksTried++) % kBlocks;
            } while (file >= 0 && blocksTried <= kBlocks && !LockByte(file, block, false));
            if (file >= 0 && blocksTried > kBlocks) {
                // Every block is held: wait until a process ends and frees one.
                block = (first + blocksTried++) % kBlocks;
                LockByte(file, block, true);
            }
            next = 0;
        }
        const int port = kFirst + block * kBlockSize + next++;
        if (IsFreeNow(port)) {
            return port;
        }
    }
    throw std::runtime_error("no free loopback port");
}

int ConnectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    const sockaddr_in address = LocalAddress(port);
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
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback listener failed");
    }
    m_port = ntohs(address.sin_port);
    // Connect until one connect stays unanswered: the queue is full from then on.
    for (int i = 0; i < 64; ++i) {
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
    linger hard{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(socket);
}

void Close(int socket) {
    if (socket >= 0) {
        ::close(socket);
    }
}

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
