/*
 * Streams frames from a Plimsel device as a three-step cycle run on the queue thread. SubmitStep
 * writes a 16-byte frame request, then submits a frame read into a slot, then submits a read of
 * the trailing block into m_block, and returns to the request. m_step, m_cycleDone, m_changes and
 * m_starts are guarded by m_transferMutex and signalled through m_transferCondition.
 * ProcessCompletion closes the step on each completed read, and a block read never reaches a frame
 * slot. WaitForCycle pumps USB events until the open cycle or the queue ends, and gives up after a
 * deadline.
 */
#include "acquisition/PlimselBufferHandler.h"

#include <cstring>
#include <new>
#include <thread>

#include "acquisition/PlimselDeviceHandler.h"
#include "acquisition/UsbAccess.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"

namespace {

using Clock = std::chrono::steady_clock;

// A negative slot marks the block record, so ProcessCompletion can tell it apart from frame reads.
constexpr int32_t kBlockSlot = -2;
constexpr std::chrono::milliseconds kEventWait{50};
// Beyond the transfers' own timeouts: a device that still has not answered is given up.
constexpr std::chrono::milliseconds kCycleMargin{2000};

}  // namespace

PlimselBufferHandler::PlimselBufferHandler(const BufferSettings& settings, Observer* registry,
                                           PlimselDeviceHandler* device, UsbAccess* access,
                                           uint32_t endpoint, uint32_t dataTimeout)
    : UsbBufferHandler(settings, registry, device, access, endpoint, dataTimeout),
      m_plimsel(device),
      m_n(settings.n),
      m_nrChn(settings.nrChn),
      m_mult(settings.mult) {
    DisableCounterCheck();
}

PlimselBufferHandler::~PlimselBufferHandler() {
    // The block record reads into m_block: every transfer ends before the members go.
    TearDownPool();
}

