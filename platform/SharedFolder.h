#pragma once
// A folder in which users other than its owner may make, remove or rename names: one with a group
// or other write bit. A POSIX access ACL that grants anyone but the owner writing does so only
// through its mask, and the mask is what the group bits show, so the mode tells that case too.
// Whatever such a folder holds may have been put there by any of those users. A folder owned by
// another user than the server's or root may be changed by that user, whatever its mode.
// Threading: any thread.
#include <sys/stat.h>
#include <unistd.h>

namespace SharedFolder {

// Whether users other than its owner may change the names in the folder of status `folder`.
inline bool OthersMayWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether anyone but this process's user and root may change the names in that folder.
inline bool OthersMayChange(const struct stat& folder) {
    return OthersMayWrite(folder) || (folder.st_uid != ::geteuid() && folder.st_uid != 0);
}

}  // namespace SharedFolder
