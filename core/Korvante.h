#pragma once
// The server's listener: owns the listening socket, runs on the thread "Korvante", and gives each
// accepted client its own session on its own thread, at most the maximum at a time. Further
// clients wait in the backlog until a slot is free. Destroying it ends and joins every session.
// Threading: Run on the listener thread only; Stop from any thread.
#include "core/SocketBase.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class ClientHandler;
class ClientList;
class DeviceList;
class Observer;

class Korvante : public SocketBase {
public:
    Korvante(const SocketAddress& address, uint32_t maxClients, Observer* observer,
             DeviceList* deviceList);
    ~Korvante() override;

    void Run() override;
    void Stop() override;

    // Whether a client on this computer can connect to the listening address: one connection
    // from here, waited for at most the limit; 0 when it is made, else the system error. Called
    // before Run, which closes that connection unserved when it accepts it.
    int CheckReachable(std::chrono::milliseconds limit);

private:
    std::shared_ptr<ClientHandler> PrepareSession();
    // Accepts one client into the prepared session and starts it; false when the loop must end.
    bool AcceptClient(std::shared_ptr<ClientHandler>& session);
    // Sleeps up to the idle wait, or less when stopped; true when stopped.
    bool IdleWait();

    Observer* m_observer;      // not owned
    DeviceList* m_deviceList;  // not owned
    std::shared_ptr<ClientList> m_clientList;
    int m_maxClients;
    int m_currentSlot = 0;
    // The reach check's connection, as its local address; written before Run starts, then the
    // listener thread's own.
    sockaddr_in m_checkPeer{};
    bool m_checkPending = false;
    std::mutex m_idleMutex;
    std::condition_variable m_idle;  // woken by Stop
};