bool PlimselBufferHandler::AllocateTransfers() {
    const uint64_t chirp = static_cast<uint64_t>(m_n) * m_nrChn;
    // The frame must hold mult chirps of n times nrChn 16-bit samples, e.g. n 256 and nrChn 4 give
    // 1024 samples per chirp, and mult 8 gives 16,384 bytes.
    if (chirp == 0 || chirp * m_mult * 2 != GetFrameSize()) {
        return false;
    }
    try {
        // m_scratch holds one chirp for ReorderFrame, and a failed allocation refuses streaming
        // instead of throwing.
        m_scratch.assign(static_cast<size_t>(chirp), 0);
        m_block.assign(kBlockBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!UsbBufferHandler::AllocateTransfers()) {
        return false;
    }
    // The block record is added after the frame records and takes kBlockSlot as its slot, so it is
    // never used for a frame.
    m_blockRecord = AddRecord(m_block.data(), kBlockBytes, kBlockSlot);
    return m_blockRecord != nullptr;
}

// Each chirp arrives interleaved (sample s of channel ch at s·nrChn+ch) and is rewritten in place,
// grouped by channel (ch·n+s), through the scratch copy. E.g. with n 2 and nrChn 2, a0 b0 a1 b1
// becomes a0 a1 b0 b1.
void PlimselBufferHandler::ReorderFrame(uint16_t* frame, uint32_t n, uint32_t nrChn, uint32_t mult,
                                        uint16_t* scratch) {
    const size_t chirp = static_cast<size_t>(n) * nrChn;
    for (uint32_t c = 0; c < mult; ++c) {
        uint16_t* samples = frame + c * chirp;
        std::memcpy(scratch, samples, chirp * sizeof(uint16_t));
        for (uint32_t ch = 0; ch < nrChn; ++ch) {
            for (uint32_t s = 0; s < n; ++s) {
                samples[static_cast<size_t>(ch) * n + s] =
                    scratch[static_cast<size_t>(s) * nrChn + ch];
            }
        }
    }
}

void PlimselBufferHandler::PrepareFrame(uint8_t* frame) {
    ReorderFrame(reinterpret_cast<uint16_t*>(frame), m_n, m_nrChn, m_mult, m_scratch.data());
}

int32_t PlimselBufferHandler::GetStep() {
    std::lock_guard<std::mutex> lock(m_transferMutex);
    return m_step;
}

bool PlimselBufferHandler::CycleOpenLocked() const {
    // A cycle is open while a read is outstanding or while the step still points at the frame or
    // block read, that is, anywhere between the request and the block.
    return !m_cycleDone || m_step == kReadFrame || m_step == kReadBlock;
}

int32_t PlimselBufferHandler::GetTransfersInFlight() {
    std::lock_guard<std::mutex> lock(m_transferMutex);
    // The open cycle counts as one extra transfer, so a caller waiting for none in flight also
    // waits for the cycle to close.
    return m_inFlight + (CycleOpenLocked() ? 1 : 0);
}

void PlimselBufferHandler::StopTransfers(bool /*cancel*/) {
    // Only the active flag: a cancelled frame or block read would leave the device's answer to
    // be read by the next command.
    BufferHandler::StopTransfers(false);
}

bool PlimselBufferHandler::SubmitStep() {
    int32_t step;
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        step = m_step;
    }
    switch (step) {
        case kSendRequest: {
            uint8_t request[16];
            // The request is a command word, two words of 1, and the frame length in 16-bit
            // samples, e.g. 8192 for a 16,384-byte frame.
            CommandCodec::PutWord(request, 0x00040000u | PlimselCommand::kRequestFrame);
            CommandCodec::PutWord(request + 4, 1);
            CommandCodec::PutWord(request + 8, 1);
            CommandCodec::PutWord(request + 12, GetFrameSize() / 2);
            const int written = m_plimsel->Write(sizeof request, request, false);
            // Only a full 16-byte write moves the cycle on, after kRequestPause; a count from 0 to
            // 15 leaves m_step at kSendRequest.
            if (written == static_cast<int>(sizeof request)) {
                std::this_thread::sleep_for(kRequestPause);
                std::lock_guard<std::mutex> lock(m_transferMutex);
                m_step = kReadFrame;
            } else if (written < 0) {
                // A device that cannot take the request (gone or failing) ends the streaming.
                std::lock_guard<std::mutex> lock(m_transferMutex);
                m_step = kFailed;
            }
            // A short write is sent again.
            return true;
        }
        case kReadFrame: {
            {
                std::lock_guard<std::mutex> lock(m_transferMutex);
                m_cycleDone = false;  // before the submission: its completion may come at once
            }
            // Submitted moves on to the block read and Failed ends the streaming. Any other
            // result, such as a slot that is still taken, reopens the cycle and returns false so
            // that the caller waits for a change.
            const Submission result = SubmitTransfer();
            std::lock_guard<std::mutex> lock(m_transferMutex);
            if (result == Submission::Submitted) {
                m_step = kReadBlock;
                return true;
            }
            m_cycleDone = true;
            if (result == Submission::Failed) {
                m_step = kFailed;
                return true;
            }
            return false;
        }
        case kReadBlock: {
            // The record's mutex is held across the submission, so its completion, which takes the
            // same mutex, cannot clear inFlight before it is set.
            std::lock_guard<std::mutex> recordLock(m_blockRecord->mutex);
            {
                std::lock_guard<std::mutex> lock(m_transferMutex);
                m_cycleDone = false;
            }
            m_blockRecord->transfer->timeout = m_timeout + kTransferTimeoutMarginMs;
            const int result = libusb_submit_transfer(m_blockRecord->transfer);
            std::lock_guard<std::mutex> lock(m_transferMutex);
            if (result == LIBUSB_SUCCESS) {
                m_blockRecord->inFlight = true;
                // Back at the request step, the next request still waits until m_cycleDone shows
                // that the block read has completed.
                m_step = kSendRequest;
            } else {
                m_cycleDone = true;
                m_step = kFailed;
            }
            return true;
        }
        default:
            return false;
    }
}

// Drives an open cycle to its end, so that no frame or block answer is left unread on the device.
// It returns once the step has left the two reads, or when the cycle is abandoned.
void PlimselBufferHandler::FinishCycle() {
    for (;;) {
        uint64_t seen;
        {
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [this] { return m_cycleDone || m_abandon; });
            if (m_abandon || (m_step != kReadFrame && m_step != kReadBlock)) {
                return;
            }
            seen = m_changes;
        }
        if (!SubmitStep()) {
            // The frame's slot is not free yet: a consumer or a give-up ends the wait.
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [&] { return m_abandon || m_changes != seen; });
        }
    }
}

