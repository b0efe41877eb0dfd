#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

bool IsUsableFolder(const char* path) {
    struct stat info {};
    return path && *path == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path, W_OK | X_OK) == 0;
}

}  // namespace

std::string PrivateFolder::Create(const std::string& prefix) {
    const char* const bases[] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), "/tmp"};
    for (const char* base : bases) {
        if (!IsUsableFolder(base)) {
            continue;
        }
        std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
        // mkdtemp makes the folder with mode 0700.
        if (::mkdtemp(pattern.data())) {
            return pattern;
        }
    }
    return {};
}

void PrivateFolder::Remove(const std::string& folder) {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
