// The fake bus: its state, the transfer engine and event handling, and the control side the
// tests use (FakeUsb.h).
#include "FakeBus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace FakeUsb {

// The bus is created on first use and never deleted, so it still exists while static objects are
// destroyed at exit.
Bus& TheBus() {
    static Bus* bus = new Bus;
    return *bus;
}

// Created on first use and never deleted, like the bus.
EventLock& TheEventLock() {
    static EventLock* lock = new EventLock;
    return *lock;
}

// Violations are kept for tests to read through Violations() and are also printed to stderr at
// once.
void Violation(Bus& bus, const std::string& text) {
    bus.violations.push_back(text);
    std::fprintf(stderr, "fake libusb: %s\n", text.c_str());
}

// Newlines and ';' both separate device lines, '#' comments out the rest of its part, and blank
// parts are dropped: "logger; plimsel # x" gives "logger" and " plimsel ".
std::vector<std::string> SplitLines(const std::string& description) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(description);
    while (std::getline(in, line)) {
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ';')) {
            part = part.substr(0, part.find('#'));
            if (part.find_first_not_of(" \t\r") != std::string::npos) {
                lines.push_back(part);
            }
        }
    }
    return lines;
}

// A device's id is its index in bus.devices; unplugged devices stay in the list, so ids are never
// reused.
int AddDevice(Bus& bus, const DeviceSpec& spec) {
    auto device = std::make_unique<libusb_device>();
    device->id = static_cast<int>(bus.devices.size());
    device->spec = spec;
    device->model = DeviceModel::Make(spec);
    device->stats.present = true;
    bus.devices.push_back(std::move(device));
    return static_cast<int>(bus.devices.size()) - 1;
}

// Completion only marks the transfer ready and queues it; its callback runs later, from
// HandleEvents.
void Complete(Bus& bus, libusb_transfer* transfer, libusb_transfer_status status, int actual) {
    TransferState& state = bus.transfers[transfer];
    transfer->status = status;
    transfer->actual_length = actual;
    state.ready = true;
    bus.ready.push_back(transfer);
}

// Every submitted transfer of the device that is not yet ready ends with NO_DEVICE, except
// `except`; threads waiting on the bus condition are woken so that HandleEvents sees them.
void UnplugLocked(Bus& bus, libusb_device* device, libusb_transfer* except) {
    device->present = false;
    device->stats.present = false;
    for (libusb_transfer* transfer : bus.submitted) {
        if (transfer != except && !bus.transfers[transfer].ready &&
            transfer->dev_handle->device == device) {
            Complete(bus, transfer, LIBUSB_TRANSFER_NO_DEVICE, 0);
        }
    }
    bus.changed.notify_all();
}

// Pending leaves the transfer submitted and not ready, so a later serve can fill it or its
// deadline can expire.
void ServeIn(Bus& bus, libusb_transfer* transfer) {
    libusb_device* device = transfer->dev_handle->device;
    int actual = 0;
    switch (device->model->In(transfer->endpoint, transfer->buffer, transfer->length, actual)) {
        case InOutcome::Data:
            Complete(bus, transfer, LIBUSB_TRANSFER_COMPLETED, actual);
            break;
        case InOutcome::Overflow:
            Complete(bus, transfer, LIBUSB_TRANSFER_OVERFLOW, 0);
            break;
        case InOutcome::NoDevice:
            // The model answered "no device", so the whole device is unplugged, not just this
            // transfer.
            UnplugLocked(bus, device);
            break;
        case InOutcome::Pending:
            break;
    }
}

// Serves only IN transfers (endpoint bit 0x80) of this device that are not yet ready, and none
// once the device is unplugged.
void ServePending(Bus& bus, libusb_device* device) {
    const std::vector<libusb_transfer*> waiting = bus.submitted;
    for (libusb_transfer* transfer : waiting) {
        if ((transfer->endpoint & 0x80) != 0 && !bus.transfers[transfer].ready &&
            transfer->dev_handle->device == device && device->present) {
            ServeIn(bus, transfer);
        }
    }
}

// True when no tracked transfer still records this device and endpoint as the one it reads.
bool NoReaderLeft(const Bus& bus, const libusb_device* device, uint8_t endpoint) {
    return std::none_of(bus.transfers.begin(), bus.transfers.end(), [&](const auto& entry) {
        return entry.second.reader == device && entry.second.readEndpoint == endpoint;
    });
}

void LoadFromEnvironment(Bus& bus) {
    std::string description;
    // KORVANTE_FAKEUSB_BUS takes precedence over the file variable; with neither set, the bus
    // starts empty.
    if (const char* text = std::getenv("KORVANTE_FAKEUSB_BUS")) {
        description = text;
    } else if (const char* path = std::getenv("KORVANTE_FAKEUSB_BUS_FILE")) {
        std::ifstream file(path);
        if (!file) {
            std::fprintf(stderr, "fake libusb: cannot read %s\n", path);
            return;
        }
        std::ostringstream content;
        content << file.rdbuf();
        description = content.str();
    }
    for (const std::string& line : SplitLines(description)) {
        DeviceSpec spec;
        std::string error;
        // A bad line is reported and skipped; the other lines still add their devices.
        if (!ParseDevice(line, spec, error)) {
            std::fprintf(stderr, "fake libusb: %s\n", error.c_str());
            continue;
        }
        AddDevice(bus, spec);
    }
}

void EnsureLoaded(Bus& bus) {
    // The environment is read at most once; SetBus marks the bus loaded, so its description
    // replaces the environment's.
    if (!bus.loaded) {
        bus.loaded = true;
        LoadFromEnvironment(bus);
    }
}

