// The libusb-1.0 functions the server uses, on the scripted bus of FakeBus. Transfers complete
// only inside event handling, on the thread that holds the event lock, as with the real library;
// a transfer is in flight from its submission until its callback has been called.
#include <algorithm>
#include <cstdlib>

#include "FakeBus.h"

using namespace FakeUsb;

extern "C" {

// A null context stands for the default context and only adds a reference to it, which libusb_exit
// later drops; a non-null pointer gets a fresh context object. EnsureLoaded runs first, so the bus
// from the environment exists before any device list is asked for.
int LIBUSB_CALL libusb_init(libusb_context** context) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    EnsureLoaded(bus);
    if (context != nullptr) {
        *context = new libusb_context;
    } else {
        ++bus.defaultRefs;
    }
    return LIBUSB_SUCCESS;
}

// An explicit context is deleted without any bookkeeping. The default context is
// reference-counted: exiting it with no reference left is a violation and changes nothing.
void LIBUSB_CALL libusb_exit(libusb_context* context) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (context != nullptr) {
        delete context;
        return;
    }
    if (bus.defaultRefs == 0) {
        Violation(bus, "libusb_exit without libusb_init");
        return;
    }
    // The leak check runs only when the last reference goes. For example, two inits, then one exit
    // with a handle open, records nothing; the second exit records the violation.
    if (--bus.defaultRefs == 0 && (bus.openHandles > 0 || !bus.submitted.empty())) {
        Violation(bus, "libusb_exit with " + std::to_string(bus.openHandles) +
                           " handles open and " + std::to_string(bus.submitted.size()) +
                           " transfers in flight");
    }
}

// Error codes are negative and transfer statuses are positive, so both fit in one switch. Zero is
// both LIBUSB_SUCCESS and LIBUSB_TRANSFER_COMPLETED, hence the joint name.
const char* LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_OVERFLOW:
            return "LIBUSB_ERROR_OVERFLOW";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        case LIBUSB_ERROR_INTERRUPTED:
            return "LIBUSB_ERROR_INTERRUPTED";
        case LIBUSB_ERROR_NO_MEM:
            return "LIBUSB_ERROR_NO_MEM";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        case LIBUSB_ERROR_OTHER:
            return "LIBUSB_ERROR_OTHER";
        case LIBUSB_TRANSFER_ERROR:
            return "LIBUSB_TRANSFER_ERROR";
        case LIBUSB_TRANSFER_TIMED_OUT:
            return "LIBUSB_TRANSFER_TIMED_OUT";
        case LIBUSB_TRANSFER_CANCELLED:
            return "LIBUSB_TRANSFER_CANCELLED";
        case LIBUSB_TRANSFER_STALL:
            return "LIBUSB_TRANSFER_STALL";
        case LIBUSB_TRANSFER_NO_DEVICE:
            return "LIBUSB_TRANSFER_NO_DEVICE";
        case LIBUSB_TRANSFER_OVERFLOW:
            return "LIBUSB_TRANSFER_OVERFLOW";
        default:
            return "**UNKNOWN**";
    }
}

// Lists only devices still present, in bus order. The result has the count of entries and comes
// from a calloc'd array with one extra null entry, which libusb_free_device_list walks to. With
// three devices, one of them unplugged, there are two entries plus the null and the call returns
// 2.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    EnsureLoaded(bus);
    // Fails before anything is allocated or counted, so a refused call needs no free.
    if (list == nullptr || !ContextUsable(bus, context, "libusb_get_device_list")) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    std::vector<libusb_device*> present;
    for (const auto& device : bus.devices) {
        if (device->present) {
            present.push_back(device.get());
        }
    }
    auto* entries =
        static_cast<libusb_device**>(std::calloc(present.size() + 1, sizeof(libusb_device*)));
    if (entries == nullptr) {
        return LIBUSB_ERROR_NO_MEM;
    }
    for (size_t i = 0; i < present.size(); ++i) {
        // Each entry holds a reference until the list is freed with unrefDevices set.
        ++present[i]->refs;
        entries[i] = present[i];
    }
    ++bus.outstandingLists;
    *list = entries;
    return static_cast<ssize_t>(present.size());
}

