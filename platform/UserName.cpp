/*
 * Looks the name up with the reentrant getpwuid_r. When the call fails, finds no entry or the
 * buffer is too small, the number is returned as text.
 */
#include "platform/UserName.h"

#include <pwd.h>

std::string UserName(uid_t user) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(user);
}
