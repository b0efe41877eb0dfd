/*
 * Streams measurement frames from a bulk IN endpoint into the buffer's slots, using a fixed pool
 * of libusb transfers. A queue thread (SubmitLoop) submits each pooled transfer into the next slot
 * that is neither busy nor the oldest queued frame. It is limited by the shared counters
 * m_transfersAllowed, m_freeSlots and m_framesToSubmit, all guarded by m_transferMutex. The
 * acquisition thread (Run, then Acquire) takes start and end requests and handles libusb events,
 * which run TransferDone and ProcessCompletion. A completion either queues a full slot in place or
 * assembles short reads in a two-half buffer. Where both are taken, a record's mutex is locked
 * before m_transferMutex or m_callbackMutex.
 */
#include "acquisition/UsbBufferHandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "access/LiveAccess.h"
#include "acquisition/UsbAccess.h"
#include "acquisition/UsbDeviceHandler.h"
#include "platform/ThreadName.h"

namespace {

using Clock = std::chrono::steady_clock;

// One wait for events; short so that a stop is seen within it.
constexpr std::chrono::milliseconds kEventWait{50};
// The acquisition loop looks at its requests at least this often.
constexpr std::chrono::milliseconds kEventSlice{999};
// Cancelled transfers call back at once; this bounds the wait for a library that does not.
constexpr std::chrono::milliseconds kDrainLimit{5000};
// Caps a start request's frame count so that it stays non-negative as int32_t; a request of
// 0xFFFFFFFF becomes 0x7FFFFFFF.
constexpr uint32_t kMaxFrameLimit = 0x7FFFFFFF;

// Splits milliseconds into seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec 500000.
timeval ToTimeval(std::chrono::milliseconds wait) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    return tv;
}

}  // namespace

UsbBufferHandler::UsbBufferHandler(const BufferSettings& settings, Observer* registry,
                                   UsbDeviceHandler* device, UsbAccess* access, uint32_t endpoint,
                                   uint32_t dataTimeout)
    : BufferHandler(settings, registry, device),
      m_access(access),
      m_timeout(dataTimeout),
      m_usbDevice(device),
      m_endpoint(endpoint) {
    m_usbDevice->BufferMade();
}

// The pool is torn down first so that no callback can still reach this object; the device lock is
// then dropped in case a run never reached EndRun.
UsbBufferHandler::~UsbBufferHandler() {
    TearDownPool();
    UnlockOnce();
    m_usbDevice->BufferGone();
}

void UsbBufferHandler::TearDownPool() {
    if (m_tornDown) {
        return;
    }
    m_tornDown = true;
    // The queue thread must end before owners are cleared, or it could submit a transfer whose
    // completion finds no owner but still holds a slot.
    StopQueueThread();
    // Completions from now on find no owner; those already under way end first.
    for (auto& record : m_records) {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->owner = nullptr;
    }
    {
        std::unique_lock<std::mutex> lock(m_callbackMutex);
        // TransferDone counts itself while it holds the record mutex, and the owner was cleared
        // under that same mutex. Any callback that saw this owner is therefore already counted,
        // and this wait outlasts it.
        m_callbackDone.wait(lock, [this] { return m_callbacksRunning == 0; });
    }
    // Cancelled transfers call back with a null owner and only clear their inFlight flag, so the
    // check below sees which ones came back.
    DrainTransfers();
    for (auto& record : m_records) {
        std::lock_guard<std::mutex> lock(record->mutex);
        if (record->inFlight) {
            // The library still owns it: leaking the transfer and its record is the only safe
            // choice.
            record.release();
            continue;
        }
        libusb_free_transfer(record->transfer);
        record->transfer = nullptr;
    }
}

