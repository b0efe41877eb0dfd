#pragma once
// A named pipe standing where a settings file is looked for. Opening a pipe for reading waits
// until a writer comes, so code that reads it as a file would hang: a watcher thread notices a
// reader the moment one has the pipe open, lets it go (a writer that opens and closes at once,
// which the reader sees as an empty file) and remembers it for the test.
#include <atomic>
#include <string>
#include <thread>

class WaitingPipe {
public:
    explicit WaitingPipe(std::string path);
    ~WaitingPipe();  // stops the watcher and removes the pipe
    WaitingPipe(const WaitingPipe&) = delete;
    WaitingPipe& operator=(const WaitingPipe&) = delete;

    bool IsMade() const { return m_made; }
    // Whether anything opened the pipe for reading (and so waited for a writer).
    bool WasWaitedOn() const { return m_waitedOn.load(); }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waitedOn{false};
    std::thread m_watcher;
};
