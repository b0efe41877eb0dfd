// The second line of defence: a recording this process has not opened in its present state is
// first opened by a child of the checker program. Our own walk of the trees is switched off here,
// so that a looped chunk index reaches the library, as a fault our walk does not know would: the
// child dies, the file is refused, and this process lives on and opens good files. A checker
// program that was killed is started again; a check that takes too long refuses the file without
// the verdict being kept. Another program's lock on a file does not spare it the check.
#include "public/Reason.h"
#include "recording/HdfManager.h"
#include "recording/guard/HdfCheck.h"
#include "recording/guard/HdfVetting.h"
#include "support/DamagedTrees.h"
#include "support/ExtensionProcesses.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/VettingLimits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The checker programs this process runs, while they live (no zombie of one counts), but for
// those of `others`.
std::vector<pid_t> LiveCheckers(const std::vector<pid_t>& others = {}) {
    std::vector<pid_t> checkers;
    for (const pid_t child : ExtensionProcesses::ChildrenOf(::getpid(), true)) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (ExtensionProcesses::IsRecordingChecker(child) && close != std::string::npos &&
            close + 2 < line.size() && line[close + 2] != 'Z' &&
            std::find(others.begin(), others.end(), child) == others.end()) {
            checkers.push_back(child);
        }
    }
    return checkers;
}

class HdfVettingTest : public RecordingFolder {
protected:
    HdfVettingTest() { m_vetting = &m_vetter; }
    void SetUp() override {
        RecordingFolder::SetUp();
        m_limits.walks = false;
        // Another vetter's (the program's, where another test used it) are none of these tests'.
        m_others = LiveCheckers();
        ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2"}), "");
        ASSERT_EQ(DamagedTrees::Fault(m_folder + "/version2.h5", m_folder, "looped", "loop", "Chn1"),
                  "");
    }

    // Whether the recording opens; the open is closed again. refusal: why not.
    bool Opens(const std::string& name, Reason* refusal = nullptr) {
        const int64_t file = Manager().OpenToRead(m_folder + "/" + name + ".h5", refusal);
        if (file < 0) {
            return false;
        }
        HdfLock lock(Manager());
        Manager().CloseRead(file);
        return true;
    }
    ReasonId Refusal(const std::string& name) {
        Reason refusal;
        return Opens(name, &refusal) ? ReasonId::kNone : refusal.id;
    }

    // A new state of a file, to be vetted again.
    void Touch(const std::string& name) {
        const std::string path = m_folder + "/" + name + ".h5";
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
    }

    // The checks run within limits the tests change as they go, by a vetter of their own.
    VettingLimits m_limits;
    HdfVetting::Vetter m_vetter{m_limits};
    std::vector<pid_t> m_others;
};

TEST_F(HdfVettingTest, ALoopedTreeKillsTheCheckerNotThisProcess) {
    EXPECT_EQ(Refusal("looped"), ReasonId::kLibraryFailed);
    const uint64_t checks = m_vetter.ChecksAsked();
    // Remembered: refused again, for the same reason, without a check.
    EXPECT_EQ(Refusal("looped"), ReasonId::kLibraryFailed);
    EXPECT_EQ(m_vetter.ChecksAsked(), checks);
    EXPECT_TRUE(Opens("version2"));
}

// Anyone who may read a file may lock it. The checker reads the image it was handed without a
// lock of its own: another program's lock does not end the check before the library met the
// image, which would pass the file unchecked (an edit vets its recording before it locks it).
TEST_F(HdfVettingTest, ALockAnotherProgramHoldsDoesNotSpareTheCheck) {
    const std::string path = m_folder + "/looped.h5";
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const int readable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Reason refusal;
    EXPECT_EQ(m_vetter.Vet(readable, &refusal), nullptr);
    EXPECT_EQ(refusal.id, ReasonId::kLibraryFailed);
    ::close(readable);
    ::close(other);
}

