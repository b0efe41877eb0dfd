#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The first pause between two tries of a bounded wait, and the longest: doubled from the one to
// the other.
constexpr int kFirstPauseMs = 2;
constexpr int kLongestPauseMs = 50;

bool Unsupported(int error) {
    return error == ENOSYS || error == ENOLCK || error == EOPNOTSUPP;
}

// Take, tried again while another open holds a lock that conflicts, for at most the policy's
// bound; kBusy once that has passed. flock has no timeout of its own: tried after short pauses.
FileLock::State Await(int descriptor, FileLock::Kind kind, int* error,
                      const FileLock::Policy& policy) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max(0, policy.waitMilliseconds));
    for (int pause = kFirstPauseMs;; pause = std::min(2 * pause, kLongestPauseMs)) {
        const FileLock::State state = FileLock::Take(descriptor, kind, error, policy);
        const auto now = std::chrono::steady_clock::now();
        if (state != FileLock::State::kBusy || now >= deadline) {
            return state;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(pause), deadline - now));
    }
}

}  // namespace

int FileLockCalls::Flock(int descriptor, int operation) const {
    int result = -1;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

const FileLockCalls& FileLockCalls::System() {
    static const FileLockCalls calls;
    return calls;
}

FileLock::State FileLock::Take(int descriptor, Kind kind, int* error, const Policy& policy) {
    const int operation = (kind == Kind::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const FileLockCalls& calls = policy.calls != nullptr ? *policy.calls : FileLockCalls::System();
    const int failed = calls.Flock(descriptor, operation);
    if (error != nullptr) {
        *error = failed;
    }
    return failed == 0             ? State::kHeld
           : failed == EWOULDBLOCK ? State::kBusy
           : Unsupported(failed)   ? State::kUnsupported
                                   : State::kFailed;
}

FileLock::FileLock(int descriptor, Kind kind, Wait wait, const Policy& policy) : m_kind(kind) {
    // A descriptor of its own of the same open: the lock is that open's, and only it is let go.
    ::Descriptor open(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!open.IsOpen()) {
        m_error = errno;
        return;
    }
    m_state = wait == Wait::kBounded ? Await(open.Get(), kind, &m_error, policy)
                                     : Take(open.Get(), kind, &m_error, policy);
    if (m_state == State::kHeld) {
        m_open = std::move(open);
    }
}

FileLock::~FileLock() {
    LetGo();
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_open(std::move(other.m_open)),
      m_kind(other.m_kind),
      m_error(other.m_error),
      m_state(other.m_state) {
    other.m_state = State::kFailed;
    other.m_error = EBADF;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        LetGo();
        m_open = std::move(other.m_open);
        m_kind = other.m_kind;
        m_error = other.m_error;
        m_state = other.m_state;
        other.m_state = State::kFailed;
        other.m_error = EBADF;
    }
    return *this;
}

void FileLock::LetGo() {
    if (m_state == State::kHeld && m_open.IsOpen()) {
        ::flock(m_open.Get(), LOCK_UN);
    }
    m_open = ::Descriptor();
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
