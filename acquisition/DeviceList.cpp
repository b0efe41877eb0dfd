/*
 * Keeps one USB library session and a list of device handlers for two device kinds, each
 * identified by vendor and product id plus an index counted per kind in bus order. Construction
 * opens the session, lists a handler of each kind and scans. A scan lists the bus, finds or makes
 * a handler for each matching device through GetHandler, and reports each to the observer, which
 * numbers handlers and holds the device records. The open-by-index and open-by-UID lookups reuse a
 * listed handler, or make, list and probe a new one; a probe is an Open followed at once by Close.
 * Reset and the destructor take every handler out of the list and close it before the session
 * ends.
 */
#include "acquisition/DeviceList.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "acquisition/PlimselDeviceHandler.h"
#include "acquisition/UsbAccess.h"
#include "acquisition/UsbDeviceHandler.h"
#include "core/Observer.h"
#include "public/Notifier.h"

namespace {

// Prints the three low bytes as major.minor.patch and ignores the top byte, so 0x00020103 gives
// "2.1.3".
std::string VersionText(uint32_t version) {
    return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) +
           "." + std::to_string(version & 0xFF);
}

// Takes the kbit/s values that SpeedKbits yields; 0 and every other value print as unknown.
std::string SpeedLine(uint32_t kbits) {
    switch (kbits) {
        case 1500:
            return "  Speed: low (1.5 MBit/s)\n";
        case 12000:
            return "  Speed: full (12 MBit/s)\n";
        case 480000:
            return "  Speed: high (480 MBit/s)\n";
        case 5000000:
            return "  Speed: super (5 GBit/s)\n";
        default:
            return "  Speed: unknown\n";
    }
}

}  // namespace

DeviceList::DeviceList(Observer* observer)
    : m_loggerKind(UsbDeviceInfo::DataLogger()),
      m_plimselKind(UsbDeviceInfo::Plimsel()),
      m_observer(observer) {
    // On failure the object keeps no session and no handlers, IsUsbInitialized stays false, and no
    // scan runs.
    if (!UsbInit()) {
        std::printf("%s ERROR: %s\n", kComponent, kUsbInitFailed);
        std::fflush(stdout);
        return;
    }
    m_sessionOpen = true;
    m_usbInitialized = true;
    // Each kind gets a listed handler before the first scan, so OpenByIndex has a handler of the
    // kind to copy an identity from even when the bus has none.
    AddIndexZeroHandlers();
    Rescan();
}

DeviceList::~DeviceList() {
    std::vector<Handler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        // Swapping under the lock empties the list at once; the closes then run without holding
        // it.
        handlers.swap(m_handlers);
    }
    CloseAll(handlers);
    // UsbExit runs only when the last UsbInit succeeded, so after a failed Reset the session is
    // not ended a second time.
    if (m_sessionOpen) {
        UsbExit();
    }
    m_usbInitialized = false;
}

void DeviceList::CloseAll(std::vector<Handler>& handlers) {
    // Every handler, also one that only kept the record of a lost device: no handle outlives the
    // library session, even when someone else still holds the handler.
    for (const Handler& handler : handlers) {
        handler->Close();
    }
    handlers.clear();
}

bool DeviceList::IsUsbInitialized() const {
    return m_usbInitialized;
}

// Counts the listed devices with the same ids in bus order, and the index picks the n-th of them
// from zero. For a listing A, B, A and an identity of A with index 1, the second A returns true. A
// failed listing counts as absent.
bool DeviceList::IsPresent(const UsbDeviceInfo& identity) {
    std::vector<UsbListedDevice> devices;
    if (!UsbListDevices(devices)) {
        return false;
    }
    uint32_t same = 0;
    for (const UsbListedDevice& device : devices) {
        if (device.vendorId == identity.vendorId && device.productId == identity.productId) {
            if (same == identity.index) {
                return true;
            }
            ++same;
        }
    }
    return false;
}

std::weak_ptr<DeviceHandler> DeviceList::GetDevice(uint32_t number) {
    // The observer maps the number to a handler, which is handed out only while it is still in
    // this list, so a removed handler yields empty.
    std::shared_ptr<DeviceHandler> device = m_observer->FindDevice(number);
    if (!device) {
        return {};
    }
    std::lock_guard<std::mutex> lock(m_listMutex);
    for (const Handler& handler : m_handlers) {
        if (handler == device) {
            return device;
        }
    }
    return {};
}

void DeviceList::StopAllDevices() {
    // Stopped outside the list lock: a stop joins threads that may look devices up.
    std::vector<Handler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        // The copy holds a reference to each handler, so none is destroyed while it stops, even if
        // RemoveDevice drops it from the list meanwhile.
        handlers = m_handlers;
    }
    for (const Handler& handler : handlers) {
        handler->StopAll();
    }
}

