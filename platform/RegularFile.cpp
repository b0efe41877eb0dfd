#include "platform/RegularFile.h"

#include "platform/Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularFile::RegularFile(const std::string& path, Access access) {
    if (path.empty()) {
        return;
    }
    // A path descriptor opens nothing: no pipe waits for a writer, no device is started. A new
    // file is made exclusively and never through a link, so it is the regular file made here.
    int descriptor = -1;
    if (access == Access::kCreate) {
        std::string name;
        const ::Descriptor folder(PathWalk::OpenFolderOf(path, name, m_refused));
        if (folder.IsOpen()) {
            descriptor = ::openat(folder.Get(), name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                  0666);
        }
    } else {
        descriptor = PathWalk::Open(path, m_refused);
    }
    if (descriptor < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
    m_name = "/proc/self/fd/" + std::to_string(descriptor);
    m_key = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

RegularFile::~RegularFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool RegularFile::Remove(const std::string& path) {
    std::string name;
    PathWalk::RefusedLink refused;
    errno = 0;
    const ::Descriptor folder(PathWalk::OpenFolderOf(path, name, refused));
    if (!folder.IsOpen()) {
        errno = refused.refused ? EACCES : errno != 0 ? errno : ENOENT;
        return false;
    }
    return ::unlinkat(folder.Get(), name.c_str(), 0) == 0;
}
