#pragma once
// Inside the fake libusb: the bus, its devices and transfers, the event lock, and the transfer
// engine shared by the libusb functions and the control side. Not for the tests.
// Threading: the bus (devices, transfers, counters) is guarded by Bus::mutex; the event lock and
// the event waiters have their own mutexes. Callbacks run with no lock of the fake held.
#include <libusb.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "DeviceModels.h"
#include "FakeUsb.h"

struct libusb_context {
    int unused = 0;
};

struct libusb_device {
    int id = 0;
    int refs = 0;  // list entries and handles that hold the device
    bool present = true;
    FakeUsb::DeviceSpec spec;
    std::unique_ptr<FakeUsb::DeviceModel> model;
    FakeUsb::DeviceStats stats;
};

struct libusb_device_handle {
    libusb_device* device = nullptr;
    uint32_t claimed = 0;  // bit per interface number
};

namespace FakeUsb {

using Clock = std::chrono::steady_clock;

struct TransferState {
    bool inFlight = false;
    bool ready = false;  // completed, callback not yet called
    bool hasDeadline = false;
    Clock::time_point deadline;
    // The device and IN endpoint it was last submitted to read (the host's reader there).
    libusb_device* reader = nullptr;
    uint8_t readEndpoint = 0;
};

struct Bus {
    std::mutex mutex;
    std::condition_variable changed;  // a transfer became ready or the bus changed
    std::vector<std::unique_ptr<libusb_device>> devices;            // by id; guarded by mutex
    std::unordered_map<libusb_transfer*, TransferState> transfers;  // allocated; guarded by mutex
    std::vector<libusb_transfer*> submitted;  // in flight, in submission order; guarded by mutex
    std::deque<libusb_transfer*> ready;       // completed, in completion order; guarded by mutex
    int pendingEventError = 0;                // answered by the next event handling
    int defaultRefs = 0;
    uint32_t outstandingLists = 0;
    uint32_t openHandles = 0;
    std::vector<std::string> violations;
    bool loaded = false;
};

struct EventLock {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;      // guarded by mutex
    std::thread::id owner;  // guarded by mutex
    std::mutex waiters;     // libusb_lock_event_waiters
    std::condition_variable event;
    uint64_t generation = 0;  // guarded by waiters; advances on every event
};

// Never destroyed: a late transfer free at process exit still finds them.
Bus& TheBus();
EventLock& TheEventLock();

void Violation(Bus& bus, const std::string& text);
std::vector<std::string> SplitLines(const std::string& description);
int AddDevice(Bus& bus, const DeviceSpec& spec);
// Marks a transfer completed; its callback runs in the next event handling.
void Complete(Bus& bus, libusb_transfer* transfer, libusb_transfer_status status, int actual);
// The device leaves the bus; its transfers (but `except`) end "no device".
void UnplugLocked(Bus& bus, libusb_device* device, libusb_transfer* except = nullptr);
void ServeIn(Bus& bus, libusb_transfer* transfer);
// Reads waiting on a device get what it has to send now.
void ServePending(Bus& bus, libusb_device* device);
// No transfer is left that was last submitted to read the endpoint of the device.
bool NoReaderLeft(const Bus& bus, const libusb_device* device, uint8_t endpoint);
// The bus of the environment, on first use when no test set one.
void EnsureLoaded(Bus& bus);
bool ContextUsable(Bus& bus, libusb_context* context, const char* function);
void NotifyWaiters();
Clock::duration Duration(const timeval* tv);
// Completes due transfers and calls their callbacks; the caller holds the event lock.
int HandleEvents(const timeval* tv);

}  // namespace FakeUsb
