#pragma once
// Frame buffer of the USB data logger: a pool of asynchronous bulk-IN transfers that read
// straight into the ring slots. The queue thread ("UsbBufferHandlerQueue") keeps transfers
// submitted while slots are free; the "BufferHandler" thread serves the device's acquisition
// requests, holds the device's exclusive lock while streaming and runs libusb's event handling,
// inside which completions are processed (on whichever thread holds the event lock). A frame
// that arrives in pieces is reassembled in a buffer of two halves.
// Every completion gives its transfer back, and a slot whose data did not become a frame is
// free again; a transfer is freed only after its callback ran.
// Threading: a record's slot and in-flight flag are guarded by its mutex (taken before the
// transfer mutex); m_slotBusy, m_lastSlot, m_inFlight and m_queueStop by m_transferMutex; the
// reassembly state belongs to the thread that runs completions (one at a time: libusb's event
// lock).
#include <libusb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/BufferHandler.h"

struct UsbAccess;
class UsbDeviceHandler;

class UsbBufferHandler : public BufferHandler {
public:
    static constexpr const char* kQueueThreadName = "UsbBufferHandlerQueue";
    // Streaming transfers wait this much longer than the device's data timeout.
    static constexpr uint32_t kTransferTimeoutMarginMs = 2000;

    UsbBufferHandler(const BufferSettings& settings, Observer* registry, UsbDeviceHandler* device,
                     UsbAccess* access, uint32_t endpoint, uint32_t dataTimeout);
    ~UsbBufferHandler() override;

    // Builds the pool: min(transfer count, slot count) transfers, one frame each.
    virtual bool AllocateTransfers();

    void Run() override;
    void Stop() override;
    bool IsRunning(uint32_t endpoint) override;
    int32_t GetTransfersInFlight() override;
    void Acquire() override;
    void StopTransfers(bool cancel) override;
    void ReleaseDevice() override;

    // Data transfers of the pool (a subclass may add records of its own beside them).
    int32_t GetPoolSize() const { return m_poolSize; }

protected:
    struct TransferRecord {
        UsbBufferHandler* owner = nullptr;  // cleared when the pool is torn down
        int32_t length = 0;
        int32_t slot = 0;  // guarded by mutex
        int32_t index = 0;
        libusb_transfer* transfer = nullptr;
        bool inFlight = false;  // guarded by mutex
        std::mutex mutex;
    };

    enum class Submission {
        Submitted,
        Refused,  // nothing was free to submit into now
        Failed,   // libusb refused the transfer
    };

    static void LIBUSB_CALL TransferDone(libusb_transfer* transfer);
    virtual void SubmitLoop();
    // One data transfer of the rotation into the next ring slot.
    Submission SubmitTransfer();
    virtual void ProcessCompletion(TransferRecord& record, const uint8_t* data, int32_t length);
    // The last change a transport makes to a whole frame in its slot before it is stored.
    virtual void PrepareFrame(uint8_t* /*frame*/) {}
    // Called once a start request has set a run going.
    virtual void RunStarted() {}
    // Brings the transfers of a run to rest before the device is unlocked; `ending` when the
    // acquisition thread ends after it.
    virtual void SettleTransfers(bool /*ending*/) { DrainTransfers(); }
    // Handles libusb events for at most `slice`, in short waits that a stop ends early.
    void HandleEvents(std::chrono::milliseconds slice);
    // Cancels every transfer in flight and handles events until their callbacks ran (bounded).
    void DrainTransfers();
    // Ends the queue thread, lets no completion reach this object any more, waits for those
    // under way and frees every transfer the library gave back. Runs once; a subclass whose
    // records point into its own members calls it first in its destructor.
    void TearDownPool();
    // Settles the transfers, marks the buffer idle and unlocks the device.
    void EndRun(bool ending);
    void LockOnce();
    void UnlockOnce();
    void StopQueueThread();
    // Adds a record that is not part of the rotation (a transport's own transfer).
    TransferRecord* AddRecord(unsigned char* buffer, int32_t length, int32_t slot);

    UsbAccess* m_access;  // not owned; the open device's record
    uint32_t m_timeout;
    std::vector<std::unique_ptr<TransferRecord>> m_records;
    int32_t m_inFlight = 0;    // guarded by m_transferMutex
    uint64_t m_changes = 0;    // guarded by m_transferMutex: completions and slot changes seen
    bool m_queueStop = false;  // guarded by m_transferMutex

private:
    // Gives the transfer and its slot back after a completion that made no frame in the slot.
    void GiveBack(int32_t slot, bool owedAgain);
    // The slot holds a queued frame now; no transfer reads into it.
    void MarkQueued(int32_t slot);

    UsbDeviceHandler* m_usbDevice;  // not owned; waits in its destructor until the buffer is gone
    uint32_t m_endpoint;
    int32_t m_poolSize = 0;
    bool m_tornDown = false;

    std::thread m_queueThread;
    std::deque<int32_t> m_rotation;  // queue thread only
    std::vector<bool> m_slotBusy;    // guarded by m_transferMutex: a transfer reads into it
    int32_t m_lastSlot = -1;         // guarded by m_transferMutex

    // Reassembly (completion thread only).
    std::vector<uint8_t> m_assembly;  // two halves of a frame each
    int32_t m_pending = 0;
    bool m_firstHalf = true;

    std::atomic<bool> m_holdsLock{false};

    // Callbacks under way on any thread; the destructor waits for them.
    std::mutex m_callbackMutex;
    std::condition_variable m_callbackDone;
    int32_t m_callbacksRunning = 0;  // guarded by m_callbackMutex
};
