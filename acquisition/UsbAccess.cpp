#include "acquisition/UsbAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr size_t kChunkBytes = 32768;
constexpr size_t kMaxTransfers = 8;
constexpr uint32_t kReadExtraMs = 2000;
// Event waits of a write whose timeout is 0 (no timeout): slices, so the wait never spins.
constexpr uint32_t kUnboundedSliceMs = 1000;
// Event-handling errors after the cancellation before a wait gives its transfers up.
constexpr int kMaxErrorRounds = 10;

timeval Slice(uint32_t milliseconds) {
    timeval tv;
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return tv;
}

bool MeansDeviceGone(int error) {
    return error == LIBUSB_ERROR_NO_DEVICE || error == LIBUSB_ERROR_NOT_FOUND;
}

// What a waiting call shares with the callbacks of its transfers. Owned by the call; once the
// call gave it up, by its last callback.
struct TransferBatch {
    virtual ~TransferBatch() {
        for (libusb_transfer* transfer : transfers) {
            libusb_free_transfer(transfer);
        }
    }
    std::mutex mutex;
    std::vector<libusb_transfer*> transfers;
    int inFlight = 0;         // guarded by mutex
    bool stopping = false;    // guarded by mutex: no chunk is submitted any more
    bool abandoned = false;   // guarded by mutex: the call returned; the last callback deletes
    bool deviceGone = false;  // guarded by mutex
    // libusb's completion flag, set with every transfer back; libusb reads it outside our mutex,
    // so it is stored atomically.
    int done = 0;
};

// Handles events until every transfer of the batch called back. An event-handling error cancels
// what is in flight; its callbacks are still waited for. False when the batch had to be given up
// (its callbacks then delete it; the caller must not touch it). `gone`: the device was unplugged.
bool WaitForBatch(TransferBatch& batch, uint32_t sliceMs, bool reportNotFound, bool& gone) {
    bool cancelled = false;
    int errorRounds = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(batch.mutex);
            gone = batch.deviceGone;
            if (batch.inFlight == 0) {
                return true;
            }
        }
        timeval tv = Slice(sliceMs);
        const int result = libusb_handle_events_timeout_completed(nullptr, &tv, &batch.done);
        if (result == 0) {
            continue;
        }
        if (result == LIBUSB_ERROR_NOT_FOUND && reportNotFound) {
            std::printf("libusb error not found\n");
            std::fflush(stdout);
        }
        {
            std::lock_guard<std::mutex> lock(batch.mutex);
            batch.stopping = true;
            batch.deviceGone = batch.deviceGone || MeansDeviceGone(result);
        }
        if (!cancelled) {
            for (libusb_transfer* transfer : batch.transfers) {
                libusb_cancel_transfer(transfer);  // one that already completed answers "not found"
            }
            cancelled = true;
        } else if (++errorRounds >= kMaxErrorRounds) {
            std::lock_guard<std::mutex> lock(batch.mutex);
            gone = batch.deviceGone;
            if (batch.inFlight == 0) {
                return true;
            }
            batch.abandoned = true;  // from here on the batch belongs to its callbacks
            return false;
        }
    }
}

// One reply read.
struct ReadBatch : TransferBatch {
    struct Chunk {
        ReadBatch* batch = nullptr;
        uint8_t* destination = nullptr;
        std::vector<uint8_t> staging;
    };
    std::vector<Chunk> chunks;  // one per transfer
    size_t chunkCount = 0;
    size_t lastChunkLength = 0;
    size_t nextChunk = 0;                // guarded by mutex
    uint8_t* nextDestination = nullptr;  // guarded by mutex
    size_t received = 0;                 // guarded by mutex

    int ChunkLength(size_t chunk) const {
        return static_cast<int>(chunk + 1 == chunkCount ? lastChunkLength : kChunkBytes);
    }
};

struct WriteBatch : TransferBatch {
    int actual = 0;  // guarded by mutex
};

}  // namespace

bool UsbInit() {
    return libusb_init(nullptr) == LIBUSB_SUCCESS;
}

void UsbExit() {
    libusb_exit(nullptr);
}

bool UsbListDevices(std::vector<UsbListedDevice>& devices) {
    devices.clear();
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    if (count <= 0) {
        if (count == 0) {
            libusb_free_device_list(list, 1);
        }
        return false;
    }
    devices.resize(static_cast<size_t>(count));
    for (ssize_t i = 0; i < count; ++i) {
        devices[i].speed = static_cast<uint8_t>(libusb_get_device_speed(list[i]));
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS) {
            devices[i].vendorId = descriptor.idVendor;
            devices[i].productId = descriptor.idProduct;
            devices[i].serialIndex = descriptor.iSerialNumber;
        }
    }
    libusb_free_device_list(list, 1);
    return true;
}