// The record lives on the heap through its unique_ptr, so the returned pointer and the user_data
// given to libusb stay valid when m_records grows. On a failed allocation the record is freed on
// return. The index is the record's position in m_records, which m_rotation refers to.
UsbBufferHandler::TransferRecord* UsbBufferHandler::AddRecord(unsigned char* buffer, int32_t length,
                                                              int32_t slot) {
    auto record = std::make_unique<TransferRecord>();
    record->transfer = libusb_alloc_transfer(0);
    if (record->transfer == nullptr) {
        return nullptr;
    }
    record->owner = this;
    record->length = length;
    record->slot = slot;
    record->index = static_cast<int32_t>(m_records.size());
    libusb_fill_bulk_transfer(record->transfer, m_access->handle,
                              static_cast<unsigned char>(m_endpoint | 0x80), buffer, length,
                              &UsbBufferHandler::TransferDone, record.get(),
                              m_timeout + kTransferTimeoutMarginMs);
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

bool UsbBufferHandler::AllocateTransfers() {
    const int32_t slots = GetSlotCount();
    const uint32_t frameSize = GetFrameSize();
    if (slots <= 0 || frameSize == 0 || frameSize > 0x7FFFFFFFu || !m_access ||
        m_access->handle == nullptr) {
        return false;
    }
    // The pool size is the transfer count, clamped to 1..slots: a count of 0 with 16 slots gives
    // 1, and a count of 32 with 8 slots gives 8.
    const int32_t count = std::min<int32_t>(std::max<int32_t>(GetTransferCount(), 1), slots);
    try {
        // Two frames: the half being assembled and a spare half that takes the bytes spilling past
        // a frame's end.
        m_assembly.assign(2u * frameSize, 0);
        m_slotBusy.assign(static_cast<size_t>(slots), false);
        m_records.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Record i first points at slot i; SubmitTransfer re-aims its buffer at every submission.
        if (AddRecord(SlotAddress(i), static_cast<int32_t>(frameSize), i) == nullptr) {
            for (auto& made : m_records) {
                libusb_free_transfer(made->transfer);
            }
            m_records.clear();
            m_rotation.clear();
            return false;
        }
        m_rotation.push_back(i);
    }
    m_poolSize = count;
    return true;
}

// Without a live shared owner the run does nothing. A std::system_error from joining or starting a
// thread ends the run without rethrowing.
void UsbBufferHandler::Run() {
    try {
        if (m_queueThread.joinable()) {
            m_queueThread.join();
        }
        {
            std::lock_guard<std::mutex> lock(m_transferMutex);
            m_queueStop = false;
        }
        std::shared_ptr<ThreadBase> self = m_self.lock();
        if (!self) {
            return;
        }
        // The queue thread holds no strong reference: Run joins it before it returns.
        m_queueThread = std::thread([this] { SubmitLoop(); });
        ThreadName::Set(m_queueThread, kQueueThreadName);
        self.reset();
        Acquire();
        // The queue thread is stopped before the drain, so no new read can be submitted after it.
        StopQueueThread();
        // A read the queue thread submitted after the run's last drain is not left in flight
        // under a device that closes once this thread has ended.
        DrainTransfers();
    } catch (const std::system_error&) {
    }
}

void UsbBufferHandler::StopQueueThread() {
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        m_queueStop = true;
    }
    m_transferCondition.notify_all();
    // A thread never joins itself; a join from the queue thread would throw.
    if (m_queueThread.joinable() && m_queueThread.get_id() != std::this_thread::get_id()) {
        m_queueThread.join();
    }
}

// Only flags and wakes the queue thread, without joining it, so it may be called from any thread;
// Run or TearDownPool does the join.
void UsbBufferHandler::Stop() {
    BufferHandler::Stop();
    std::lock_guard<std::mutex> lock(m_transferMutex);
    m_queueStop = true;
    m_transferCondition.notify_all();
}

bool UsbBufferHandler::IsRunning(uint32_t endpoint) {
    return GetState() == kAcquiring && endpoint == m_endpoint;
}

int32_t UsbBufferHandler::GetTransfersInFlight() {
    std::lock_guard<std::mutex> lock(m_transferMutex);
    return m_inFlight;
}

void UsbBufferHandler::ReleaseDevice() {
    UnlockOnce();
}

// The exchange makes the lock idempotent: LockDevice runs only on the false-to-true change, and
// UnlockDevice only on true-to-false. This is why the destructor, ReleaseDevice and EndRun may
// each call UnlockOnce.
void UsbBufferHandler::LockOnce() {
    if (!m_holdsLock.exchange(true)) {
        m_usbDevice->LockDevice();
    }
}

