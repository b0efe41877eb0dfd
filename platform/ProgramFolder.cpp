/*
 * Finds the running executable's folder through /proc/self/exe and its extensions subfolder, and
 * looks a bare file name up in those two folders.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string ProgramFolder::Program() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute()) {
        return "";
    }
    return executable.parent_path().string();
}

std::string ProgramFolder::Extensions() {
    const std::string program = Program();
    return program.empty() ? "" : (fs::path(program) / kExtensionsFolder).string();
}

std::string ProgramFolder::FindFile(const std::string& fileName) {
    // Names with a separator, "." or ".." are refused, so a lookup never leaves the two folders.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
        fileName == "..") {
        return "";
    }
    // The program folder comes first, so a name in both resolves there; an empty folder is
    // skipped.
    for (const std::string& folder : {Program(), Extensions()}) {
        if (folder.empty()) {
            continue;
        }
        const fs::path candidate = fs::path(folder) / fileName;
        std::error_code error;
        // An error here counts as not found.
        if (fs::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    return "";
}
