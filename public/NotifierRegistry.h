#pragma once
// The client and device registries every Notifier keeps: weak references keyed by the 64-bit keys
// the core passes (a device by its address, the key its activities are reported under), so that
// a lookup of an object that has ended finds none and forgets it. Any thread: one mutex guards
// both maps, and no object's destructor runs under it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class ThreadBase;

namespace KorvantePublic {

class DeviceHandlerBase;

class NotifierRegistry {
public:
    // A key added again replaces what it named.
    void AddClient(uint64_t key, const std::shared_ptr<ThreadBase>& client);
    std::shared_ptr<ThreadBase> GetClient(uint64_t key);
    void RemoveClient(uint64_t key);

    void AddDevice(const std::shared_ptr<DeviceHandlerBase>& device);
    std::shared_ptr<DeviceHandlerBase> GetDevice(uint64_t key);
    void RemoveDevice(uint64_t key);

    // The key a device is registered and reported under.
    static uint64_t KeyOf(const DeviceHandlerBase* device);

private:
    std::mutex m_mutex;
    std::map<uint64_t, std::weak_ptr<ThreadBase>> m_clients;         // guarded by m_mutex
    std::map<uint64_t, std::weak_ptr<DeviceHandlerBase>> m_devices;  // guarded by m_mutex
};

}  // namespace KorvantePublic
