/*
 * Runs the listener loop. Run prepares a session for the current slot, and AcceptClient waits for
 * a connection, accepts it, drops the server's own reach-check connection and starts the session
 * in that slot. Run then passes the session to the notifier and picks the next free slot, sleeping
 * in one-second idle waits while every slot is taken. Stop wakes these waits, and the
 * descriptor-shortage wait, through the shared condition variable. The destructor stops sessions
 * and devices before joining the session threads.
 */
#include "core/Korvante.h"

#include "acquisition/DeviceList.h"
#include "core/ClientHandler.h"
#include "core/ClientList.h"
#include "core/Observer.h"
#include "platform/SelfConnect.h"
#include "public/Notifier.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {
const char* const kComponent = "Korvante";
const char* const kAllocationFailed = "Allocation thread info failed.";
const char* const kAcceptFailed = "Accepting socket failed.";
const char* const kThreadFailed = "Client Thread Creation failed.";
constexpr std::chrono::seconds kIdleWait(1);
// After running out of descriptors, wait before accepting again instead of spinning.
constexpr std::chrono::milliseconds kResourceWait(100);

void PrintError(const char* text) {
    std::printf("%s ERROR: %s\n", kComponent, text);
    std::fflush(stdout);
}
}  // namespace

Korvante::Korvante(const SocketAddress& address, uint32_t maxClients, Observer* observer,
                   DeviceList* deviceList)
    : SocketBase(SocketKind::kListener, address, static_cast<int>(maxClients)),
      m_observer(observer),
      m_deviceList(deviceList),
      m_clientList(std::make_shared<ClientList>(maxClients)),
      m_maxClients(static_cast<int>(maxClients)) {
    // When Init fails the listener is marked invalid; Configurator checks IsValid and drops it
    // without starting Run.
    if (!m_clientList->Init()) {
        PrintError(kAllocationFailed);
        m_valid = false;  // a listener without client slots would close every client unheard
    } else {
        SetConnected(true);
    }
}

Korvante::~Korvante() {
    // Sessions are asked to stop and devices are stopped before any session thread is joined.
    m_clientList->StopAll();
    m_deviceList->StopAllDevices();
    m_clientList->JoinAll();
    m_clientList.reset();
}

void Korvante::Stop() {
    SocketBase::Stop();
    // Notifying under the mutex means a waiter that has just checked IsStopped under the lock
    // cannot miss the wakeup.
    std::lock_guard<std::mutex> lock(m_idleMutex);
    m_idle.notify_all();
}

bool Korvante::IdleWait() {
    std::unique_lock<std::mutex> lock(m_idleMutex);
    // The predicate returns at once if the listener is already stopped. The result is read again
    // so that a timeout and a stop are told apart.
    m_idle.wait_for(lock, kIdleWait, [this] { return IsStopped(); });
    return IsStopped();
}

std::shared_ptr<ClientHandler> Korvante::PrepareSession() {
    return std::make_shared<ClientHandler>(m_clientList, static_cast<uint32_t>(m_currentSlot),
                                           m_deviceList, m_observer);
}

int Korvante::CheckReachable(std::chrono::milliseconds limit) {
    // m_checkPending is set only when the self-connection was made. AcceptClient then drops the
    // one peer matching that address and port and stops comparing.
    const int error = SelfConnect::Try(GetListeningSocket(0), limit, &m_checkPeer);
    m_checkPending = error == 0;
    return error;
}

bool Korvante::AcceptClient(std::shared_ptr<ClientHandler>& session) {
    const int listening = GetListeningSocket(0);
    for (;;) {
        if (WaitReadable(listening) != Wait::kReady) {
            return false;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int connection =
            ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection < 0) {
            const int error = errno;
            // ECONNABORTED is a client that hung up before accept; like the other transient errors
            // it is retried unless the listener is stopped.
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR ||
                error == ECONNABORTED) {
                if (IsStopped()) {
                    return false;
                }
                continue;
            }
            if (error == EINVAL || error == EBADF || error == ENOTSOCK) {
                return false;  // shut down or closed by Stop
            }
            PrintError(kAcceptFailed);
            // On a shortage of descriptors or memory the loop waits up to 100 ms, cut short by
            // Stop, while the client stays in the backlog.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                std::unique_lock<std::mutex> lock(m_idleMutex);
                m_idle.wait_for(lock, kResourceWait, [this] { return IsStopped(); });
            }
            continue;
        }
        if (m_checkPending && peer.sin_addr.s_addr == m_checkPeer.sin_addr.s_addr &&
            peer.sin_port == m_checkPeer.sin_port) {
            m_checkPending = false;  // the server's own check, not a client
            ::close(connection);
            continue;
        }
        SetNonBlocking(connection);
        session->AttachConnection(connection, peer);
        // On failure a fresh session takes the same slot, m_currentSlot, for the next connection.
        if (m_clientList->StartClient(m_currentSlot, session)) {
            return true;
        }
        PrintError(kThreadFailed);
        // The connection is closed with the session; the next client gets a fresh one.
        session = PrepareSession();
    }
}

void Korvante::Run() {
    for (;;) {
        std::shared_ptr<ClientHandler> session = PrepareSession();
        if (!AcceptClient(session)) {
            return;
        }
        m_observer->GetNotifier()->AddClient(session->GetKey(),
                                             std::static_pointer_cast<ThreadBase>(session));
        session.reset();
        // While every slot is full no accept happens, so new clients wait in the backlog.
        int slot = m_clientList->FindFreeSlot();
        while (slot < 0) {
            if (IdleWait()) {
                return;
            }
            slot = m_clientList->FindFreeSlot();
        }
        m_currentSlot = slot;
    }
}
