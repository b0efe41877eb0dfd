#include "recording/guard/HdfImageRegion.h"

#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef F_SEAL_FUTURE_WRITE
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace {

constexpr const char* kRegionName = "korvante-checked";
constexpr uint64_t kPage = 4096;
// How long a region short of room waits at most before it looks again.
constexpr auto kRoomWait = std::chrono::milliseconds(100);

uint64_t Pages(uint64_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

int NewMemoryFile() {
    return ::memfd_create(kRegionName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

}  // namespace

HdfImageBudget::HdfImageBudget(std::function<uint64_t()> bytes, std::function<void()> relief)
    : m_bytes(std::move(bytes)), m_relief(std::move(relief)) {}

bool HdfImageBudget::Take(uint64_t bytes) {
    uint64_t used = m_used.load();
    const uint64_t budget = Bytes();
    do {
        if (bytes > budget || used > budget - bytes) {
            return false;
        }
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

bool HdfImageBudget::Charge(uint64_t bytes) {
    if (Take(bytes)) {
        return true;
    }
    Relieve();
    std::unique_lock<std::mutex> lock(m_roomMutex);
    for (;;) {
        if (Take(bytes)) {
            return true;
        }
        // Many walks at once, none of which fits whole: the others go on while this one waits,
        // and the last one still growing fails, so that some of them end rather than none.
        if (m_growing <= 1) {
            return false;
        }
        --m_growing;
        m_room.wait_for(lock, kRoomWait);
        ++m_growing;
    }
}

void HdfImageBudget::Uncharge(uint64_t bytes) {
    if (bytes > 0) {
        m_used -= bytes;
        { std::lock_guard<std::mutex> lock(m_roomMutex); }
        m_room.notify_all();
    }
}

void HdfImageBudget::Growing(int change) {
    {
        std::lock_guard<std::mutex> lock(m_roomMutex);
        m_growing += change;
    }
    m_room.notify_all();
}

void HdfImageBudget::Relieve() {
    if (m_relief) {
        m_relief();
    }
}

// A new file of shared memory. Short of descriptors, the images kept for closed files go first
// (the relief), as for a budget short of room.
int HdfImageRegion::MemoryFile() const {
    int descriptor = NewMemoryFile();
    if (descriptor < 0 && (errno == EMFILE || errno == ENFILE) && m_budget != nullptr) {
        m_budget->Relieve();
        descriptor = NewMemoryFile();
    }
    return descriptor;
}

HdfImageRegion::~HdfImageRegion() {
    if (m_data != nullptr) {
        ::munmap(m_data, m_capacity);
    }
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    Uncharge(m_charged);
    if (m_growing) {
        m_budget->Growing(-1);
    }
}

bool HdfImageRegion::Reserve(uint64_t capacity) {
    if (m_budget == nullptr || m_descriptor >= 0 || capacity == 0) {
        return false;
    }
    m_descriptor = MemoryFile();
    capacity = Pages(capacity);
    // Sparse: a page takes memory once it is written.
    if (m_descriptor < 0 || ::ftruncate(m_descriptor, static_cast<off_t>(capacity)) != 0) {
        return false;
    }
    void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE,
                        m_descriptor, 0);
    if (data == MAP_FAILED) {
        return false;
    }
    m_data = static_cast<uint8_t*>(data);
    m_capacity = capacity;
    m_growing = true;
    m_budget->Growing(1);
    return true;
}

void HdfImageRegion::Uncharge(uint64_t bytes) {
    if (m_budget != nullptr) {
        m_budget->Uncharge(bytes);
    }
}

bool HdfImageRegion::Grow(uint64_t size) {
    if (m_sealed || m_data == nullptr || size > m_capacity) {
        return false;
    }
    const uint64_t needed = Pages(size);
    if (needed > m_charged) {
        // An eighth more at least: few turns on the shared counter for a large image; only what
        // is needed when the budget has no room for more.
        uint64_t wanted = std::max(needed, std::min(m_capacity, m_charged + Pages(m_charged / 8)));
        if (!m_budget->Charge(wanted - m_charged)) {
            wanted = needed;
            if (!m_budget->Charge(wanted - m_charged)) {
                m_overBudget = true;
                return false;
            }
        }
        // The new pages backed at once: one call rather than a fault at each page.
        ::madvise(m_data + m_charged, wanted - m_charged, MADV_POPULATE_WRITE);
        m_charged = wanted;
    }
    m_size = std::max(m_size, size);
    return true;
}

bool HdfImageRegion::Seal(uint64_t size) {
    if (m_sealed || m_data == nullptr || size > m_capacity || size < m_size) {
        return false;
    }
    const uint64_t kept = Pages(size);
    // The pages past the end go back at once; the bytes can no longer change.
    if (::ftruncate(m_descriptor, static_cast<off_t>(size)) != 0) {
        return false;
    }
    if (kept < m_capacity) {
        ::munmap(m_data + kept, m_capacity - kept);
        m_capacity = kept;
    }
    if (kept > 0 && ::mprotect(m_data, kept, PROT_READ) != 0) {
        return false;
    }
    m_writeSealed = ::fcntl(m_descriptor, F_ADD_SEALS,
                            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE) == 0;
    if (!m_writeSealed) {
        ::fcntl(m_descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    }
    // The tables' last page may go past the budget: charged all the same.
    if (m_charged > kept) {
        Uncharge(m_charged - kept);
    } else {
        m_budget->Add(kept - m_charged);
    }
    m_charged = kept;
    m_size = size;
    m_sealed = true;
    m_growing = false;
    m_budget->Growing(-1);
    return true;
}

bool HdfImageRegion::Attach(int descriptor, uint64_t maxSize) {
    struct stat info {};
    if (m_descriptor >= 0 || descriptor < 0) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return false;
    }
    m_descriptor = descriptor;
    // As Reserve takes room: in whole pages.
    if (::fstat(descriptor, &info) != 0 || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > Pages(maxSize)) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED) {
        return false;
    }
    m_data = static_cast<uint8_t*>(data);
    m_capacity = size;
    m_size = size;
    m_sealed = true;
    return true;
}

int HdfImageRegion::Share() const {
    if (!m_sealed || m_data == nullptr) {
        return -1;
    }
    if (m_descriptor >= 0 && m_writeSealed) {
        return ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    }
    // Its descriptor let go, or a kernel without the seal of later writes: a copy no descriptor
    // can write.
    const int copy = MemoryFile();
    if (copy >= 0 && FileIo::WriteAll(copy, m_data, m_size, 0) &&
        ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) == 0) {
        return copy;
    }
    if (copy >= 0) {
        ::close(copy);
    }
    return -1;
}

void HdfImageRegion::Close() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}
