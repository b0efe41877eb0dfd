// Replacing a settings file whole: the old file or the new one, never a mix, no new file left
// behind when a step fails, and nothing but a regular file replaced.
#include "platform/DurableFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Step = DurableFile::Step;
namespace fs = std::filesystem;

constexpr char kOld[] = "Key: old\n";
constexpr char kNew[] = "Key: new\nMore: lines\n";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = TestPaths::MakeTempDir("korvante-durable"); }
    void TearDown() override { fs::remove_all(m_folder); }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::string m_folder;
};

struct Case {
    const char* name;
    bool old;          // a file with kOld stands there before
    int failAt;        // -1: no step fails; else the Step that fails with EIO
    bool replaced;     // what Replace says
    const char* text;  // what the file holds after it
};

// Every step before the rename keeps the old file; a folder sync that fails after the rename is
// said, though the file holds the new text.
const Case kCases[] = {
    {"NewFile", false, -1, true, kNew},
    {"Replace", true, -1, true, kNew},
    {"OpenFails", true, static_cast<int>(Step::kOpen), false, kOld},
    {"WriteFails", true, static_cast<int>(Step::kWrite), false, kOld},
    {"SyncFails", true, static_cast<int>(Step::kSync), false, kOld},
    {"RenameFails", true, static_cast<int>(Step::kRename), false, kOld},
    {"FolderSyncFails", true, static_cast<int>(Step::kSyncFolder), false, kNew},
    {"NewFileWriteFails", false, static_cast<int>(Step::kWrite), false, nullptr},
};

TEST_F(DurableFileTest, OldOrNewFileWholeAndNothingLeftBeside) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        if (c.old) {
            Write(c.name, kOld);
            ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
        }
        std::vector<Step> steps;
        const auto before = [&](Step step) {
            steps.push_back(step);
            return static_cast<int>(step) == c.failAt ? EIO : 0;
        };
        errno = 0;
        EXPECT_EQ(DurableFile::Replace(path, kNew, before), c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(errno, EIO);
        }
        // The steps in their order, up to the one that failed.
        const std::vector<Step> all = {Step::kOpen, Step::kWrite, Step::kSync, Step::kRename,
                                       Step::kSyncFolder};
        const size_t done = c.failAt < 0 ? all.size() : static_cast<size_t>(c.failAt) + 1;
        EXPECT_EQ(steps, std::vector<Step>(all.begin(), all.begin() + done));
        if (c.text == nullptr) {
            EXPECT_FALSE(fs::exists(path));
        } else {
            EXPECT_EQ(ReadText(path), c.text);
            // A replaced file keeps its permissions; a new one has the default.
            EXPECT_EQ(ModeOf(path), c.old ? 0604 : 0666 & ~mask);
        }
        EXPECT_EQ(TestPaths::TemporariesOf(path), std::vector<std::string>{});
    }
}

// A link, a folder or a missing folder at the path is left as it is, and nothing is written.
TEST_F(DurableFileTest, OnlyARegularFileIsReplaced) {
    Write("target", kOld);
    ASSERT_EQ(::symlink("target", Path("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", Path("dangling").c_str()), 0);
    fs::create_directory(Path("folder"));
    struct Refused {
        const char* name;
        int error;
    };
    const Refused cases[] = {
        {"link", ELOOP},          {"dangling", ELOOP}, {"folder", EISDIR},
        {"missing/file", ENOENT}, {"folder/", EINVAL},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_FALSE(DurableFile::Replace(Path(c.name), kNew));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(fs::read_symlink(Path("link")), "target");
    EXPECT_EQ(fs::read_symlink(Path("dangling")), "nowhere");
    EXPECT_EQ(ReadText(Path("target")), kOld);
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 4u);  // target, link, dangling, folder
}

}  // namespace
