#pragma once
// One supported USB device found by the last bus rescan, as the registry lists it. Readers get
// copies.
#include <cstdint>
#include <memory>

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

}  // namespace KorvantePublic