TEST_F(HdfVettingTest, AKilledCheckerProgramIsStartedAgain) {
    ASSERT_TRUE(Opens("version2"));
    int killed = 0;
    for (const pid_t checker : LiveCheckers(m_others)) {
        killed += ::kill(checker, SIGKILL) == 0 ? 1 : 0;
    }
    ASSERT_EQ(killed, 1);
    Touch("version2");
    EXPECT_TRUE(Opens("version2"));
    EXPECT_FALSE(Opens("looped"));
}

TEST_F(HdfVettingTest, TheCheckerProgramOutlivesTheThreadThatStartedIt) {
    std::thread([this] { EXPECT_TRUE(Opens("version2")); }).join();
    const std::vector<pid_t> started = LiveCheckers(m_others);
    ASSERT_EQ(started.size(), 1u);
    Touch("version2");
    EXPECT_TRUE(Opens("version2"));
    EXPECT_EQ(LiveCheckers(m_others), started);
}

// A check's child ended from outside (the out-of-memory killer does this) says nothing of the
// file: refused this time, checked again at the next open.
TEST_F(HdfVettingTest, ACheckKilledFromOutsideRefusesTheFileAndIsNotKept) {
    ASSERT_TRUE(Opens("version2"));  // the checker program runs
    const std::vector<pid_t> programs = LiveCheckers(m_others);
    ASSERT_EQ(programs.size(), 1u);
    Touch("version2");
    m_limits.childFirst = HdfCheck::kStopFirst;
    ReasonId refused = ReasonId::kNone;
    std::thread open([&] { refused = Refusal("version2"); });
    // The child that checks the file stops itself before it checks: killed there.
    bool killed = false;
    for (int wait = 0; wait < 2000 && !killed; ++wait) {
        for (const pid_t child : ExtensionProcesses::ChildrenOf(programs.front(), true)) {
            killed = ::kill(child, SIGKILL) == 0 || killed;
        }
        if (!killed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    open.join();
    m_limits.childFirst = 0;
    ASSERT_TRUE(killed) << "no checking child appeared within 20 s";
    EXPECT_EQ(refused, ReasonId::kCheckInterrupted);
    EXPECT_TRUE(Opens("version2"));  // the same state, checked again
    EXPECT_FALSE(Opens("looped"));   // a death the file causes is still the file's
}

// A child that writes past a block of its heap and lives on is caught when the block is freed
// (glibc's heap checks; the sanitizers' own in their builds): the file is refused.
TEST_F(HdfVettingTest, AnOverflowThatDoesNotKillTheCheckerIsCaught) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no heap checks under the thread sanitizer";
#endif
    m_limits.childFirst = HdfCheck::kOverflowFirst;
    const ReasonId refused = Refusal("version2");
    m_limits.childFirst = 0;
    EXPECT_EQ(refused, ReasonId::kLibraryFailed);
    Touch("version2");
    EXPECT_TRUE(Opens("version2"));
}

// A child that cannot open the file before the library meets it (short of descriptors, say) has
// checked nothing: no verdict, the file is refused this time and checked again next time.
TEST_F(HdfVettingTest, AChildThatCouldNotOpenTheFileGivesNoVerdict) {
    m_limits.childFirst = HdfCheck::kUnopenedFirst;
    const ReasonId refused = Refusal("version2");
    m_limits.childFirst = 0;
    EXPECT_EQ(refused, ReasonId::kCheckInterrupted);
    EXPECT_TRUE(Opens("version2"));
}

TEST_F(HdfVettingTest, ACheckOverItsTimeRefusesTheFileAndIsNotKept) {
    m_limits.checkMilliseconds = 0;
    EXPECT_EQ(Refusal("version2"), ReasonId::kCheckTime);
    m_limits.checkMilliseconds = HdfVetting::Limits().CheckMilliseconds();
    EXPECT_TRUE(Opens("version2"));  // the same state, checked again in time
}

}  // namespace
