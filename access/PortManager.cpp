/*
 * Hands out port numbers from two series, data and video, each a run of ten numbers spaced ten
 * apart from a settable start. Each series tracks its numbers in use in its own set under its own
 * mutex, and freeing a number erases it so it can be handed out again.
 */
#include "access/PortManager.h"

namespace {
constexpr uint32_t kPortStep = 10;
constexpr int kPortsPerSeries = 10;
}  // namespace

void PortManager::SetAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_addressMutex);
    m_address = address;
}

std::string PortManager::GetAddress() const {
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return m_address;
}

void PortManager::SetDataPortStart(uint32_t first) {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_dataPortStart = first;
}

// Takes the first of first, first+10, ..., first+90 that the set does not hold yet. Because
// insert's second is true only for a new entry, the test and the claim are one step. Example:
// first 6003 with 6003 and 6013 used returns 6023.
uint32_t PortManager::Alloc(std::set<int32_t>& used, uint32_t first) {
    uint32_t port = first;
    for (int i = 0; i < kPortsPerSeries; ++i, port += kPortStep) {
        if (used.insert(static_cast<int32_t>(port)).second) {
            return port;
        }
    }
    // All ten are taken: the set is left unchanged.
    return kNoPort;
}

uint32_t PortManager::AllocDataPort(uint32_t offset) {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    // The offset picks the column within the series: with start 6000 and offset 2 the candidates
    // are 6002, 6012, ..., 6092.
    return Alloc(m_dataPorts, m_dataPortStart + offset);
}

void PortManager::SetVideoPortStart(uint32_t first) {
    std::lock_guard<std::mutex> lock(m_videoMutex);
    m_videoPortStart = first;
}

uint32_t PortManager::AllocVideoPort() {
    std::lock_guard<std::mutex> lock(m_videoMutex);
    return Alloc(m_videoPorts, m_videoPortStart);
}

void PortManager::FreeDataPort(uint32_t port) {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    // Erasing a number that is not in the set does nothing, so freeing it twice has no effect.
    m_dataPorts.erase(static_cast<int32_t>(port));
}

void PortManager::FreeVideoPort(uint32_t port) {
    std::lock_guard<std::mutex> lock(m_videoMutex);
    m_videoPorts.erase(static_cast<int32_t>(port));
}
