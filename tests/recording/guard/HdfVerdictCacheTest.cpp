// Verdicts that do not depend on the machine's load. Walks of one digest share one check: a burst
// on copies of one recording runs one check, every copy gets its outcome, and the verdicts
// afterwards are that outcome without a check. A check ended by its processor-time limit beside
// other checks is repeated alone; only one that reaches it alone refuses the file, and then every
// later open of that image is refused without a check. A pass of a digest is never undone.
#include "platform/Sha256.h"
#include "public/Reason.h"
#include "public/ServerReasonText.h"
#include "recording/HdfManager.h"
#include "recording/guard/HdfVerdictCache.h"
#include "recording/guard/HdfVetting.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"
#include "support/VettingLimits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long a hook waits for the walks it expects: far beyond what they take on a busy machine.
constexpr auto kArrivalBound = std::chrono::seconds(60);

class HdfVerdictCacheTest : public RecordingFolder {
protected:
    HdfVerdictCacheTest() { m_vetting = &m_vetter; }

    std::string Path(const std::string& name) const { return m_folder + "/" + name + ".h5"; }

    // Opens the recording and closes it again; the reason of a refusal.
    Reason Open(const std::string& name) {
        Reason refusal;
        const int64_t file = Manager().OpenToRead(Path(name), &refusal);
        if (file >= 0) {
            HdfLock lock(Manager());
            Manager().CloseRead(file);
        }
        return refusal;
    }

    // Opens every recording at once, each on a thread of its own.
    std::vector<Reason> OpenAtOnce(const std::vector<std::string>& names) {
        std::vector<Reason> refusals(names.size());
        std::vector<std::thread> opens;
        for (size_t i = 0; i < names.size(); ++i) {
            opens.emplace_back([&, i] { refusals[i] = Open(names[i]); });
        }
        for (std::thread& open : opens) {
            open.join();
        }
        return refusals;
    }

    // `count` copies of one recording: files of their own, one image digest.
    std::vector<std::string> Copies(int count) {
        EXPECT_EQ(ReplayFuzz::WriteOwn(Manager(), "copy0.h5", kFrames), "");
        std::vector<std::string> names{"copy0"};
        for (int c = 1; c < count; ++c) {
            names.push_back("copy" + std::to_string(c));
            std::filesystem::copy_file(Path("copy0"), Path(names.back()));
        }
        return names;
    }

    // Holds the check back until the other walks wait for it: they all end while it runs.
    void HoldTheCheckUntilWaiting(size_t walks) {
        m_limits.SetBeforeCheck([this, walks] {
            const auto bound = std::chrono::steady_clock::now() + kArrivalBound;
            while (m_vetter.WaitingForChecks() < walks &&
                   std::chrono::steady_clock::now() < bound) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_EQ(m_vetter.WaitingForChecks(), walks)
                << "the other walks did not come to wait for this check within 60 s";
        });
    }

    // The recordings the tests write.
    static constexpr uint32_t kFrames = 6;

    // The checks run within limits the tests change as they go, by a vetter of their own.
    VettingLimits m_limits;
    HdfVetting::Vetter m_vetter{m_limits};
};

struct Burst {
    const char* name;
    HdfVetting::LimitedChecks limited;
    ReasonId reason;  // of every copy, at once and afterwards
};

class BurstOnCopies : public HdfVerdictCacheTest, public ::testing::WithParamInterface<Burst> {};

// A pass, or a file that spins the library (its check reaches the limit alone): one check for
// the burst, the same outcome for every copy, and no check afterwards, also once the images are
// let go and the copies are walked again.
TEST_P(BurstOnCopies, RunsOneCheckAndEveryCopyGetsItsOutcome) {
    constexpr int kCopies = 6;
    const std::vector<std::string> names = Copies(kCopies);
    m_limits.limited = GetParam().limited;
    HoldTheCheckUntilWaiting(kCopies - 1);
    const uint64_t before = m_vetter.ChecksAsked();
    for (const Reason& refusal : OpenAtOnce(names)) {
        EXPECT_EQ(refusal.id, GetParam().reason);
    }
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 1);
    m_limits.SetBeforeCheck(nullptr);

    m_limits.limited = HdfVetting::LimitedChecks::kNever;
    for (int again = 0; again < 2; ++again) {
        for (const std::string& name : names) {
            EXPECT_EQ(Open(name).id, GetParam().reason) << name;
        }
        m_vetter.LetGoImages();
    }
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    HdfVerdictCacheTest, BurstOnCopies,
    ::testing::Values(Burst{"Passes", HdfVetting::LimitedChecks::kNever, ReasonId::kNone},
                      Burst{"SpinsTheLibrary", HdfVetting::LimitedChecks::kAlways,
                            ReasonId::kProcessorTime}),
    [](const auto& info) { return std::string(info.param.name); });

// Two recordings checked side by side on a busy machine, where each check reaches its limit only
// beside the other: both are checked again alone and pass, and stay passed.
TEST_F(HdfVerdictCacheTest, ALimitReachedBesideOtherChecksIsRepeatedAlone) {
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "first.h5", kFrames), "");
    ASSERT_EQ(ReplayFuzz::WriteOwn(Manager(), "second.h5", kFrames + 1), "");
    // Both hold their turns before either checks: they run beside each other.
    std::mutex mutex;
    std::condition_variable arrived;
    int holding = 0;
    m_limits.SetBeforeCheck([&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++holding;
        arrived.notify_all();
        EXPECT_TRUE(arrived.wait_for(lock, kArrivalBound, [&] { return holding == 2; }))
            << "the second check did not begin within 60 s";
    });
    m_limits.limited = HdfVetting::LimitedChecks::kWhenBusy;
    const uint64_t before = m_vetter.ChecksAsked();
    for (const Reason& refusal : OpenAtOnce({"first", "second"})) {
        EXPECT_EQ(refusal.id, ReasonId::kNone) << ServerReasonText::Fill(refusal);
    }
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 4);
    m_limits.SetBeforeCheck(nullptr);
    m_vetter.LetGoImages();
    EXPECT_EQ(Open("first").id, ReasonId::kNone);
    EXPECT_EQ(Open("second").id, ReasonId::kNone);
    EXPECT_EQ(m_vetter.ChecksAsked(), before + 4);
}

// A later failure of a digest that passed (a check that could not run, a machine that failed
// it) leaves the pass.
TEST_F(HdfVerdictCacheTest, APassOfADigestIsNeverOverwritten) {
    HdfVerdictCache verdicts;
    const Sha256::Digest digest = Sha256::Of("image", 5);
    HdfVerdictCache::Outcome outcome;
    ASSERT_FALSE(verdicts.Checked(digest, outcome));
    outcome.verdict = HdfVerdict::kPassed;
    verdicts.SetChecked(digest, outcome);
    ASSERT_TRUE(verdicts.Checked(digest, outcome));
    outcome.verdict = HdfVerdict::kRefused;
    outcome.reason = Reason::Of<ReasonId::kLibraryFailed>();
    verdicts.SetChecked(digest, outcome);
    ASSERT_TRUE(verdicts.Checked(digest, outcome));
    EXPECT_EQ(outcome.verdict, HdfVerdict::kPassed);
    EXPECT_EQ(outcome.reason.id, ReasonId::kNone);
}

}  // namespace
