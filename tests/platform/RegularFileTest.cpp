// A file a client names is followed one name at a time, as the kernel would follow it, and only
// a regular file opens. In a folder other users may write, a link is followed only when the
// server's user, the folder's owner or root made it, whatever the kernel's fs.protected_symlinks
// says: another user's link is refused, and said whose it is. Links of other users are given to
// them by a test process running as root (skipped otherwise); the server is played both by this
// process and by a plain user.
#include "platform/RegularFile.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// "setfacl -m u:USER:rwx" on a folder of mode 0755, as the kernel takes it: a version word, then
// user::rwx, user:USER:rwx, group::r-x, mask::rwx, other::r-x (tag, permissions, id).
std::string AclGranting(uid_t user) {
    std::string bytes;
    const auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    put(2, 4);
    const uint32_t undefined = 0xffffffff;
    const uint32_t entries[][3] = {{0x01, 7, undefined},
                                   {0x02, 7, user},
                                   {0x04, 5, undefined},
                                   {0x10, 7, undefined},
                                   {0x20, 5, undefined}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

class SharedFolderLinkTest : public RegularFileTest,
                             public ::testing::WithParamInterface<OtherUser::Server> {};

// Links to the recording in folders of each kind, of a stranger, of the server's user, of the
// folder's owner and of root: in a folder other users may write (a group or other write bit, or
// an ACL that grants it; sticky or not) only the stranger's is refused, and said whose it is,
// also where it leads to a folder on the way, or is reached through the server's own link
// elsewhere; in a folder nobody but its owner may write every link is followed.
TEST_P(SharedFolderLinkTest, OnlyTheLinksOfTheServerTheFolderOwnerAndRootAreFollowed) {
    uid_t server = ::geteuid();
    gid_t group = ::getegid();
    if (GetParam() == OtherUser::Server::kPlainUser && !OtherUser::Plain(server, group)) {
        GTEST_SKIP() << "no plain user to run the server as";
    }
    if (GetParam() == OtherUser::Server::kThisProcess && !OtherUser::GivesFiles()) {
        GTEST_SKIP() << "this process is a plain user: the plain user's run is this one";
    }
    // Without root, every link and folder is this user's: only those rows run.
    const bool gives = OtherUser::GivesFiles();
    const uid_t folderOwner = gives ? OtherUser::kFolderOwner : server;
    ::chmod(m_folder.c_str(), 0711);
    if (GetParam() == OtherUser::Server::kPlainUser && !OtherUser::PlainEnters(m_folder)) {
        GTEST_SKIP() << "the plain user cannot reach " << m_folder << " (a private TMPDIR)";
    }
    fs::create_symlink("../rec.h5", m_folder + "/sub/up");
    struct Kind {
        const char* name;
        mode_t mode;
        bool acl;  // 0755 with an ACL that lets the stranger write
        bool shared;
    };
    const Kind kinds[] = {
        {"open", 0777, false, true},
        {"group", 02775, false, true},
        {"sticky-group", 01770, false, true},
        {"sticky", 01777, false, true},
        {"acl", 0755, true, true},
        {"private", 0755, false, false},
    };
    struct Row {
        std::string opened;
        std::string expected;
    };
    std::vector<Row> rows;
    const auto give = [&](const std::string& path, uid_t owner) {
        return owner == ::geteuid() || ::lchown(path.c_str(), owner, group) == 0;
    };
    const std::string followed = "followed " + KeyOf(m_folder + "/rec.h5");
    const std::string refused = "refused " + std::to_string(OtherUser::kStranger);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string folder = m_folder + "/" + kind.name;
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_TRUE(give(folder, folderOwner));
        ASSERT_EQ(::chmod(folder.c_str(), kind.mode), 0);
        if (kind.acl) {
            const std::string acl = AclGranting(OtherUser::kStranger);
            if (::setxattr(folder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) !=
                0) {
                ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << std::strerror(errno);
                continue;  // a file system without ACLs
            }
            struct stat status {};
            ASSERT_EQ(::stat(folder.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0775u) << "the ACL's mask is the group bits";
        }
        const std::pair<const char*, uid_t> owners[] = {{"stranger", OtherUser::kStranger},
                                                        {"server", server},
                                                        {"owner", folderOwner},
                                                        {"root", 0}};
        for (const auto& [name, owner] : owners) {
            if (owner != server && !gives) {
                continue;
            }
            const std::string link = folder + "/" + name + ".h5";
            fs::create_symlink("../rec.h5", link);
            ASSERT_TRUE(give(link, owner)) << link;
            const bool follows = !kind.shared || owner != OtherUser::kStranger;
            rows.push_back({link, follows ? followed : refused});
        }
        if (gives) {
            const std::string dir = folder + "/dir";
            fs::create_symlink("../sub", dir);
            ASSERT_TRUE(give(dir, OtherUser::kStranger));
            rows.push_back({dir + "/up", kind.shared ? refused : followed});
        }
    }
    if (gives) {
        // The server's own link in a folder of its own, to the stranger's link in a shared one.
        const std::string via = m_folder + "/sub/via";
        fs::create_symlink(m_folder + "/sticky/stranger.h5", via);
        ASSERT_TRUE(give(via, server));
        rows.push_back({via, refused});
    }
    std::string expected;
    for (const Row& row : rows) {
        expected += row.opened + ": " + row.expected + "\n";
    }
    const auto follow = [&] {
        std::string outcomes;
        for (const Row& row : rows) {
            const RegularFile file(row.opened, RegularFile::Access::kExisting);
            const std::string outcome = file.IsOpen() ? "followed " + file.Key()
                                        : file.LinkRefused()
                                            ? "refused " + std::to_string(file.LinkOwner())
                                            : "not opened";
            outcomes += row.opened + ": " + outcome + "\n";
        }
        return outcomes;
    };
    std::string outcomes;
    if (GetParam() == OtherUser::Server::kThisProcess) {
        outcomes = follow();
    } else {
        ASSERT_TRUE(OtherUser::AsPlain(follow, outcomes)) << "the plain user's run ended early";
    }
    EXPECT_EQ(outcomes, expected);
}

INSTANTIATE_TEST_SUITE_P(Followers, SharedFolderLinkTest, OtherUser::BothServers(),
                         OtherUser::ServerName);

}  // namespace
