#pragma once
// A file a client names (a recording), held by a descriptor of its own that is checked to be a
// regular file (a link to one counts): a pipe, device, socket or folder is refused at once and
// never opened for reading or writing, so nothing waits on it. A library that takes a file name
// (HDF5) is handed Name(), the name of this very descriptor, so a name swapped after the check
// never reaches it. What the library opened through Name() stays open when this object goes.
// A path is followed here one name at a time, links included, and judged as a whole
// (PathWalk): past a folder that another user than the server's may change, only links of the
// server's user or root are followed, so that another user's link never leads the server to a
// file of its own. A new file is made, and a name removed, in its folder reached so.
#include "platform/PathWalk.h"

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
    // The path descriptor (nothing can be read through it); -1 when not open. A new file's is
    // open for reading and writing.
    int Descriptor() const { return m_descriptor; }
    // "/proc/self/fd/N" of the descriptor; empty when not open.
    const std::string& Name() const { return m_name; }
    // Device and inode ("d:i"): one text for every name of the same file; empty when not open.
    const std::string& Key() const { return m_key; }
    // Whether the path was not followed because a link on it is another user's past a folder
    // other users may change (see above); LinkOwner(): whose that link is; Refused(): where.
    bool LinkRefused() const { return m_refused.refused; }
    uid_t LinkOwner() const { return m_refused.owner; }
    const PathWalk::RefusedLink& Refused() const { return m_refused; }

    // Removes the name `path` (no folder), its folder reached as above: false with errno where
    // it did not (ENOENT: nothing stands there; EACCES: a link on the way was refused).
    static bool Remove(const std::string& path);

private:
    int m_descriptor = -1;
    std::string m_name;
    std::string m_key;
    PathWalk::RefusedLink m_refused;
};
