#include "computation/WindowHandler.h"

WindowHandler::WindowHandler() = default;

WindowHandler::~WindowHandler() = default;

void WindowHandler::Run() {
    for (;;) {
        std::unique_lock<std::mutex> lock(m_activityMutex);
        m_activity.wait(lock, [this] { return m_active >= 1; });
        lock.unlock();
        if (IsStopped()) {
            return;
        }
    }
}

void WindowHandler::Stop() {
    ThreadBase::Stop();
    std::lock_guard<std::mutex> lock(m_activityMutex);
    ++m_active;
    m_activity.notify_all();
}
