/*
 * Opens, maps, waits on and releases a named POSIX semaphore and shared-memory object that another
 * process created. Open takes the semaphore, then the memory object, checks its owner and size,
 * and maps it. Each step undoes the earlier ones when it fails, so the object holds both or
 * neither. Close, the destructor and move assignment all release through the same path. Wait and
 * Post act only while the semaphore is open, and Unlink removes the names without an open object.
 */
#include "platform/SharedChannel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

}  // namespace

SharedChannel::~SharedChannel() {
    Close();
}

// Starts from the default members and lets the assignment take over the source's handles.
SharedChannel::SharedChannel(SharedChannel&& other) noexcept {
    *this = std::move(other);
}

SharedChannel& SharedChannel::operator=(SharedChannel&& other) noexcept {
    if (this != &other) {
        Close();
        // std::exchange leaves the source empty, so its later Close releases nothing the new owner
        // holds.
        m_semaphore = std::exchange(other.m_semaphore, nullptr);
        m_view = std::exchange(other.m_view, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool SharedChannel::Open(const std::string& semaphoreName, const std::string& memoryName,
                         size_t viewBytes, std::string* error) {
    // Calling Open on an open channel first releases the old semaphore and mapping.
    Close();
    if (viewBytes == 0) {
        SetError(error, "empty view");
        return false;
    }
    // Flag 0: only an existing semaphore is opened, never created.
    sem_t* semaphore = ::sem_open(semaphoreName.c_str(), 0);
    if (semaphore == SEM_FAILED) {
        SetError(error, "semaphore " + semaphoreName + ": " + std::strerror(errno));
        return false;
    }
    int fd = ::shm_open(memoryName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, "shared memory " + memoryName + ": " + std::strerror(errno));
        ::sem_close(semaphore);
        return false;
    }
    struct stat info {};
    std::string refusal;
    if (::fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (info.st_uid != ::geteuid()) {
        refusal = "belongs to another user";
    } else if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) < viewBytes) {
        refusal = "holds " + std::to_string(static_cast<long long>(info.st_size)) +
                  " bytes, fewer than " + std::to_string(viewBytes);
    }
    if (!refusal.empty()) {
        SetError(error, "shared memory " + memoryName + " " + refusal);
        ::close(fd);
        ::sem_close(semaphore);
        return false;
    }
    // The mapping keeps the memory object referenced, so the descriptor is closed right after.
    void* view = ::mmap(nullptr, viewBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        SetError(error, "mapping " + memoryName + ": " + std::strerror(errno));
        ::sem_close(semaphore);
        return false;
    }
    m_semaphore = semaphore;
    m_view = static_cast<uint8_t*>(view);
    m_size = viewBytes;
    return true;
}

void SharedChannel::Close() {
    // m_size is the length that was mapped, which munmap needs.
    if (m_view) {
        ::munmap(m_view, m_size);
        m_view = nullptr;
        m_size = 0;
    }
    if (m_semaphore) {
        ::sem_close(m_semaphore);
        m_semaphore = nullptr;
    }
}

bool SharedChannel::Wait(int milliseconds) {
    if (!m_semaphore) {
        return false;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Adds the milliseconds to the current monotonic time. For example, 1500 ms at tv_nsec
    // 800000000 adds 1 s and makes tv_nsec 1300000000, which the carry turns into another second
    // and 300000000.
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        // Measured on CLOCK_MONOTONIC, so a change of wall-clock time neither stretches nor cuts
        // the wait. A signal retries with the same deadline, and a timeout gives false.
        if (::sem_clockwait(m_semaphore, CLOCK_MONOTONIC, &deadline) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void SharedChannel::Post() {
    if (m_semaphore) {
        ::sem_post(m_semaphore);
    }
}

void SharedChannel::Unlink(const std::string& semaphoreName, const std::string& memoryName) {
    ::sem_unlink(semaphoreName.c_str());
    ::shm_unlink(memoryName.c_str());
}
