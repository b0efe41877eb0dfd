// A file a client names is followed one name at a time, as the kernel would follow it, and only
// a regular file opens. Past a folder another user than the server's may change, a link is
// followed only when the server's user or root made it, whatever the kernel's
// fs.protected_symlinks says: another user's link is refused, and said whose it is and where.
// Links of other users are given to them by a test process running as root (skipped otherwise);
// the server is played both by this process and by a plain user.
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

// Links to the recording, of a stranger, of the server's user, of the folder's owner and of root,
// in folders of each kind (open, group, sticky, an ACL that lets the stranger write, private),
// each owned by the server's user or by another user, reached from a working folder only the
// server may change. A private folder of the server's follows every link; past a folder another
// user may change (by its mode, its ACL or as its owner) only the server's and root's links are
// followed, also one folder further (a stranger's own private folder inside a shared one), and a
// refusal names the link, its owner and the folder where trust ended. A stranger's link to a
// folder on the way, and one reached through the server's own link, are refused alike.
TEST_P(SharedFolderLinkTest, PastAFolderOthersMayChangeOnlyTheServersAndRootsLinksAreFollowed) {
    if (!OtherUser::GivesFiles()) {
        GTEST_SKIP() << "no stranger can be made: only a process running as root gives links to "
                        "other users, and without one only the user's own links would be tried";
    }
    uid_t server = ::geteuid();
    gid_t group = ::getegid();
    if (GetParam() == OtherUser::Server::kPlainUser && !OtherUser::Plain(server, group)) {
        GTEST_SKIP() << "no plain user to run the server as";
    }
    ::chmod(m_folder.c_str(), 0711);
    if (GetParam() == OtherUser::Server::kPlainUser && !OtherUser::PlainEnters(m_folder)) {
        GTEST_SKIP() << "the plain user cannot reach " << m_folder << " (a private TMPDIR)";
    }
    const std::string root = fs::canonical(m_folder).string();
    fs::create_symlink("../rec.h5", m_folder + "/sub/up");
    struct Kind {
        const char* name;
        mode_t mode;
        bool acl;  // 0755 with an ACL that lets the stranger write
        bool shared;
    };
    const Kind kinds[] = {
        {"open", 0777, false, true},          {"group", 02775, false, true},
        {"sticky-group", 01770, false, true}, {"sticky", 01777, false, true},
        {"acl", 0755, true, true},            {"private", 0755, false, false},
    };
    struct Row {
        std::string opened;  // from the working folder
        std::string expected;
    };
    std::vector<Row> rows;
    const auto give = [&](const std::string& path, uid_t owner) {
        return ::lchown(path.c_str(), owner, group) == 0;
    };
    const auto folder = [&](const std::string& name, uid_t owner, mode_t mode) {
        return fs::create_directory(m_folder + "/" + name) && give(m_folder + "/" + name, owner) &&
               ::chmod((m_folder + "/" + name).c_str(), mode) == 0;
    };
    const auto link = [&](const std::string& name, const std::string& to, uid_t owner) {
        fs::create_symlink(to, m_folder + "/" + name);
        return give(m_folder + "/" + name, owner);
    };
    const std::string followed = "followed " + KeyOf(m_folder + "/rec.h5");
    const auto refused = [&](uid_t owner, const std::string& link, const std::string& where) {
        return "refused " + std::to_string(owner) + " " + root + "/" + link + " past " + root +
               "/" + where;
    };
    const std::pair<const char*, uid_t> folderOwners[] = {{"server", server},
                                                          {"other", OtherUser::kFolderOwner}};
    for (const Kind& kind : kinds) {
        for (const auto& [ownerName, folderOwner] : folderOwners) {
            const std::string name = std::string(kind.name) + "-" + ownerName;
            SCOPED_TRACE(name);
            ASSERT_TRUE(folder(name, folderOwner, kind.mode));
            if (kind.acl) {
                const std::string acl = AclGranting(OtherUser::kStranger);
                const std::string path = m_folder + "/" + name;
                if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                               0) != 0) {
                    ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << std::strerror(errno);
                    continue;  // a file system without ACLs
                }
                struct stat status {};
                ASSERT_EQ(::stat(path.c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & 07777, 0775u) << "the ACL's mask is the group bits";
            }
            const bool trusted = !kind.shared && folderOwner == server;
            const std::pair<const char*, uid_t> owners[] = {{"stranger", OtherUser::kStranger},
                                                            {"server", server},
                                                            {"owner", folderOwner},
                                                            {"root", 0}};
            for (const auto& [linkName, owner] : owners) {
                const std::string opened = name + "/" + linkName + ".h5";
                ASSERT_TRUE(link(opened, "../rec.h5", owner)) << opened;
                const bool follows = trusted || owner == server || owner == 0;
                rows.push_back({opened, follows ? followed : refused(owner, opened, name)});
            }
            ASSERT_TRUE(link(name + "/dir", "../sub", OtherUser::kStranger));
            rows.push_back({name + "/dir/up", trusted ? followed
                                                      : refused(OtherUser::kStranger,
                                                                name + "/dir", name)});
        }
    }
    // A stranger's own private folder inside a shared one: the stranger's link there is refused
    // and the shared folder named; the server's own is followed.
    ASSERT_TRUE(folder("open-server/mine", OtherUser::kStranger, 0755));
    ASSERT_TRUE(link("open-server/mine/stranger.h5", "../../rec.h5", OtherUser::kStranger));
    ASSERT_TRUE(link("open-server/mine/server.h5", "../../rec.h5", server));
    rows.push_back({"open-server/mine/stranger.h5",
                    refused(OtherUser::kStranger, "open-server/mine/stranger.h5", "open-server")});
    rows.push_back({"open-server/mine/server.h5", followed});
    // The server's own link past a shared folder, leading from the root to the stranger's link in
    // the server's private folder: what was lost on the way stays lost.
    ASSERT_TRUE(link("open-server/absolute", root + "/private-server/stranger.h5", server));
    rows.push_back({"open-server/absolute", refused(OtherUser::kStranger,
                                                    "private-server/stranger.h5", "open-server")});
    // The server's own link in a folder of its own, to the stranger's link in a shared one.
    ASSERT_TRUE(link("sub/via", "../sticky-server/stranger.h5", server));
    rows.push_back({"sub/via", refused(OtherUser::kStranger, "sub/../sticky-server/stranger.h5",
                                       "sub/../sticky-server")});
    std::string expected;
    for (const Row& row : rows) {
        expected += row.opened + ": " + row.expected + "\n";
    }
    const auto follow = [&] {
        std::string outcomes;
        const fs::path here = fs::current_path();
        fs::current_path(m_folder);
        for (const Row& row : rows) {
            const RegularFile file(row.opened, RegularFile::Access::kExisting);
            const PathWalk::RefusedLink& refusal = file.Refused();
            const std::string outcome =
                file.IsOpen() ? "followed " + file.Key()
                : file.LinkRefused()
                    ? "refused " + std::to_string(file.LinkOwner()) + " " + refusal.link +
                          " past " + refusal.folder
                    : "not opened";
            outcomes += row.opened + ": " + outcome + "\n";
        }
        std::error_code unreachable;  // the plain user's child may not enter it: it ends here
        fs::current_path(here, unreachable);
        return outcomes;
    };
    std::string outcomes;
    if (GetParam() == OtherUser::Server::kThisProcess) {
        outcomes = follow();
    } else {
        ASSERT_TRUE(OtherUser::AsPlain(follow, outcomes)) << "the plain user's run ended early";
    }
    EXPECT_EQ(outcomes, expected);
    if (GetParam() != OtherUser::Server::kThisProcess) {
        return;
    }
    // A new file is made, and a name removed, only in a folder the rule reaches: not through the
    // stranger's link to a folder past a shared one, and through it where nothing is shared.
    const fs::path here = fs::current_path();
    fs::current_path(m_folder);
    const RegularFile made("open-server/dir/new.h5", RegularFile::Access::kCreate);
    EXPECT_FALSE(made.IsOpen());
    EXPECT_TRUE(made.LinkRefused());
    EXPECT_FALSE(fs::exists(m_folder + "/sub/new.h5"));
    errno = 0;
    EXPECT_FALSE(RegularFile::Remove("open-server/dir/up"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(fs::is_symlink(m_folder + "/sub/up"));
    const RegularFile trusted("private-server/dir/new.h5", RegularFile::Access::kCreate);
    EXPECT_TRUE(trusted.IsOpen());
    EXPECT_TRUE(fs::is_regular_file(m_folder + "/sub/new.h5"));
    EXPECT_TRUE(RegularFile::Remove("private-server/dir/new.h5"));
    EXPECT_FALSE(fs::exists(m_folder + "/sub/new.h5"));
    fs::current_path(here);
}

INSTANTIATE_TEST_SUITE_P(Followers, SharedFolderLinkTest, OtherUser::BothServers(),
                         OtherUser::ServerName);

}  // namespace
