#pragma once
// What the window knows of the recordings its file browser's menu offers, each for one state of
// its file (device, inode, size, modification and change time). Worker threads read them through
// the core facade, since the first open of a new file is checked first and may take long; a
// summary once read is handed out at once until the file changes (one of a recording this
// process writes or edits is read again at the next ask). The menu waits a moment for a
// summary it lacks, shows what is known, and is completed when Described announces it. A
// recording's refusal is reported once per state of its file.
// Threading: the public operations on the GUI thread; the workers store each summary under
// m_mutex and have it announced by a queued call. Destruction waits for a summary being read.
#include "platform/FileIdentity.h"
#include "public/RecordingSummary.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingSummaries : public QObject {
    Q_OBJECT
public:
    using Describe = std::function<RecordingSummary(const std::string&)>;

    // One state of a file; all zero for a path that names none.
    using State = FileIdentity;
    static State StateOf(const std::string& path);

    // Workers read at most this many recordings at once.
    static constexpr int kWorkers = 2;

    explicit RecordingSummaries(Describe describe, QObject* parent = nullptr);
    ~RecordingSummaries() override;

    // The summary of the file at path in its present state: true with it when it is known, or
    // becomes known within `wait`; otherwise a worker reads it (once per state, and again for
    // a held one) and announces it.
    bool Find(const std::string& path, RecordingSummary& summary,
              std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // The last summary read of the file at path, whatever its state now, and the state it was
    // read in; false when none was read. Asks no worker.
    bool Last(const std::string& path, RecordingSummary& summary, State& state);
    // True the first time for this state of the file at path: its refusal is then reported.
    bool FirstReport(const std::string& path, const State& state);
    // Whether a worker reads or is to read a summary now.
    bool IsBusy();

signals:
    // A summary of the recording at path was read.
    void Described(QString path);

private slots:
    // Announces the summaries read since the last call.
    void announce();

private:
    struct Entry {
        State state;  // of the summary
        RecordingSummary summary;
        bool known = false;
        bool asked = false;  // a worker reads it (for `askedState`)
        State askedState;
        bool reported = false;  // its refusal, for `reportedState`
        State reportedState;
    };

    void Work();
    // Forgets summaries of other files when many are kept; the caller holds m_mutex.
    void Trim(const std::string& keep);

    const Describe m_describe;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Entry> m_entries;  // guarded by m_mutex
    std::deque<std::string> m_queue;         // guarded by m_mutex; the latest request first
    std::deque<std::string> m_announced;     // guarded by m_mutex; read, not yet announced
    int m_reading = 0;                       // guarded by m_mutex
    bool m_stopping = false;                 // guarded by m_mutex
    std::vector<std::thread> m_workers;      // started with the first request, GUI thread
};
