#pragma once
// The identity of one USB device kind or instance: ids, its index among the devices with the same
// ids (in bus listing order), its endpoints and the interface it claims. A plain value copied
// between the device list, the handlers and the USB access layer.
#include <cstdint>

struct UsbDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t index = 0;
    uint8_t reservedEndpoint = 1;          // carried, never read
    uint8_t dataEndpoint = 0;              // streaming bulk IN, without the direction bit
    uint8_t writeEndpoint = 0;             // command bulk OUT address
    uint8_t readEndpoint = 0;              // reply bulk IN, without the direction bit
    uint8_t furtherEndpoints[2] = {0, 0};  // carried, never read
    uint32_t interfaceNumber = 0;

    // The USB data logger and the Plimsel device, index 0.
    static constexpr UsbDeviceInfo DataLogger() {
        return UsbDeviceInfo{0x04B4, 0x00F1, 0, 1, 1, 0x02, 2, {3, 3}, 0};
    }
    static constexpr UsbDeviceInfo Plimsel() {
        return UsbDeviceInfo{0x064B, 0x7823, 0, 1, 1, 0x01, 1, {0, 0}, 0};
    }

    bool SameKind(const UsbDeviceInfo& other) const {
        return vendorId == other.vendorId && productId == other.productId;
    }
};
