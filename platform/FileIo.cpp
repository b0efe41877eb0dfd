/*
 * Loops pread and pwrite until the whole count has moved, and sorts an fsync of a folder into
 * three outcomes.
 */
#include "platform/FileIo.h"

#include <unistd.h>

#include <cerrno>

namespace FileIo {

bool ReadAll(int descriptor, uint64_t offset, uint64_t count, uint8_t* out, uint64_t* done) {
    uint64_t at = 0;
    bool whole = true;
    while (at < count) {
        const ssize_t got =
            ::pread(descriptor, out + at, count - at, static_cast<off_t>(offset + at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                // errno 0 tells end of file from an error. done then says how many bytes the file
                // held past offset, for example 100 of 4096 asked.
                errno = 0;
            }
            whole = false;
            break;
        }
        at += static_cast<uint64_t>(got);
    }
    if (done != nullptr) {
        *done = at;
    }
    return whole;
}

bool WriteAll(int descriptor, const uint8_t* data, uint64_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t wrote = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                // A write that moves nothing would loop forever; it fails with EIO, so errno is
                // never left stale.
                errno = EIO;
            }
            return false;
        }
        data += wrote;
        size -= static_cast<uint64_t>(wrote);
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

FolderSync SyncFolder(int folder) {
    if (::fsync(folder) == 0) {
        return FolderSync::kSynced;
    }
    // Only EINVAL counts as unable to sync; any other errno stays set for the caller.
    return errno == EINVAL ? FolderSync::kCannot : FolderSync::kFailed;
}

}  // namespace FileIo