std::unique_ptr<UsbAccess> UsbOpen(const UsbDeviceInfo* identity, int& error) {
    // Not found on the bus is reported as libusb's "no device", never as success.
    error = LIBUSB_ERROR_NO_DEVICE;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    if (count <= 0) {
        if (count == 0) {
            libusb_free_device_list(list, 1);
        } else {
            error = static_cast<int>(count);
        }
        return nullptr;
    }
    libusb_device* found = nullptr;
    uint32_t same = 0;
    for (ssize_t i = 0; i < count && found == nullptr; ++i) {
        libusb_device_descriptor descriptor{};
        const int read = libusb_get_device_descriptor(list[i], &descriptor);
        if (read != LIBUSB_SUCCESS) {
            error = read;
            break;
        }
        if (descriptor.idVendor == identity->vendorId &&
            descriptor.idProduct == identity->productId) {
            if (same == identity->index) {
                found = list[i];
            }
            ++same;
        }
    }
    if (found == nullptr) {
        libusb_free_device_list(list, 1);
        return nullptr;
    }
    auto access = std::make_unique<UsbAccess>();
    access->identity = identity;
    access->device = found;
    const int opened = libusb_open(found, &access->handle);
    if (opened != LIBUSB_SUCCESS) {
        error = opened;
        libusb_free_device_list(list, 1);
        return nullptr;
    }
    libusb_reset_device(access->handle);  // the result is not looked at
    const int claimed =
        libusb_claim_interface(access->handle, static_cast<int>(identity->interfaceNumber));
    if (claimed != LIBUSB_SUCCESS) {
        error = claimed;
        libusb_close(access->handle);
        libusb_free_device_list(list, 1);
        return nullptr;
    }
    // The open handle keeps its own reference to the device.
    libusb_free_device_list(list, 1);
    error = LIBUSB_SUCCESS;
    return access;
}

bool UsbClose(std::unique_ptr<UsbAccess> access) {
    if (!access) {
        return true;
    }
    // A failed release (device gone) still closes: the handle and its claim are freed either way.
    libusb_release_interface(access->handle, static_cast<int>(access->identity->interfaceNumber));
    libusb_close(access->handle);
    return true;
}

bool UsbGetSpeed(const UsbAccess* access, uint8_t& speed) {
    if (access == nullptr || access->device == nullptr) {
        return false;
    }
    speed = static_cast<uint8_t>(libusb_get_device_speed(access->device));
    return true;
}

void LIBUSB_CALL UsbBulkReadDone(libusb_transfer* transfer) {
    auto* chunk = static_cast<ReadBatch::Chunk*>(transfer->user_data);
    ReadBatch* batch = chunk->batch;
    std::unique_lock<std::mutex> lock(batch->mutex);
    --batch->inFlight;
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED && !batch->abandoned) {
        const size_t actual = static_cast<size_t>(std::max(transfer->actual_length, 0));
        std::memcpy(chunk->destination, chunk->staging.data(), actual);
        batch->received += actual;
    } else if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) {
        batch->deviceGone = true;
        batch->stopping = true;
    }
    // Reuse this transfer for the next chunk not yet submitted.
    if (!batch->stopping && !batch->abandoned && batch->nextChunk < batch->chunkCount) {
        chunk->destination = batch->nextDestination;
        batch->nextDestination += kChunkBytes;
        transfer->length = batch->ChunkLength(batch->nextChunk);
        ++batch->nextChunk;
        const int submitted = libusb_submit_transfer(transfer);
        if (submitted == LIBUSB_SUCCESS) {
            ++batch->inFlight;
        } else {
            // The chunks left are given up; a wait for them would never end.
            batch->stopping = true;
            batch->deviceGone = batch->deviceGone || submitted == LIBUSB_ERROR_NO_DEVICE;
        }
    }
    if (batch->inFlight == 0) {
        __atomic_store_n(&batch->done, 1, __ATOMIC_RELEASE);
    }
    const bool last = batch->abandoned && batch->inFlight == 0;
    lock.unlock();
    if (last) {
        delete batch;
    }
}

