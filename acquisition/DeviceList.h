#pragma once
// Registry of the USB radar devices and owner of the USB library session: one handler per device
// met (data logger or Plimsel device), bus scans that register the present devices with the
// registry, lookups by index or UID for client sessions, the text of "List Devices.", and the
// session restart at server stop. The network board is not listed here.
// Threading: m_listMutex guards the handler vector. The open-by-index and open-by-UID lookups
// hold it for their whole run, device probes included; a scan's lookup holds it while it probes
// a listed handler but not while it makes and probes a new one. StopAllDevices, Reset and the
// destructor stop or close handlers outside it. The handlers guard their own state.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/UsbDeviceInfo.h"
#include "core/DeviceRecord.h"

class DeviceHandler;
class Observer;
class UsbDeviceHandler;

class DeviceList {
public:
    static constexpr const char* kNoDevice = "No device connected.\n";
    static constexpr const char* kComponent = "DeviceList";
    static constexpr const char* kUsbInitFailed = "USB initialization failed!";

    explicit DeviceList(Observer* observer);
    virtual ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool IsUsbInitialized() const;
    // True when the bus listing has a device with these ids at the identity's index.
    bool IsPresent(const UsbDeviceInfo& identity);
    // The listed handler with this device number; empty when none.
    std::weak_ptr<DeviceHandler> GetDevice(uint32_t number);
    void StopAllDevices();

    // New handlers (numbered and reported to the front end, not listed).
    std::shared_ptr<DeviceHandler> CreateUsbDeviceHandler(const UsbDeviceInfo& identity);
    std::shared_ptr<DeviceHandler> CreatePlimselDeviceHandler(const UsbDeviceInfo& identity);
    // The scan's lookups: the listed handler of this identity (probed when never opened), or a
    // new one made, listed and probed.
    std::weak_ptr<DeviceHandler> GetUsbDeviceHandler(const UsbDeviceInfo& identity);
    std::weak_ptr<DeviceHandler> GetPlimselDeviceHandler(const UsbDeviceInfo& identity);

    void Rescan();
    // The text of the client command "List Devices.".
    std::string ListDevices();
    // Restarts the USB session (server stop); false when it could not be started.
    bool Reset();
    void RemoveDevice(const std::shared_ptr<DeviceHandler>& device);

    // Find and probe the device with this index or UID; empty when none. The caller opens it.
    std::shared_ptr<DeviceHandler> OpenUsbDevice(uint16_t index);
    std::shared_ptr<DeviceHandler> OpenUsbDeviceByUid(uint32_t uidHigh, uint32_t uidLow,
                                                      uint16_t* index = nullptr);
    std::shared_ptr<DeviceHandler> OpenPlimselDevice(uint16_t index);
    std::shared_ptr<DeviceHandler> OpenPlimselDeviceByUid(uint32_t uidHigh, uint32_t uidLow,
                                                          uint16_t* index = nullptr);

    // The listing of these records ("No device connected.\n" for none).
    static std::string FormatDevices(const std::vector<DeviceRecord>& records);
    // Link speed in kbit/s of a libusb speed code; 0 when unknown.
    static uint32_t SpeedKbits(uint8_t speedCode);

private:
    using Handler = std::shared_ptr<UsbDeviceHandler>;

    Handler Create(const UsbDeviceInfo& identity, bool plimsel);
    Handler GetHandler(const UsbDeviceInfo& identity, bool plimsel);
    Handler OpenByIndex(uint16_t index, bool plimsel);
    Handler OpenByUid(uint32_t uidHigh, uint32_t uidLow, uint16_t* index, bool plimsel);
    // A handler a lookup made for a device that is not on the bus (its open never reached the
    // device) is taken out of the list again: a failed lookup keeps nothing. Caller holds
    // m_listMutex; the handler goes when the caller's reference does.
    bool KeepIfPresent(const Handler& made);
    void AddIndexZeroHandlers();
    // Close every handler taken out of the list, then drop them.
    static void CloseAll(std::vector<Handler>& handlers);

    UsbDeviceInfo m_loggerKind;
    UsbDeviceInfo m_plimselKind;
    Observer* m_observer;  // not owned
    std::atomic<bool> m_usbInitialized{false};
    bool m_sessionOpen = false;  // the last UsbInit succeeded; GUI thread only
    std::mutex m_listMutex;
    std::vector<Handler> m_handlers;  // guarded by m_listMutex
};
