/*
 * Keeps weak references to clients and devices under 64-bit keys, all behind one mutex. Each Add
 * stores a weak reference under its key, each Get turns it back into a shared pointer through
 * FindLiving, and each Remove erases the key. An entry whose object has ended stays in its map
 * until a Get for its key drops it.
 */
#include "public/NotifierRegistry.h"

namespace KorvantePublic {

namespace {

// The object under key while it lives; an entry whose object has ended is forgotten.
template <typename T>
std::shared_ptr<T> FindLiving(std::map<uint64_t, std::weak_ptr<T>>& entries, uint64_t key) {
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return nullptr;
    }
    // lock() yields null once the object has ended; the expired entry is then erased so the next
    // lookup of that key ends at find.
    std::shared_ptr<T> object = found->second.lock();
    if (!object) {
        entries.erase(found);
    }
    return object;
}

}  // namespace

void NotifierRegistry::AddClient(uint64_t key, const std::shared_ptr<ThreadBase>& client) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Assignment, unlike insert, replaces whatever an earlier Add left under the same key.
    m_clients[key] = client;
}

std::shared_ptr<ThreadBase> NotifierRegistry::GetClient(uint64_t key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLiving(m_clients, key);
}

void NotifierRegistry::RemoveClient(uint64_t key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.erase(key);
}

void NotifierRegistry::AddDevice(const std::shared_ptr<DeviceHandlerBase>& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A device is keyed by its own address, the same number GetDevice and RemoveDevice receive
    // from the core.
    m_devices[KeyOf(device.get())] = device;
}

std::shared_ptr<DeviceHandlerBase> NotifierRegistry::GetDevice(uint64_t key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLiving(m_devices, key);
}

void NotifierRegistry::RemoveDevice(uint64_t key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.erase(key);
}

uint64_t NotifierRegistry::KeyOf(const DeviceHandlerBase* device) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(device));
}

}  // namespace KorvantePublic
