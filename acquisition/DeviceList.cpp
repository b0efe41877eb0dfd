#include "acquisition/DeviceList.h"

#include "acquisition/DeviceHandler.h"
#include "core/Observer.h"

#include <algorithm>

DeviceList::DeviceList(Observer* observer) : m_observer(observer) {
    // UNBUILT: no USB layer yet, so there is no session that could fail to start.
    m_usbInitialized = true;
    Rescan();
}

DeviceList::~DeviceList() {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_handlers.clear();
}

bool DeviceList::IsUsbInitialized() const {
    return m_usbInitialized;
}

std::weak_ptr<DeviceHandler> DeviceList::GetDevice(uint32_t number) {
    std::shared_ptr<DeviceHandler> device = m_observer->FindDevice(number);
    if (!device) {
        return {};
    }
    std::lock_guard<std::mutex> lock(m_listMutex);
    bool listed = std::find(m_handlers.begin(), m_handlers.end(), device) != m_handlers.end();
    return listed ? std::weak_ptr<DeviceHandler>(device) : std::weak_ptr<DeviceHandler>();
}

void DeviceList::StopAllDevices() {
    // Stopped outside the list lock: a stop joins threads that may look devices up.
    std::vector<std::shared_ptr<DeviceHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        handlers = m_handlers;
    }
    for (const auto& handler : handlers) {
        handler->StopAll();
    }
}

void DeviceList::Rescan() {
    // UNBUILT: no bus to list yet; the registry keeps its records.
}

std::string DeviceList::ListDevices() {
    Rescan();
    std::vector<DeviceRecord> records;
    m_observer->GetDevices(records);
    if (records.empty()) {
        return kNoDevice;
    }
    // UNBUILT: listing of USB devices comes with the USB device kinds.
    return kNoDevice;
}

bool DeviceList::Reset() {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_handlers.clear();
    return true;
}

void DeviceList::RemoveDevice(const std::shared_ptr<DeviceHandler>& device) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), device), m_handlers.end());
}

// UNBUILT: no USB device kind is listed yet, so no index or UID finds a device.
std::shared_ptr<DeviceHandler> DeviceList::OpenUsbDevice(uint16_t /*index*/) {
    return nullptr;
}

std::shared_ptr<DeviceHandler> DeviceList::OpenUsbDeviceByUid(uint32_t /*uidHigh*/,
                                                              uint32_t /*uidLow*/) {
    return nullptr;
}

std::shared_ptr<DeviceHandler> DeviceList::OpenPlimselDevice(uint16_t /*index*/) {
    return nullptr;
}

std::shared_ptr<DeviceHandler> DeviceList::OpenPlimselDeviceByUid(uint32_t /*uidHigh*/,
                                                                  uint32_t /*uidLow*/) {
    return nullptr;
}
