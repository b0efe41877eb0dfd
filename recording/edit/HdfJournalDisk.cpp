#include "recording/edit/HdfJournalDisk.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace HdfJournal {

namespace {

std::mutex g_hook;
std::function<int(const DiskStep&)> g_beforeStep;  // guarded by g_hook

}  // namespace

bool Allowed(const DiskStep& step) {
    std::function<int(const DiskStep&)> before;
    {
        std::lock_guard<std::mutex> lock(g_hook);
        before = g_beforeStep;
    }
    const int injected = before ? before(step) : 0;
    if (injected != 0) {
        errno = injected;
        return false;
    }
    return true;
}

bool WriteAt(DiskStep::File file, int descriptor, const uint8_t* data, uint64_t size, uint64_t at) {
    if (!Allowed({DiskStep::Kind::kWrite, file, at, data, size})) {
        return false;
    }
    while (size > 0) {
        const ssize_t wrote = ::pwrite(descriptor, data, size, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = EIO;
            }
            return false;
        }
        data += wrote;
        size -= static_cast<uint64_t>(wrote);
        at += static_cast<uint64_t>(wrote);
    }
    return true;
}

bool Sync(DiskStep::File file, int descriptor) {
    return Allowed({DiskStep::Kind::kSync, file}) && ::fsync(descriptor) == 0;
}

bool Resize(int descriptor, uint64_t size) {
    return Allowed({DiskStep::Kind::kResize, DiskStep::File::kRecording, size}) &&
           ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

void SetBeforeStep(std::function<int(const DiskStep&)> step) {
    std::lock_guard<std::mutex> lock(g_hook);
    g_beforeStep = std::move(step);
}

}  // namespace HdfJournal
