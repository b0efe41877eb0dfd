#pragma once
// The thin layer over libusb-1.0 through which every USB command access runs: the library session
// on the default context, the bus listing, opening and closing a device of a given identity, its
// speed, and synchronous bulk reads and writes built on asynchronous transfers with explicit event
// handling. The buffer handlers' event loop shares the default context, so either side may
// complete the other's transfers; each waiter looks only at its own transfers.
// A transfer is freed only after its callback ran: a failed wait cancels the transfers in flight
// and still waits for their callbacks.
#include <libusb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/UsbDeviceInfo.h"

// One opened device, from UsbOpen to UsbClose.
struct UsbAccess {
    libusb_device* device = nullptr;
    libusb_device_handle* handle = nullptr;
    // Milliseconds; set by the device handler while transfers may run, hence atomics.
    std::atomic<uint32_t> dataTimeout{0};       // streaming transfers add 2000
    std::atomic<uint32_t> configTimeout{1000};  // command writes; command reads add 2000
    const UsbDeviceInfo* identity = nullptr;    // not owned: the device handler's own member
    // A transfer or the event handling found the device unplugged.
    std::atomic<bool> deviceGone{false};
};

// One device of the bus listing.
struct UsbListedDevice {
    uint8_t speed = 0;  // libusb's code: 0 unknown, 1 low, 2 full, 3 high, 4 super
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t serialIndex = 0;  // string-descriptor index of the serial number
};

// UsbBulkWrite results besides 0.
constexpr int kUsbWriteFailed = -1;  // no transfer could be made or submitted
constexpr int kUsbDeviceGone = -2;   // the device was unplugged

bool UsbInit();
void UsbExit();
// False when the listing fails or finds no device; an entry whose descriptor cannot be read
// holds zero ids.
bool UsbListDevices(std::vector<UsbListedDevice>& devices);
// The device with the identity's ids at the identity's index, opened, reset and its interface
// claimed; empty with a libusb error code in `error` (LIBUSB_ERROR_NO_DEVICE when it is not on the
// bus).
std::unique_ptr<UsbAccess> UsbOpen(const UsbDeviceInfo* identity, int& error);
// Releases the interface and closes the handle; always true (an empty record does nothing).
bool UsbClose(std::unique_ptr<UsbAccess> access);
bool UsbGetSpeed(const UsbAccess* access, uint8_t& speed);
// Reads up to `length` bytes from bulk IN `endpoint` (the direction bit is added) in chunks of
// 32768 bytes with up to 8 in flight; `length` becomes the bytes received. True also when chunks
// failed or timed out: the caller compares the length.
bool UsbBulkRead(UsbAccess* access, uint8_t* destination, size_t& length, uint8_t endpoint);
// Writes the bytes to bulk OUT `endpoint` as one transfer; `length` becomes the bytes the device
// took. 0, kUsbWriteFailed, or kUsbDeviceGone.
int UsbBulkWrite(UsbAccess* access, const uint8_t* source, uint32_t& length, uint8_t endpoint);

void LIBUSB_CALL UsbBulkReadDone(libusb_transfer* transfer);
void LIBUSB_CALL UsbBulkWriteDone(libusb_transfer* transfer);