// Walks up to the null terminator that libusb_get_device_list appended. References drop only when
// unrefDevices is nonzero, but the list is uncounted either way. The array is freed with
// std::free, matching its calloc, after the bus lock is released.
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unrefDevices) {
    if (list == nullptr) {
        return;
    }
    Bus& bus = TheBus();
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        for (libusb_device** entry = list; *entry != nullptr; ++entry) {
            if (unrefDevices != 0) {
                --(*entry)->refs;
            }
        }
        --bus.outstandingLists;
    }
    std::free(list);
}

// Builds the descriptor from the device's spec and does not check presence, so an unplugged device
// still describes itself. Fields not set here stay zero from the value-initialisation.
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             struct libusb_device_descriptor* descriptor) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    *descriptor = libusb_device_descriptor{};
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    // Any speed from SuperSpeed up reports USB 3.0, anything slower reports USB 2.0.
    descriptor->bcdUSB = device->spec.speed >= LIBUSB_SPEED_SUPER ? 0x0300 : 0x0200;
    descriptor->bMaxPacketSize0 = 64;
    descriptor->idVendor = device->spec.vendorId;
    descriptor->idProduct = device->spec.productId;
    descriptor->iSerialNumber = device->spec.serialIndex;
    descriptor->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device* device) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    return device->spec.speed;
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Counted before the checks, so refused opens show in the stats too.
    ++device->stats.opens;
    if (!device->present) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // A scripted open error, such as access or busy, is returned as it stands.
    if (device->spec.openError != 0) {
        return device->spec.openError;
    }
    auto* opened = new libusb_device_handle;
    opened->device = device;
    // The handle holds a device reference, which libusb_close gives back.
    ++device->refs;
    ++device->stats.openHandles;
    ++bus.openHandles;
    *handle = opened;
    return LIBUSB_SUCCESS;
}

// A handle closed with a transfer still in flight is recorded once, for the first such transfer
// found, and the close then goes ahead.
void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (handle == nullptr) {
        return;
    }
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    for (libusb_transfer* transfer : bus.submitted) {
        if (transfer->dev_handle == handle) {
            Violation(bus, "libusb_close with a transfer in flight (endpoint " +
                               std::to_string(transfer->endpoint) + ", " +
                               std::to_string(transfer->length) + " bytes, state " +
                               (bus.transfers[transfer].ready ? "ready" : "waiting") + ")");
            break;
        }
    }
    libusb_device* device = handle->device;
    // Each bit set in the claimed mask is one interface claimed through this handle. For example,
    // claimed = 0b101 takes 2 off the device's count.
    device->stats.claimedInterfaces -= static_cast<uint32_t>(__builtin_popcount(handle->claimed));
    --device->stats.openHandles;
    --device->refs;
    --bus.openHandles;
    delete handle;
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    libusb_device* device = handle->device;
    // Counted even when the device is gone, as are opens.
    ++device->stats.resets;
    if (!device->present) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    device->model->Reset();
    return LIBUSB_SUCCESS;
}

