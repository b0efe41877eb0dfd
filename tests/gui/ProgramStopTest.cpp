// The window program as a user runs it (offscreen, on the fake USB bus): it removes the run
// folders that ended servers left behind as it starts, and SIGINT or SIGTERM close it as its
// close button does: the layout is kept, the server stops and its run folder goes.
#include "support/Loopback.h"
#include "support/RunFolders.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program in folder/work with its own settings store, temporary folder and output file.
class WindowProgram {
public:
    WindowProgram(const std::string& folder, const std::vector<std::string>& environment)
        : m_output(folder + "/output.txt") {
        // The given variables, then the rest of this process's environment.
        std::vector<std::string> entries = environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('=') + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string& own) { return own.rfind(name, 0) == 0; })) {
                entries.push_back(text);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = TestPaths::BinPath("korvante");
        char* argv[] = {program.data(), nullptr};
        const std::string work = folder + "/work";
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            if (::chdir(work.c_str()) == 0) {
                ::execve(program.c_str(), argv, envp.data());
            }
            ::_exit(127);
        }
    }
    ~WindowProgram() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Sends the signal; the exit status once the program ended, -1 when it did not exit
    // normally, -2 when it was still running after timeoutMs (it is killed then).
    int Stop(int signal, int timeoutMs) {
        const Watchdog::Wait wait("the window program to end after signal " +
                                  std::to_string(signal));
        ::kill(m_pid, signal);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ended != m_pid) {
            return -2;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Output() const { return ReadAll(m_output); }

private:
    std::string m_output;
    pid_t m_pid = -1;
};

class ProgramStopTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-stop");
        for (const char* sub : {"/work", "/tmp", "/config"}) {
            fs::create_directory(m_folder + sub);
        }
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string m_folder;
};

TEST_P(ProgramStopTest, ASignalClosesTheWindowAsItsCloseButtonDoes) {
    const std::string base = m_folder + "/tmp";
    RunFolders::PlantOrphanAndLiving(base);
    std::ofstream(m_folder + "/work/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << Loopback::FreePort()
        << "\nMax: 4\nAuto-Start: yes\nDataPort-Start: " << TestHost::FreeDataPortSeries() << "\n";
    // The server starts with the window; the logger on the bus gets its message window, in a
    // new run folder.
    WindowProgram program(
        m_folder, {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + base, "XDG_RUNTIME_DIR=",
                   "XDG_CONFIG_HOME=" + m_folder + "/config", "HOME=" + m_folder,
                   "LD_PRELOAD=" + TestPaths::FakeUsbPreload(), "KORVANTE_FAKEUSB_BUS=logger"});
    ASSERT_TRUE(RunFolders::WaitForProgramsFolder(base, 30000)) << program.Output();

    EXPECT_EQ(program.Stop(GetParam(), 60000), 0) << program.Output();
    EXPECT_EQ(RunFolders::In(base), std::vector<std::string>({RunFolders::kLiving}));
    const std::string settings = ReadAll(m_folder + "/config/TALVO/Korvante.conf");
    EXPECT_NE(settings.find("main.windowState="), std::string::npos) << settings;
    EXPECT_NE(settings.find("main.geometry="), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStopTest, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
