/*
 * Sets up the listening sockets (one kind for a single address, another for a list). It closes
 * them before giving the port numbers back, and filters each accepted peer by socket index.
 */
#include "access/DataPortBase.h"

#include <arpa/inet.h>

#include <utility>

namespace {

bool IsLoopback(const sockaddr_in& peer) {
    return (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

}  // namespace

DataPortBase::DataPortBase(const SocketAddress& address, Observer* registry, uint32_t packetLimit,
                           DeviceHandler* owner, bool keepAlive, bool appendTimestamp)
    : SocketBase(SocketKind::kDataPortListener, address),
      m_registry(registry),
      m_owner(owner),
      m_packetLimit(packetLimit),
      m_keepAlive(keepAlive),
      m_appendTimestamp(appendTimestamp) {}

DataPortBase::DataPortBase(const SocketAddressList& addresses, Observer* registry,
                           uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
                           bool appendTimestamp)
    : SocketBase(SocketKind::kDataPortListeners, addresses),
      m_registry(registry),
      m_owner(owner),
      m_packetLimit(packetLimit),
      m_keepAlive(keepAlive),
      m_appendTimestamp(appendTimestamp) {}

DataPortBase::~DataPortBase() {
    // Also reached after a derived destructor, such as DataPort's, has already called it.
    CloseAndRelease();
}

void DataPortBase::CloseAndRelease() {
    CloseAll();
    m_lease.Release();
}

bool DataPortBase::AcceptPeer(int index, const sockaddr_in& peer) {
    // Socket 0 with a client host accepts only a peer whose host text matches it exactly. Every
    // other socket accepts loopback peers only.
    if (index == 0 && !m_clientHost.empty()) {
        return HostText(peer) == m_clientHost;
    }
    return IsLoopback(peer);
}
