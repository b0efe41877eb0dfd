#include "recording/edit/HdfJournalDisk.h"

#include "platform/FileIo.h"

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
    return Allowed({DiskStep::Kind::kWrite, file, at, data, size}) &&
           FileIo::WriteAll(descriptor, data, size, at);
}

bool Sync(DiskStep::File file, int descriptor) {
    if (!Allowed({DiskStep::Kind::kSync, file})) {
        return false;
    }
    return file == DiskStep::File::kFolder ? FileIo::SyncFolder(descriptor)
                                           : ::fsync(descriptor) == 0;
}

bool Resize(DiskStep::File file, int descriptor, uint64_t size) {
    return Allowed({DiskStep::Kind::kResize, file, size}) &&
           ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

void SetBeforeStep(std::function<int(const DiskStep&)> step) {
    std::lock_guard<std::mutex> lock(g_hook);
    g_beforeStep = std::move(step);
}

}  // namespace HdfJournal
