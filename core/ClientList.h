#pragma once
// The client slots of the listener: per slot a state, the session thread and a weak pointer to
// the session. Slot states: 0 free, 1 busy (thread started), 2 finished (session destroyed).
// Threading: states, threads and sessions are guarded by m_mutex; joins happen outside it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ClientHandler;

class ClientList {
public:
    static constexpr int kFree = 0;
    static constexpr int kBusy = 1;
    static constexpr int kFinished = 2;
    // More sessions than this cannot be served anyway (one thread and descriptor each); a larger
    // "Max" would only make the slot table a huge allocation that takes the server down.
    static constexpr int kMostClients = 65535;

    explicit ClientList(uint32_t maximum);
    virtual ~ClientList();
    ClientList(const ClientList&) = delete;
    ClientList& operator=(const ClientList&) = delete;

    bool Init();
    void SetState(int slot, int state);
    // The lowest free or finished slot (a finished one becomes free), or -1.
    int FindFreeSlot();
    // Starts the session's thread "ClientHandler" in the slot, joining the slot's old thread.
    bool StartClient(int slot, const std::shared_ptr<ClientHandler>& session);
    void StopAll();
    // Stops every session and joins every client thread; the owner calls it before letting go,
    // so the last reference never ends on a client thread that would have to join itself.
    void JoinAll();

private:
    std::mutex m_mutex;
    std::map<int, std::weak_ptr<ClientHandler>> m_sessions;  // guarded by m_mutex
    std::vector<std::unique_ptr<std::thread>> m_threads;     // guarded by m_mutex
    const int m_maximum;
    std::vector<int> m_states;  // guarded by m_mutex
};
