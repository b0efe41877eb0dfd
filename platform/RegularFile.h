#pragma once
// A file a client names (a recording), held by a descriptor of its own that is checked to be a
// regular file (a link to one counts): a pipe, device, socket or folder is refused at once and
// never opened for reading or writing, so nothing waits on it. A library that takes a file name
// (HDF5) is handed Name(), the name of this very descriptor, so a name swapped after the check
// never reaches it. What the library opened through Name() stays open when this object goes.
// An existing file's path is followed here one name at a time, links included, so that a link
// in a folder other users may write (SharedFolder) is followed only when the follower's user, the
// folder's owner or root made it: the rule of the kernel's fs.protected_symlinks, held for every
// such folder (not only the sticky ones every user may write) whatever the kernel is set to, so
// that another user's link never leads the server to a file of its own.
#include <sys/types.h>

#include <string>

class RegularFile {
public:
    enum class Access {
        kExisting,  // a file that is there, for any later open through Name()
        kCreate,    // a new file made here, empty; nothing may stand at the path yet
    };

    RegularFile(const std::string& path, Access access);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return m_descriptor >= 0; }
    // The path descriptor (nothing can be read through it); -1 when not open.
    int Descriptor() const { return m_descriptor; }
    // "/proc/self/fd/N" of the descriptor; empty when not open.
    const std::string& Name() const { return m_name; }
    // Device and inode ("d:i"): one text for every name of the same file; empty when not open.
    const std::string& Key() const { return m_key; }
    // Whether the path was not followed because a link on it is another user's in a folder other
    // users may write (see above); LinkOwner(): whose that link is.
    bool LinkRefused() const { return m_linkRefused; }
    uid_t LinkOwner() const { return m_linkOwner; }

private:
    int m_descriptor = -1;
    std::string m_name;
    std::string m_key;
    bool m_linkRefused = false;
    uid_t m_linkOwner = 0;
};
