#include "platform/PathWalk.h"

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

namespace PathWalk {

namespace {

// Links followed on one path at most, as the kernel's own walk.
constexpr int kMaxLinks = 40;
// procfs: its links (/proc/self/fd/N) lead to open files, not to names, and are followed by the
// kernel; nobody but root and the process itself makes a link there.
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

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A walked path as a reader finds it: one from the working folder ("./...") from its root.
std::string FromRoot(const std::string& walked) {
    char here[PATH_MAX];
    if (walked.empty() || walked[0] == '/' || ::getcwd(here, sizeof here) == nullptr) {
        return walked;
    }
    return walked == "." ? std::string(here) : Join(here, walked.substr(2));
}

// One walk: the folder it stands in, and whether all it passed is trusted.
class Walk {
public:
    explicit Walk(const Sight& sight) : m_sight(sight) {}

    // Stands in `folder` of path `text`, judged; false where it is not open.
    bool Enter(Descriptor folder, std::string text) {
        m_at = std::move(folder);
        m_text = std::move(text);
        struct stat status {};
        if (!m_at.IsOpen() || !m_sight.Status(m_at.Get(), status)) {
            return false;
        }
        if (m_changeable.empty() && SharedFolder::OthersMayChange(status)) {
            m_changeable = m_text;
        }
        return true;
    }
    // Whether a link of `owner` may be followed from here.
    bool MayFollow(uid_t owner) const {
        return m_changeable.empty() || owner == ::geteuid() || owner == 0;
    }
    int At() const { return m_at.Get(); }
    const std::string& Text() const { return m_text; }
    const std::string& Changeable() const { return m_changeable; }
    int Release() { return m_at.Release(); }

private:
    const Sight& m_sight;
    Descriptor m_at;
    std::string m_text;
    std::string m_changeable;  // the first folder on the way others may change; "" for none yet
};

}  // namespace

bool Sight::Status(int descriptor, struct stat& status) const {
    return ::fstat(descriptor, &status) == 0;
}

int Open(const std::string& path, RefusedLink& refused, const Sight& sight) {
    refused = RefusedLink{};
    if (path.empty() || (path.back() == '/' && path != "/")) {
        return -1;  // names a folder
    }
    const std::string start = path[0] == '/' ? "/" : ".";
    Walk walk(sight);
    if (!walk.Enter(Descriptor(OpenPath(AT_FDCWD, start.c_str(), true)), start)) {
        return -1;
    }
    std::vector<std::string> names;
    PushNames(path, names);
    int links = 0;
    Descriptor reached;
    while (!names.empty()) {
        const std::string name = names.back();
        names.pop_back();
        if (name == ".") {
            continue;
        }
        const std::string text = Join(walk.Text(), name);
        reached = Descriptor(OpenPath(walk.At(), name.c_str(), false));
        struct stat status {};
        if (!reached.IsOpen() || !sight.Status(reached.Get(), status)) {
            return -1;
        }
        if (S_ISLNK(status.st_mode)) {
            struct statfs system {};
            if (++links > kMaxLinks || ::fstatfs(walk.At(), &system) != 0) {
                return -1;
            }
            if (!walk.MayFollow(status.st_uid)) {
                refused = RefusedLink{true, status.st_uid, FromRoot(text),
                                      FromRoot(walk.Changeable())};
                return -1;
            }
            if (system.f_type == kProcMagic) {
                reached = Descriptor(OpenPath(walk.At(), name.c_str(), true));
                if (!reached.IsOpen() || !sight.Status(reached.Get(), status)) {
                    return -1;
                }
            } else {
                char target[PATH_MAX];
                const ssize_t length = ::readlinkat(reached.Get(), "", target, sizeof target);
                if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
                    return -1;
                }
                const std::string leads(target, static_cast<size_t>(length));
                // From the root again, but what was lost on the way stays lost.
                if (leads[0] == '/' && !walk.Enter(Descriptor(OpenPath(AT_FDCWD, "/", true)), "/")) {
                    return -1;
                }
                PushNames(leads, names);
                reached = Descriptor();
                continue;
            }
        }
        if (!names.empty()) {
            if (!S_ISDIR(status.st_mode) || !walk.Enter(std::move(reached), text)) {
                return -1;
            }
        }
    }
    // A path of no names ("/", "."): the folder itself.
    return !reached.IsOpen() ? walk.Release() : reached.Release();
}

int OpenFolderOf(const std::string& path, std::string& name, RefusedLink& refused,
                 const Sight& sight) {
    refused = RefusedLink{};
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return -1;
    }
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    Descriptor opened(Open(folder.empty() ? "/" : folder, refused, sight));
    struct stat status {};
    if (!opened.IsOpen() || !sight.Status(opened.Get(), status) || !S_ISDIR(status.st_mode)) {
        return -1;
    }
    return opened.Release();
}

}  // namespace PathWalk
