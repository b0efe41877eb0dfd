/*
 * Tests ThreadBase and UpdaterBase through their entry functions on real threads. ThreadEntry
 * takes a shared pointer to a worker and runs its Run; Stop sets a flag that ends the worker's
 * loop, and an exception from Run is printed with the thread's name. UpdaterThreadEntry runs a job
 * and sends one EndProgress report to the notifier on the job's own thread: a success flag,
 * minutes, seconds and the final state. The run time comes from a test clock that is read twice.
 */
#include "core/ThreadBase.h"
#include "core/UpdaterBase.h"
#include "platform/ThreadName.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Counts its loop rounds until stopped; with a stop given before the start it runs no round.
class LoopWorker : public ThreadBase {
public:
    // The loop checks the stop flag before each round, so a stop set before the thread starts
    // gives zero rounds.
    void Run() override {
        while (!IsStopped()) {
            ++rounds;
            std::this_thread::yield();
        }
    }
    // The counter is atomic because the worker thread increments it while other threads may read
    // it.
    std::atomic<int> rounds{0};
};

class ThrowingWorker : public ThreadBase {
public:
    void Run() override { throw std::runtime_error("worker failed"); }
};

// A job that ends with a given state; the test clock makes it last a given time.
class FixedJob : public UpdaterBase {
public:
    // The given state becomes the job's final state through SetState, and it is set before any
    // throw.
    FixedJob(State state, bool throws) : m_result(state), m_throws(throws) {}
    void Run() override {
        ran = true;
        runThread = std::this_thread::get_id();
        // Setting the state before throwing lets the ThrowKeepsItsOwnCode case check that a thrown
        // job keeps state 4.
        SetState(m_result);
        if (m_throws) {
            throw std::runtime_error("job failed");
        }
    }
    bool ran = false;
    std::thread::id runThread;

private:
    State m_result;
    bool m_throws;
};

// Returns the start time on the first read and start + duration on every later one.
UpdaterBase::Clock ClockLasting(std::time_t duration) {
    // The read count sits in a shared_ptr so every copy of the clock counts together. With
    // duration 125, the reads return 1000000, then 1000125.
    auto reads = std::make_shared<int>(0);
    return [reads, duration]() -> std::time_t {
        return (*reads)++ == 0 ? 1000000 : 1000000 + duration;
    };
}

}  // namespace

TEST(ThreadBase, StopBeforeStartEndsTheLoopAtOnce) {
    auto worker = std::make_shared<LoopWorker>();
    worker->Stop();
    // The thread holds its own copy of the shared pointer.
    std::thread thread(ThreadEntry, worker);
    thread.join();
    EXPECT_EQ(worker->rounds.load(), 0);
    EXPECT_TRUE(worker->IsStopped());
}

TEST(ThreadBase, StopFromAnotherThreadEndsTheLoop) {
    auto worker = std::make_shared<LoopWorker>();
    std::thread thread(ThreadEntry, worker);
    // Stop may land before or after the loop starts; either way the loop ends and join returns.
    worker->Stop();
    thread.join();
    EXPECT_TRUE(worker->IsStopped());
}

TEST(ThreadBase, ResetStopClearsTheFlag) {
    LoopWorker worker;
    worker.Stop();
    worker.ResetStop();
    EXPECT_FALSE(worker.IsStopped());
}

TEST(ThreadBase, EntryKeepsTheObjectAliveWhileRunning) {
    auto worker = std::make_shared<LoopWorker>();
    std::weak_ptr<LoopWorker> watch = worker;
    std::thread thread(ThreadEntry, worker);
    worker->Stop();
    // The test drops its reference, yet the thread's copy keeps the worker alive until Run
    // returns; after join the weak pointer has expired.
    worker.reset();
    thread.join();
    EXPECT_TRUE(watch.expired());
}

TEST(ThreadBase, ExceptionFromRunIsPrintedAndEndsOnlyThatThread) {
    auto worker = std::make_shared<ThrowingWorker>();
    testing::internal::CaptureStdout();
    std::thread thread([worker] {
        // The thread name set here becomes the prefix of the printed error line.
        ThreadName::SetCurrent("DataPort");
        ThreadEntry(worker);
    });
    thread.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DataPort ERROR: worker failed\n");
}

// The first four fields are the inputs: name, clock duration, the state the job sets, and whether
// it throws. The remaining fields are the expected EndProgress arguments and the final state.
struct EndCase {
    const char* name;
    std::time_t duration;
    int32_t state;
    bool throws;
    const char* success;
    int minutes;
    int seconds;
    int32_t reported;
};

// Prints only the case name in failure messages.
void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterEnd : public testing::TestWithParam<EndCase> {};

TEST_P(UpdaterEnd, ReportsResultAndRunTimeOnTheJobThread) {
    const EndCase& c = GetParam();
    RecordingNotifier notifier;
    auto job = std::make_shared<FixedJob>(static_cast<UpdaterBase::State>(c.state), c.throws);
    job->SetClock(ClockLasting(c.duration));
    testing::internal::CaptureStdout();
    std::thread thread(UpdaterThreadEntry, job, &notifier);
    thread.join();
    // The captured output is discarded; capturing only keeps stdout quiet.
    testing::internal::GetCapturedStdout();

    const auto ends = notifier.CallsOf("EndProgress");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].thread, job->runThread);
    EXPECT_EQ(ends[0].Arg(1), c.success);
    EXPECT_EQ(ends[0].Arg(2), std::to_string(c.minutes));
    EXPECT_EQ(ends[0].Arg(3), std::to_string(c.seconds));
    EXPECT_EQ(ends[0].Arg(4), std::to_string(c.reported));
    EXPECT_EQ(job->GetState(), c.reported);
}

// Examples: 125 s reports 2 minutes 5 seconds, and 3600 s reports 60 minutes 0 seconds, with no
// hours. State 3 reports failure. A throw from state 0 reports kAborted, while a throw from state
// 4 keeps 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterEnd,
    testing::Values(EndCase{"SuccessAfter125s", 125, 0, false, "true", 2, 5, 0},
                    EndCase{"State3After59s", 59, 3, false, "false", 0, 59, 3},
                    EndCase{"ExactlyOneHour", 3600, 0, false, "true", 60, 0, 0},
                    EndCase{"ThrowWithoutCodeFails", 7, 0, true, "false", 0, 7,
                            UpdaterBase::kAborted},
                    EndCase{"ThrowKeepsItsOwnCode", 61, 4, true, "false", 1, 1, 4}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(UpdaterBase, NewJobHasSuccessState) {
    // The constructor alone runs nothing, so the state starts at kSuccess even though the job was
    // given 5.
    FixedJob job(static_cast<UpdaterBase::State>(5), false);
    EXPECT_EQ(job.GetState(), UpdaterBase::kSuccess);
}

TEST(UpdaterBase, NullNotifierRunsTheJobWithoutReport) {
    auto job = std::make_shared<FixedJob>(UpdaterBase::kSuccess, false);
    // With a null notifier the job still runs; no report is checked.
    std::thread thread(UpdaterThreadEntry, job, nullptr);
    thread.join();
    EXPECT_TRUE(job->ran);
}

TEST(ThreadBase, ClassEntryRunsLikeTheFreeOne) {
    auto worker = std::make_shared<LoopWorker>();
    worker->Stop();
    // The static member entry is run here, in place of the free function.
    std::thread thread(ThreadBase::ThreadEntry, worker);
    thread.join();
    EXPECT_EQ(worker->rounds.load(), 0);
}
