/*
 * Makes a fifo at the given path and, while it exists, polls it from a thread every 2 ms to record
 * whether a reader opened it. The destructor joins the thread before unlinking.
 */
#include "support/WaitingPipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

WaitingPipe::WaitingPipe(std::string path) : m_path(std::move(path)) {
    // mkfifo fails when the path already exists; then no thread starts and the destructor leaves
    // that path alone.
    m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    if (!m_made) {
        return;
    }
    m_watcher = std::thread([this] {
        while (!m_stop.load()) {
            // Opening without blocking succeeds only while a reader has the pipe open.
            const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                m_waitedOn.store(true);
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

WaitingPipe::~WaitingPipe() {
    m_stop.store(true);
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
    if (m_made) {
        ::unlink(m_path.c_str());
    }
}
