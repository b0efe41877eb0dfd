#include "platform/RegularFile.h"

#include "platform/Descriptor.h"
#include "platform/SharedFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

// Links followed on one path at most, as the kernel's own walk.
constexpr int kMaxLinks = 40;
// procfs: its links (/proc/self/fd/N) lead to open files, not to names, and are followed by the
// kernel; nobody but root makes a link there.
constexpr long kProcMagic = 0x9fa0;

// Names of `path` in reverse order, for a walk that takes the last first.
void PushNames(const std::string& path, std::vector<std::string>& names) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin) {
            names.push_back(path.substr(begin, end - begin));
        }
        if (slash == std::string::npos) {
            break;
        }
        end = slash;
    }
}

int OpenPath(int folder, const char* name, bool follow) {
    return ::openat(folder, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// Whether a link in `folder` made by `link`'s owner may be followed: anywhere but in a folder other
// users may write, where only a link of the follower's user, of the folder's owner or of root.
bool MayFollow(const struct stat& folder, const struct stat& link) {
    return !SharedFolder::OthersMayWrite(folder) || link.st_uid == ::geteuid() ||
           link.st_uid == folder.st_uid || link.st_uid == 0;
}

// The existing file at `path`, followed as the header says: a path descriptor, or -1; where a
// link was not followed, `refusedLink` is set and `linkOwner` says whose it is.
int Walk(const std::string& path, bool& refusedLink, uid_t& linkOwner) {
    if (path.back() == '/') {
        return -1;  // names a folder
    }
    Descriptor at(OpenPath(AT_FDCWD, path[0] == '/' ? "/" : ".", true));
    std::vector<std::string> names;
    PushNames(path, names);
    int links = 0;
    Descriptor reached;
    while (at.IsOpen() && !names.empty()) {
        const std::string name = names.back();
        names.pop_back();
        if (name == ".") {
            continue;
        }
        reached = Descriptor(OpenPath(at.Get(), name.c_str(), false));
        struct stat status {};
        if (!reached.IsOpen() || ::fstat(reached.Get(), &status) != 0) {
            return -1;
        }
        if (S_ISLNK(status.st_mode)) {
            struct stat folder {};
            struct statfs system {};
            if (++links > kMaxLinks || ::fstat(at.Get(), &folder) != 0 ||
                ::fstatfs(at.Get(), &system) != 0) {
                return -1;
            }
            if (!MayFollow(folder, status)) {
                refusedLink = true;
                linkOwner = status.st_uid;
                return -1;
            }
            if (system.f_type == kProcMagic) {
                reached = Descriptor(OpenPath(at.Get(), name.c_str(), true));
                if (!reached.IsOpen() || ::fstat(reached.Get(), &status) != 0) {
                    return -1;
                }
            } else {
                char target[PATH_MAX];
                const ssize_t length = ::readlinkat(reached.Get(), "", target, sizeof target);
                if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
                    return -1;
                }
                const std::string leads(target, static_cast<size_t>(length));
                if (leads[0] == '/') {
                    at = Descriptor(OpenPath(AT_FDCWD, "/", true));
                }
                PushNames(leads, names);
                reached = Descriptor();
                continue;
            }
        }
        if (!names.empty()) {
            if (!S_ISDIR(status.st_mode)) {
                return -1;
            }
            at = std::move(reached);
        }
    }
    // A path of no names ("/", "."): the folder itself, which is no regular file.
    return names.empty() && !reached.IsOpen() ? at.Release() : reached.Release();
}

}  // namespace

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
            : Walk(path, m_linkRefused, m_linkOwner);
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
