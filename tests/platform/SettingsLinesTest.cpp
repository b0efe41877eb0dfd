// The reader of the program's settings files: only regular files, lines with a bound.
#include "platform/SettingsLines.h"
#include "support/WaitingPipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SettingsLines::kLongestLine;

// One input text for Next, named for the test's output.
struct LinesCase {
    std::string name;
    std::string text;
    std::vector<std::string> lines;  // what is read, in order, until reading ends
};

// Shows a case by its name rather than by its text, which can run past kLongestLine characters.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<LinesCase> LinesCases() {
    // longest is exactly kLongestLine characters and tooLong one more, so the cases sit on each
    // side of the bound.
    const std::string longest(kLongestLine, 'x');
    const std::string tooLong(kLongestLine + 1, 'x');
    // A CR before the LF is dropped, a last line without an end is still read, and each empty line
    // counts as a line.
    return {
        {"LfLines", "a b\nc\n", {"a b", "c"}},
        {"CrLfLinesAndLastLineWithoutEnd", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"EmptyLinesCount", "\n\r\n\n", {"", "", ""}},
        {"EmptyText", "", {}},
        {"LineAtTheBound", longest + "\nnext\n", {longest, "next"}},
        {"LineAtTheBoundWithCrLf", longest + "\r\nnext", {longest, "next"}},
        {"LineAtTheBoundWithoutEnd", longest, {longest}},
        // Reading ends at a longer line: it and every line after it count as missing.
        {"LineOverTheBoundEndsTheReading", "first\n" + tooLong + "\nlater\n", {"first"}},
        {"LineOverTheBoundWithoutEnd", "first\n" + tooLong + "x", {"first"}},
    };
}

class SettingsLinesNext : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SettingsLinesNext, ReadsTheLinesUpToTheBound) {
    const LinesCase& c = GetParam();
    std::istringstream in(c.text);
    std::vector<std::string> lines;
    std::string line;
    // Next returns false once reading ends, either at the end of the text or at a line over the
    // bound.
    while (SettingsLines::Next(in, line)) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Sizes are compared first, so a mismatch between long runs of x is reported as a length.
        EXPECT_EQ(lines[i].size(), c.lines[i].size()) << "line " << i;
        EXPECT_EQ(lines[i], c.lines[i]) << "line " << i;
    }
    // After it has once returned false, Next keeps returning false, even when text is left after a
    // line that was too long.
    EXPECT_FALSE(SettingsLines::Next(in, line)) << "reading goes on after its end";
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsLinesNext, ::testing::ValuesIn(LinesCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SettingsLinesValue, IsTheTextAfterTheFirstBlank) {
    // The first blank after the colon is dropped; in the third example a second blank stays part
    // of the value, and a line with no blank is returned whole.
    EXPECT_EQ(SettingsLines::ValueOf("IP: 10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(SettingsLines::ValueOf("Path: a b"), "a b");
    EXPECT_EQ(SettingsLines::ValueOf("Key:  two"), " two");
    EXPECT_EQ(SettingsLines::ValueOf("whole"), "whole");
}

// Each test runs in a working folder of its own (the test main).
TEST(SettingsLinesOpen, OnlyRegularFilesAreOpened) {
    // Relative names land in this test's own working folder.
    std::ofstream("plain.conf") << "IP: 10.0.0.1\n";
    std::filesystem::create_symlink("plain.conf", "link.conf");
    std::filesystem::create_directory("folder.conf");
    // A link to a device: links are followed, as link.conf shows, but what they reach must be a
    // regular file.
    std::filesystem::create_symlink("/dev/zero", "zero.conf");
    WaitingPipe pipe("pipe.conf");
    ASSERT_TRUE(pipe.IsMade());
    const struct {
        const char* path;
        bool opened;
    } cases[] = {
        {"plain.conf", true}, {"link.conf", true},  {"folder.conf", false},  {"zero.conf", false},
        {"/dev/zero", false}, {"pipe.conf", false}, {"missing.conf", false}, {"", false},
    };
    for (const auto& c : cases) {
        std::ifstream in;
        // The return value and the stream must agree: a refused path leaves the stream closed.
        EXPECT_EQ(SettingsLines::Open(c.path, in), c.opened) << c.path;
        EXPECT_EQ(in.is_open(), c.opened) << c.path;
    }
    // Refusing the pipe must not involve opening it for reading, which would wait for a writer.
    EXPECT_FALSE(pipe.WasWaitedOn());
    std::ifstream in;
    // Reading through the link gives the plain file's first line.
    ASSERT_TRUE(SettingsLines::Open("link.conf", in));
    std::string line;
    ASSERT_TRUE(SettingsLines::Next(in, line));
    EXPECT_EQ(line, "IP: 10.0.0.1");
}

}  // namespace
