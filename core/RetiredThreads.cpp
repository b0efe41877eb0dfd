/*
 * Collects threads their owners could not join and joins them later; the list is swapped out under
 * the mutex, so joins run unlocked and a hand-over never waits for a join.
 */
#include "core/RetiredThreads.h"

#include <system_error>
#include <utility>

RetiredThreads::~RetiredThreads() {
    JoinAll();
}

void RetiredThreads::Adopt(std::thread thread) {
    if (!thread.joinable()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.push_back(std::move(thread));
}

void RetiredThreads::JoinAll() {
    // Loops because a thread being joined may hand over another one meanwhile; only an empty swap
    // ends the call.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        if (threads.empty()) {
            return;
        }
        for (auto& thread : threads) {
            try {
                thread.join();
            } catch (const std::system_error&) {
                thread.detach();
            }
        }
    }
}

std::size_t RetiredThreads::GetCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

void RetiredThreads::JoinOrRetire(std::thread& thread, RetiredThreads* retired) {
    if (!thread.joinable()) {
        return;
    }
    try {
        // A thread joining itself throws resource_deadlock_would_occur, so the calling thread is
        // handed over instead.
        if (thread.get_id() != std::this_thread::get_id()) {
            thread.join();
        } else if (retired != nullptr) {
            retired->Adopt(std::move(thread));
        } else {
            thread.detach();
        }
    } catch (const std::system_error&) {
    }
}