// Makes, numbers and reports a handler but does not list it; each caller pushes it into m_handlers
// itself, under the lock.
DeviceList::Handler DeviceList::Create(const UsbDeviceInfo& identity, bool plimsel) {
    Handler handler;
    if (plimsel) {
        handler = std::make_shared<PlimselDeviceHandler>(identity, m_observer, this);
    } else {
        handler = std::make_shared<UsbDeviceHandler>(identity, m_observer, this);
    }
    m_observer->AssignDeviceNumber(handler);
    if (m_observer->GetNotifier() != nullptr) {
        m_observer->GetNotifier()->AddDevice(handler);
    }
    return handler;
}

std::shared_ptr<DeviceHandler> DeviceList::CreateUsbDeviceHandler(const UsbDeviceInfo& identity) {
    return Create(identity, false);
}

std::shared_ptr<DeviceHandler> DeviceList::CreatePlimselDeviceHandler(
    const UsbDeviceInfo& identity) {
    return Create(identity, true);
}

void DeviceList::AddIndexZeroHandlers() {
    // Create runs outside the list lock; each push takes the lock on its own.
    Handler logger = Create(m_loggerKind, false);
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_handlers.push_back(logger);
    }
    Handler plimsel = Create(m_plimselKind, true);
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_handlers.push_back(plimsel);
}

// Returns the first listed handler whose identity matches, probing it only when it is not locked,
// not open and not opened before; a failed probe still returns it. With no match, a new handler is
// pushed before its probe, and the probe runs after the lock is released.
DeviceList::Handler DeviceList::GetHandler(const UsbDeviceInfo& identity, bool plimsel) {
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        for (const Handler& handler : m_handlers) {
            if (!handler->Matches(identity)) {
                continue;
            }
            // A handler whose device once denied access answers at once without a new open.
            if (!handler->IsLocked() && !handler->IsOpen() &&
                handler->GetAccessState() != DeviceHandler::kOpened && handler->Open()) {
                handler->Close();
            }
            return handler;
        }
    }
    Handler handler = Create(identity, plimsel);
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_handlers.push_back(handler);
    }
    // The new handler is returned whatever the probe gives; unlike the open lookups, a failed
    // probe here does not take it out of the list.
    if (handler->Open()) {
        handler->Close();
    }
    return handler;
}

std::weak_ptr<DeviceHandler> DeviceList::GetUsbDeviceHandler(const UsbDeviceInfo& identity) {
    return GetHandler(identity, false);
}

std::weak_ptr<DeviceHandler> DeviceList::GetPlimselDeviceHandler(const UsbDeviceInfo& identity) {
    return GetHandler(identity, true);
}

// Codes 1 to 4 map low, full, high and super speed to kbit/s; any other code gives 0.
uint32_t DeviceList::SpeedKbits(uint8_t speedCode) {
    switch (speedCode) {
        case 1:
            return 1500;
        case 2:
            return 12000;
        case 3:
            return 480000;
        case 4:
            return 5000000;
        default:
            return 0;
    }
}

void DeviceList::Rescan() {
    std::vector<UsbListedDevice> devices;
    if (!UsbListDevices(devices)) {
        return;  // nothing listed: the registry keeps its records
    }
    // Records are cleared only after the listing succeeded, then rebuilt from this listing alone.
    m_observer->ClearDevices();
    // Indices count separately per kind in bus order, as IsPresent counts them. A bus of logger,
    // Plimsel, logger gives logger indices 0 and 1 and Plimsel index 0.
    uint16_t loggerIndex = 0;
    uint16_t plimselIndex = 0;
    for (const UsbListedDevice& device : devices) {
        const bool logger =
            device.vendorId == m_loggerKind.vendorId && device.productId == m_loggerKind.productId;
        const bool plimsel = device.vendorId == m_plimselKind.vendorId &&
                             device.productId == m_plimselKind.productId;
        if (!logger && !plimsel) {
            continue;
        }
        UsbDeviceInfo identity = logger ? m_loggerKind : m_plimselKind;
        identity.index = logger ? loggerIndex : plimselIndex;
        Handler handler = GetHandler(identity, plimsel);
        if (!handler) {
            continue;
        }
        uint32_t high = 0;
        uint32_t low = 0;
        // A handler that cannot read its UID is recorded with UID 0, 0.
        if (!handler->GetUid(high, low)) {
            high = 0;
            low = 0;
        }
        const uint32_t kbits = SpeedKbits(device.speed);
        if (logger) {
            m_observer->AddUsbDevice(device.vendorId, device.productId, loggerIndex, kbits,
                                     device.serialIndex, high, low, handler->GetCypressVersion(),
                                     handler->GetFpgaVersion(), handler);
            ++loggerIndex;
        } else {
            // Only a Plimsel handler has a version; a handler of another class reaching this
            // branch records version 0.
            auto plimselHandler = std::dynamic_pointer_cast<PlimselDeviceHandler>(handler);
            m_observer->AddPlimselDevice(
                device.vendorId, device.productId, plimselIndex, kbits, device.serialIndex, high,
                low, plimselHandler ? plimselHandler->GetVersion() : 0, handler);
            ++plimselIndex;
        }
    }
}

