#pragma once
// Turns on the device ring buffers: every consumer takes a turn around one frame copy, and the
// buffer's owner closes the buffer, which ends every consumer still asking for turns.
// Threading: any thread; the map is guarded by m_mutex and waits sleep on m_changed.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

class StateManager {
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kBusy = 1;
    static constexpr int32_t kClosing = 2;

    StateManager() = default;
    virtual ~StateManager() = default;
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // Inserts a new key, or revives a closing one; a key in use stays as it is (false).
    bool Register(int64_t key, int32_t state);
    // Grants 0 -> 1 (take a turn), 1 -> 0 (end it) and 0 -> 2 (close); waits while another
    // consumer holds the turn. False for an unknown key, a closing buffer, or a release by a
    // caller that holds no turn.
    bool ChangeState(int64_t key, int32_t wanted);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int64_t, int32_t> m_states;  // guarded by m_mutex
};
