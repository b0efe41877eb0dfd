/*
 * Keeps one folder for the whole process and builds the extension program's and libraries' paths
 * on it. Get and Set share g_folder under g_mutex. An empty value means not yet decided, so the
 * first Get, or the first Get after Set(""), works out the default from the running program's own
 * path.
 */
#include "platform/ExtensionFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex g_mutex;
std::string g_folder;  // guarded by g_mutex; empty = not yet decided

// The folder "extensions" beside the running program (the working folder's when the program's
// own path cannot be read).
std::string DefaultFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so its returned length bounds the string. For
    // "/opt/app/bin/prog" the folder becomes "/opt/app/bin/extensions".
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
    size_t slash = program.rfind('/');
    std::string folder;
    if (slash != std::string::npos) {
        folder = program.substr(0, slash);
    } else {
        char cwd[PATH_MAX];
        // Reached when readlink failed: an empty program has no slash. A failing getcwd falls back
        // to ".".
        folder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    return folder + "/" + ExtensionFolder::kFolderName;
}

}  // namespace

std::string ExtensionFolder::Get() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder.empty()) {
        g_folder = DefaultFolder();
    }
    return g_folder;
}

void ExtensionFolder::Set(const std::string& folder) {
    std::error_code ignored;
    // absolute() prepends the working folder without resolving links or "..". An error leaves an
    // empty result, which reads as undecided.
    std::string cut = folder.empty() ? folder : std::filesystem::absolute(folder, ignored).string();
    // Trailing slashes are cut so that a later + "/" + name gives one slash; a lone "/" is kept.
    while (cut.size() > 1 && cut.back() == '/') {
        cut.pop_back();
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = cut;
}

std::string ExtensionFolder::ProgramPath() {
    return Get() + "/" + kProgramName;
}

bool ExtensionFolder::HasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool ExtensionFolder::IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || HasControlCharacter(name)) {
        return false;
    }
    return name.find_first_of("/\\") == std::string::npos;
}

std::string ExtensionFolder::ResolveLibrary(const std::string& library) {
    // Any "/" makes it a path taken as it stands, so "sub/x.so" stays relative to the working
    // folder while "x.so" becomes the folder + "/x.so".
    if (library.find('/') == std::string::npos) {
        return Get() + "/" + library;
    }
    return library;
}

bool ExtensionFolder::LibraryExists(const std::string& library) {
    if (library.empty()) {
        return false;
    }
    struct stat info {};
    return ::stat(ResolveLibrary(library).c_str(), &info) == 0;
}