void PlimselBufferHandler::SubmitLoop() {
    // leave marks the queue as ended, which WaitForCycle(true) waits for, and wakes every waiter.
    const auto leave = [this] {
        {
            std::lock_guard<std::mutex> lock(m_transferMutex);
            m_busy = false;
            m_queueEnded = true;
        }
        m_transferCondition.notify_all();
    };
    for (;;) {
        bool stopping;
        uint64_t seenStarts;
        uint64_t seenChanges;
        int32_t seenFree;
        {
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_transferCondition.wait(lock, [this] {
                if (m_queueStop || m_abandon) {
                    return true;
                }
                if (!m_cycleDone) {
                    return false;
                }
                if (m_step == kReadFrame || m_step == kReadBlock) {
                    return true;  // an open cycle is always finished
                }
                return m_step == kSendRequest && m_transfersAllowed > 0 && m_freeSlots > 0 &&
                       (m_framesToSubmit > 0 || m_framesToSubmit == kUnlimited);
            });
            if (m_abandon) {
                lock.unlock();
                leave();
                return;
            }
            // m_busy tells WaitForCycle that this thread is acting outside any transfer, and the
            // counters seen here let the waits below notice changes made in the meantime.
            m_busy = true;
            stopping = m_queueStop;
            seenStarts = m_starts;
            seenChanges = m_changes;
            seenFree = m_freeSlots;
        }
        // A stop still finishes the open cycle first, because the device's answer has to be read.
        if (stopping || IsStopped()) {
            FinishCycle();
            leave();
            return;
        }
        if (!IsActive()) {
            FinishCycle();
            // Nothing to stream until the next start request.
            std::unique_lock<std::mutex> lock(m_transferMutex);
            m_busy = false;
            m_transferCondition.notify_all();
            m_transferCondition.wait(
                lock, [&] { return m_queueStop || m_abandon || m_starts != seenStarts; });
            continue;
        }
        const bool progressed = SubmitStep();
        std::unique_lock<std::mutex> lock(m_transferMutex);
        m_busy = false;
        m_transferCondition.notify_all();
        if (!progressed) {
            // The next slot still holds a frame or a failed cycle waits for the stop.
            m_transferCondition.wait(lock, [&] {
                return m_queueStop || m_abandon || m_changes != seenChanges ||
                       m_freeSlots != seenFree;
            });
        }
    }
}

void PlimselBufferHandler::ProcessCompletion(TransferRecord& record, const uint8_t* data,
                                             int32_t length) {
    int32_t slot;
    {
        std::lock_guard<std::mutex> recordLock(record.mutex);
        // The block record's inFlight is cleared here, while the base ProcessCompletion handles
        // frame records.
        slot = record.slot;
        if (slot < 0) {
            record.inFlight = false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        // Every completion, frame or block, closes the current step and bumps m_changes, so waits
        // keyed on that counter wake.
        m_cycleDone = true;
        m_changes += 1;
    }
    m_transferCondition.notify_all();
    if (slot < 0) {
        return;  // the block is read only to complete the cycle
    }
    UsbBufferHandler::ProcessCompletion(record, data, length);
}

void PlimselBufferHandler::WaitForCycle(bool untilEnded) {
    // E.g. with m_timeout at 1000 ms, the deadline is 3000 ms plus kTransferTimeoutMarginMs from
    // now.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(m_timeout) +
                                  std::chrono::milliseconds(kTransferTimeoutMarginMs) +
                                  kCycleMargin;
    for (;;) {
        bool pending;
        {
            std::unique_lock<std::mutex> lock(m_transferMutex);
            // When untilEnded is set, the wait lasts until the queue thread leaves; otherwise it
            // lasts until that thread is idle and no cycle is open.
            const bool finished = untilEnded ? m_queueEnded : (!m_busy && !CycleOpenLocked());
            if (finished || m_abandon) {
                break;
            }
            if (Clock::now() >= end) {
                // The device does not answer: the cycle is given up, and with it the streaming.
                m_abandon = true;
                m_step = kFailed;
                m_transferCondition.notify_all();
                break;
            }
            pending = !m_cycleDone || m_inFlight > 0;
            if (!pending) {
                // The queue thread moves on without a transfer of ours (a request being written,
                // a step being taken): wait for it, not for USB events.
                m_transferCondition.wait_for(lock, kEventWait);
                continue;
            }
        }
        // libusb events are handled here on the calling thread, for at most 50 ms per round, which
        // is how completions reach ProcessCompletion.
        timeval tv{0, static_cast<suseconds_t>(kEventWait.count() * 1000)};
        int completed = 0;
        libusb_handle_events_timeout_completed(nullptr, &tv, &completed);
    }
    // Reached on every exit, including a give-up.
    DrainTransfers();
}

void PlimselBufferHandler::RunStarted() {
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        m_starts += 1;
    }
    m_transferCondition.notify_all();
}

void PlimselBufferHandler::SettleTransfers(bool ending) {
    // Ending and pausing both go through WaitForCycle; ending also waits for the queue thread to
    // leave.
    WaitForCycle(ending);
}
