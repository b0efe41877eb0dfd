/*
 * Starts a program through posix_spawn and holds its pid plus, when the kernel gives one, a
 * process descriptor. Terminate and Reap wait through the descriptor if it is open and through the
 * pid otherwise. Both end in Release, which closes the descriptor and sets both fields to -1, so
 * IsRunning turns false. Start terminates any child still held first, so one object holds at most
 * one process, and a move hands the pair over.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace {

// Called through syscall: the C library's declarations of these two lack C linkage here.
int OpenProcessDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void SendKill(int pidfd) {
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

std::string VariableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// An exited child gives its exit code, and one ended by a signal gives 128 plus the signal's
// number, so a child killed by SIGKILL (9) reports 137.
int StatusOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) {
        return info.si_status;
    }
    return 128 + info.si_status;
}

// Through the process descriptor where there is one.
int WaitForChild(pid_t pid, int pidfd, siginfo_t* info, int options) {
    // A descriptor of -1, as when pidfd_open failed, falls back to waiting by pid.
    if (pidfd >= 0) {
        return ::waitid(P_PIDFD, static_cast<id_t>(pidfd), info, options);
    }
    return ::waitid(P_PID, static_cast<id_t>(pid), info, options);
}

}  // namespace

ChildProcess::~ChildProcess() {
    Terminate();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Terminate();
        // The source is left at -1, so its destructor later terminates nothing.
        m_pid = std::exchange(other.m_pid, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
    }
    return *this;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnvironment, std::string* error,
                         const Streams& streams) {
    Terminate();
    std::vector<std::string> environment;
    // Each server variable whose name an extra entry also has is dropped, so the extra one wins:
    // an extra PATH=/opt/bin replaces the server's PATH. The extras are appended afterwards,
    // unchecked against each other.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) {
            replaced = replaced || VariableName(extra) == VariableName(text);
        }
        if (!replaced) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    // These pointers point into argv and environment, which outlive the posix_spawn call below;
    // both lists end in the null terminator it needs.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (streams.input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.input, 0);
    }
    if (streams.quiet) {
        // Descriptor 1 is reopened on /dev/null, then 2 is made a copy of it.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // No descriptor of the server reaches the program, whatever its close-on-exec flag.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int result =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        if (error) {
            *error = program + ": " + std::strerror(result);
        }
        return false;
    }
    m_pid = pid;
    // May be -1; the wait functions then use the pid.
    m_pidfd = OpenProcessDescriptor(pid);
    return true;
}

void ChildProcess::Terminate(int* status) {
    // Preset, so a call with no process held, or a wait that fails, reports 128 + SIGKILL.
    if (status) {
        *status = 128 + SIGKILL;
    }
    if (m_pid <= 0) {
        return;
    }
    if (m_pidfd >= 0) {
        SendKill(m_pidfd);
    } else {
        ::kill(m_pid, SIGKILL);
    }
    siginfo_t info{};
    int result;
    // Retried while a signal interrupts the wait; this blocking wait also reaps the killed child.
    while ((result = WaitForChild(m_pid, m_pidfd, &info, WEXITED)) != 0 && errno == EINTR) {
    }
    if (result == 0 && info.si_pid != 0 && status) {
        *status = StatusOf(info);
    }
    Release();
}

bool ChildProcess::Reap(int* status) {
    if (m_pid <= 0) {
        return false;
    }
    siginfo_t info{};
    const int result = WaitForChild(m_pid, m_pidfd, &info, WEXITED | WNOHANG);
    // With WNOHANG a child still running leaves si_pid at the zero it was initialised to, so false
    // is returned and nothing is released.
    if (result != 0 || info.si_pid == 0) {
        return false;
    }
    if (status) {
        *status = StatusOf(info);
    }
    Release();
    return true;
}

void ChildProcess::Release() {
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
    m_pidfd = -1;
    m_pid = -1;
}
