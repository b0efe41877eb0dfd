#include "gui/RecordingSummaries.h"

#include <exception>

#include <QMetaObject>

namespace {

// Summaries kept before those of other files are forgotten.
constexpr size_t kKept = 512;

}  // namespace

RecordingSummaries::State RecordingSummaries::StateOf(const std::string& path) {
    return FileIdentity::OfPath(path);
}

RecordingSummaries::RecordingSummaries(Describe describe, QObject* parent)
    : QObject(parent), m_describe(std::move(describe)) {}

RecordingSummaries::~RecordingSummaries() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

bool RecordingSummaries::Find(const std::string& path, RecordingSummary& summary,
                              std::chrono::milliseconds wait) {
    const State now = StateOf(path);
    std::unique_lock<std::mutex> lock(m_mutex);
    Entry& entry = m_entries[path];
    const auto current = [&entry, &now] { return entry.known && entry.state == now; };
    // A held recording's summary is handed out, and read again for the next ask.
    const bool settled = current() && !entry.summary.held;
    if (!settled && !(entry.asked && entry.askedState == now)) {
        entry.asked = true;
        entry.askedState = now;
        m_queue.push_front(path);
        Trim(path);
        if (m_workers.size() < static_cast<size_t>(kWorkers)) {
            m_workers.emplace_back([this] { Work(); });
        }
        m_changed.notify_all();
    }
    // Waits only on the workers, which never wait on this thread.
    if (!m_changed.wait_for(lock, wait, current)) {
        return false;
    }
    summary = m_entries[path].summary;
    return true;
}

bool RecordingSummaries::Last(const std::string& path, RecordingSummary& summary, State& state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(path);
    if (found == m_entries.end() || !found->second.known) {
        return false;
    }
    summary = found->second.summary;
    state = found->second.state;
    return true;
}

bool RecordingSummaries::FirstReport(const std::string& path, const State& state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry& entry = m_entries[path];
    if (entry.reported && entry.reportedState == state) {
        return false;
    }
    entry.reported = true;
    entry.reportedState = state;
    return true;
}

bool RecordingSummaries::IsBusy() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reading > 0 || !m_queue.empty();
}

void RecordingSummaries::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) {
            return;
        }
        const std::string path = m_queue.front();
        m_queue.pop_front();
        ++m_reading;
        lock.unlock();
        // The state is taken before the file is read: a change meanwhile makes the summary
        // one of an older state, read again when it is asked for.
        const State state = StateOf(path);
        RecordingSummary summary;
        try {
            summary = m_describe(path);
        } catch (const std::exception&) {
            // Memory short while reading: the file counts as one that could not be read.
            summary = RecordingSummary{};
        }
        lock.lock();
        --m_reading;
        Entry& entry = m_entries[path];
        entry.state = state;
        entry.summary = std::move(summary);
        entry.known = true;
        entry.asked = false;
        m_announced.push_back(path);
        m_changed.notify_all();
        // Handed over under m_mutex, not in the queued call: the checker of data races sees no
        // order inside Qt's event queue.
        QMetaObject::invokeMethod(this, "announce", Qt::QueuedConnection);
    }
}

void RecordingSummaries::announce() {
    std::deque<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        paths.swap(m_announced);
    }
    for (const std::string& path : paths) {
        emit Described(QString::fromStdString(path));
    }
}

void RecordingSummaries::Trim(const std::string& keep) {
    if (m_entries.size() <= kKept) {
        return;
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it = it->first != keep && !it->second.asked ? m_entries.erase(it) : std::next(it);
    }
}