// Checks in order: presence, then the scripted claim error, then the interface range. Only 0 to 31
// fit the 32-bit claimed mask.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    libusb_device* device = handle->device;
    if (!device->present) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (device->spec.claimError != 0) {
        return device->spec.claimError;
    }
    if (number < 0 || number > 31) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const uint32_t bit = 1u << number;
    // Claiming an interface twice succeeds but counts it only once.
    if ((handle->claimed & bit) == 0) {
        handle->claimed |= bit;
        ++device->stats.claimedInterfaces;
    }
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // An out-of-range number maps to an empty bit, so it falls into the "not found" answer below.
    const uint32_t bit = number >= 0 && number <= 31 ? 1u << number : 0;
    if ((handle->claimed & bit) == 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    handle->claimed &= ~bit;
    --handle->device->stats.claimedInterfaces;
    // The release still takes effect on an unplugged device; only the return code reports that the
    // device is gone.
    return handle->device->present ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

// Negative packet counts fail with null. The iso packet descriptors sit in the same zeroed block,
// right after the transfer.
struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    if (isoPackets < 0) {
        return nullptr;
    }
    auto* transfer = static_cast<libusb_transfer*>(
        std::calloc(1, sizeof(libusb_transfer) +
                           static_cast<size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor)));
    if (transfer == nullptr) {
        return nullptr;
    }
    transfer->num_iso_packets = isoPackets;
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Registering the pointer is what lets submit, cancel and free recognise it later.
    bus.transfers[transfer] = TransferState();
    return transfer;
}

// Freeing an unknown or already-freed pointer records a violation and frees nothing.
void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
    if (transfer == nullptr) {
        return;
    }
    Bus& bus = TheBus();
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        auto found = bus.transfers.find(transfer);
        if (found == bus.transfers.end()) {
            Violation(bus, "libusb_free_transfer of a transfer not allocated (or freed twice)");
            return;
        }
        // A transfer freed in flight is taken off both queues, so event handling never calls its
        // callback or touches the freed memory.
        if (found->second.inFlight) {
            Violation(bus, "libusb_free_transfer of a transfer in flight");
            bus.submitted.erase(std::remove(bus.submitted.begin(), bus.submitted.end(), transfer),
                                bus.submitted.end());
            bus.ready.erase(std::remove(bus.ready.begin(), bus.ready.end(), transfer),
                            bus.ready.end());
        }
        // The state is copied before the entry is erased. NoReaderLeft then no longer counts this
        // transfer when it asks whether any other transfer last read that endpoint.
        const TransferState freed = found->second;
        bus.transfers.erase(found);
        if (freed.reader != nullptr && NoReaderLeft(bus, freed.reader, freed.readEndpoint)) {
            // Tells the model that the host's last reader of the endpoint is gone. On the logger's
            // stream endpoint, the next read then starts a new stream.
            freed.reader->model->ReaderGone(freed.readEndpoint);
        }
    }
    // The user buffer goes only when the flag asks for it, and after the bus lock is released.
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) {
        std::free(transfer->buffer);
    }
    std::free(transfer);
}

