#include "platform/FileLock.h"

#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::atomic<int> g_failure{0};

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

bool FileLock::Release(int descriptor) {
    return ::flock(descriptor, LOCK_UN) == 0 || Unsupported(errno);
}

bool FileLock::Holds(int descriptor, Kind kind) {
    // The kernel lists the locks held through an open file description with the descriptor
    // ("lock:\t1: FLOCK  ADVISORY  WRITE <pid> <device>:<inode> 0 EOF").
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    const std::string wanted = kind == Kind::kExclusive ? "WRITE" : "READ";
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("lock:", 0) == 0 && line.find(" FLOCK ") != std::string::npos &&
            line.find(" " + wanted + " ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

FileLock::FileLock(int descriptor, Kind kind)
    : m_descriptor(descriptor), m_state(Take(descriptor, kind, &m_error)) {}

FileLock::~FileLock() {
    if (m_state == State::kHeld) {
        Release(m_descriptor);
    }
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
