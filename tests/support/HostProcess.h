#pragma once
// korvante-testhost run as a child process for end-to-end tests: its output lines are read as
// they come, and a signal ends it.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class HostProcess {
public:
    // Starts the test host with --workdir folder and the further arguments.
    explicit HostProcess(const std::string& folder, const std::vector<std::string>& extra = {});
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Waits until a whole output line equals text; true when found in time.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds wait);
    // Sends the signal and returns the exit status (-1 when it did not end normally).
    int Signal(int signal);
    const std::string& Text() const { return m_text; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
};
