#pragma once
// Port numbers one port listens on, taken from the PortManager and given back when the lease
// ends. A port holds its lease until it is destroyed, after its sockets are closed, so a number
// goes back however the port ends and never while something still listens on it.
// Threading: owned by one object at a time; moved, never shared.
#include <cstdint>
#include <vector>

class PortManager;

class PortLease {
public:
    PortLease() = default;
    PortLease(PortManager* manager, std::vector<uint32_t> dataPorts,
              std::vector<uint32_t> videoPorts);
    ~PortLease();
    PortLease(PortLease&& other) noexcept;
    PortLease& operator=(PortLease&& other) noexcept;
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;

    // Gives every number back now.
    void Release();
    bool IsEmpty() const { return m_dataPorts.empty() && m_videoPorts.empty(); }
    const std::vector<uint32_t>& GetDataPorts() const { return m_dataPorts; }
    const std::vector<uint32_t>& GetVideoPorts() const { return m_videoPorts; }

private:
    PortManager* m_manager = nullptr;  // not owned; outlives every lease (the registry's)
    std::vector<uint32_t> m_dataPorts;
    std::vector<uint32_t> m_videoPorts;
};
