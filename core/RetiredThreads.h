#pragma once
// Threads whose owner went away on that very thread: such a thread cannot join itself, and a
// detached thread could still call into the registry or the notifier after they are gone. The
// owner hands the thread here instead; the registry joins every one at server stop and before it
// is destroyed itself, so no thread outlives what it calls.
// Threading: any thread hands over; JoinAll runs on the thread that stops the server or destroys
// the registry. m_threads is guarded by m_mutex; joins happen outside it.
#include <mutex>
#include <thread>
#include <vector>

class RetiredThreads {
public:
    RetiredThreads() = default;
    ~RetiredThreads();
    RetiredThreads(const RetiredThreads&) = delete;
    RetiredThreads& operator=(const RetiredThreads&) = delete;

    // Takes a thread its owner cannot join now (usually the calling thread itself).
    void Adopt(std::thread thread);
    // Joins every thread handed over so far; a thread that hands itself over while this runs is
    // joined too. Never called from an adopted thread.
    void JoinAll();
    std::size_t GetCount();

    // Joins the thread, or hands it to `retired` when it is the calling thread (detached when
    // there is nowhere to hand it).
    static void JoinOrRetire(std::thread& thread, RetiredThreads* retired);

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;  // guarded by m_mutex
};
