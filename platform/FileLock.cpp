#include "platform/FileLock.h"

#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_failure{0};
std::atomic<int> g_waitBound{FileLock::kWaitMilliseconds};
// The first pause between two tries of Await, and the longest: doubled from the one to the other.
constexpr int kFirstPauseMs = 2;
constexpr int kLongestPauseMs = 50;

bool Unsupported(int error) {
    return error == ENOSYS || error == ENOLCK || error == EOPNOTSUPP;
}

}  // namespace

FileLock::State FileLock::Take(int descriptor, Kind kind, int* error) {
    int failed = g_failure;
    if (failed == 0) {
        const int operation = (kind == Kind::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        int result = -1;
        do {
            result = ::flock(descriptor, operation);
        } while (result != 0 && errno == EINTR);
        failed = result == 0 ? 0 : errno;
    }
    if (error != nullptr) {
        *error = failed;
    }
    return failed == 0             ? State::kHeld
           : failed == EWOULDBLOCK ? State::kBusy
           : Unsupported(failed)   ? State::kUnsupported
                                   : State::kFailed;
}

FileLock::State FileLock::Await(int descriptor, Kind kind, int* error) {
    // flock has no timeout of its own: tried again after short pauses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_waitBound);
    for (int pause = kFirstPauseMs;; pause = std::min(2 * pause, kLongestPauseMs)) {
        const State state = Take(descriptor, kind, error);
        const auto now = std::chrono::steady_clock::now();
        if (state != State::kBusy || now >= deadline) {
            return state;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(pause), deadline - now));
    }
}

bool FileLock::Release(int descriptor) {
    return ::flock(descriptor, LOCK_UN) == 0 || Unsupported(errno);
}

FileLock::FileLock(int descriptor, Kind kind, Wait wait)
    : m_descriptor(descriptor),
      m_kind(kind),
      m_state(wait == Wait::kBounded ? Await(descriptor, kind, &m_error)
                                     : Take(descriptor, kind, &m_error)) {}

FileLock::~FileLock() {
    Let();
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_descriptor(other.m_descriptor),
      m_kind(other.m_kind),
      m_error(other.m_error),
      m_state(other.m_state) {
    other.m_state = State::kFailed;
    other.m_error = EBADF;
    other.m_descriptor = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Let();
        m_descriptor = other.m_descriptor;
        m_kind = other.m_kind;
        m_error = other.m_error;
        m_state = other.m_state;
        other.m_state = State::kFailed;
        other.m_error = EBADF;
        other.m_descriptor = -1;
    }
    return *this;
}

void FileLock::Let() {
    if (m_state == State::kHeld) {
        Release(m_descriptor);
    }
    m_state = State::kFailed;
    m_error = EBADF;
}

std::string FileLock::Why() const {
    switch (m_state) {
        case State::kHeld:
            return "";
        case State::kBusy:
            return kBusyText;
        case State::kUnsupported:
            return kUnsupportedText;
        case State::kFailed:
            break;
    }
    return std::strerror(m_error);
}

void FileLock::SetFailure(int error) {
    g_failure = error;
}

void FileLock::SetWaitBound(int milliseconds) {
    g_waitBound = milliseconds < 0 ? kWaitMilliseconds : milliseconds;
}
