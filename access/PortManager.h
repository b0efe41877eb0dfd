#pragma once
// Hands out the TCP port numbers of data ports and video ports (ten of each series at a time)
// and knows the address the running server listens on, so data ports bind the same address.
// Threading: any thread; data ports under m_dataMutex, video ports under m_videoMutex, the
// address under m_addressMutex.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

class PortManager {
public:
    static constexpr uint32_t kNoPort = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultDataPortStart = 6000;
    static constexpr uint32_t kVideoPortStart = 7000;

    PortManager() = default;
    virtual ~PortManager() = default;
    PortManager(const PortManager&) = delete;
    PortManager& operator=(const PortManager&) = delete;

    void SetAddress(const std::string& address);
    std::string GetAddress() const;
    void SetDataPortStart(uint32_t first);
    // The video series starts at 7000; test hosts running side by side on one machine move it
    // so that their internal ports never meet.
    void SetVideoPortStart(uint32_t first);

    // The lowest free number of first + offset, +10, ... +90; kNoPort when all ten are taken.
    uint32_t AllocDataPort(uint32_t offset);
    uint32_t AllocVideoPort();
    void FreeDataPort(uint32_t port);
    void FreeVideoPort(uint32_t port);

private:
    static uint32_t Alloc(std::set<int32_t>& used, uint32_t first);

    mutable std::mutex m_addressMutex;
    std::string m_address;  // guarded by m_addressMutex
    std::mutex m_dataMutex;
    std::set<int32_t> m_dataPorts;                                  // guarded by m_dataMutex
    std::mutex m_videoMutex;
    std::set<int32_t> m_videoPorts;                    // guarded by m_videoMutex
    uint32_t m_dataPortStart = kDefaultDataPortStart;  // guarded by m_dataMutex
    uint32_t m_videoPortStart = kVideoPortStart;       // guarded by m_videoMutex
};
