// The window's worker for recordings: a job's result is handed back on the window's thread while
// its asker lives; a job that throws answers with a refusal and the worker goes on; the busy
// cursor shows until every job is answered, dropped or its asker gone; a read is dropped unrun
// once its asker is gone or the worker ends, while a save asked for is always carried out; what a
// job held is let go without the worker's lock held.
#include "GuiTestSupport.h"
#include "gui/RecordingJobs.h"
#include "support/SharedConstants.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using Kind = RecordingJobs::Kind;

// A gate a thread waits at until another opens it; a wait says whether it opened within the
// bound.
class JobGate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_opened.wait_for(lock, std::chrono::milliseconds(WaitBound::kInProcessMs),
                                 [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;  // guarded by m_mutex
};

// What a job of these tests answers: its number, or why it was refused.
struct JobAnswer {
    int number = 0;
    Reason why;
};

JobAnswer JobRefused(const Reason& why) {
    return JobAnswer{0, why};
}

bool JobsIdle(const RecordingJobs& jobs) {
    return GuiTest::WaitFor([&jobs] { return jobs.Idle(); }, WaitBound::kInProcessMs);
}

TEST(RecordingJobsTest, AJobThatThrowsAnswersWithARefusalAndTheWorkerGoesOn) {
    RecordingJobs jobs;
    QObject asker;
    std::vector<JobAnswer> answers;
    const std::function<JobAnswer()> works[] = {
        []() -> JobAnswer { throw std::runtime_error("unforeseen"); },
        []() -> JobAnswer { throw std::bad_alloc(); },
        [] {
            return JobAnswer{3, {}};
        },
    };
    for (const Kind kind : {Kind::kRead, Kind::kSave}) {
        for (const auto& work : works) {
            jobs.Run<JobAnswer>(
                kind, &asker, work, [&answers](JobAnswer& answer) { answers.push_back(answer); },
                JobRefused);
        }
    }
    ASSERT_TRUE(JobsIdle(jobs));
    ASSERT_EQ(answers.size(), 6u);
    for (size_t i = 0; i < answers.size(); i += 3) {
        EXPECT_EQ(answers[i].why.id, ReasonId::kWorkFailed);
        EXPECT_EQ(answers[i + 1].why.id, ReasonId::kShortOfMemory);
        EXPECT_TRUE(answers[i + 2].why.Empty());
        EXPECT_EQ(answers[i + 2].number, 3);
    }
}

// A job whose asker is gone before the worker comes to it: a read is dropped unrun, a save
// carried out; neither answers, and the busy cursor goes with the last job.
TEST(RecordingJobsTest, AJobWhoseAskerIsGoneIsNotAnsweredAndOnlyASaveOfItRuns) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a cursor left by an earlier test";
    RecordingJobs jobs;
    QObject first;
    JobGate entered;
    JobGate gate;
    jobs.Run<JobAnswer>(
        Kind::kSave, &first,
        [&] {
            entered.Open();
            return JobAnswer{gate.Wait() ? 1 : 0, {}};
        },
        [](JobAnswer&) {}, JobRefused);
    ASSERT_TRUE(entered.Wait());
    auto asker = std::make_unique<QObject>();
    std::atomic<bool> readRan{false};
    std::atomic<bool> saveRan{false};
    int answered = 0;
    jobs.Run<JobAnswer>(
        Kind::kRead, asker.get(),
        [&] {
            readRan = true;
            return JobAnswer{2, {}};
        },
        [&answered](JobAnswer&) { ++answered; }, JobRefused);
    jobs.Run<JobAnswer>(
        Kind::kSave, asker.get(),
        [&] {
            saveRan = true;
            return JobAnswer{3, {}};
        },
        [&answered](JobAnswer&) { ++answered; }, JobRefused);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    asker.reset();
    gate.Open();
    ASSERT_TRUE(JobsIdle(jobs));
    EXPECT_FALSE(readRan);
    EXPECT_TRUE(saveRan);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The busy cursor is the asker's: it ends once the asker is gone, while its job still runs, and
// the job is answered to no one.
TEST(RecordingJobsTest, TheBusyCursorEndsWithItsAskerWhileTheJobStillRuns) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a cursor left by an earlier test";
    RecordingJobs jobs;
    auto asker = std::make_unique<QObject>();
    JobGate entered;
    JobGate gate;
    int answered = 0;
    jobs.Run<JobAnswer>(
        Kind::kRead, asker.get(),
        [&] {
            entered.Open();
            return JobAnswer{gate.Wait() ? 1 : 0, {}};
        },
        [&answered](JobAnswer&) { ++answered; }, JobRefused);
    ASSERT_TRUE(entered.Wait());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    asker.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor waits for a gone asker";
    EXPECT_FALSE(jobs.Idle());
    gate.Open();
    ASSERT_TRUE(JobsIdle(jobs));
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// At the end the reads not begun are dropped at once, unrun, and the saves asked for are
// carried out. The running job goes on only once the dropped one is let go: run, it would
// have come after it.
TEST(RecordingJobsTest, AtTheEndQueuedJobsAreDroppedAndSavesCarriedOut) {
    auto jobs = std::make_unique<RecordingJobs>();
    QObject asker;
    JobGate entered;
    JobGate gate;
    bool gateOpened = false;
    jobs->Run<JobAnswer>(
        Kind::kRead, &asker,
        [&] {
            entered.Open();
            gateOpened = gate.Wait();
            return JobAnswer{};
        },
        [](JobAnswer&) {}, JobRefused);
    ASSERT_TRUE(entered.Wait());
    bool readRan = false;
    bool saveRan = false;
    // Held by the queued job alone.
    std::shared_ptr<void> opensTheGate(nullptr, [&gate](void*) { gate.Open(); });
    jobs->Run<JobAnswer>(
        Kind::kRead, &asker,
        [&readRan, opensTheGate = std::move(opensTheGate)] {
            readRan = true;
            return JobAnswer{};
        },
        [](JobAnswer&) {}, JobRefused);
    jobs->Run<JobAnswer>(
        Kind::kSave, &asker,
        [&saveRan] {
            saveRan = true;
            return JobAnswer{};
        },
        [](JobAnswer&) {}, JobRefused);
    jobs.reset();
    EXPECT_TRUE(gateOpened) << "the queued read was not dropped at the end";
    EXPECT_FALSE(readRan);
    EXPECT_TRUE(saveRan);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// What a job held (a reader whose close may wait on another lock) is let go while the window's
// thread can take results: here it waits for an earlier job's result to be handed back.
TEST(RecordingJobsTest, WhatAJobHeldIsLetGoWhileResultsCanBeHandedBack) {
    RecordingJobs jobs;
    QObject asker;
    std::mutex mutex;
    std::condition_variable changed;
    bool letGoBegun = false;     // guarded by mutex
    bool firstAnswered = false;  // guarded by mutex
    bool heardInTime = false;    // guarded by mutex
    jobs.Run<JobAnswer>(
        Kind::kRead, &asker,
        [] {
            return JobAnswer{1, {}};
        },
        [&](JobAnswer&) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                firstAnswered = true;
            }
            changed.notify_all();
        },
        JobRefused);
    // Held by the second job's work alone: let go on the worker once the work is done.
    std::shared_ptr<void> held(nullptr, [&](void*) {
        std::unique_lock<std::mutex> lock(mutex);
        letGoBegun = true;
        changed.notify_all();
        heardInTime = changed.wait_for(lock, std::chrono::milliseconds(WaitBound::kInProcessMs),
                                       [&] { return firstAnswered; });
    });
    jobs.Run<JobAnswer>(
        Kind::kRead, &asker,
        [held = std::move(held)] {
            return JobAnswer{2, {}};
        },
        [](JobAnswer&) {}, JobRefused);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(WaitBound::kInProcessMs),
                                     [&] { return letGoBegun; }));
    }
    ASSERT_TRUE(JobsIdle(jobs));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(heardInTime) << "no result was handed back while the job let go of what it held";
}

}  // namespace
