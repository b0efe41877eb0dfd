#pragma once
// What every data port shares: a listening socket per address (kind 5, or kind 4 for one
// address), the registry, the owning device, the packet limit, the keep-alive and
// append-timestamp flags, and the port numbers it listens on. Streams go out in the data-port
// format: one block per frame, no header.
// Peers: a port that faces a client takes only a peer from the address of the client session
// that opened it on its first listening socket; every other listening socket (internal ports,
// log endpoints) takes only loopback peers. Any other peer is closed at once and the socket
// keeps waiting.
// Threading: the port's own thread runs Run; Stop may come from any thread. The client host is
// set before the thread starts and read only by it.
#include <cstdint>
#include <string>

#include "access/PortLease.h"
#include "core/SocketBase.h"

class DeviceHandler;
class Observer;

class DataPortBase : public SocketBase {
public:
    // Longest wait for a frame before the loop looks at its flags again; frames and stops wake
    // the wait at once, so this only bounds a wait nothing announces.
    static constexpr int kIdleWaitMs = 1000;

    DataPortBase(const SocketAddress& address, Observer* registry, uint32_t packetLimit,
                 DeviceHandler* owner, bool keepAlive, bool appendTimestamp);
    DataPortBase(const SocketAddressList& addresses, Observer* registry, uint32_t packetLimit,
                 DeviceHandler* owner, bool keepAlive, bool appendTimestamp);
    ~DataPortBase() override;

    void Run() override = 0;

    // The address the client endpoint (listening socket 0) takes its peer from; empty: that
    // socket takes only loopback peers (an internal port).
    void SetClientHost(const std::string& host) { m_clientHost = host; }
    const std::string& GetClientHost() const { return m_clientHost; }
    // The port numbers this port listens on; given back when the port is destroyed.
    void AdoptPorts(PortLease lease) { m_lease = std::move(lease); }
    // Identity of the port in the activity tree and the debug tree.
    uint64_t GetKey() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }

protected:
    bool AcceptPeer(int index, const sockaddr_in& peer) override;
    // Closes every socket, then gives the port numbers back; called by the most derived
    // destructor so nothing listens on a number that is free again.
    void CloseAndRelease();

    Observer* m_registry;    // not owned
    DeviceHandler* m_owner;  // not owned; joins this port's thread before it goes
    uint32_t m_packetLimit;
    bool m_keepAlive;
    bool m_appendTimestamp;
    int m_idleWaitMs = kIdleWaitMs;

private:
    std::string m_clientHost;
    PortLease m_lease;
};
