#pragma once
// Another file put where a recording was, as `rm A; cp B A` puts it: the recording is removed and
// another file copied to its name, again until the copy takes the inode number the recording had
// (ext4 gives a freed inode's number to the next new file most of the time), so that only a birth
// time tells the two apart. Tests of what an edit is bound to play it while a dialog is open.
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace TakenName {

// Removes `path` and copies `from` to it; true where the copy took the inode number `path` had
// (at most 8 tries), false where the file system gave it another each time.
inline bool DeleteAndCopy(const std::string& from, const std::string& path) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        return false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::remove(path);
        std::filesystem::copy_file(from, path);
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && now.st_ino == before.st_ino) {
            return true;
        }
    }
    return false;
}

}  // namespace TakenName
