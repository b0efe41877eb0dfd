// korvante-hdfcheck started by hand: a file on its standard input is walked and checked as the
// server would, and the verdict is said (exit status 0 passed, 1 refused), also for a file that
// is no recording at all; on a terminal, or with --serve on anything but a server's socket, it
// says how it is used and ends with status 2.
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class HdfCheckByHandTest : public RecordingFolder {
protected:
    // The checker's output and exit status with the file on its standard input.
    std::string Check(const std::string& file, int& status) {
        return TestPaths::RunCapture(
            "'" + TestPaths::BinPath("korvante-hdfcheck") + "' < '" + m_folder + "/" + file + "'",
            &status);
    }
};

TEST_F(HdfCheckByHandTest, SaysTheVerdictOfTheFileOnItsInput) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    std::filesystem::copy_file(m_folder + "/own.h5", m_folder + "/cut.h5");
    std::filesystem::resize_file(m_folder + "/cut.h5",
                                 std::filesystem::file_size(m_folder + "/own.h5") / 2);
    std::ofstream(m_folder + "/passwd") << "root:x:0:0:root:/root:/bin/bash\n";
    struct Case {
        const char* file;
        int status;
        const char* said;  // the shape of the output ('+' digits)
    };
    const Case cases[] = {
        {"own.h5", 0, "passed\n"},
        {"passwd", 1, "refused: it is not an HDF5 file.\n"},
        {"cut.h5", 1, "refused: it ends at +.+ kB where its superblock says +.+ kB.\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string said = Check(c.file, status);
        EXPECT_EQ(status, c.status) << c.file;
        EXPECT_TRUE(HasShape(said, c.said)) << c.file << ": " << said;
    }
}

// The program with its standard input and output on a new terminal: what it printed there, and
// its exit status.
std::string OnATerminal(const std::vector<std::string>& arguments, int& status) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string said;
    char buffer[256];
    ssize_t got;
    // The terminal ends (EIO) once the program has.
    while (child > 0 && (got = ::read(terminal, buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<size_t>(got));
    }
    if (terminal >= 0) {
        ::close(terminal);
    }
    int wait = 0;
    status = child > 0 && ::waitpid(child, &wait, 0) == child && WIFEXITED(wait) ? WEXITSTATUS(wait)
                                                                                 : -1;
    return said;
}

TEST(HdfCheckOnATerminal, SaysHowItIsUsed) {
    const std::string program = TestPaths::BinPath("korvante-hdfcheck");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{program}, {program, "--serve"}}) {
        int status = -1;
        const std::string said = OnATerminal(arguments, status);
        EXPECT_EQ(status, 2) << arguments.size() << " arguments";
        EXPECT_EQ(said.rfind("usage: ", 0), 0u) << said;
    }
}

}  // namespace
