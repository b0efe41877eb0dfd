/*
 * Starts korvante-testhost with fork and execv, its standard output sent into a pipe whose read
 * end the parent keeps. WaitForLine gathers that output into m_text and looks for whole lines.
 * Signal ends the child, reaps it within kStopWaitMs or kills it, then drains what is already
 * buffered. Signal sets m_pid to -1, so the destructor kills and reaps only a child that was never
 * reaped.
 */
#include "support/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <thread>

using Clock = std::chrono::steady_clock;

HostProcess::HostProcess(const std::string& folder, const std::vector<std::string>& extra) {
    int pipeFds[2];
    // If pipe2 fails, m_pid and m_output stay -1 and the destructor does nothing. O_CLOEXEC keeps
    // both pipe ends out of the new program, while dup2 gives it a plain stdout.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    const std::string program = TestPaths::BinPath("korvante-testhost");
    std::vector<std::string> arguments = {program, "--workdir", folder, "--stop-wait",
                                          TestHost::kHostStopWait};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // argv points into the strings of arguments, so arguments must stay alive until execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    // In the child, execv returns only on failure; _exit(127) then ends it without running the
    // parent's exit handlers.
    if (m_pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    m_output = pipeFds[0];
}

HostProcess::~HostProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) ::close(m_output);
}

bool HostProcess::WaitForLine(const std::string& text, std::chrono::milliseconds wait) {
    const Watchdog::Wait waiting("korvante-testhost to print the line \"" + text + "\"");
    const auto end = Clock::now() + wait;
    for (;;) {
        // Each pass rescans m_text from its start and counts only lines ended by '\n'. A partial
        // last line waits for more input.
        size_t start = 0;
        for (size_t newline; (newline = m_text.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            // Comparing exactly newline - start characters means the whole line must equal text,
            // not just begin with it.
            if (m_text.compare(start, newline - start, text) == 0) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{m_output, POLLIN, 0};
        // Zero means the time ran out and a negative result is an error; either ends the wait with
        // false.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(m_output, buffer, sizeof buffer);
        // A read of 0 means every writer has closed the pipe, so the line can never come.
        if (n <= 0) return false;
        m_text.append(buffer, static_cast<size_t>(n));
    }
}

int HostProcess::Signal(int signal) {
    const Watchdog::Wait wait("korvante-testhost to end after signal " + std::to_string(signal));
    ::kill(m_pid, signal);
    int status = 0;
    pid_t ended = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(TestHost::kStopWaitMs);
    // waitpid is polled without blocking every 5 ms until the deadline.
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ended is 0 on timeout or -1 on error; either case falls back to SIGKILL and a blocking
    // waitpid.
    if (ended != m_pid) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        ADD_FAILURE() << "korvante-testhost did not end within " << TestHost::kStopWaitMs
                      << " ms of signal " << signal << " and was killed";
    }
    const bool exited = ended == m_pid && WIFEXITED(status);
    m_pid = -1;
    // What it wrote is in the pipe; a child it left running must not keep this reading.
    char buffer[4096];
    pollfd fd{m_output, POLLIN, 0};
    while (::poll(&fd, 1, 0) > 0) {
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n <= 0) break;
        m_text.append(buffer, static_cast<size_t>(n));
    }
    // For example, exit(3) returns 3, while a child ended by a signal or killed here returns -1.
    return exited ? WEXITSTATUS(status) : -1;
}
