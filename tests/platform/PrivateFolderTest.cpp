// The private run folders: each names its owner process, and a start removes only the folders of
// this user that an ended process left behind, never following a link.
#include "platform/PrivateFolder.h"
#include "support/RunFolders.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The prefix every sweep below is given; each planted folder carries it followed by a dash and six
// characters.
const char* const kPrefix = "korvante-run";

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_base = TestPaths::MakeTempDir("korvante-orphans"); }
    // Called without an error_code, remove_all throws if the base cannot be removed, so a leftover
    // base shows up as a failing test.
    void TearDown() override { fs::remove_all(m_base); }

    std::string m_base;
};

TEST_F(PrivateFolderTest, AFolderIsPrivateAndNamesThisProcessAsItsOwner) {
    const std::string folder = PrivateFolder::Create("korvante-own");
    ASSERT_FALSE(folder.empty());
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    // Only the permission bits are compared, with the file type masked off: 0700 leaves the group
    // and others no access at all.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    std::ifstream owner(folder + "/" + PrivateFolder::kOwnerFile);
    std::string word;
    pid_t pid = 0;
    // The owner file is read as a word and then a process number; if reading fails, pid stays 0
    // and the check below fails.
    owner >> word >> pid;
    EXPECT_EQ(word, "owner");
    EXPECT_EQ(pid, ::getpid());
    // Its own process lives: no start takes it.
    const fs::path base = fs::path(folder).parent_path();
    // The sweep runs over the folder's real parent with the folder's own prefix, so it does see
    // this folder and must keep it because its owner is alive.
    PrivateFolder::RemoveOrphans(base.string(), "korvante-own");
    EXPECT_TRUE(fs::exists(folder));
    PrivateFolder::Remove(folder);
    EXPECT_FALSE(fs::exists(folder));
}

// One state planted at korvante-run-AAAAAA, with whether a sweep must delete it.
struct OrphanCase {
    const char* name;
    std::function<void(const std::string& base)> plant;  // makes <base>/korvante-run-AAAAAA
    bool removed;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const OrphanCase& c) {
    return out << c.name;
}

class OrphanTest : public PrivateFolderTest, public ::testing::WithParamInterface<OrphanCase> {};

TEST_P(OrphanTest, OnlyFoldersOfEndedOwnersGo) {
    const std::string folder = m_base + "/korvante-run-AAAAAA";
    GetParam().plant(m_base);
    // RemoveOrphans returns how many folders it removed; each case plants one candidate, so the
    // count is 1 or 0.
    EXPECT_EQ(PrivateFolder::RemoveOrphans(m_base, kPrefix), GetParam().removed ? 1u : 0u);
    // symlink_status does not follow a link, so a name that is itself a link counts as present
    // even when it points elsewhere.
    EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !GetParam().removed);
}

// What a link inside an orphan, or an orphan's name as a link, points at.
std::string Outside(const std::string& base) {
    // Every case that calls this gets the same folder under the base, holding a file named keep.
    const std::string outside = base + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep") << "kept";
    return outside;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OrphanTest,
    ::testing::Values(
        OrphanCase{"EndedOwner",
                   [](const std::string& base) {
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", RunFolders::EndedPid());
                   },
                   true},
        OrphanCase{"LivingOwner",
                   [](const std::string& base) {
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", ::getpid());
                   },
                   false},
        OrphanCase{"OwnersNumberTakenByALaterProcess",
                   [](const std::string& base) {
                       // The pid named is this living process, yet removal is expected: the extra
                       // "1" given to Plant must make the record fail to match this process.
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", ::getpid(), "1");
                   },
                   true},
        OrphanCase{"NoOwnerFile",
                   [](const std::string& base) {
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", RunFolders::EndedPid());
                       // Without an owner file nothing shows the folder is an orphan, so it stays.
                       fs::remove(base + "/korvante-run-AAAAAA/" + PrivateFolder::kOwnerFile);
                   },
                   false},
        OrphanCase{"OwnerFileOfAnotherFormat",
                   [](const std::string& base) {
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", RunFolders::EndedPid());
                       // The owner file is overwritten with another leading word and other fields;
                       // a record that does not parse keeps the folder.
                       std::ofstream(base + "/korvante-run-AAAAAA/" + PrivateFolder::kOwnerFile)
                           << "holder 1 2\n";
                   },
                   false},
        OrphanCase{"OwnerFileIsALink",
                   [](const std::string& base) {
                       const std::string elsewhere = Outside(base) + "/owner";
                       // The file outside holds a valid record of an ended owner, so the folder is
                       // kept only because the sweep will not read the owner file through a link.
                       std::ofstream(elsewhere) << "owner " << RunFolders::EndedPid() << " 0\n";
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", RunFolders::EndedPid());
                       const std::string owner =
                           base + "/korvante-run-AAAAAA/" + PrivateFolder::kOwnerFile;
                       fs::remove(owner);
                       fs::create_symlink(elsewhere, owner);
                   },
                   false},
        OrphanCase{"OpenToOthers",
                   [](const std::string& base) {
                       RunFolders::Plant(base + "/korvante-run-AAAAAA", RunFolders::EndedPid());
                       // 0750: the group may read and enter it, so it is not private and is kept
                       // even though its owner has ended.
                       fs::permissions(base + "/korvante-run-AAAAAA", fs::perms::owner_all |
                                                                          fs::perms::group_read |
                                                                          fs::perms::group_exec);
                   },
                   false},
        OrphanCase{"NameIsALinkToAnOrphan",
                   [](const std::string& base) {
                       // The real orphan lies outside under another name; only a link to it
                       // carries the run name in the base, and the sweep must not follow it.
                       const std::string target = Outside(base) + "/korvante-run-BBBBBB";
                       RunFolders::Plant(target, RunFolders::EndedPid());
                       fs::create_directory_symlink(target, base + "/korvante-run-AAAAAA");
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrivateFolderTest, AnOrphansLinksGoButWhatTheyPointAtStays) {
    const std::string outside = Outside(m_base);
    const std::string folder = m_base + "/korvante-run-AAAAAA";
    RunFolders::Plant(folder, RunFolders::EndedPid());
    // Links to a folder and to a file at the top, and one two levels down, all pointing outside.
    fs::create_directory_symlink(outside, folder + "/to-folder");
    fs::create_symlink(outside + "/keep", folder + "/to-file");
    fs::create_directories(folder + "/inner/deeper");
    fs::create_directory_symlink(outside, folder + "/inner/deeper/link");
    // Named like a run folder but not one: left alone.
    fs::create_directory(m_base + "/korvante-run-toolong");
    // The count is 1: korvante-run-toolong has seven characters after the dash where AAAAAA has
    // six, so it is not taken for a run folder.
    EXPECT_EQ(PrivateFolder::RemoveOrphans(m_base, kPrefix), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    // The file outside survives, so the links were removed themselves rather than descended into.
    EXPECT_TRUE(fs::exists(outside + "/keep"));
    EXPECT_TRUE(fs::exists(m_base + "/korvante-run-toolong"));
}

}  // namespace
