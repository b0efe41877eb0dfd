#pragma once
// One supported USB device found by the last bus rescan, as the registry lists it. Readers get
// copies.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace KorvantePublic {

class DeviceHandlerBase;

struct DeviceRecord {
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t index = 0;        // among devices with the same vendor and product id
    uint32_t speed = 0;        // kbit/s, 0 when unknown
    uint32_t serialIndex = 0;  // string-descriptor index of the serial number
    uint32_t uidHigh = 0;
    uint32_t uidLow = 0;
    uint32_t cypressVersion = 0;  // 0 for a Plimsel device
    uint32_t deviceVersion = 0;
    std::weak_ptr<DeviceHandlerBase> handler;
    bool dataLogger = false;
};

// A device's name in the device lists: "Gantrel " for a data logger, "Plimsel " otherwise, its
// number and, when its identity words are known, " (" + both words as 8 upper-case hexadecimal
// digits each + ")".
inline std::string DeviceName(const DeviceRecord& record) {
    std::string name = (record.dataLogger ? "Gantrel " : "Plimsel ") + std::to_string(record.index);
    if (record.uidHigh != 0 || record.uidLow != 0) {
        char identity[24];
        std::snprintf(identity, sizeof identity, " (%08X%08X)", record.uidHigh, record.uidLow);
        name += identity;
    }
    return name;
}

}  // namespace KorvantePublic
