#include "WorkingFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace WorkingFolder {

std::string Enter() {
    char folder[] = "/tmp/korvante-work-XXXXXX";
    if (mkdtemp(folder) == nullptr || ::chdir(folder) != 0) {
        return "";
    }
    return folder;
}

void Remove(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace WorkingFolder
