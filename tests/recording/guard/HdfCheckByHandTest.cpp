// korvante-hdfcheck started by hand: a file on its standard input is judged as the server's open
// judges it (its walk, its checker's child under the same limits and heap checks, its readers'
// open of the file and of its channels), and the verdict is said (exit status 0 passed, 1
// refused), also for a file that is no recording at all; on a terminal, or with --serve on
// anything but a server's socket, it says how it is used and ends with status 2.
#include "core/CommandCodes.h"
#include "support/AttributeTypes.h"
#include "support/DamagedHeaders.h"
#include "support/DamagedTrees.h"
#include "support/RecordingFixtures.h"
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
    std::string Check(const std::string& file, int& status, const std::string& environment = "") {
        return TestPaths::RunCapture(environment + " '" + TestPaths::BinPath("korvante-hdfcheck") +
                                         "' < '" + m_folder + "/" + file + "'",
                                     &status);
    }

    // The refusal of a raw replay of <name>.h5 through `server`.
    static std::string Refusal(ReplayFuzz::Server& server, const std::string& name) {
        return TestHost::ParseReplayReply(server.Client().Command(FileCommand::kReplayFile,
                                                                  ReplayFuzz::ReplayPayload(name),
                                                                  60000))
            .error;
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

// Files the server's open refuses for what the walk found in one dataset (a channel's or the time
// table's), for a header the gate refuses, for data outside the file, for a root the library
// cannot read and for what h5py writes by default where a recording holds another form: the
// server's reply and its log say why, and the checker by hand says the same. A file refused only
// because the checker's child wrote past a block of its heap (as a reader that overflows its buffer
// without dying of it would) is refused by hand too: the heap checks are the server's.
TEST_F(HdfCheckByHandTest, JudgesAsTheServersOpenDoesAndSaysWhy) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"chn_external"}), "");
    const std::string own = m_folder + "/own.h5";
    const char* const chunkOutside =
        "its dataset Chn1 holds a chunk index with a chunk outside the file.";
    struct Case {
        const char* file;
        const char* fault;   // of damage_trees.py; nullptr: made otherwise
        const char* reason;  // the shape of it ('+' digits)
        const char* tree = "Chn1";
    };
    const char* const timeOutside =
        "its dataset ChnTime holds a chunk index with a chunk outside the file.";
    const Case cases[] = {
        {"beyond", "chunk0_beyond", chunkOutside},
        {"zero", "chunks_zero", chunkOutside},
        {"superblock", "chunk0_superblock", chunkOutside},
        {"shared", "chunks_shared",
         "its dataset Chn1 holds chunks it shares with another dataset."},
        // Both datasets would read the same chunks: each is refused, the first named.
        {"layout", "layout_other",
         "its dataset Chn1 holds a chunk index it shares with another dataset."},
        // The time table is checked as the channels are (the walk finds the same faults in
        // it): no frame's time reads as 0.
        {"time_beyond", "chunk0_beyond", timeOutside, "ChnTime"},
        {"header", nullptr, "its dataset Chn1 has a header that no writer of recordings writes."},
        {"chn_external", nullptr, "its data lives outside the file."},
        {"unknown", nullptr, "the HDF5 library could not read it."},
        // What h5py writes by default, said as what it is.
        {"h5py_version", nullptr,
         "Korvante_Version is text of variable length; a recording holds it as fixed-length "
         "text."},
        {"h5py_contiguous", nullptr, "Chn1 is not stored one frame a chunk."},
        {"h5py_chunked", nullptr, "Chn1 is not stored one frame a chunk."},
        {"chntime_contiguous", nullptr, "ChnTime is not stored in chunks."},
    };
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"h5py_version", "h5py_contiguous", "h5py_chunked",
                                                 "chntime_contiguous"}),
              "");
    for (const Case& c : cases) {
        if (c.fault != nullptr) {
            ASSERT_EQ(DamagedTrees::Fault(own, m_folder, c.file, c.fault, c.tree), "") << c.file;
        }
    }
    // The element size of Chn1's chunks made 4; a message of the root made one of an unknown
    // type that the library must understand.
    ASSERT_EQ(DamagedHeaders::One(own, "Chn1", m_folder, "header", DamagedHeaders::kLayout, 19, 4),
              "");
    constexpr int kAttribute = 0xC;
    ASSERT_EQ(DamagedHeaders::One(own, "/", m_folder, "failing", kAttribute, -4, 0x80), "");
    ASSERT_EQ(DamagedHeaders::One(m_folder + "/failing.h5", "/", m_folder, "unknown", kAttribute,
                                  -8, 0x1F),
              "");

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    for (const Case& c : cases) {
        const std::string name = c.file;
        int status = -1;
        const std::string said = Check(name + ".h5", status);
        EXPECT_EQ(status, 1) << name;
        EXPECT_TRUE(HasShape(said, std::string("refused: ") + c.reason + "\n"))
            << name << ": " << said;
        const std::string refusal = Refusal(server, name);
        const std::string prefix = std::string(ReplayFuzz::kRefused) + " File " + m_folder + "/" +
                                   name + ".h5 couldn't be opened: ";
        EXPECT_TRUE(HasShape(refusal, prefix + c.reason)) << name << ": " << refusal;
        EXPECT_TRUE(server.Host().WaitForOutput("AddLogError\t" + refusal)) << name;
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;

    int status = -1;
    EXPECT_EQ(Check("own.h5", status), "passed\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Check("own.h5", status, "KORVANTE_TEST_OVERFLOW_FIRST=1"),
              "refused: the HDF5 library failed on it.\n");
    EXPECT_EQ(status, 1);
}

// Enumerations whose stated size is not their base's, small and large, alone and nested in an
// array, a compound and a variable-length type: the library would copy their values past a
// buffer at every open. The walk refuses each, naming the attribute, by hand (the sanitizer
// build's checker among them) and in the server's reply and log.
TEST_F(HdfCheckByHandTest, EnumerationsOfAnotherSizeThanTheirBaseAreRefused) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "own.h5", 4), "");
    std::vector<std::string> names;
    for (const AttributeTypes::BrokenType& broken : AttributeTypes::BrokenSizes()) {
        const std::string name = broken.name;
        std::filesystem::copy_file(m_folder + "/own.h5", m_folder + "/" + name + ".h5");
        ASSERT_EQ(AttributeTypes::WriteBroken(m_folder + "/" + name + ".h5", "Gain", broken), "")
            << name;
        names.push_back(name);
    }
    const std::string reason =
        "it holds an attribute \"Gain\" whose datatype has an enumeration whose size is not its "
        "base type's.";
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    for (const std::string& name : names) {
        int status = -1;
        EXPECT_EQ(Check(name + ".h5", status), "refused: " + reason + "\n") << name;
        EXPECT_EQ(status, 1) << name;
        const std::string refusal = Refusal(server, name);
        EXPECT_EQ(refusal, std::string(ReplayFuzz::kRefused) + " File " + m_folder + "/" + name +
                               ".h5 couldn't be opened: " + reason)
            << name;
        EXPECT_TRUE(server.Host().WaitForOutput("AddLogError\t" + refusal)) << name;
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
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
