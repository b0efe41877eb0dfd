#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

int FreePort() {
    // Ports below the kernel's range for outgoing connections (32768 and up on Linux): a port
    // handed out there can be taken by any test's client socket before the server binds it.
    // The process id spreads test programs running side by side over the range.
    constexpr int kFirst = 20000;
    constexpr int kCount = 12000;
    static std::atomic<int> next{static_cast<int>(::getpid() % kCount)};
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int port = kFirst + (next.fetch_add(97) % kCount + kCount) % kCount;
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) {
            break;
        }
        const sockaddr_in address = LocalAddress(port);
        const bool free =
            ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(socket);
        if (free) {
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
