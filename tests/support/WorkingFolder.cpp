/*
 * Creates and enters a fresh temporary working folder, and leaves and deletes it; Enter reports
 * every failure as "" and Remove ignores "" and all filesystem errors.
 */
#include "WorkingFolder.h"

#include "support/TestPaths.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace WorkingFolder {

std::string Enter() {
    std::string folder;
    try {
        folder = TestPaths::MakeTempDir("korvante-work");
    } catch (const std::runtime_error&) {
        return "";
    }
    if (::chdir(folder.c_str()) != 0) {
        Remove(folder);
        return "";
    }
    return folder;
}

void Remove(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    // The process leaves the folder first, so it is no longer the working folder when it is
    // removed.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace WorkingFolder
