#pragma once
// Every TCP connection and listening socket of the server. The kind (SocketKind), fixed at
// construction, decides the sockets held; each constructor takes only its own kinds, and the
// kinds no component makes (kCommandAndListener, kCommandAndListeners) leave the object invalid.
// Threading: one thread receives (pending bytes and receive areas are its own, unlocked); Send
// may come from another thread; Stop from any thread ends every wait at once by waking the
// waiter and shutting the sockets down. Waits block in poll; they never spin.
#include "core/ExchangeInterface.h"
#include "core/SocketAddress.h"
#include "core/ThreadBase.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class SocketBase : public ExchangeInterface, public ThreadBase {
public:
    static constexpr int kInvalidSocket = -1;
    static constexpr unsigned kReceiveChunk = 1024;
    // Longest wait for an outgoing connection; a peer that never answers counts as refused.
    static constexpr int kConnectTimeoutMs = 3000;

    // kAcceptedConnection and kAcceptedWithAddress.
    explicit SocketBase(SocketKind kind);
    // kOutgoingConnection (connected later) and kDataPortListener.
    SocketBase(SocketKind kind, const SocketAddress& address);
    // kDataPortListeners: one listening socket per address, in list order.
    SocketBase(SocketKind kind, const SocketAddressList& addresses);
    // kListener: one listening socket with the given backlog.
    SocketBase(SocketKind kind, const SocketAddress& address, int backlog);
    // kDeviceConnections: outgoing command and data connections.
    SocketBase(SocketKind kind, const SocketAddress& commandAddress,
               const SocketAddress& dataAddress);
    ~SocketBase() override;

    // Accepts one peer on every listening socket; true when every one has its peer.
    bool WaitForClients() override;
    // Connects the command socket, waiting at most the connect timeout (a stop ends the wait at
    // once); sets connected on success.
    bool Connect() override;
    void SetConnectTimeout(std::chrono::milliseconds limit) { m_connectTimeout = limit; }
    // Exactly count bytes from the command connection; surplus bytes are kept for the next call.
    bool Receive(void* buffer, unsigned count) override;
    // All bytes to the command connection (accepted or device connections) or to every
    // accepted peer (data port listeners).
    bool Send(const void* buffer, int length) override;
    // Stop flag, then every socket shut down.
    void Stop() override;
    void Run() override {}

    // Connects a fresh data socket (the one before is closed); does not touch connected. No
    // other thread may be reading the data connection meanwhile.
    bool ConnectData();
    // As Receive on the data connection; a stop ends it with the stop flag cleared again.
    bool ReceiveData(void* buffer, unsigned count);

    // Shuts every open socket down in both directions; closes nothing.
    void ShutdownAll();
    // A fresh command socket for the address (after CloseSocket).
    void CreateSocket(const SocketAddress& address);
    void CloseSocket();
    void CloseAll();

    static bool SetNonBlocking(int socket, bool nonBlocking = true);
    // True when the calling thread's last socket error means the peer is gone.
    static bool IsConnectionLost();
    static bool IsConnectionLostError(int error);

    // The system error that left a listening socket unmade (0 when none did).
    int GetSetupError() const { return m_setupError; }

    bool IsConnected() const { return m_connected.load(); }
    void SetConnected(bool connected) { m_connected.store(connected); }

    // Hands an accepted connection to a kAcceptedConnection object (the listener does this).
    void AttachConnection(int socket, const sockaddr_in& peer);
    int GetCommandSocket() const { return m_commandSocket.load(); }
    const sockaddr_in& GetCommandAddress() const { return m_commandAddress; }
    // Listening socket i (listener and data port listeners); kInvalidSocket when absent.
    int GetListeningSocket(int index = 0) const;
    // Address entry i: the listening address, or the peer once accepted.
    sockaddr_in GetAddress(int index) const;
    // The bound port of listening socket i (useful after binding port 0).
    int GetListeningPort(int index = 0) const;

    static std::string HostText(const sockaddr_in& address);

    // While one lives, every wait of the creating thread on any socket object ends with an error
    // once the limit has passed: a peer that falls silent in the middle of a reply cannot hold
    // that thread for good. Other threads' waits are not affected.
    class WaitDeadline {
    public:
        explicit WaitDeadline(std::chrono::milliseconds limit);
        ~WaitDeadline();
        WaitDeadline(const WaitDeadline&) = delete;
        WaitDeadline& operator=(const WaitDeadline&) = delete;

    private:
        std::chrono::steady_clock::time_point m_previous;
    };

protected:
    // Whether a peer accepted on listening socket `index` may stay; a refused peer is closed at
    // once and the socket waits for the next one. Every peer may stay unless overridden.
    virtual bool AcceptPeer(int index, const sockaddr_in& peer) {
        (void)index;
        (void)peer;
        return true;
    }

    enum class Wait { kReady, kStopped, kError };
    // Blocks until the socket is readable (or writable), the object is stopped or an error
    // occurs. A stop is seen at once; the wait never spins.
    Wait WaitReadable(int socket);
    Wait WaitWritable(int socket);

    std::atomic<int> m_commandSocket{kInvalidSocket};
    sockaddr_in m_commandAddress{};
    // Written by the owner, shut down by Stop from other threads.
    std::vector<std::atomic<int>> m_listenSockets;
    std::vector<std::atomic<int>> m_clientSockets;
    std::atomic<int> m_dataSocket{kInvalidSocket};
    std::vector<sockaddr_in> m_addresses;
    sockaddr_in m_dataAddress{};
    int m_addressLength = 0;
    int m_backlog = 1;
    char m_commandArea[kReceiveChunk + 1] = {};
    char m_dataArea[kReceiveChunk + 1] = {};
    std::atomic<bool> m_connected{false};
    // Received and not yet handed out; owned by the receiving thread.
    std::string m_commandPending;
    std::string m_dataPending;

    enum class Fill { kData, kStopped, kWaitError, kClosed, kRecvError };
    // Waits for the socket and appends one recv of at most 1024 bytes to pending; on
    // kRecvError the error code is in *error.
    Fill ReadChunk(int socket, std::string& pending, char* area, int* error);
    // Reads chunks until pending holds at least count bytes; on failure pending is as before.
    Fill FillPending(int socket, std::string& pending, char* area, std::size_t count, int* error);

private:
    Wait WaitFor(int socket, short events);
    Fill ReceiveFrom(int socket, std::string& pending, char* area, void* buffer, unsigned count);
    bool SendAll(int socket, const char* bytes, int length);
    bool ConnectBounded(int socket, const sockaddr_in& address);
    void SetupListening(int index, const SocketAddress& address);
    void FailSetup(int error);
    void AllocateTables(int slots, bool withClients);
    int ClientSocketAt(int index) const;
    void OpenWake();

    // Where Send writes, fixed by the constructor with the kind: the one connection, or every
    // accepted peer of the listening sockets. A socket of neither kind sends nothing.
    enum class SendTarget { kNone, kConnection, kClients };
    SendTarget m_sendTarget = SendTarget::kNone;
    // Written by Stop so a blocked poll returns at once.
    int m_wakeFd = kInvalidSocket;
    std::chrono::milliseconds m_connectTimeout{kConnectTimeoutMs};
    int m_setupError = 0;  // the first failure of SetupListening
    // Held while descriptors are closed or shut down; a socket one thread may still read is
    // only shut down (which wakes the reader), and closed once the reader has ended.
    std::mutex m_socketMutex;
};
