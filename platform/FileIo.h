#pragma once
// Whole reads and writes of a file at an offset (pread/pwrite: the descriptor's own offset is
// left alone), carried on through signals and short counts, and the one rule for syncing a
// folder's names to the disk: a file system that refuses to sync a folder at all (EINVAL: CIFS,
// vboxsf, some FUSE mounts) offers nothing better, and whoever syncs goes on without it, as
// databases do; a power cut may then lose a name made or removed just before.
// Threading: any thread.
#include <cstdint>

namespace FileIo {

// `count` bytes at `offset` into `out`; false after an error (errno says which) or where the
// file ends first (errno 0). done, when given: the bytes read.
bool ReadAll(int descriptor, uint64_t offset, uint64_t count, uint8_t* out,
             uint64_t* done = nullptr);
// `size` bytes of `data` at `offset`, all of them; false with errno set when they were not.
bool WriteAll(int descriptor, const uint8_t* data, uint64_t size, uint64_t offset);
// What a sync of a folder's names (created, renamed, removed) came to.
enum class FolderSync {
    kSynced,
    kCannot,  // its file system cannot sync a folder (EINVAL)
    kFailed,  // any other error: errno says which
};
// The names in the folder open as `folder` on the disk.
FolderSync SyncFolder(int folder);

}  // namespace FileIo
