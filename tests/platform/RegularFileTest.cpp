// A file a client names is followed one name at a time, as the kernel would follow it, and only
// a regular file opens. In a sticky folder every user may write, a link is followed only when the
// server's user or the folder's owner made it, whatever the kernel's fs.protected_symlinks says:
// another user's link is refused, and said whose it is. The attacks of another user run as
// "nobody" (skipped when the tests do not run as root).
#include "platform/RegularFile.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-regular");
        std::ofstream(m_folder + "/rec.h5") << "recording";
        fs::create_directory(m_folder + "/sub");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // The device and inode of `path` as the kernel follows it.
    static std::string KeyOf(const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0
                   ? std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)
                   : "";
    }

    std::string m_folder;
};

// The walk reaches what the kernel's would: through links relative and absolute, "." and "..",
// a link to a link, a descriptor's name; it refuses what is no regular file (a folder, a path
// that ends in a separator, a dangling link, a loop, a file taken for a folder).
TEST_F(RegularFileTest, APathIsFollowedAsTheKernelFollowsIt) {
    const std::string rec = m_folder + "/rec.h5";
    fs::create_symlink("../rec.h5", m_folder + "/sub/up");
    fs::create_symlink(rec, m_folder + "/absolute");
    fs::create_symlink("sub/up", m_folder + "/chain");
    fs::create_symlink("sub", m_folder + "/folder");
    fs::create_symlink("missing.h5", m_folder + "/dangling");
    fs::create_symlink("loop", m_folder + "/loop");
    const int open = ::open(rec.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string opened = "/proc/self/fd/" + std::to_string(open);
    const std::string followed[] = {rec,
                                    m_folder + "/./sub/../rec.h5",
                                    m_folder + "/sub/up",
                                    m_folder + "/absolute",
                                    m_folder + "/chain",
                                    m_folder + "/folder/up",
                                    m_folder + "/folder/../rec.h5",
                                    opened};
    for (const std::string& path : followed) {
        const RegularFile file(path, RegularFile::Access::kExisting);
        EXPECT_TRUE(file.IsOpen()) << path;
        EXPECT_EQ(file.Key(), KeyOf(rec)) << path;
        EXPECT_FALSE(file.LinkRefused()) << path;
    }
    const std::string refused[] = {m_folder + "/sub",      m_folder + "/rec.h5/",
                                   m_folder + "/dangling", m_folder + "/loop",
                                   m_folder + "/rec.h5/x", m_folder + "/folder"};
    for (const std::string& path : refused) {
        const RegularFile file(path, RegularFile::Access::kExisting);
        EXPECT_FALSE(file.IsOpen()) << path;
        EXPECT_FALSE(file.LinkRefused()) << path;
    }
    // Relative to the working folder.
    const std::string here = fs::current_path();
    fs::current_path(m_folder);
    EXPECT_EQ(RegularFile("sub/up", RegularFile::Access::kExisting).Key(), KeyOf(rec));
    fs::current_path(here);
    ::close(open);
}

// Links to a recording only root may read, made by user nobody (or given to nobody) in folders
// of each kind: followed unless the folder is sticky and every user may write it and neither
// root (the server's user) nor the folder's owner made the link; a link of nobody's on the way
// to the file counts as well as the last one, also reached through root's own link.
TEST_F(RegularFileTest, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
    uid_t nobody = 0;
    gid_t group = 0;
    if (!OtherUser::Nobody(nobody, group)) {
        GTEST_SKIP() << "only root can act as another user";
    }
    ::chmod(m_folder.c_str(), 0711);
    const std::string rec = m_folder + "/rec.h5";
    ::chmod(rec.c_str(), 0600);
    struct Case {
        const char* folder;
        mode_t mode;
        bool nobodysFolder;
        const char* link;    // the link, in that folder, to the recording (or to "sub")
        bool byNobody;       // made by nobody, else root's given to nobody (or root's own)
        bool givenToNobody;  // root's link handed to nobody
        const char* opened;  // the path opened, below the folder
        bool followed;
    };
    const Case cases[] = {
        {"sticky", 01777, false, "lnk.h5", true, false, "lnk.h5", false},
        {"sticky-root", 01777, false, "mine.h5", false, false, "mine.h5", true},
        {"sticky-dir", 01777, false, "dir", true, false, "dir/up", false},
        {"nobodys", 01777, true, "lnk.h5", true, false, "lnk.h5", true},
        {"plain", 0777, false, "lnk.h5", true, false, "lnk.h5", true},
        {"group-sticky", 01775, false, "lnk.h5", false, true, "lnk.h5", true},
    };
    fs::create_symlink("../rec.h5", m_folder + "/sub/up");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = m_folder + "/" + c.folder;
        fs::create_directory(folder);
        ::chmod(folder.c_str(), c.mode);
        if (c.nobodysFolder) {
            ASSERT_EQ(::chown(folder.c_str(), nobody, group), 0);
        }
        const std::string target = std::string(c.link) == "dir" ? m_folder + "/sub" : rec;
        const std::string link = folder + "/" + c.link;
        if (c.byNobody) {
            if (!OtherUser::Reaches(folder)) {
                GTEST_SKIP() << "nobody cannot reach " << folder << " (a private TMPDIR)";
            }
            ASSERT_EQ(OtherUser::Run([&] { return ::symlink(target.c_str(), link.c_str()); }), 0);
        } else {
            fs::create_symlink(target, link);
            if (c.givenToNobody) {
                ASSERT_EQ(::lchown(link.c_str(), nobody, group), 0);
            }
        }
        const RegularFile file(folder + "/" + c.opened, RegularFile::Access::kExisting);
        EXPECT_EQ(file.IsOpen(), c.followed);
        EXPECT_EQ(file.LinkRefused(), !c.followed);
        if (c.followed) {
            EXPECT_EQ(file.Key(), KeyOf(rec));
        } else {
            EXPECT_EQ(file.LinkOwner(), nobody);
        }
    }
    // Root's own link in a folder of its own, to nobody's link in the shared one.
    fs::create_symlink(m_folder + "/sticky/lnk.h5", m_folder + "/sub/via");
    const RegularFile via(m_folder + "/sub/via", RegularFile::Access::kExisting);
    EXPECT_FALSE(via.IsOpen());
    EXPECT_TRUE(via.LinkRefused());
}

}  // namespace
