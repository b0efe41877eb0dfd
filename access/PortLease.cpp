/*
 * Ties a set of data and video port numbers to one owner and gives them back to the PortManager
 * when the lease is released, reassigned by move or destroyed. A move passes the numbers on and
 * leaves the source empty, so each number is freed only once.
 */
#include "access/PortLease.h"

#include <utility>

#include "access/PortManager.h"

PortLease::PortLease(PortManager* manager, std::vector<uint32_t> dataPorts,
                     std::vector<uint32_t> videoPorts)
    : m_manager(manager), m_dataPorts(std::move(dataPorts)), m_videoPorts(std::move(videoPorts)) {}

PortLease::~PortLease() {
    Release();
}

PortLease::PortLease(PortLease&& other) noexcept
    : m_manager(other.m_manager),
      m_dataPorts(std::move(other.m_dataPorts)),
      m_videoPorts(std::move(other.m_videoPorts)) {
    // A moved-from vector is only valid, not guaranteed empty, so it is cleared to keep the
    // source's destructor from freeing these numbers again.
    other.m_dataPorts.clear();
    other.m_videoPorts.clear();
}

PortLease& PortLease::operator=(PortLease&& other) noexcept {
    if (this != &other) {
        // The numbers this lease holds go back before the other lease's are taken over, so none is
        // lost.
        Release();
        m_manager = other.m_manager;
        m_dataPorts = std::move(other.m_dataPorts);
        m_videoPorts = std::move(other.m_videoPorts);
        other.m_dataPorts.clear();
        other.m_videoPorts.clear();
    }
    return *this;
}

void PortLease::Release() {
    // Without a manager the numbers are dropped without being freed; either way the lease ends
    // empty, so a second Release or the destructor frees nothing.
    if (m_manager != nullptr) {
        for (uint32_t port : m_dataPorts) {
            m_manager->FreeDataPort(port);
        }
        for (uint32_t port : m_videoPorts) {
            m_manager->FreeVideoPort(port);
        }
    }
    m_dataPorts.clear();
    m_videoPorts.clear();
}
