#include "platform/DurableFile.h"

#include "platform/Descriptor.h"
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace DurableFile {

namespace {

// A new file's permissions where no old one gives them; the process's umask applies.
constexpr mode_t kDefaultMode = 0666;
// Names of new files tried before giving up (each taken only by a file another writer made
// meanwhile, or one a killed writer left).
constexpr int kNameTries = 100;

// False, with errno, when `before` fails the step.
bool Before(const BeforeStep& before, Step step) {
    const int error = before ? before(step) : 0;
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

// "<name>.tmp-XXXXXX", the Xs random letters and digits: names another user cannot foresee.
std::string NewName(const std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> s_count{0};
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        // Without the kernel's randomness the names still differ by process, time and call.
        random =
            (static_cast<uint64_t>(::getpid()) << 32) ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (++s_count * 0x9E3779B97F4A7C15ull);
    }
    std::string made = name + ".tmp-";
    for (int i = 0; i < 6; ++i) {
        made += kLetters[random % (sizeof kLetters - 1)];
        random /= sizeof kLetters - 1;
    }
    return made;
}

// Removes the new file and gives false, errno kept.
bool Abandon(int folder, const std::string& name) {
    const int error = errno;
    ::unlinkat(folder, name.c_str(), 0);
    errno = error;
    return false;
}

}  // namespace

bool Replace(const std::string& path, const std::string& text, const BeforeStep& before) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderPath = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        return false;
    }
    // Only a regular file is replaced; the new file takes its permissions.
    mode_t mode = kDefaultMode;
    bool keepMode = false;
    struct stat old {};
    if (::fstatat(folder.Get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(old.st_mode)) {
            errno = S_ISLNK(old.st_mode) ? ELOOP : S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        mode = old.st_mode & 0777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return false;
    }
    if (!Before(before, Step::kOpen)) {
        return false;
    }
    std::string temporary;
    int made = -1;
    for (int tries = 0; made < 0 && tries < kNameTries; ++tries) {
        temporary = NewName(name);
        made = ::openat(folder.Get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        keepMode ? 0600 : kDefaultMode);
        if (made < 0 && errno != EEXIST) {
            return false;
        }
    }
    const Descriptor file(made);
    if (!file.IsOpen()) {
        return false;
    }
    // The umask does not narrow what the old file allowed.
    if ((keepMode && ::fchmod(file.Get(), mode) != 0) || !Before(before, Step::kWrite) ||
        !FileIo::WriteAll(file.Get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                          0) ||
        !Before(before, Step::kSync) || ::fsync(file.Get()) != 0 ||
        !Before(before, Step::kRename) ||
        ::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0) {
        return Abandon(folder.Get(), temporary);
    }
    return Before(before, Step::kSyncFolder) &&
           FileIo::SyncFolder(folder.Get()) != FileIo::FolderSync::kFailed;
}

}  // namespace DurableFile
