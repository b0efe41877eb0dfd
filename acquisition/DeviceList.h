#pragma once
// Registry of the radar devices a client can open by number, and owner of the USB session.
// UNBUILT: the USB session and the USB device kinds; until then the list stays empty and the
// listing says so.
// Threading: the handler list is guarded by m_listMutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DeviceHandler;
class Observer;

class DeviceList {
public:
    static constexpr const char* kNoDevice = "No device connected.\n";

    explicit DeviceList(Observer* observer);
    virtual ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool IsUsbInitialized() const;
    // The listed handler with this device number; empty when none.
    std::weak_ptr<DeviceHandler> GetDevice(uint32_t number);
    void StopAllDevices();
    void Rescan();
    // The text of the client command "List Devices.".
    std::string ListDevices();
    // Restarts the USB session (server stop); false when it could not be started.
    bool Reset();
    void RemoveDevice(const std::shared_ptr<DeviceHandler>& device);

    // The listed USB data logger or Plimsel device with this index or UID; empty when none.
    std::shared_ptr<DeviceHandler> OpenUsbDevice(uint16_t index);
    std::shared_ptr<DeviceHandler> OpenUsbDeviceByUid(uint32_t uidHigh, uint32_t uidLow);
    std::shared_ptr<DeviceHandler> OpenPlimselDevice(uint16_t index);
    std::shared_ptr<DeviceHandler> OpenPlimselDeviceByUid(uint32_t uidHigh, uint32_t uidLow);

private:
    Observer* m_observer;  // not owned
    bool m_usbInitialized = false;
    std::mutex m_listMutex;
    std::vector<std::shared_ptr<DeviceHandler>> m_handlers;  // guarded by m_listMutex
};
