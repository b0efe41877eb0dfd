#pragma once
// A program started by the server, in place of process creation and termination: posix_spawn
// with an argument vector (no shell), no inherited descriptors beyond the standard three,
// default signal handling and an empty signal mask, its own process group (only the server
// ends it), and a process descriptor (pidfd) so that its end can be waited for in poll and it
// can be reaped without ever touching a reused process id.
// Threading: one owner; Terminate and Reap must not race on one object.
#include <sys/types.h>

#include <string>
#include <vector>

// What a started program's standard streams are: by default the server's own three.
struct ChildStreams {
    int input = -1;      // a descriptor to read from as standard input
    bool quiet = false;  // standard output and error go to /dev/null
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Terminates and reaps a process still held.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    using Streams = ChildStreams;

    // Starts program with argv (argv[0] included) and the server's environment plus the given
    // "NAME=value" entries (which replace variables of the same name). False when it could not
    // be started; *error then says why.
    bool Start(const std::string& program, const std::vector<std::string>& argv,
               const std::vector<std::string>& extraEnvironment, std::string* error = nullptr,
               const Streams& streams = Streams());

    bool IsRunning() const { return m_pid > 0; }
    pid_t GetPid() const { return m_pid; }
    // Readable once the process has ended; -1 when the system gives no process descriptors.
    int GetDescriptor() const { return m_pidfd; }

    // Kills the process (it gets no chance to linger) and reaps it. *status receives how it
    // ended: the exit code, or 128 + the signal number (128 + SIGKILL also when it ended by this
    // kill or was reaped before).
    void Terminate(int* status = nullptr);
    // Reaps an ended process; false (nothing changed) while it still runs. *status receives
    // the exit code, or 128 + the signal number that ended it.
    bool Reap(int* status);

private:
    void Release();

    pid_t m_pid = -1;
    int m_pidfd = -1;
};
