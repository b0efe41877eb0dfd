#pragma once
// Frame buffer of the Plimsel device: the USB transfer pool run as a request cycle, one transfer
// at a time: the queue thread writes a frame request, reads the frame into the next ring slot,
// then reads the one block that follows it. The device sends its samples interleaved by channel;
// each whole frame is reordered, chirp by chirp, into one block of N samples per channel before
// it is stored. Plimsel frames carry no counter, so none is checked.
// Threading: m_step, m_cycleDone, m_busy, m_abandon and m_starts are guarded by m_transferMutex
// (one mutex for the cycle and the counters it waits on); the chirp scratch belongs to the thread
// that runs completions. The cycle is never cut short by a stop: the frame read and the block
// read complete before the device is unlocked, so the next command reads its own reply.
#include <cstdint>
#include <vector>

#include "acquisition/UsbBufferHandler.h"

class PlimselDeviceHandler;

class PlimselBufferHandler : public UsbBufferHandler {
public:
    static constexpr int32_t kBlockBytes = 2048;
    // The device needs this long between a request and the frame read.
    static constexpr std::chrono::milliseconds kRequestPause{5};

    enum Step : int32_t { kSendRequest = 0, kReadFrame = 1, kReadBlock = 2, kFailed = 3 };

    PlimselBufferHandler(const BufferSettings& settings, Observer* registry,
                         PlimselDeviceHandler* device, UsbAccess* access, uint32_t endpoint,
                         uint32_t dataTimeout);
    ~PlimselBufferHandler() override;

    bool AllocateTransfers() override;
    int32_t GetTransfersInFlight() override;
    // Ends the run; the transfers of a cycle are never cancelled (see the class comment).
    void StopTransfers(bool cancel) override;

    // In place: chirp by chirp, samples s of channel ch move from s * nrChn + ch to ch * n + s.
    static void ReorderFrame(uint16_t* frame, uint32_t n, uint32_t nrChn, uint32_t mult,
                             uint16_t* scratch);

    int32_t GetStep();

protected:
    void SubmitLoop() override;
    void ProcessCompletion(TransferRecord& record, const uint8_t* data, int32_t length) override;
    void PrepareFrame(uint8_t* frame) override;
    void RunStarted() override;
    // The open cycle ends (and, when `ending`, the queue thread with it) instead of a cancel.
    // Unlike the device's own behaviour after a stop, the end request frees it for commands too.
    void SettleTransfers(bool ending) override;

private:
    // One step of the cycle; false when nothing could be done now (wait for a change).
    bool SubmitStep();
    // Brings an open cycle to its end (frame and block read) before the thread waits or ends.
    void FinishCycle();
    bool CycleOpenLocked() const;
    // Waits, handling libusb events, until the queue thread is out of its cycle (or has ended,
    // when `untilEnded`); gives the cycle up after a bound, then cancels what is left.
    void WaitForCycle(bool untilEnded);

    PlimselDeviceHandler* m_plimsel;  // not owned; outlives the buffer
    uint32_t m_n;
    uint32_t m_nrChn;
    uint32_t m_mult;
    std::vector<uint16_t> m_scratch;  // one chirp; completion thread only
    std::vector<uint8_t> m_block;     // the block read lands here
    TransferRecord* m_blockRecord = nullptr;

    int32_t m_step = kSendRequest;  // guarded by m_transferMutex
    bool m_cycleDone = true;        // guarded by m_transferMutex
    bool m_busy = false;            // guarded by m_transferMutex: the queue thread is in a cycle
    bool m_queueEnded = false;      // guarded by m_transferMutex
    bool m_abandon = false;         // guarded by m_transferMutex: the cycle is given up
    uint64_t m_starts = 0;          // guarded by m_transferMutex: start requests served
};
