#pragma once
// A folder only the server's user can enter (mode 0700), made fresh under the user's run
// folder ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp): the home of the message sockets. Each
// folder names the process that made it in an owner file, so that a later start can remove the
// folders of processes that ended without removing their own (killed, crashed).
#include <cstddef>
#include <string>
#include <vector>

class PrivateFolder {
public:
    // The file in each folder that names its owner process.
    static constexpr const char* kOwnerFile = ".owner";

    // Makes "<base>/<prefix>-XXXXXX" with the owner file; the empty text when it cannot be made.
    static std::string Create(const std::string& prefix);
    // Removes the folder and what it holds; a symbolic link inside is removed, never followed.
    static void Remove(const std::string& folder);

    // The folders a folder may be made in, in the order Create tries them (usable ones only).
    static std::vector<std::string> Bases();
    // Removes the folders "<base>/<prefix>-XXXXXX" whose owner process is gone. Only folders of
    // this user with mode 0700 and a readable owner file count; a symbolic link named like one is
    // left alone. Returns how many were removed.
    static size_t RemoveOrphans(const std::string& base, const std::string& prefix);
};
