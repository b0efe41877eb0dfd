#include "gui/RecordingJobs.h"

#include "platform/ThreadName.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>

#include <new>

RecordingJobs::RecordingJobs(QObject* parent) : QObject(parent) {}

RecordingJobs::~RecordingJobs() {
    // The jobs the window waits for are dropped unrun (a first open may wait long for its
    // check); the saves asked for stay queued and are carried out.
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        for (Job& job : dropped) {
            if (job.kind == Kind::kSave) {
                m_queue.push_back(std::move(job));
            }
        }
    }
    dropped.clear();  // what they hold is let go here, not under the lock
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // No result is handed back any more: nothing is waited for.
    if (m_waited > 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void RecordingJobs::StopWaiting(bool& waited) {
    if (waited) {
        waited = false;
        if (--m_waited == 0) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
}

void RecordingJobs::Post(Kind kind, QObject* asker, std::function<void()> work,
                         std::function<void(const Reason&)> refuse, std::function<void()> done) {
    ++m_unanswered;
    if (m_waited++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    // The asker is watched on this thread only: the worker merely reads whether it is gone.
    auto unwanted = std::make_shared<std::atomic<bool>>(false);
    auto waited = std::make_shared<bool>(true);
    QMetaObject::Connection gone;
    if (asker != nullptr) {
        // No one waits for a job whose asker is gone: the cursor does not wait for it either.
        gone = connect(asker, &QObject::destroyed, this, [this, unwanted, waited] {
            unwanted->store(true);
            StopWaiting(*waited);
        });
    }
    Job job{kind, unwanted, std::move(work), std::move(refuse),
            [this, gone, waited, asker = QPointer<QObject>(asker), done = std::move(done)] {
                disconnect(gone);
                --m_unanswered;
                // Cleared before the result runs: it may open a dialog of its own.
                StopWaiting(*waited);
                if (!asker.isNull()) {
                    done();
                }
            }};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { Work(); });
        ThreadName::Set(m_worker, "RecordingJobs");
    }
}

void RecordingJobs::Carry(Job& job) {
    Reason why;
    try {
        job.work();
        return;
    } catch (const std::bad_alloc&) {
        why = Reason::Of<ReasonId::kShortOfMemory>();
    } catch (...) {
        why = Reason::Of<ReasonId::kWorkFailed>();
    }
    try {
        job.refuse(why);
    } catch (...) {
        // The result stays as the job left it: the asker is answered all the same.
    }
}

void RecordingJobs::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return;  // stopping, every save given carried out
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        const bool wanted = job.kind == Kind::kSave || !job.unwanted->load();
        lock.unlock();
        if (wanted) {
            Carry(job);
        }
        std::function<void()> done = std::move(job.done);
        job = Job{};  // what the work held is let go here, not under the lock
        lock.lock();
        m_done.push_back(std::move(done));
        // Queued to the GUI thread; dropped there when this object is gone first.
        QMetaObject::invokeMethod(this, "deliverResults", Qt::QueuedConnection);
    }
}

void RecordingJobs::deliverResults() {
    // One at a time: a result that runs a dialog's own event loop lets the next ones through.
    for (;;) {
        std::function<void()> result;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done.empty()) {
                return;
            }
            result = std::move(m_done.front());
            m_done.pop_front();
        }
        result();
    }
}
