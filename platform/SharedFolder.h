#pragma once
// A folder in which users other than its owner may make, remove or rename names: one with a group
// or other write bit. A POSIX access ACL that grants anyone but the owner writing does so only
// through its mask, and the mask is what the group bits show, so the mode tells that case too.
// Whatever such a folder holds may have been put there by any of those users.
// Threading: any thread.
#include <sys/stat.h>

namespace SharedFolder {

// Whether users other than its owner may change the names in the folder of status `folder`.
inline bool OthersMayWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace SharedFolder
