#pragma once
// Run folders as the server's start finds them: planted with an owner file naming a process, and
// listed. Header-only.
#include "platform/PrivateFolder.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace RunFolders {

// A process number whose process has ended (a child that exited and was reaped).
inline pid_t EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Makes folder (mode 0700) as a server makes its run folder, its owner file naming pid and the
// start time ("0": unknown).
inline void Plant(const std::string& folder, pid_t pid, const std::string& start = "0") {
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    std::ofstream(folder + "/" + PrivateFolder::kOwnerFile)
        << "owner " << pid << " " << start << "\n";
}

// The run folders ("korvante-run-XXXXXX") in base, by name.
inline std::vector<std::string> In(const std::string& base) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("korvante-run-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// What a program's start meets in its temporary folder: the run folder of a server that ended
// and that of one still running (this process).
constexpr const char* kOrphan = "korvante-run-AAAAAA";
constexpr const char* kLiving = "korvante-run-BBBBBB";

inline void PlantOrphanAndLiving(const std::string& base) {
    Plant(base + "/" + kOrphan, EndedPid());
    Plant(base + "/" + kLiving, ::getpid());
}

// Waits until a program started on base has removed the orphan and made its own run folder
// beside the living one; fails with what base holds when timeoutMs passed first.
inline ::testing::AssertionResult WaitForProgramsFolder(const std::string& base, int timeoutMs) {
    const Watchdog::Wait wait("the orphan in " + base +
                              " to go and the program's run folder to come");
    const auto started = [&](const std::vector<std::string>& names) {
        return names.size() == 2 &&
               std::count(names.begin(), names.end(), std::string(kOrphan)) == 0 &&
               std::count(names.begin(), names.end(), std::string(kLiving)) == 1;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> names = In(base);
    while (!started(names)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string listing;
            for (const std::string& name : names) {
                listing += " " + name;
            }
            return ::testing::AssertionFailure()
                   << "after " << timeoutMs << " ms " << base << " holds:" << listing;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        names = In(base);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace RunFolders