// Checks in order: registered, not already in flight, sane handle and buffer, device present, bulk
// type. Any failure leaves the transfer untouched and not in flight.
int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    auto found = bus.transfers.find(transfer);
    if (found == bus.transfers.end()) {
        Violation(bus, "libusb_submit_transfer of a transfer not allocated");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    TransferState& state = found->second;
    if (state.inFlight) {
        return LIBUSB_ERROR_BUSY;
    }
    if (transfer->dev_handle == nullptr || transfer->length < 0 ||
        (transfer->buffer == nullptr && transfer->length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    libusb_device* device = transfer->dev_handle->device;
    if (!device->present) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK) {
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    state.inFlight = true;
    state.ready = false;
    // A timeout of 0 means no deadline at all, not an immediate one.
    state.hasDeadline = transfer->timeout > 0;
    state.deadline = Clock::now() + std::chrono::milliseconds(transfer->timeout);
    // Bit 0x80 marks an IN endpoint. The reader is kept after completion and is replaced only by a
    // later IN submission.
    if ((transfer->endpoint & 0x80) != 0) {
        state.reader = device;
        state.readEndpoint = transfer->endpoint;
    }
    bus.submitted.push_back(transfer);
    DeviceModel& model = *device->model;
    if (transfer->endpoint == model.CommandEndpoint()) {
        ++device->stats.commandWrites;
        device->stats.lastOutTimeout = transfer->timeout;
    } else if (transfer->endpoint == model.ReplyEndpoint()) {
        device->stats.lastInTimeout = transfer->timeout;
        ++device->stats.replyReads;
        uint32_t reads = 0;
        // This transfer is already in the submitted list, so it counts itself. With two earlier
        // reads of the reply endpoint still in flight, reads is 3. Transfers that are completed
        // but whose callbacks have not run still count.
        for (libusb_transfer* other : bus.submitted) {
            reads += other->dev_handle->device == device && other->endpoint == transfer->endpoint;
        }
        device->stats.mostReadsInFlight = std::max(device->stats.mostReadsInFlight, reads);
    }
    if (!model.HasEndpoint(transfer->endpoint)) {
        // An endpoint the model lacks stalls at once. Like every completion here, the callback
        // waits for event handling.
        Complete(bus, transfer, LIBUSB_TRANSFER_STALL, 0);
    } else if ((transfer->endpoint & 0x80) == 0) {
        switch (model.Out(transfer->endpoint, transfer->buffer, transfer->length, device->stats)) {
            case OutOutcome::Taken:
                // A write the model takes completes in full. Reads already waiting are then
                // served, so a reply produced by this command reaches them.
                Complete(bus, transfer, LIBUSB_TRANSFER_COMPLETED, transfer->length);
                ServePending(bus, device);
                break;
            case OutOutcome::NoDevice:
                // The device leaves the bus and this write also ends with "no device".
                UnplugLocked(bus, device);
                break;
            case OutOutcome::Lost:
                // This write is excluded from the unplug, so it stays in flight and never
                // completes. The next event handling answers LIBUSB_ERROR_NOT_FOUND instead.
                UnplugLocked(bus, device, transfer);
                bus.pendingEventError = LIBUSB_ERROR_NOT_FOUND;
                break;
        }
    } else {
        ServeIn(bus, transfer);
    }
    bus.changed.notify_all();
    // Success means only that the transfer was accepted. Scripted faults show up later in the
    // transfer's status.
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    auto found = bus.transfers.find(transfer);
    if (found == bus.transfers.end()) {
        Violation(bus, "libusb_cancel_transfer of a transfer not allocated");
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // A transfer that is already completed and waiting for its callback cannot be cancelled. Its
    // existing status stands.
    if (!found->second.inFlight || found->second.ready) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // The cancellation is a completion with zero bytes, so the callback still runs in the next
    // event handling.
    Complete(bus, transfer, LIBUSB_TRANSFER_CANCELLED, 0);
    bus.changed.notify_all();
    return LIBUSB_SUCCESS;
}

// Returns 0 when the lock is taken and 1 when any thread holds it, the caller included. The lock
// is not recursive.
int LIBUSB_CALL libusb_try_lock_events(libusb_context*) {
    EventLock& lock = TheEventLock();
    std::lock_guard<std::mutex> guard(lock.mutex);
    if (lock.held) {
        return 1;
    }
    lock.held = true;
    lock.owner = std::this_thread::get_id();
    return 0;
}

void LIBUSB_CALL libusb_lock_events(libusb_context*) {
    EventLock& lock = TheEventLock();
    std::unique_lock<std::mutex> guard(lock.mutex);
    lock.released.wait(guard, [&] { return !lock.held; });
    lock.held = true;
    lock.owner = std::this_thread::get_id();
}

// An unlock by a thread that does not hold the lock is recorded but still releases the lock. The
// event-lock mutex is taken before the bus mutex, the same order libusb_handle_events_locked uses.
void LIBUSB_CALL libusb_unlock_events(libusb_context*) {
    EventLock& lock = TheEventLock();
    {
        std::lock_guard<std::mutex> guard(lock.mutex);
        if (!lock.held || lock.owner != std::this_thread::get_id()) {
            Bus& bus = TheBus();
            std::lock_guard<std::mutex> busLock(bus.mutex);
            Violation(bus, "libusb_unlock_events by a thread that does not hold the event lock");
        }
        lock.held = false;
        lock.owner = std::thread::id();
    }
    lock.released.notify_all();
    // Waiters blocked in libusb_wait_for_event are woken as well, so they can try to become the
    // event handler.
    NotifyWaiters();
}

// Event handling is never refused.
int LIBUSB_CALL libusb_event_handling_ok(libusb_context*) {
    return 1;
}

int LIBUSB_CALL libusb_event_handler_active(libusb_context*) {
    EventLock& lock = TheEventLock();
    std::lock_guard<std::mutex> guard(lock.mutex);
    return lock.held ? 1 : 0;
}

// The raw waiters mutex is taken here. libusb_wait_for_event expects the caller to hold it.
void LIBUSB_CALL libusb_lock_event_waiters(libusb_context*) {
    TheEventLock().waiters.lock();
}

void LIBUSB_CALL libusb_unlock_event_waiters(libusb_context*) {
    TheEventLock().waiters.unlock();
}

// Adopts the waiters mutex the caller already holds and waits until the generation moves past the
// value seen on entry. A null tv waits with no limit.
int LIBUSB_CALL libusb_wait_for_event(libusb_context*, struct timeval* tv) {
    EventLock& lock = TheEventLock();
    std::unique_lock<std::mutex> guard(lock.waiters, std::adopt_lock);
    const uint64_t generation = lock.generation;
    const auto changed = [&] { return lock.generation != generation; };
    bool woken = true;
    if (tv == nullptr) {
        lock.event.wait(guard, changed);
    } else {
        woken = lock.event.wait_for(guard, Duration(tv), changed);
    }
    // Ownership goes back to the caller without unlocking, so the caller's
    // libusb_unlock_event_waiters does the unlock.
    guard.release();  // the caller still holds the waiters lock
    // Returns 0 when woken by an event and 1 when the timeout passed first.
    return woken ? 0 : 1;
}

// Without the event lock this records a violation but still handles events. Each check runs in its
// own scope, so no lock of the fake is held when HandleEvents runs callbacks.
int LIBUSB_CALL libusb_handle_events_locked(libusb_context* context, struct timeval* tv) {
    {
        EventLock& lock = TheEventLock();
        std::lock_guard<std::mutex> guard(lock.mutex);
        if (!lock.held || lock.owner != std::this_thread::get_id()) {
            Bus& bus = TheBus();
            std::lock_guard<std::mutex> busLock(bus.mutex);
            Violation(bus, "libusb_handle_events_locked without the event lock");
        }
    }
    {
        Bus& bus = TheBus();
        std::lock_guard<std::mutex> busLock(bus.mutex);
        if (!ContextUsable(bus, context, "libusb_handle_events_locked")) {
            return LIBUSB_ERROR_INVALID_PARAM;
        }
    }
    return HandleEvents(tv);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, struct timeval* tv,
                                                       int* completed) {
    // Either becomes the event handler for one round, or waits for one event from the handler.
    // Every path returns after one round except when the handler leaves in between.
    for (;;) {
        if (libusb_try_lock_events(context) == 0) {
            int result = 0;
            // A completed flag that is already set skips event handling, but the lock is still
            // taken and released.
            if (completed == nullptr || __atomic_load_n(completed, __ATOMIC_ACQUIRE) == 0) {
                result = libusb_handle_events_locked(context, tv);
            }
            libusb_unlock_events(context);
            return result;
        }
        libusb_lock_event_waiters(context);
        // The flag is set by callbacks on the event-handling thread.
        if (completed != nullptr && __atomic_load_n(completed, __ATOMIC_ACQUIRE) != 0) {
            libusb_unlock_event_waiters(context);
            return 0;
        }
        if (libusb_event_handler_active(context) == 0) {
            libusb_unlock_event_waiters(context);
            continue;  // the holder just left: take the lock ourselves
        }
        // A timed-out wait also returns 0, the same as a woken one.
        libusb_wait_for_event(context, tv);
        libusb_unlock_event_waiters(context);
        return 0;
    }
}

}  // extern "C"
