#pragma once
// A file that grants nothing to anyone but its owner: no group or other bits in its mode, and no
// entry of its POSIX access ACL ("system.posix_acl_access") that grants anyone else anything
// (named users and groups count only as far as the ACL's mask lets them). Where a file may only
// be trusted if nobody else could have written it (an edit's journal), it is made in this form and
// trusted only in it.
// Threading: any thread.
#include <sys/stat.h>

namespace OwnerOnlyFile {

enum class Reach {
    kOwnerOnly,  // nobody but its owner may read or write it
    kOthers,     // someone else may (or its ACL does not read as one)
    kUnknown,    // its ACL could not be read (`error`)
};

// What the file open as `descriptor` (not a path descriptor), of status `status`, grants beyond
// its owner.
Reach Of(int descriptor, const struct stat& status, int* error = nullptr);

// The file open as `descriptor` made so: its access ACL removed and its mode 0600 (or it is left
// as it was where its file system keeps no ACLs). False with errno set when that failed.
bool Make(int descriptor);

}  // namespace OwnerOnlyFile
