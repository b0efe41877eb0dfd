/*
 * Runs test code as another account. Become drops a root process to "nobody". Run and AsPlain fork
 * a child that does so, then report its exit code or the text it sent back through a pipe. Where
 * this process is not root, it already is the plain user, so AsPlain runs the work in place.
 * Reaches and PlainEnters probe folder permissions with access() as that user.
 */
#include "support/OtherUser.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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
    // Groups and gid come before uid, because once setuid drops root the process may no longer
    // change them.
    return Nobody(uid, gid) && ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 &&
           ::setuid(uid) == 0;
}

// _exit keeps the child from running the parent's atexit handlers. Only the low 8 bits of the code
// arrive: work returning 256 reads as 0. A death by signal gives -1.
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
    // access checks the real uid, which setuid in the child has made nobody's.
    return Run([&] { return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1; }) == 0;
}

bool GivesFiles() {
    return ::geteuid() == 0;
}

bool Plain(uid_t& uid, gid_t& gid) {
    if (::geteuid() != 0) {
        uid = ::geteuid();
        gid = ::getegid();
        return true;
    }
    return Nobody(uid, gid);
}

bool AsPlain(const std::function<std::string()>& work, std::string& said) {
    if (::geteuid() != 0) {
        said = work();
        return true;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (!Become()) {
            ::_exit(kNotBecome);
        }
        const std::string text = work();
        for (size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(out[1], text.data() + done, text.size() - done);
            if (written < 0 && errno != EINTR) {
                ::_exit(1);
            }
            // A write of 0, or one broken by EINTR, adds nothing and tries again.
            done += written > 0 ? static_cast<size_t>(written) : 0;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent closed its write end first, so read sees end of file once the child exits.
    said.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        said.append(buffer, static_cast<size_t>(got));
    }
    ::close(out[0]);
    int status = -1;
    // Success needs exit code 0: a child that exits with kNotBecome fails, whatever was read.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool PlainEnters(const std::string& folder) {
    std::string said;
    // access returns 0 only when the folder may be entered, so said is "0" only then.
    return AsPlain([&] { return std::to_string(::access(folder.c_str(), X_OK)); }, said) &&
           said == "0";
}

}  // namespace OtherUser
