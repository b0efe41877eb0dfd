#include "support/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser {

bool Nobody(uid_t& uid, gid_t& gid) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        return false;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

bool Become() {
    uid_t uid = 0;
    gid_t gid = 0;
    return Nobody(uid, gid) && ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 &&
           ::setuid(uid) == 0;
}

int Run(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(Become() ? work() : kNotBecome);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Reaches(const std::string& folder) {
    return Run([&] { return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1; }) == 0;
}

}  // namespace OtherUser
