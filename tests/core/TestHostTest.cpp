// The test host program runs the real server and stops it cleanly on a signal.
#include "support/Loopback.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class HostProcess {
public:
    explicit HostProcess(const std::string& folder) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        const std::string program = TestPaths::BinPath("korvante-testhost");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execl(program.c_str(), program.c_str(), "--workdir", folder.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        m_output = pipeFds[0];
    }
    ~HostProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) ::close(m_output);
    }

    // Waits until a whole output line contains text; true when found in time.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds wait) {
        const auto end = Clock::now() + wait;
        for (;;) {
            size_t start = 0;
            for (size_t newline; (newline = m_text.find('\n', start)) != std::string::npos;
                 start = newline + 1) {
                if (m_text.compare(start, newline - start, text) == 0) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{m_output, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_text.append(buffer, static_cast<size_t>(n));
        }
    }

    // Sends the signal and returns the exit status (-1 when it did not end normally).
    int Signal(int signal) {
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_output, buffer, sizeof buffer)) > 0;) {
            m_text.append(buffer, static_cast<size_t>(n));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Text() const { return m_text; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
};

class TestHost : public ::testing::TestWithParam<int> {};

TEST_P(TestHost, ServesAClientAndStopsOnSignal) {
    const std::string folder = TestPaths::MakeTempDir("korvante-testhost");
    const int port = Loopback::FreePort();
    std::ofstream(folder + "/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port << "\nMax: 5\nAuto-Start: no\nDataPort-Start: 6000\n";
    HostProcess host(folder);
    ASSERT_TRUE(
        host.WaitForLine("Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port),
                         std::chrono::seconds(20)))
        << host.Text();

    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const unsigned char version[] = {0x00, 0x61, 0x01, 0x00};
    ASSERT_EQ(::send(client, version, sizeof version, 0), 4);
    EXPECT_TRUE(host.WaitForLine("AddLogMessage\tGet Version.", std::chrono::seconds(20)))
        << host.Text();

    EXPECT_EQ(host.Signal(GetParam()), 0);
    ::close(client);
    EXPECT_NE(host.Text().find("AddLogMessage\tDisconnect Client\n"), std::string::npos);
    EXPECT_NE(host.Text().find("\nKorvante State: Stopped.\n"), std::string::npos) << host.Text();
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, TestHost, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
