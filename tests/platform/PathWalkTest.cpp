// The walk judges a path as a whole, as it sees each folder and link it passes: once a folder on
// the way may be changed by another user than the server's (a group or other write bit, or
// another owner than the server's user or root), another user's link reached from there on is
// refused, naming the link and that folder, and links before it are followed. The test shows its
// own folders and links to the walk as another user's, or as others may write them, at every
// depth, so it holds for any user who runs it. The root is a folder like any other: a recording
// may lie right in it.
#include "platform/Descriptor.h"
#include "platform/PathWalk.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The walk's view of the test's folders and links: those shown with the owner and permission
// bits given, everything else as the server's own with mode 0755, so that neither TMPDIR nor the
// user who runs the tests decides anything.
class ShownSight : public PathWalk::Sight {
public:
    void Show(const std::string& path, uid_t owner, mode_t mode) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
        m_shown[{status.st_dev, status.st_ino}] = {owner, mode};
    }
    bool Status(int descriptor, struct stat& status) const override {
        if (::fstat(descriptor, &status) != 0) {
            return false;
        }
        const auto found = m_shown.find({status.st_dev, status.st_ino});
        const std::pair<uid_t, mode_t> shown =
            found != m_shown.end() ? found->second : std::make_pair(::geteuid(), mode_t{0755});
        status.st_uid = shown.first;
        status.st_mode = (status.st_mode & S_IFMT) | shown.second;
        return true;
    }

private:
    std::map<std::pair<dev_t, ino_t>, std::pair<uid_t, mode_t>> m_shown;
};

// The device and inode of what a descriptor or a path stands for ("" for none).
std::string KeyOfOpen(int descriptor) {
    struct stat status {};
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0
               ? std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)
               : "";
}

std::string KeyOfPath(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0
               ? std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)
               : "";
}

class PathWalkTest : public ::testing::Test {
protected:
    // Folders d1/d2/d3 with a file rec.h5 at the end, and a link at each depth j to the folder or
    // file it stands for: L1 -> d1, d1/L2 -> d2, d1/d2/L3 -> d3, d1/d2/d3/L4 -> rec.h5.
    void SetUp() override {
        m_made = TestPaths::MakeTempDir("korvante-pathwalk");
        m_root = fs::canonical(m_made).string();
        fs::create_directories(m_root + "/d1/d2/d3");
        std::ofstream(m_root + "/d1/d2/d3/rec.h5") << "recording";
        fs::create_symlink("d1", m_root + "/L1");
        fs::create_symlink("d2", m_root + "/d1/L2");
        fs::create_symlink("d3", m_root + "/d1/d2/L3");
        fs::create_symlink("rec.h5", m_root + "/d1/d2/d3/L4");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_made, ignored);
    }

    // The folder at `depth` below the test's folder (0: that folder itself).
    std::string Folder(int depth) const {
        std::string folder = m_root;
        for (int d = 1; d <= depth; ++d) {
            folder += "/d" + std::to_string(d);
        }
        return folder;
    }
    // The path to rec.h5 through the link at depth j, every other name a folder.
    std::string Through(int j) const {
        std::string path = m_root;
        for (int d = 1; d <= 4; ++d) {
            path += d == j  ? "/L" + std::to_string(d)
                    : d < 4 ? "/d" + std::to_string(d)
                            : "/rec.h5";
        }
        return path;
    }
    // What the walk makes of `path`: "followed" to rec.h5, "refused <owner> <link> past <folder>",
    // or "not opened".
    std::string Walked(const std::string& path, const PathWalk::Sight& sight) const {
        PathWalk::RefusedLink refused;
        const Descriptor opened(PathWalk::Open(path, refused, sight));
        if (opened.IsOpen()) {
            return KeyOfOpen(opened.Get()) == KeyOfPath(Folder(3) + "/rec.h5") ? "followed"
                                                                               : "another file";
        }
        return refused.refused ? "refused " + std::to_string(refused.owner) + " " + refused.link +
                                     " past " + refused.folder
                               : "not opened";
    }

    std::string m_made;
    std::string m_root;  // m_made as the walk names it
    // Neither the server's user nor root.
    const uid_t m_stranger = ::geteuid() + 1;
};

// Another user's link at depth j, past a folder at depth k that another user may change: refused
// where the link lies in that folder or below it (j > k), naming the link and the folder;
// followed before it, and everywhere where no folder on the way is shared.
TEST_F(PathWalkTest, PastAFolderOthersMayChangeAnotherUsersLinkIsRefusedAtEveryDepth) {
    const struct {
        const char* kind;
        bool owner;  // shown as the stranger's, else as the server's
        mode_t mode;
    } kinds[] = {
        {"others may write it", false, 0777},
        {"its group may write it", false, 02775},
        {"sticky, all may write it", false, 01777},
        {"another user owns it", true, 0755},
    };
    for (const auto& kind : kinds) {
        for (int k = 0; k <= 3; ++k) {
            ShownSight sight;
            for (int j = 1; j <= 4; ++j) {
                const std::string link = Folder(j - 1) + "/L" + std::to_string(j);
                sight.Show(link, m_stranger, 0777);
            }
            if (k > 0) {
                sight.Show(Folder(k), kind.owner ? m_stranger : ::geteuid(), kind.mode);
            }
            for (int j = 1; j <= 4; ++j) {
                SCOPED_TRACE(std::string(kind.kind) + ", the folder at depth " + std::to_string(k) +
                             ", the link at depth " + std::to_string(j));
                const std::string link = Folder(j - 1) + "/L" + std::to_string(j);
                const std::string expected = k > 0 && j > k
                                                 ? "refused " + std::to_string(m_stranger) + " " +
                                                       link + " past " + Folder(k)
                                                 : "followed";
                EXPECT_EQ(Walked(Through(j), sight), expected);
            }
        }
    }
    // The server's own and root's links are followed past such a folder.
    for (const uid_t owner : {::geteuid(), uid_t{0}}) {
        ShownSight sight;
        sight.Show(Folder(1), m_stranger, 0777);
        sight.Show(Folder(3) + "/L4", owner, 0777);
        EXPECT_EQ(Walked(Through(4), sight), "followed") << owner;
    }
}

// "/" is a folder: a walk to it gives the root, the folder of a recording right in it is the
// root, and a root that others may change is where trust ends.
TEST_F(PathWalkTest, TheRootIsAFolderLikeAnyOther) {
    PathWalk::RefusedLink refused;
    const Descriptor root(PathWalk::Open("/", refused));
    EXPECT_EQ(KeyOfOpen(root.Get()), KeyOfPath("/"));
    std::string name;
    const Descriptor folder(PathWalk::OpenFolderOf("/rec.h5", name, refused));
    EXPECT_EQ(KeyOfOpen(folder.Get()), KeyOfPath("/"));
    EXPECT_EQ(name, "rec.h5");

    ShownSight sight;
    sight.Show("/", ::geteuid(), 01777);
    sight.Show(Folder(3) + "/L4", m_stranger, 0777);
    EXPECT_EQ(Walked(Through(4), sight),
              "refused " + std::to_string(m_stranger) + " " + Folder(3) + "/L4 past /");
    EXPECT_EQ(Walked(Folder(3) + "/rec.h5", sight), "followed");
}

}  // namespace