void UsbBufferHandler::UnlockOnce() {
    if (m_holdsLock.exchange(false)) {
        m_usbDevice->UnlockDevice();
    }
}

void UsbBufferHandler::StopTransfers(bool cancel) {
    BufferHandler::StopTransfers(cancel);
    if (!cancel) {
        return;
    }
    for (auto& record : m_records) {
        std::lock_guard<std::mutex> lock(record->mutex);
        if (record->inFlight) {
            // A cancelled transfer calls back as cancelled, and ProcessCompletion still takes its
            // partial bytes.
            libusb_cancel_transfer(record->transfer);
        }
    }
}

void LIBUSB_CALL UsbBufferHandler::TransferDone(libusb_transfer* transfer) {
    auto* record = static_cast<TransferRecord*>(transfer->user_data);
    if (record == nullptr) {
        return;
    }
    UsbBufferHandler* owner;
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        owner = record->owner;
        if (owner == nullptr) {
            record->inFlight = false;
            return;
        }
        // The callback counter is raised while the record mutex is held; TearDownPool's wait
        // relies on this.
        std::lock_guard<std::mutex> callbacks(owner->m_callbackMutex);
        owner->m_callbacksRunning += 1;
    }
    // A cancelled, timed-out or failed transfer may still carry a partial actual_length; those
    // bytes go into the frame assembly.
    const bool carriesData = transfer->status == LIBUSB_TRANSFER_COMPLETED ||
                             transfer->status == LIBUSB_TRANSFER_ERROR ||
                             transfer->status == LIBUSB_TRANSFER_TIMED_OUT ||
                             transfer->status == LIBUSB_TRANSFER_CANCELLED;
    // Stall, no device, overflow and any later status carry no data, but the transfer is back.
    owner->ProcessCompletion(*record, carriesData ? transfer->buffer : nullptr,
                             carriesData ? transfer->actual_length : 0);
    std::lock_guard<std::mutex> callbacks(owner->m_callbackMutex);
    owner->m_callbacksRunning -= 1;
    owner->m_callbackDone.notify_all();
}

void UsbBufferHandler::SubmitLoop() {
    for (;;) {
        uint64_t seenChanges;
        int32_t seenFree;
        {
            std::unique_lock<std::mutex> lock(m_transferMutex);
            // Sleeps until there is a transfer, a free slot and a frame still to read, or until a
            // stop.
            m_transferCondition.wait(lock, [this] {
                return m_queueStop || (m_transfersAllowed > 0 && m_freeSlots > 0 &&
                                       (m_framesToSubmit >= 1 || m_framesToSubmit == kUnlimited));
            });
            if (m_queueStop) {
                return;
            }
            seenChanges = m_changes;
            seenFree = m_freeSlots;
        }
        if (IsStopped()) {
            return;
        }
        // A failed submission has already raised m_changes past the snapshot, so the wait below
        // returns at once and the loop retries with the smaller allowance.
        if (SubmitTransfer() != Submission::Submitted) {
            // The next slot is not free yet (a frame waits for its consumer or a transfer still
            // reads into it): wait for a completion or a consumer instead of trying again.
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [&] {
                return m_queueStop || m_changes != seenChanges || m_freeSlots != seenFree;
            });
        }
    }
}

