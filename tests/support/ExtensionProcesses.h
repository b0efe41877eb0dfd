#pragma once
// What a whole-server extension test looks at from outside the server: its child processes
// (zombies included) with their command lines, the shared-memory and semaphore names its
// extension sources left in /dev/shm, and the 0x6160 payload that configures an extension.
// Header-only.
#include "support/WireBytes.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ExtensionProcesses {

inline std::vector<std::string> CommandLineOf(pid_t pid);

// The recording checker that a process which opened a recording keeps for its life (the
// program's, or the tests' of VettingLimits): no child of the extensions.
inline bool IsRecordingChecker(pid_t pid) {
    const std::vector<std::string> arguments = CommandLineOf(pid);
    for (const std::string program : {"/korvante-hdfcheck", "/korvante-hdfcheck-test"}) {
        if (!arguments.empty() && arguments[0].size() >= program.size() &&
            arguments[0].compare(arguments[0].size() - program.size(), program.size(), program) ==
                0) {
            return true;
        }
    }
    return false;
}

// Processes whose parent is pid, zombies included, the recording checker left out (unless
// withChecker).
inline std::vector<pid_t> ChildrenOf(pid_t pid, bool withChecker = false) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        const pid_t child = static_cast<pid_t>(std::stoi(name));
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == pid && (withChecker || !IsRecordingChecker(child))) {
            children.push_back(child);
        }
    }
    return children;
}

// The arguments a process was started with (empty once it is gone).
inline std::vector<std::string> CommandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\0', begin);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}

// Shared memory and semaphore names of the server process pid (instance ids carry the process
// id in their high word).
inline std::vector<std::string> SharedNamesOf(pid_t pid) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        const size_t at = name.find("TALVO_KORVANTE_");
        if (at == std::string::npos) continue;
        // "..._SEM_<id>_<kind>" or "..._FILE_<id>_<kind>", the id in signed decimal.
        const size_t idAt = name.find('_', at + 15) + 1;
        const auto id = static_cast<uint64_t>(std::atoll(name.c_str() + idAt));
        if (id >> 32 == static_cast<uint64_t>(pid)) {
            names.push_back(name);
        }
    }
    return names;
}

// Shared memory and semaphore names of one extension instance (its id in signed decimal).
inline std::vector<std::string> SharedNamesOfInstance(uint64_t id) {
    std::vector<std::string> names;
    const std::string tag = "_" + std::to_string(static_cast<int64_t>(id)) + "_";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        if (name.find("TALVO_KORVANTE_") != std::string::npos &&
            name.find(tag) != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Waits until the server pid has no child process (not even a zombie) and no shared names; what
// is left when the time is up, "" when nothing. The server cleans up on its own threads, also
// after a client already sees the port or the replay finished.
inline std::string WaitUntilNothingLeft(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t children = ChildrenOf(pid).size();
        const std::vector<std::string> names = SharedNamesOf(pid);
        if (children == 0 && names.empty()) {
            return {};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::to_string(children) + " processes" +
                   (names.empty() ? std::string() : ", " + names.front());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// 0x6160: key, name length, name (padded to whole words with blanks, which the server removes),
// selection, no parameters.
inline WireBytes::Bytes ExtensionPayload(int32_t key, std::string library, uint32_t selection) {
    library.resize((library.size() + 3) / 4 * 4, ' ');
    WireBytes::Bytes payload = WireBytes::Word(static_cast<uint32_t>(key));
    WireBytes::PutWord(payload, static_cast<uint32_t>(library.size()));
    payload.insert(payload.end(), library.begin(), library.end());
    WireBytes::PutWord(payload, selection);
    WireBytes::PutWord(payload, 0);
    return payload;
}

}  // namespace ExtensionProcesses
