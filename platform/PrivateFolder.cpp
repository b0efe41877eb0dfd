#include "platform/PrivateFolder.h"

#include "platform/Descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// What an owner file holds: "owner <pid> <start>\n", the start being the process's start time
// in clock ticks after boot (0 when unknown), which tells a reused process number from the owner.
const char* const kOwnerWord = "owner";
constexpr size_t kLongestOwnerText = 64;
// The folders hold sockets and the owner file; nothing nests deeper than this.
constexpr int kDeepestNesting = 8;

bool IsUsableFolder(const char* path) {
    struct stat info {};
    return path && *path == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path, W_OK | X_OK) == 0;
}

// Field 22 of /proc/<pid>/stat; the name in field 2 may hold blanks and ")", so fields are
// counted after its last ")".
std::optional<unsigned long long> StartTime(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return std::nullopt;
    }
    char text[1024];
    const ssize_t length = ::read(file.Get(), text, sizeof text - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    text[length] = '\0';
    const char* rest = std::strrchr(text, ')');
    if (rest == nullptr) {
        return std::nullopt;
    }
    ++rest;
    for (int field = 3; field < 22; ++field) {
        rest = std::strchr(rest + 1, ' ');
        if (rest == nullptr) {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    const unsigned long long start = std::strtoull(rest + 1, &end, 10);
    if (end == rest + 1) {
        return std::nullopt;
    }
    return start;
}

struct Owner {
    pid_t pid = 0;
    unsigned long long start = 0;
};

void WriteOwner(const std::string& folder) {
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.IsOpen()) {
        return;
    }
    Descriptor file(::openat(directory.Get(), PrivateFolder::kOwnerFile,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.IsOpen()) {
        return;
    }
    const pid_t self = ::getpid();
    char text[kLongestOwnerText];
    const int length = std::snprintf(text, sizeof text, "%s %d %llu\n", kOwnerWord,
                                     static_cast<int>(self), StartTime(self).value_or(0));
    (void)!::write(file.Get(), text, static_cast<size_t>(length));
}

// The owner named in the folder's owner file: a regular file of this user, short, in our format.
std::optional<Owner> ReadOwner(int folder) {
    Descriptor file(::openat(folder, PrivateFolder::kOwnerFile,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || info.st_size <= 0 ||
        static_cast<size_t>(info.st_size) >= kLongestOwnerText) {
        return std::nullopt;
    }
    char text[kLongestOwnerText] = {};
    if (::read(file.Get(), text, sizeof text - 1) != info.st_size) {
        return std::nullopt;
    }
    char word[8] = {};
    int pid = 0;
    unsigned long long start = 0;
    int used = 0;
    if (std::sscanf(text, "%7s %d %llu\n%n", word, &pid, &start, &used) != 3 ||
        std::strcmp(word, kOwnerWord) != 0 || pid <= 0 || used != info.st_size) {
        return std::nullopt;
    }
    return Owner{static_cast<pid_t>(pid), start};
}

// A process of that number that started when the owner did. When the start cannot be compared,
// a living process of that number counts as the owner.
bool OwnerLives(const Owner& owner) {
    if (::kill(owner.pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    const std::optional<unsigned long long> start = StartTime(owner.pid);
    return !start || owner.start == 0 || *start == owner.start;
}

// The names in the open folder, "." and ".." left out.
std::vector<std::string> NamesIn(int folder) {
    std::vector<std::string> names;
    // The listing reads through a descriptor of its own, which closedir closes; it shares the
    // folder's reading position, so it starts from the top.
    const int listing = ::dup(folder);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return names;
    }
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    return names;
}

void RemoveEntry(int parent, const std::string& name, int depth);

// Removes what the open folder holds. Entries are removed by name inside the folder, so a
// symbolic link goes itself and what it points to stays.
void EmptyFolder(int folder, int depth) {
    for (const std::string& name : NamesIn(folder)) {
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno == EISDIR) {
            RemoveEntry(folder, name, depth + 1);
        }
    }
}

void RemoveEntry(int parent, const std::string& name, int depth) {
    if (depth > kDeepestNesting) {
        return;
    }
    Descriptor folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.IsOpen()) {
        EmptyFolder(folder.Get(), depth);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

bool IsFolderName(const std::string& name, const std::string& prefix) {
    // mkdtemp's six letters or digits after "<prefix>-".
    if (name.size() != prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '-') {
        return false;
    }
    for (size_t i = prefix.size() + 1; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> PrivateFolder::Bases() {
    std::vector<std::string> bases;
    const char* const candidates[] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"),
                                      "/tmp"};
    for (const char* base : candidates) {
        if (IsUsableFolder(base) && std::find(bases.begin(), bases.end(), base) == bases.end()) {
            bases.emplace_back(base);
        }
    }
    return bases;
}

std::string PrivateFolder::Create(const std::string& prefix) {
    for (const std::string& base : Bases()) {
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        // mkdtemp makes the folder with mode 0700.
        if (::mkdtemp(pattern.data())) {
            WriteOwner(pattern);
            return pattern;
        }
    }
    return {};
}

void PrivateFolder::Remove(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    if (folder.empty() || slash == std::string::npos || slash + 1 == folder.size()) {
        return;
    }
    const std::string parentPath = slash == 0 ? "/" : folder.substr(0, slash);
    Descriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.IsOpen()) {
        RemoveEntry(parent.Get(), folder.substr(slash + 1), 0);
    }
}

size_t PrivateFolder::RemoveOrphans(const std::string& base, const std::string& prefix) {
    Descriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.IsOpen()) {
        return 0;
    }
    size_t removed = 0;
    for (const std::string& name : NamesIn(parent.Get())) {
        if (!IsFolderName(name, prefix)) {
            continue;
        }
        // Opened without following a link, then judged by what was opened.
        Descriptor folder(
            ::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!folder.IsOpen() || ::fstat(folder.Get(), &info) != 0 || info.st_uid != ::geteuid() ||
            (info.st_mode & 07777) != 0700) {
            continue;
        }
        const std::optional<Owner> owner = ReadOwner(folder.Get());
        if (!owner || OwnerLives(*owner)) {
            continue;
        }
        EmptyFolder(folder.Get(), 0);
        if (::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0) {
            ++removed;
        }
    }
    return removed;
}