UsbBufferHandler::Submission UsbBufferHandler::SubmitTransfer() {
    int32_t oldest;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        oldest = m_queue.empty() ? -1 : m_queue.front();
    }
    // The records are used round-robin; when the front one has not come back yet, the submission
    // is refused.
    const int32_t index = m_rotation.front();
    m_rotation.pop_front();
    m_rotation.push_back(index);
    TransferRecord& record = *m_records[static_cast<size_t>(index)];
    std::lock_guard<std::mutex> recordLock(record.mutex);
    if (record.inFlight) {
        return Submission::Refused;
    }
    int32_t next;
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        // Slots are filled in order after the last one submitted: with 4 slots and m_lastSlot 3,
        // next is 0. It is refused while slot 0 is the oldest queued frame or still busy.
        next = (m_lastSlot + 1) % GetSlotCount();
        if (next == oldest || m_slotBusy[static_cast<size_t>(next)]) {
            return Submission::Refused;
        }
        m_slotBusy[static_cast<size_t>(next)] = true;
    }
    record.slot = next;
    record.transfer->timeout = m_timeout + kTransferTimeoutMarginMs;
    record.transfer->buffer = SlotAddress(next);
    // The record mutex stays held across the submit. A completion that fires at once on the event
    // thread therefore waits in TransferDone until inFlight and the counters below are set.
    const int result = libusb_submit_transfer(record.transfer);
    std::lock_guard<std::mutex> lock(m_transferMutex);
    if (result == LIBUSB_SUCCESS) {
        m_transfersAllowed -= 1;
        m_freeSlots -= 1;
        // Only a positive count is decremented.
        if (m_framesToSubmit > 0) {
            m_framesToSubmit -= 1;
        }
        record.inFlight = true;
        m_lastSlot = next;
        m_inFlight += 1;
        return Submission::Submitted;
    }
    m_slotBusy[static_cast<size_t>(next)] = false;
    // A failing device runs with fewer transfers, down to two.
    if (!(m_inFlight <= 1 && m_inFlight + m_transfersAllowed <= 2)) {
        m_transfersAllowed -= 1;
    }
    // Not a free-slot problem: the caller must not wait for a completion that may never come.
    m_changes += 1;
    return Submission::Failed;
}

// Returns a slot to the free pool. With owedAgain, a counted frame limit (zero or more) gets one
// more frame to read, because this slot delivered none.
void UsbBufferHandler::GiveBack(int32_t slot, bool owedAgain) {
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        m_freeSlots += 1;
        if (owedAgain && m_framesToSubmit >= 0) {
            m_framesToSubmit += 1;
        }
        m_slotBusy[static_cast<size_t>(slot)] = false;
        m_changes += 1;
    }
    m_transferCondition.notify_all();
}

void UsbBufferHandler::ProcessCompletion(TransferRecord& record, const uint8_t* data,
                                         int32_t length) {
    int32_t slot;
    {
        std::lock_guard<std::mutex> recordLock(record.mutex);
        record.inFlight = false;
        slot = record.slot;
        std::lock_guard<std::mutex> lock(m_transferMutex);
        // The transfer's budget comes back before the data is looked at, so the queue thread can
        // submit again at once.
        m_transfersAllowed += 1;
        m_inFlight -= 1;
        m_changes += 1;
    }
    m_transferCondition.notify_all();

    const int32_t frameSize = static_cast<int32_t>(GetFrameSize());
    // Clamps the length to one frame, so the copies below never exceed a half of m_assembly.
    length = std::min(length, frameSize);
    if (data == nullptr || length <= 0) {
        GiveBack(slot, true);
        return;
    }
    uint8_t* current = m_assembly.data() + (m_firstHalf ? 0 : frameSize);
    uint8_t* spare = m_assembly.data() + (m_firstHalf ? frameSize : 0);
    // Fast path: with no bytes pending, a full read already sits in its slot and is queued in
    // place, without a copy.
    if (m_pending <= 0 && length == frameSize) {
        PrepareFrame(SlotAddress(slot));
        PutFrame(reinterpret_cast<const uint16_t*>(SlotAddress(slot)), slot);
        MarkQueued(slot);
        return;
    }
    // Reassembly: with a frame size of 1000 bytes, 600 pending and a read of 1000 bytes, needed is
    // 400 and rest is 600. The 400 bytes complete the current half, the 600 start the spare half,
    // the halves swap, and 600 bytes stay pending.
    if (m_pending + length < frameSize) {
        std::memcpy(current + m_pending, data, static_cast<size_t>(length));
        m_pending += length;
        // The bytes wait in the reassembly buffer; the slot is free and the frame owed again.
        GiveBack(slot, true);
        return;
    }
    // The frame is complete; the rest starts the next one in the spare half.
    const int32_t needed = frameSize - m_pending;
    const int32_t rest = length - needed;
    std::memcpy(current + m_pending, data, static_cast<size_t>(needed));
    if (rest > 0) {
        std::memcpy(spare, data + needed, static_cast<size_t>(rest));
        // With no rest, the same half is reused and m_pending becomes 0.
        m_firstHalf = !m_firstHalf;
    }
    m_pending = rest;
    uint8_t* target = SlotAddress(slot);
    // The assembled frame is copied into the completing transfer's slot, so a queued frame always
    // lives in a slot.
    std::memcpy(target, current, static_cast<size_t>(frameSize));
    PrepareFrame(target);
    PutFrame(reinterpret_cast<const uint16_t*>(target), slot);
    MarkQueued(slot);
}