bool ContextUsable(Bus& bus, libusb_context* context, const char* function) {
    // Only the default context needs an earlier libusb_init; any explicit context is accepted.
    if (context == nullptr && bus.defaultRefs == 0) {
        Violation(bus, std::string(function) + " on the default context without libusb_init");
        return false;
    }
    return true;
}

void NotifyWaiters() {
    EventLock& lock = TheEventLock();
    {
        std::lock_guard<std::mutex> guard(lock.waiters);
        // Bumps the generation under the waiters mutex, then wakes every thread waiting on the
        // event once a batch of callbacks has run.
        ++lock.generation;
    }
    lock.event.notify_all();
}

Clock::duration Duration(const timeval* tv) {
    return std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
}

int HandleEvents(const timeval* tv) {
    Bus& bus = TheBus();
    std::unique_lock<std::mutex> lock(bus.mutex);
    // A null timeval waits with no limit until a transfer is ready; a zero one checks once and
    // returns.
    const Clock::time_point until =
        tv != nullptr ? Clock::now() + Duration(tv) : Clock::time_point::max();
    for (;;) {
        // An injected event error is returned by the next call only, then cleared.
        if (bus.pendingEventError != 0) {
            const int error = bus.pendingEventError;
            bus.pendingEventError = 0;
            return error;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point next = until;
        for (libusb_transfer* transfer : bus.submitted) {
            TransferState& state = bus.transfers[transfer];
            if (state.ready || !state.hasDeadline) {
                continue;
            }
            // Expired transfers complete as TIMED_OUT; the rest supply the nearest deadline, so
            // the wait below wakes in time for it.
            if (state.deadline <= now) {
                Complete(bus, transfer, LIBUSB_TRANSFER_TIMED_OUT, 0);
            } else {
                next = std::min(next, state.deadline);
            }
        }
        // Any ready transfer, including one that has just timed out, ends the wait.
        if (!bus.ready.empty()) {
            break;
        }
        // With nothing ready by the limit, the call returns 0, as a libusb timeout does.
        if (now >= until) {
            return 0;
        }
        if (next == Clock::time_point::max()) {
            bus.changed.wait(lock);
        } else {
            bus.changed.wait_until(lock, next);
        }
    }
    // The whole ready batch is taken at once, and each transfer's inFlight and ready flags are
    // cleared and it leaves submitted, all under the lock and before any callback runs.
    std::deque<libusb_transfer*> batch;
    batch.swap(bus.ready);
    for (libusb_transfer* transfer : batch) {
        TransferState& state = bus.transfers[transfer];
        state.inFlight = false;
        state.ready = false;
        bus.submitted.erase(std::find(bus.submitted.begin(), bus.submitted.end(), transfer));
    }
    // Callbacks run without the bus mutex, so they can call back into the bus, for example to
    // resubmit.
    lock.unlock();
    for (libusb_transfer* transfer : batch) {
        // The free flag is read before the callback runs.
        const bool freeAfter = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
        if (transfer->callback != nullptr) {
            transfer->callback(transfer);
        }
        if (freeAfter) {
            libusb_free_transfer(transfer);
        }
    }
    NotifyWaiters();
    return 0;
}

std::vector<int> SetBus(const std::string& description, std::string* error) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Marking the bus loaded stops EnsureLoaded from adding the environment's devices later.
    bus.loaded = true;
    // Devices already present are unplugged, which completes their pending transfers; they stay
    // listed, so new ids follow the old ones.
    for (const auto& device : bus.devices) {
        if (device->present) {
            UnplugLocked(bus, device.get());
        }
    }
    std::vector<DeviceSpec> specs;
    // All lines are parsed before any device is added, so a bad line adds none and returns an
    // empty list, although the old devices are already unplugged by then.
    for (const std::string& line : SplitLines(description)) {
        DeviceSpec spec;
        std::string reason;
        if (!ParseDevice(line, spec, reason)) {
            if (error != nullptr) {
                *error = reason;
            }
            return {};
        }
        specs.push_back(spec);
    }
    std::vector<int> ids;
    for (const DeviceSpec& spec : specs) {
        ids.push_back(AddDevice(bus, spec));
    }
    return ids;
}

int Plug(const std::string& line) {
    DeviceSpec spec;
    std::string error;
    // Parsing needs no lock; a bad line returns -1 and the reason is discarded.
    if (!ParseDevice(line, spec, error)) {
        return -1;
    }
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Devices from the environment are loaded first, so they keep the lower ids.
    EnsureLoaded(bus);
    const int id = AddDevice(bus, spec);
    bus.changed.notify_all();
    return id;
}

void Unplug(int id) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Ids out of range are ignored.
    if (id >= 0 && static_cast<size_t>(id) < bus.devices.size()) {
        UnplugLocked(bus, bus.devices[id].get());
    }
}

DeviceStats GetStats(int id) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // An unknown id yields default-constructed stats.
    if (id < 0 || static_cast<size_t>(id) >= bus.devices.size()) {
        return {};
    }
    return bus.devices[id]->stats;
}

std::vector<uint8_t> ReadFlash(int id, uint32_t address, uint32_t length) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (id < 0 || static_cast<size_t>(id) >= bus.devices.size()) {
        return {};
    }
    return bus.devices[id]->model->ReadFlash(address, length);
}

uint32_t LiveTransfers() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Counts every transfer the bus tracks, submitted or not; TransfersInFlight counts only those
    // submitted and not yet delivered by HandleEvents.
    return static_cast<uint32_t>(bus.transfers.size());
}

uint32_t TransfersInFlight() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return static_cast<uint32_t>(bus.submitted.size());
}

uint32_t OutstandingLists() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return bus.outstandingLists;
}

uint32_t OpenHandles() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return bus.openHandles;
}

std::vector<std::string> Violations() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return bus.violations;
}

void ClearViolations() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    bus.violations.clear();
}

}  // namespace FakeUsb
