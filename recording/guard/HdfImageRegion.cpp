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

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef F_SEAL_FUTURE_WRITE
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace {

constexpr const char* kRegionName = "korvante-checked";
constexpr uint64_t kPage = 4096;

std::atomic<uint64_t> g_used{0};
std::atomic<uint64_t> g_budget{HdfImageRegion::kBudgetBytes};
std::atomic<void (*)()> g_relief{nullptr};
// Regions growing and not waiting for room: a region short of room waits while another one
// grows (it may end, or fail and give its bytes back), and fails once none does.
std::mutex g_roomMutex;
std::condition_variable g_room;
int g_growing = 0;  // guarded by g_roomMutex
// How long a region short of room waits at most before it looks again.
constexpr auto kRoomWait = std::chrono::milliseconds(100);

void Notify() {
    { std::lock_guard<std::mutex> lock(g_roomMutex); }
    g_room.notify_all();
}

void Growing(int change) {
    {
        std::lock_guard<std::mutex> lock(g_roomMutex);
        g_growing += change;
    }
    g_room.notify_all();
}

uint64_t Pages(uint64_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

bool Take(uint64_t bytes) {
    uint64_t used = g_used.load();
    const uint64_t budget = g_budget.load();
    do {
        if (bytes > budget || used > budget - bytes) {
            return false;
        }
    } while (!g_used.compare_exchange_weak(used, used + bytes));
    return true;
}

// A new file of shared memory. Short of descriptors, the images kept for closed files go first
// (the relief), as for a budget short of room.
int MemoryFile() {
    int descriptor = ::memfd_create(kRegionName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0 && (errno == EMFILE || errno == ENFILE)) {
        if (void (*relief)() = g_relief.load()) {
            relief();
            descriptor = ::memfd_create(kRegionName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
        }
    }
    return descriptor;
}

}  // namespace

HdfImageRegion::~HdfImageRegion() {
    if (m_data != nullptr) {
        ::munmap(m_data, m_capacity);
    }
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    Uncharge(m_charged);
    if (m_growing) {
        Growing(-1);
    }
}

bool HdfImageRegion::Reserve(uint64_t capacity) {
    if (m_descriptor >= 0 || capacity == 0) {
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
    Growing(1);
    return true;
}

bool HdfImageRegion::Charge(uint64_t bytes) {
    if (Take(bytes)) {
        return true;
    }
    if (void (*relief)() = g_relief.load()) {
        relief();
    }
    std::unique_lock<std::mutex> lock(g_roomMutex);
    for (;;) {
        if (Take(bytes)) {
            return true;
        }
        // Many walks at once, none of which fits whole: the others go on while this one waits,
        // and the last one still growing fails, so that some of them end rather than none.
        if (g_growing <= 1) {
            return false;
        }
        --g_growing;
        g_room.wait_for(lock, kRoomWait);
        ++g_growing;
    }
}

void HdfImageRegion::Uncharge(uint64_t bytes) {
    if (bytes > 0) {
        g_used -= bytes;
        Notify();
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
        if (!Charge(wanted - m_charged)) {
            wanted = needed;
            if (!Charge(wanted - m_charged)) {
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
        g_used += kept - m_charged;
    }
    m_charged = kept;
    m_size = size;
    m_sealed = true;
    m_growing = false;
    Growing(-1);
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

uint64_t HdfImageRegion::BudgetUsed() {
    return g_used.load();
}

uint64_t HdfImageRegion::Budget() {
    return g_budget.load();
}

void HdfImageRegion::SetBudget(uint64_t bytes) {
    g_budget = bytes == 0 ? kBudgetBytes : bytes;
}

void HdfImageRegion::SetRelief(void (*relief)()) {
    g_relief = relief;
}
