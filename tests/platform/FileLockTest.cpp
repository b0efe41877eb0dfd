// The one lock rule: a lock held by one open of a file keeps a conflicting lock of another open
// out (busy, or waited for within a bound) and goes with its scope; where the file system cannot
// lock files, that is said, and any other failure is the system's own. A lock held is a value:
// it holds its own descriptor of its open, names its kind, moves to another owner, and is let go
// by its last one, never letting go of a lock another open holds.
#include "platform/FileLock.h"
#include "support/FailingLocks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/korvante-lock-XXXXXX";
        m_first = ::mkstemp(name);
        m_path = name;
        m_second = ::open(name, O_RDWR | O_CLOEXEC);
    }
    void TearDown() override {
        ::close(m_first);
        ::close(m_second);
        std::remove(m_path.c_str());
    }

    std::string m_path;
    int m_first = -1;
    int m_second = -1;
};

TEST_F(FileLockTest, AHeldLockKeepsAConflictingOneOutForItsScope) {
    {
        const FileLock exclusive(m_first, FileLock::Kind::kExclusive);
        EXPECT_TRUE(exclusive.Held());
        EXPECT_EQ(exclusive.Why(), "");
        const FileLock shared(m_second, FileLock::Kind::kShared);
        EXPECT_EQ(shared.Status(), FileLock::State::kBusy);
        EXPECT_EQ(shared.Why(), "another program holds it");
    }
    const FileLock shared(m_first, FileLock::Kind::kShared);
    EXPECT_TRUE(shared.Held());
    EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kShared), FileLock::State::kHeld);
    EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kExclusive), FileLock::State::kBusy);
}

TEST_F(FileLockTest, ALockHeldMovesToItsNextOwnerAndGoesWithItsLast) {
    const FileLock none;
    EXPECT_FALSE(none.Held());
    EXPECT_EQ(none.Descriptor(), -1);
    FileLock taken(m_first, FileLock::Kind::kExclusive);
    ASSERT_TRUE(taken.HeldAs(FileLock::Kind::kExclusive));
    EXPECT_FALSE(taken.HeldAs(FileLock::Kind::kShared));
    EXPECT_GE(taken.Descriptor(), 0);
    EXPECT_NE(taken.Descriptor(), m_first) << "a descriptor of its own of the open it locks";
    EXPECT_EQ(::fcntl(taken.Descriptor(), F_GETFL), ::fcntl(m_first, F_GETFL));
    FileLock kept(std::move(taken));
    EXPECT_FALSE(taken.Held());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(kept.HeldAs(FileLock::Kind::kExclusive));
    EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kShared), FileLock::State::kBusy);
    // An owner that takes another lock lets go of the one it held.
    FileLock other(m_second, FileLock::Kind::kShared);
    EXPECT_EQ(other.Status(), FileLock::State::kBusy);
    other = std::move(kept);
    EXPECT_TRUE(other.HeldAs(FileLock::Kind::kExclusive));
    EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kShared), FileLock::State::kBusy);
    other = FileLock();
    EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kShared), FileLock::State::kHeld);
}

// Another program's short hold (a save) is waited out: the lock is taken once it is let go, and
// is busy once the bound has passed first.
TEST_F(FileLockTest, AwaitTakesALockLetGoWithinItsBound) {
    FileLock held(m_first, FileLock::Kind::kExclusive);
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(FileLock(m_second, FileLock::Kind::kShared, FileLock::Wait::kBounded, {10}).Status(),
              FileLock::State::kBusy);
    std::thread letGo([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        held = FileLock();
    });
    const auto start = std::chrono::steady_clock::now();
    const FileLock waited(m_second, FileLock::Kind::kShared, FileLock::Wait::kBounded, {60000});
    letGo.join();
    EXPECT_TRUE(waited.Held());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
        << "taken only as the bound passed";
}

TEST_F(FileLockTest, AFileSystemWithoutLocksIsSaidSo) {
    struct Case {
        int error;
        FileLock::State state;
        const char* why;
    };
    const Case cases[] = {
        {ENOSYS, FileLock::State::kUnsupported, "its file system cannot lock files"},
        {ENOLCK, FileLock::State::kUnsupported, "its file system cannot lock files"},
        {EOPNOTSUPP, FileLock::State::kUnsupported, "its file system cannot lock files"},
        {EWOULDBLOCK, FileLock::State::kBusy, "another program holds it"},
        {EBADF, FileLock::State::kFailed, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        const FailingLocks calls(c.error);
        const FileLock lock(m_first, FileLock::Kind::kExclusive, FileLock::Wait::kNever,
                            {FileLock::kWaitMilliseconds, &calls});
        EXPECT_EQ(lock.Status(), c.state) << c.error;
        EXPECT_EQ(lock.Why(), c.why) << c.error;
        EXPECT_EQ(lock.Descriptor(), -1) << c.error;
    }
    EXPECT_TRUE(FileLock(m_first, FileLock::Kind::kExclusive).Held());
}

// The caller's descriptor closed and its number given to another file, whose open holds a lock
// of its own: the lock held lets go of its own open alone (that file keeps its lock), and holds
// its file locked until it goes.
TEST_F(FileLockTest, ALockLetsGoOfItsOwnOpenAloneWhateverBecomesOfTheCallersDescriptor) {
    char name[] = "/tmp/korvante-lock-other-XXXXXX";
    const int made = ::mkstemp(name);
    ASSERT_GE(made, 0);
    const std::string otherPath = name;
    {
        const FileLock held(m_first, FileLock::Kind::kExclusive);
        ASSERT_TRUE(held.Held());
        ASSERT_EQ(::dup2(made, m_first), m_first);  // from here on the number names the other file
        ::close(made);
        ASSERT_EQ(FileLock::Take(m_first, FileLock::Kind::kExclusive), FileLock::State::kHeld);
        EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kShared), FileLock::State::kBusy)
            << "the lock went with the caller's descriptor";
    }
    EXPECT_EQ(FileLock::Take(m_second, FileLock::Kind::kShared), FileLock::State::kHeld);
    const int other = ::open(otherPath.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(FileLock::Take(other, FileLock::Kind::kShared), FileLock::State::kBusy)
        << "the lock of the file that took the number was let go";
    ::close(other);
    std::remove(otherPath.c_str());
}

}  // namespace