bool UsbBulkRead(UsbAccess* access, uint8_t* destination, size_t& length, uint8_t endpoint) {
    if (destination == nullptr || access == nullptr || length == 0) {
        length = 0;
        return false;
    }
    // The client's timeout plus the reply margin, in 64 bits: a huge setting must not wrap short.
    const uint32_t timeout = static_cast<uint32_t>(std::min<uint64_t>(
        uint64_t{access->configTimeout} + kReadExtraMs, std::numeric_limits<uint32_t>::max()));
    auto* batch = new ReadBatch;
    batch->chunkCount = (length + kChunkBytes - 1) / kChunkBytes;
    batch->lastChunkLength = length - (batch->chunkCount - 1) * kChunkBytes;
    const size_t transfers = std::min(batch->chunkCount, kMaxTransfers);
    batch->chunks.resize(transfers);
    for (size_t k = 0; k < transfers; ++k) {
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        if (transfer == nullptr) {
            delete batch;
            length = 0;
            return false;
        }
        batch->transfers.push_back(transfer);
        ReadBatch::Chunk& chunk = batch->chunks[k];
        chunk.batch = batch;
        chunk.destination = destination + k * kChunkBytes;
        chunk.staging.resize(std::min(length, kChunkBytes));
        libusb_fill_bulk_transfer(transfer, access->handle, static_cast<uint8_t>(endpoint | 0x80),
                                  chunk.staging.data(), batch->ChunkLength(k), UsbBulkReadDone,
                                  &chunk, timeout);
    }
    batch->nextChunk = transfers;
    batch->nextDestination = destination + transfers * kChunkBytes;
    bool submitFailed = false;
    for (libusb_transfer* transfer : batch->transfers) {
        {
            std::lock_guard<std::mutex> lock(batch->mutex);
            if (batch->stopping) {
                break;
            }
            ++batch->inFlight;  // counted first: another thread may run its callback at once
        }
        const int submitted = libusb_submit_transfer(transfer);
        if (submitted != LIBUSB_SUCCESS) {
            std::lock_guard<std::mutex> lock(batch->mutex);
            --batch->inFlight;
            batch->stopping = true;
            batch->deviceGone = batch->deviceGone || submitted == LIBUSB_ERROR_NO_DEVICE;
            submitFailed = true;
            break;
        }
    }
    if (submitFailed) {
        for (libusb_transfer* transfer : batch->transfers) {
            libusb_cancel_transfer(transfer);
        }
    }
    bool gone = false;
    if (!WaitForBatch(*batch, timeout, false, gone)) {
        // Given up: the callbacks still to come delete the batch and copy nothing.
        access->deviceGone = access->deviceGone || gone;
        length = 0;
        return false;
    }
    access->deviceGone = access->deviceGone || gone;
    length = batch->received;
    delete batch;
    return !submitFailed;
}

void LIBUSB_CALL UsbBulkWriteDone(libusb_transfer* transfer) {
    auto* batch = static_cast<WriteBatch*>(transfer->user_data);
    std::unique_lock<std::mutex> lock(batch->mutex);
    --batch->inFlight;
    batch->actual = transfer->actual_length;
    if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) {
        batch->deviceGone = true;
    }
    __atomic_store_n(&batch->done, 1, __ATOMIC_RELEASE);
    const bool last = batch->abandoned;
    lock.unlock();
    if (last) {
        delete batch;
    }
}

int UsbBulkWrite(UsbAccess* access, const uint8_t* source, uint32_t& length, uint8_t endpoint) {
    const uint32_t requested = length;
    length = 0;
    if (access == nullptr) {
        return kUsbWriteFailed;
    }
    auto* batch = new WriteBatch;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
        delete batch;
        return kUsbWriteFailed;
    }
    batch->transfers.push_back(transfer);
    const uint32_t timeout = access->configTimeout;
    libusb_fill_bulk_transfer(transfer, access->handle, endpoint, const_cast<uint8_t*>(source),
                              static_cast<int>(requested), UsbBulkWriteDone, batch, timeout);
    batch->inFlight = 1;
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted != LIBUSB_SUCCESS) {
        delete batch;
        if (submitted == LIBUSB_ERROR_NO_DEVICE) {
            access->deviceGone = true;
            return kUsbDeviceGone;
        }
        return kUsbWriteFailed;
    }
    // The status of the completed write is not examined (the caller compares the length), except
    // that an unplugged device is the lost-device result.
    bool gone = false;
    const bool finished =
        WaitForBatch(*batch, timeout > 0 ? timeout : kUnboundedSliceMs, true, gone);
    if (finished) {
        length = static_cast<uint32_t>(std::max(batch->actual, 0));
        delete batch;
    }
    if (gone) {
        access->deviceGone = true;
        return kUsbDeviceGone;
    }
    return 0;
}
