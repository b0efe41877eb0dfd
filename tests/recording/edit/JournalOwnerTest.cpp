// The owner of a journal rolls back its own journal whatever owner-only mode it has (0400, 0200,
// 0000): it gives itself the rights to read and to cut that very file for one open each, and
// gives the mode back before any step of the disk. Killed before any step of the roll-back, or
// with that step failing, the journal left keeps the mode its owner gave it and the recording
// its own, and the next open rolls the edit back. Run by a plain user: this process where it is
// one, else user nobody in a folder of its own.
#include "recording/edit/JournalFixture.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;
using JournalTests::HotJournal;
using JournalTests::Journal;
using JournalTests::Settle;

class JournalOwner : public HotJournal {
protected:
    // The mode of `path` (links not followed); -1 where nothing is there.
    static int ModeOf(const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777)
                                                   : -1;
    }

    // The roll-back of a journal of each owner-only mode, killed before each of its steps and
    // failed at each, in the working folder.
    void EveryStepOfTheRollBack() {
        const std::string path = "owners.h5";
        for (const mode_t mode : {0400, 0200, 0000}) {
            SCOPED_TRACE("journal mode " + std::to_string(mode));
            const auto hot = [&] {
                Hot(path);
                ::chmod(path.c_str(), 0640);
                ASSERT_EQ(::chmod(Journal(path).c_str(), mode), 0);
            };
            ASSERT_NO_FATAL_FAILURE(hot());
            uint64_t steps = 0;
            m_disk.SetScript([&](const DiskStep&) {
                ++steps;
                return 0;
            });
            std::string why;
            ASSERT_TRUE(Settle(path, &why, nullptr, m_disk)) << why;
            ASSERT_TRUE(ReadFile(path) == m_original) << "the owner's journal was not applied";
            ASSERT_GT(steps, 0u);
            for (uint64_t n = 1; n <= steps; ++n) {
                for (const bool killed : {true, false}) {
                    SCOPED_TRACE((killed ? "killed before step " : "step failed: ") +
                                 std::to_string(n));
                    ASSERT_NO_FATAL_FAILURE(hot());
                    uint64_t at = 0;
                    m_disk.SetScript([&](const DiskStep&) {
                        if (++at != n) {
                            return 0;
                        }
                        if (killed) {
                            ::_exit(0);
                        }
                        return EIO;
                    });
                    if (killed) {
                        const pid_t child = ::fork();
                        if (child == 0) {
                            Settle(path, nullptr, nullptr, m_disk);
                            ::_exit(1);
                        }
                        int status = -1;
                        ASSERT_EQ(::waitpid(child, &status, 0), child);
                        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                            << "the roll-back did not reach the step";
                    } else {
                        Settle(path, nullptr, nullptr, m_disk);
                    }
                    m_disk.SetScript(nullptr);
                    const int left = ModeOf(Journal(path));
                    EXPECT_TRUE(left == -1 || left == static_cast<int>(mode))
                        << "the journal left with mode " << std::oct << left;
                    EXPECT_EQ(ModeOf(path), 0640);
                    EXPECT_TRUE(Settle(path, &why)) << why;
                    EXPECT_TRUE(ReadFile(path) == m_original);
                    EXPECT_FALSE(fs::exists(fs::symlink_status(Journal(path))));
                }
            }
        }
    }
};

TEST_F(JournalOwner, AnOwnerOnlyJournalKeepsItsModeAtEveryStepOfItsRollBack) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (!Nobody(uid, gid)) {
        EveryStepOfTheRollBack();  // a plain user: its own journals
        return;
    }
    const std::string folder = SharedFolder("owners", 0700);
    ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0) << std::strerror(errno);
    if (!NobodyReaches(folder)) {
        GTEST_SKIP() << "nobody cannot reach " << folder << " (a private TMPDIR)";
    }
    const int code = AsNobody([&] {
        if (::chdir(folder.c_str()) != 0) {
            return 2;
        }
        EveryStepOfTheRollBack();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ASSERT_NE(code, OtherUser::kNotBecome) << "the child could not become nobody";
    EXPECT_EQ(code, 0) << "the roll-back failed as user nobody (its failures above)";
}

}  // namespace