std::string DeviceList::FormatDevices(const std::vector<DeviceRecord>& records) {
    // An empty record list yields the single line kNoDevice.
    if (records.empty()) {
        return kNoDevice;
    }
    std::string text;
    for (size_t i = 0; i < records.size(); ++i) {
        const DeviceRecord& record = records[i];
        // The dash separator goes between records, never before the first.
        if (i > 0) {
            text += "------------------------\n";
        }
        text += KorvantePublic::DeviceName(record) + "\n-------------\n";
        text += "  VID: " + std::to_string(record.vendorId) + "\n";
        text += "  PID: " + std::to_string(record.productId) + "\n";
        text += SpeedLine(record.speed);
        // The version block shows only when both versions are nonzero. The 32-bit line reads the
        // major byte of the Cypress version: 0x00020000 gives 2, so yes, while 0x00010500 gives 1,
        // so no.
        if (record.cypressVersion != 0 && record.deviceVersion != 0) {
            text += ((record.cypressVersion >> 16) & 0xFF) >= 2
                        ? "  32 bit data mode? yes\n"
                        : "  32 bit data mode? no (USB Cypress firmware update required)\n";
            text += "  USB Cypress Version: " + VersionText(record.cypressVersion) + "\n";
            text += "  FPGA Version: " + VersionText(record.deviceVersion) + "\n";
        }
    }
    return text;
}

std::string DeviceList::ListDevices() {
    // Scans first, so the records describe the bus as it is now rather than at the last scan.
    Rescan();
    std::vector<DeviceRecord> records;
    m_observer->GetDevices(records);
    return FormatDevices(records);
}

bool DeviceList::Reset() {
    std::vector<Handler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        // As in the destructor, every handler is taken out of the list and closed before the
        // session ends.
        handlers.swap(m_handlers);
    }
    CloseAll(handlers);
    if (m_sessionOpen) {
        UsbExit();
        m_sessionOpen = false;
    }
    // The kind handlers are listed again before UsbInit, so each kind has one even after a failed
    // restart; m_usbInitialized is left as it was.
    AddIndexZeroHandlers();
    if (!UsbInit()) {
        std::printf("%s ERROR: %s\n", kComponent, kUsbInitFailed);
        std::fflush(stdout);
        return false;
    }
    m_sessionOpen = true;
    Rescan();
    return true;
}

void DeviceList::RemoveDevice(const std::shared_ptr<DeviceHandler>& device) {
    // Removes by pointer identity; a handler not in the list leaves the list unchanged.
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_handlers.erase(std::remove_if(m_handlers.begin(), m_handlers.end(),
                                    [&](const Handler& handler) { return handler == device; }),
                     m_handlers.end());
}

bool DeviceList::KeepIfPresent(const Handler& made) {
    if (made->GetAccessState() != DeviceHandler::kNeverOpened) {
        return true;  // the device answered (or refused): a real device, listed like any other
    }
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), made), m_handlers.end());
    return false;
}

