/*
 * Each Disk step on FileDisk maps to one POSIX call or FileIo helper, which sets errno on failure;
 * the File argument is ignored, and RealDisk returns one shared FileDisk.
 */
#include "recording/edit/HdfJournalDisk.h"

#include <fcntl.h>
#include <unistd.h>

namespace HdfJournal {

// O_EXCL makes this fail when any file already has the name, and O_NOFOLLOW refuses a link as the
// last component.
int FileDisk::Create(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
}

int FileDisk::Open(int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO placed at the name, and O_NOCTTY keeps a
    // terminal there from becoming this process's controlling one.
    return ::openat(folder, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool FileDisk::Read(File /*file*/, int descriptor, uint64_t at, uint64_t size, uint8_t* out) {
    return FileIo::ReadAll(descriptor, at, size, out);
}

bool FileDisk::Write(File /*file*/, int descriptor, const uint8_t* data, uint64_t size,
                     uint64_t at) {
    return FileIo::WriteAll(descriptor, data, size, at);
}

bool FileDisk::Resize(File /*file*/, int descriptor, uint64_t size) {
    return ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

bool FileDisk::Sync(File /*file*/, int descriptor) {
    return ::fsync(descriptor) == 0;
}

FileIo::FolderSync FileDisk::SyncFolder(int folder) {
    return FileIo::SyncFolder(folder);
}

bool FileDisk::Remove(int folder, const std::string& name) {
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool FileDisk::Identify(File /*file*/, int descriptor, FileIdentity& identity) {
    return FileIdentity::Of(descriptor, identity);
}

Disk& RealDisk() {
    // A function-local static is built once, on first call, even when threads race to it.
    static FileDisk disk;
    return disk;
}

}  // namespace HdfJournal
