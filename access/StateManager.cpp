/*
 * Keeps one state per key under a mutex. Register adds or revives a key, ChangeState grants only
 * the allowed transitions, and every change wakes all waiters.
 */
#include "access/StateManager.h"

bool StateManager::Register(int64_t key, int32_t state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_states.find(key);
    if (it == m_states.end()) {
        m_states.emplace(key, state);
    } else if (it->second == kClosing) {
        it->second = state;
    } else {
        return false;
    }
    m_changed.notify_all();
    return true;
}

bool StateManager::ChangeState(int64_t key, int32_t wanted) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        auto it = m_states.find(key);
        if (it == m_states.end()) {
            return false;
        }
        int32_t& state = it->second;
        if ((wanted == kBusy && state == kIdle) || (wanted == kIdle && state == kBusy) ||
            (wanted == kClosing && state == kIdle)) {
            state = wanted;
            m_changed.notify_all();
            return true;
        }
        // Only a turn held by someone else is worth waiting for.
        if (state != kBusy || wanted == kIdle) {
            return false;
        }
        // After each wake the key is looked up again, so a wanted 2 that finds the buffer busy is
        // granted once the turn returns to 0.
        m_changed.wait(lock);
    }
}
