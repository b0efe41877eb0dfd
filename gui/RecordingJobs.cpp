#include "gui/RecordingJobs.h"

#include "platform/ThreadName.h"

#include <QMetaObject>

RecordingJobs::RecordingJobs(QObject* parent) : QObject(parent) {}

RecordingJobs::~RecordingJobs() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void RecordingJobs::Post(QObject* asker, std::function<void()> work, std::function<void()> done) {
    ++m_given;
    // The asker is watched on this thread only: the worker merely carries the pointer.
    Job job{std::move(work), [this, asker = QPointer<QObject>(asker), done = std::move(done)] {
                --m_given;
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

void RecordingJobs::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return;  // stopping, every job given carried out
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        job.work();
        lock.lock();
        m_done.push_back(std::move(job.done));
        // Queued to the GUI thread; dropped there when this object is gone first.
        QMetaObject::invokeMethod(this, "handBack", Qt::QueuedConnection);
    }
}

void RecordingJobs::handBack() {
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
