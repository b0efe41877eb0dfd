#pragma once
// Work on recordings that may wait on a lock or a sync (another program's lock on the file, an
// edit cut short to settle, a save's syncs) runs here, off the window's thread, so the window
// keeps answering meanwhile: one worker thread ("RecordingJobs") runs the jobs in the order given,
// and each job's result is then handed back on the window's thread, unless the object it was
// asked for is gone by then. A job that throws hands back the refusal its asker gave for that.
// The busy cursor shows while a job whose asker lives is not answered (or dropped), and only then.
// Threading: Run and Idle on the GUI thread; the queues are guarded by m_mutex, through which a
// job's result passes to the GUI thread (the queued call that announces it carries nothing).
// Nothing a job holds (a reader, a writer, a result) is let go under m_mutex: closing a
// recording may wait on the HDF5 lock. Destruction carries out the saves given (a save asked for
// is done), drops the other jobs not yet run, and hands back none of their results.
#include "public/Reason.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class RecordingJobs : public QObject {
    Q_OBJECT
public:
    // kRead: work that serves its asker alone (a recording read for a panel, a dialog or a plot
    // window, one settled before a rename): dropped unrun once its asker is gone, or when the
    // jobs end. kSave: an edit's save, carried out once asked whatever becomes of its asker.
    enum class Kind { kRead, kSave };

    explicit RecordingJobs(QObject* parent = nullptr);
    ~RecordingJobs() override;

    // Runs `work` on the worker, then `done` with its result on the GUI thread while `asker`
    // lives. A `work` that throws is a refusal: `done` gets what `refused` makes of why.
    template <typename Result>
    void Run(Kind kind, QObject* asker, std::function<Result()> work,
             std::function<void(Result&)> done, std::function<Result(const Reason&)> refused) {
        auto result = std::make_shared<Result>();
        Post(
            kind, asker, [result, work = std::move(work)] { *result = work(); },
            [result, refused = std::move(refused)](const Reason& why) { *result = refused(why); },
            [result, done = std::move(done)] { done(*result); });
    }

    // No job waits, runs, or has its result still to hand back.
    bool Idle() const { return m_unanswered == 0; }

private slots:
    // Hands back the results of the jobs done since the last call.
    void deliverResults();

private:
    struct Job {
        Kind kind = Kind::kRead;
        std::shared_ptr<std::atomic<bool>> unwanted;  // its asker is gone
        std::function<void()> work;                   // worker thread
        std::function<void(const Reason&)> refuse;    // worker thread, where work threw
        std::function<void()> done;                   // GUI thread
    };

    void Post(Kind kind, QObject* asker, std::function<void()> work,
              std::function<void(const Reason&)> refuse, std::function<void()> done);
    void Work();
    // The job's work, or its refusal where the work threw.
    static void Carry(Job& job);
    // A job's asker no longer waits for it (answered, dropped or gone): the cursor counts it off.
    void StopWaiting(bool& waited);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;                   // guarded by m_mutex
    std::deque<std::function<void()>> m_done;  // guarded by m_mutex: results to hand back
    bool m_stopping = false;                   // guarded by m_mutex
    std::thread m_worker;                      // started with the first job, GUI thread
    int m_unanswered = 0;  // GUI thread: jobs whose result was not handed back yet
    int m_waited = 0;      // GUI thread: of those, the ones whose asker lives (the busy cursor)
};
