/*
 * Checks that a listening IPv4 socket can really be reached by opening a short-lived connection to
 * its own bound address and port. Try reads that address with getsockname, makes a nonblocking
 * socket and hands it to Connect. Connect waits with poll until the socket is writable or the
 * limit passes, then reads the outcome from SO_ERROR. The probe socket is closed on every path
 * once it is made, and the listening socket is only read.
 */
#include "platform/SelfConnect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Returns 0 or an errno value rather than a bool, so Try can pass the system's reason on. A
// nonblocking connect that does not finish at once reports EINPROGRESS and is waited for below.
int Connect(int socket, const sockaddr_in& to, std::chrono::milliseconds limit) {
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS) {
        return errno;
    }
    // The deadline is fixed once, so a poll cut short by a signal resumes with only the time left,
    // not the whole limit again.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ETIMEDOUT;
        }
        pollfd entry{socket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return errno;
        }
        if (ready == 0) {
            return ETIMEDOUT;
        }
        // Writability only says the attempt ended; SO_ERROR tells whether it succeeded, for
        // instance ECONNREFUSED when nothing accepts.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return errno;
        }
        return error;
    }
}

}  // namespace

int SelfConnect::Try(int listeningSocket, std::chrono::milliseconds limit, sockaddr_in* from) {
    sockaddr_in to{};
    socklen_t length = sizeof to;
    if (::getsockname(listeningSocket, reinterpret_cast<sockaddr*>(&to), &length) != 0) {
        return errno;
    }
    if (to.sin_family != AF_INET) {
        return EAFNOSUPPORT;
    }
    // Nonblocking, so connect returns at once and the limit is kept by poll in Connect.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return errno;
    }
    int error = Connect(socket, to, limit);
    if (error == 0 && from != nullptr) {
        length = sizeof *from;
        if (::getsockname(socket, reinterpret_cast<sockaddr*>(from), &length) != 0) {
            error = errno;
        }
    }
    ::close(socket);
    return error;
}