DeviceList::Handler DeviceList::OpenByIndex(uint16_t index, bool plimsel) {
    const UsbDeviceInfo& kind = plimsel ? m_plimselKind : m_loggerKind;
    Handler made;  // declared before the lock: a dropped handler goes after it is released
    std::lock_guard<std::mutex> lock(m_listMutex);
    Handler first;
    Handler failed;
    for (const Handler& handler : m_handlers) {
        if (!handler->GetDeviceInfo()->SameKind(kind)) {
            continue;
        }
        // The first handler of the kind, whatever its index, is the template for a new one.
        if (!first) {
            first = handler;
        }
        if (handler->GetIndex() != index) {
            continue;
        }
        // A handler that is locked or in use, or a Plimsel handler opened before, is returned
        // without a probe.
        if (handler->IsLocked() || handler->IsOpen() ||
            (plimsel && handler->GetAccessState() == DeviceHandler::kOpened)) {
            return handler;
        }
        handler->SetIndex(index);
        // A handler that opens is closed at once and returned, for the caller to open.
        if (handler->Open()) {
            handler->Close();
            return handler;
        }
        // A data logger handler that fails to open is returned as it is, and no other handler is
        // tried.
        if (!plimsel) {
            return handler;
        }
        // A Plimsel device tries the other handlers of this index first.
        if (!failed) {
            failed = handler;
        }
    }
    if (failed) {
        // No duplicate handler per failed request: the session words this one's failure.
        return failed;
    }
    // With no handler of this kind listed there is no identity to copy, and the lookup returns
    // empty.
    if (!first) {
        return nullptr;
    }
    // The template's identity with only the index changed: asking for index 2 with a kind handler
    // at index 0 makes a handler for the third device of that kind.
    UsbDeviceInfo identity = *first->GetDeviceInfo();
    identity.index = index;
    made = Create(identity, plimsel);
    m_handlers.push_back(made);
    if (!made->Open()) {
        // A device that refused stays listed and is returned, so that the session words its
        // failure now as it will for the next request; an absent one leaves nothing behind.
        return KeepIfPresent(made) ? made : nullptr;
    }
    made->Close();
    return made;
}

DeviceList::Handler DeviceList::OpenByUid(uint32_t uidHigh, uint32_t uidLow, uint16_t* index,
                                          bool plimsel) {
    const UsbDeviceInfo& kind = plimsel ? m_plimselKind : m_loggerKind;
    // A handler matches only when it can read its UID and both halves agree.
    const auto matches = [&](const Handler& handler) {
        uint32_t high = 0;
        uint32_t low = 0;
        return handler->GetUid(high, low) && high == uidHigh && low == uidLow;
    };
    std::vector<Handler> dropped;  // declared before the lock: they go after it is released
    std::lock_guard<std::mutex> lock(m_listMutex);
    // A search looks at, and makes, handlers of the searched kind only.
    std::map<uint32_t, Handler> lastSeen;
    for (const Handler& handler : m_handlers) {
        const UsbDeviceInfo* identity = handler->GetDeviceInfo();
        if (!identity->SameKind(kind)) {
            continue;
        }
        // Keeps, for each id pair, the last listed handler. The key puts the vendor id in the high
        // 16 bits, so vendor 0x1234 with product 0x0001 gives 0x12340001.
        lastSeen[static_cast<uint32_t>(identity->vendorId) * 65536u + identity->productId] =
            handler;
        // Handlers that are locked, in use or opened before are compared without a probe; a
        // handler that fails its probe is skipped, not compared.
        if (!handler->IsLocked() && !handler->IsOpen() &&
            handler->GetAccessState() != DeviceHandler::kOpened) {
            if (!handler->Open()) {
                continue;
            }
            handler->Close();
        }
        if (matches(handler)) {
            if (index != nullptr) {
                *index = handler->GetIndex();
            }
            return handler;
        }
    }
    // For each id pair one new handler is tried, at the index after the last listed one of that
    // pair, so one call reaches at most one unlisted device per pair.
    for (const auto& entry : lastSeen) {
        UsbDeviceInfo identity = *entry.second->GetDeviceInfo();
        // The cast wraps, so after index 65535 the new handler gets index 0.
        identity.index = static_cast<uint16_t>(entry.second->GetIndex() + 1);
        Handler made = Create(identity, plimsel);
        m_handlers.push_back(made);
        // A new handler that opens stays listed even when its UID does not match, so the next
        // search compares it and tries the index after it.
        if (made->Open()) {
            made->Close();
            if (matches(made)) {
                if (index != nullptr) {
                    *index = made->GetIndex();
                }
                return made;
            }
        } else if (!KeepIfPresent(made)) {
            // Only an absent device's handler lands here; a refused one stays listed and is passed
            // over.
            dropped.push_back(std::move(made));
        }
    }
    // No listed or new handler has this UID, and *index is left untouched.
    return nullptr;
}

std::shared_ptr<DeviceHandler> DeviceList::OpenUsbDevice(uint16_t index) {
    return OpenByIndex(index, false);
}

std::shared_ptr<DeviceHandler> DeviceList::OpenUsbDeviceByUid(uint32_t uidHigh, uint32_t uidLow,
                                                              uint16_t* index) {
    return OpenByUid(uidHigh, uidLow, index, false);
}

std::shared_ptr<DeviceHandler> DeviceList::OpenPlimselDevice(uint16_t index) {
    return OpenByIndex(index, true);
}

std::shared_ptr<DeviceHandler> DeviceList::OpenPlimselDeviceByUid(uint32_t uidHigh, uint32_t uidLow,
                                                                  uint16_t* index) {
    return OpenByUid(uidHigh, uidLow, index, true);
}
