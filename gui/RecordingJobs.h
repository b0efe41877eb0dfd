#pragma once
// Work on recordings that may wait on a lock or a sync (another program's lock on the file, an
// edit cut short to settle, a save's syncs) runs here, off the window's thread, so the window
// keeps answering meanwhile: one worker thread ("RecordingJobs") runs the jobs in the order given,
// and each job's result is then handed back on the window's thread, unless the object it was
// asked for is gone by then.
// Threading: Run and Idle on the GUI thread; the queues are guarded by m_mutex, through which a
// job's result passes to the GUI thread (the queued call that announces it carries nothing).
// Destruction carries out the jobs given (a save asked for is done) and hands back none of their
// results.
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class RecordingJobs : public QObject {
    Q_OBJECT
public:
    explicit RecordingJobs(QObject* parent = nullptr);
    ~RecordingJobs() override;

    // Runs `work` on the worker, then `done` with its result on the GUI thread while `asker`
    // lives.
    template <typename Result>
    void Run(QObject* asker, std::function<Result()> work, std::function<void(Result&)> done) {
        auto result = std::make_shared<Result>();
        Post(
            asker, [result, work = std::move(work)] { *result = work(); },
            [result, done = std::move(done)] { done(*result); });
    }

    // No job waits, runs, or has its result still to hand back.
    bool Idle() const { return m_given == 0; }

private slots:
    // Hands back the results of the jobs done since the last call.
    void handBack();

private:
    struct Job {
        std::function<void()> work;  // worker thread
        std::function<void()> done;  // GUI thread
    };

    void Post(QObject* asker, std::function<void()> work, std::function<void()> done);
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;                   // guarded by m_mutex
    std::deque<std::function<void()>> m_done;  // guarded by m_mutex: results to hand back
    bool m_stopping = false;                   // guarded by m_mutex
    std::thread m_worker;                      // started with the first job, GUI thread
    int m_given = 0;  // GUI thread: jobs whose result was not handed back yet
};
