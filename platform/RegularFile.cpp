#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const std::string& path, Access access) {
    if (path.empty()) {
        return;
    }
    // A path descriptor opens nothing: no pipe waits for a writer, no device is started. A new
    // file is made exclusively and never through a link, so it is the regular file made here.
    const int descriptor =
        access == Access::kCreate
            ? ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                     0666)
            : ::open(path.c_str(), O_PATH | O_CLOEXEC);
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
