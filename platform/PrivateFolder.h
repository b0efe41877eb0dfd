#pragma once
// A folder only the server's user can enter (mode 0700), made fresh under the user's run
// folder ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp): the home of the message sockets.
#include <string>

class PrivateFolder {
public:
    // Makes "<base>/<prefix>-XXXXXX"; the empty text when it cannot be made.
    static std::string Create(const std::string& prefix);
    // Removes the folder and what it holds.
    static void Remove(const std::string& folder);
};