// Clears only the busy mark; m_freeSlots is not raised, and SubmitTransfer still skips the slot
// while it is the oldest entry in m_queue.
void UsbBufferHandler::MarkQueued(int32_t slot) {
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        m_slotBusy[static_cast<size_t>(slot)] = false;
        m_changes += 1;
    }
    m_transferCondition.notify_all();
}

// Tries to become libusb's event handler for up to the slice; a handler returns early once nothing
// is in flight and the run is no longer active. When another thread (such as a command transfer)
// is handling events, this one waits as an event waiter, in 50 ms steps, so its completions still
// arrive.
void UsbBufferHandler::HandleEvents(std::chrono::milliseconds slice) {
    const Clock::time_point end = Clock::now() + slice;
    while (Clock::now() < end && !IsStopped()) {
        if (libusb_try_lock_events(nullptr) == 0) {
            while (Clock::now() < end && !IsStopped() && libusb_event_handling_ok(nullptr)) {
                timeval tv = ToTimeval(kEventWait);
                libusb_handle_events_locked(nullptr, &tv);
                if (GetTransfersInFlight() == 0 && !IsActive()) {
                    break;
                }
            }
            libusb_unlock_events(nullptr);
            return;
        }
        libusb_lock_event_waiters(nullptr);
        if (libusb_event_handler_active(nullptr)) {
            timeval tv = ToTimeval(kEventWait);
            libusb_wait_for_event(nullptr, &tv);
        }
        libusb_unlock_event_waiters(nullptr);
    }
}

// Cancels every transfer still in flight and handles events until all have called back, for at
// most kDrainLimit. Records still in flight after that are leaked by TearDownPool.
void UsbBufferHandler::DrainTransfers() {
    const Clock::time_point end = Clock::now() + kDrainLimit;
    for (;;) {
        bool any = false;
        for (auto& record : m_records) {
            std::lock_guard<std::mutex> lock(record->mutex);
            if (record->inFlight) {
                libusb_cancel_transfer(record->transfer);
                any = true;
            }
        }
        if (!any || Clock::now() >= end) {
            return;
        }
        timeval tv = ToTimeval(kEventWait);
        int completed = 0;
        libusb_handle_events_timeout_completed(nullptr, &tv, &completed);
    }
}

void UsbBufferHandler::EndRun(bool ending) {
    // The device lock is dropped last, only after the transfers were settled and the state is
    // idle.
    SettleTransfers(ending);
    SetState(kIdle);
    UnlockOnce();
}

void UsbBufferHandler::Acquire() {
    StopTransfers(false);
    bool wasActive = false;
    // Requests are checked before events. While active, event handling runs in slices of at most
    // kEventSlice, so a request waits at most about a second.
    while (!IsStopped()) {
        if (GetDevice()->GetTransferRequestCount() != 0) {
            const auto request = GetDevice()->PopTransferRequest();
            if (request.first == LiveAccess::kStartRequest) {
                const uint32_t frames = std::min(request.second, kMaxFrameLimit);
                SetFrameLimit(static_cast<int32_t>(frames));
                SetState(kAcquiring);
                ReportActivity(request.second);
                LockOnce();
                StartTransfers();
                RunStarted();
                wasActive = IsActive();
            } else if (request.first == LiveAccess::kEndRequest) {
                // The end also frees the device for commands: nothing else would.
                StopTransfers(false);
                EndRun(false);
                return;
            }
            continue;
        }
        if (IsActive()) {
            HandleEvents(kEventSlice);
            continue;
        }
        // A run that was active and no longer is has reached its frame limit. It ends without a
        // stop, and the loop goes on waiting for the next start.
        if (wasActive) {
            // The frame limit was reached: the transfers come to rest, then the device is free
            // for commands.
            EndRun(false);
            wasActive = false;
            continue;
        }
        IdleWait();
    }
    // A stop ends the run with ending set and also releases the device lock.
    EndRun(true);
}
