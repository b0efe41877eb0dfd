#pragma once
// The ring buffer of one opened device: the transport (a subclass) receives frames straight into
// ring slots and hands them over with PutFrame; consumers (data ports, file writers and sinks)
// take each frame once with GetFrame, one at a time by StateManager turns; a viewer peeks at
// recent frames through the VisualizationData side without consuming them.
// Locks: history before queue before transfer; counter before transfer; PutFrame takes the
// queue mutex alone, then the counter mutex, then the state mutex. Notify runs under the queue
// mutex. GetFrame copies the queue head without the queue mutex, relying on single consumers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/BufferProperties.h"
#include "acquisition/RingViewer.h"
#include "core/ThreadBase.h"
#include "platform/FrameMemory.h"
#include "public/VisualizationData.h"

class DeviceHandler;
class HdfWriter;
class Observer;
class VideoBufferHandler;

// Settings of a new buffer, filled by LiveAccess from the client's per-device settings.
struct BufferSettings {
    uint32_t n = 1;
    uint32_t nrChn = 1;
    uint32_t mult = 1;
    uint32_t slotCount = 0;  // 0: use the transfer count
    bool keepAlive = false;
    bool addVideo = false;
    uint32_t transferCount = 1;
    uint32_t strtIdx = 0;
    uint32_t stopIdx = 1;
};

class BufferHandler : public ThreadBase, public VisualizationData {
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kAcquiring = 1;
    static constexpr int32_t kNotStarted = 2;  // also: initialisation failed
    static constexpr int32_t kUnlimited = -5;  // frames to submit without a limit
    // The ring is addressed with offsets below 2 GiB.
    static constexpr uint64_t kMaxRingBytes = 0x7FFFFFFFull;

    static constexpr const char* kFrameErrorText = "Frame Error(s) detected!";
    static constexpr const char* kCameraThreadPrefix = "Camera ";

    BufferHandler(const BufferSettings& settings, Observer* registry, DeviceHandler* device);
    ~BufferHandler() override;

    // ThreadBase: the transport's thread body.
    void Run() override = 0;
    void Stop() override;
    virtual bool IsRunning(uint32_t endpoint);

    // VisualizationData.
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& extra,
                  uint32_t& frameBytes) override;
    void GetXRange(double& from, double& to, uint32_t& count) override;
    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber = nullptr,
                  uint64_t* timestamp = nullptr) override;
    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override;
    bool Reset() override;
    VisualizationProperties* GetProperties() override;
    int GetCameraCount() override;
    CameraInfo GetCameraInfo(int index) override;
    double GetCameraRate(int index) override;
    int ReadCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex = 0,
                        bool wait = false) override;

    virtual int32_t GetTransfersInFlight();
    virtual void Acquire() = 0;
    virtual void StopTransfers(bool cancel);
    virtual void ReleaseDevice() = 0;

    // Consumer side, each call inside a StateManager turn.
    bool GetFrame(uint8_t* out, uint32_t size, uint64_t* timestamp);
    // The same without the copy: the oldest queued frame where it lies in its slot; nullptr
    // when none is queued or the size is not the frame size. The frame stays queued, so no
    // producer writes its slot, until ReleaseFrame; the consumer reads it in between, also
    // outside its turn.
    const uint8_t* PeekFrame(uint32_t size, uint64_t* timestamp);
    // Ends the frame PeekFrame gave: it leaves the queue and its slot goes back to the producer.
    void ReleaseFrame();
    // Sleeps until a frame is queued, the buffer stops, the consumer (when given) is stopped or
    // the time is up; true when a frame is queued. Lets consumers wait without polling.
    bool WaitForFrame(int timeoutMs, ThreadBase* consumer = nullptr);
    // Wakes every WaitForFrame, so a consumer that was stopped sees it at once.
    void WakeFrameWaiters();

    // Control.
    int32_t GetState();
    uint32_t GetFrameSize() const { return m_frameSize; }
    int32_t GetSlotCount() const { return m_slotCount; }
    int32_t GetTransferCount() const { return m_transferCount; }
    void SetConsumerThread(std::weak_ptr<ThreadBase> consumer);
    // The raw log recording of this buffer: its cameras write their images into it; the frames
    // are written by the consumer that takes them (FrameConsumer), not here.
    void SetHdfWriter(std::shared_ptr<HdfWriter> writer, const std::string& fileName,
                      const std::string& datasetName);
    std::shared_ptr<HdfWriter> GetHdfWriter(std::string& fileName, std::string& datasetName);
    bool GetVideoBuffers(std::vector<std::shared_ptr<VideoBufferHandler>>& buffers, int32_t& count);
    void StopVideoBuffers();
    // Wakes the acquisition loop's idle wait (a new request was queued).
    void WakeAcquisition();

    // Transfer accounting.
    void SetFrameLimit(int32_t frames);
    void StartTransfers();
    bool IsActive();
    bool CountFrame();
    // The run has counted its last frame (its transfers may still be ending).
    bool HasReachedFrameLimit();
    void ReleaseSlot();

    // The key of this buffer in the notifier's records and in StateManager.
    uint64_t GetKey() const;

    // The property set with shared ownership: whoever keeps it (a result holder that forwards
    // property queries) keeps a pointer that stays valid after the buffer is gone.
    std::shared_ptr<VisualizationProperties> ShareProperties() override;

    // N * NrChn * Mult * 2 in 64 bits; false when the product does not fit.
    static bool FrameBytes(uint64_t n, uint64_t nrChn, uint64_t mult, uint64_t& bytes);
    // The bytes of one raw frame when a ring can hold it: 1 to kMaxRingBytes. The same bound
    // lets a data port send the frame as one block (signed 32-bit sizes).
    static bool RingFrameBytes(int64_t n, uint64_t nrChn, uint64_t mult, uint64_t& bytes);

protected:
    // Producer side: the frame in `slot` is complete.
    void PutFrame(const uint16_t* frame, int32_t slot);
    uint8_t* SlotAddress(int32_t slot) { return m_slots.get() + SlotOffset(slot); }
    uint64_t SlotOffset(int32_t slot) const { return static_cast<uint64_t>(slot) * m_frameSize; }
    void SetState(int32_t state);
    // For frames that carry no running counter; before the thread starts.
    void DisableCounterCheck() { m_counterCheck = false; }
    // Waits at most the idle interval, or until Stop or WakeAcquisition.
    void IdleWait();
    void ReportActivity(uint32_t packets);
    DeviceHandler* GetDevice() const { return m_device; }
    Observer* GetRegistry() const { return m_registry; }

    // Transfer counters; guarded by m_transferMutex, signalled through m_transferCondition.
    std::mutex m_transferMutex;
    std::condition_variable m_transferCondition;
    int32_t m_transfersAllowed = 0;
    int32_t m_freeSlots = 0;
    int32_t m_framesToSubmit = 0;

    // Slot indexes of stored frames not yet consumed, oldest first; guarded by m_queueMutex.
    std::mutex m_queueMutex;
    std::deque<int32_t> m_queue;
    std::condition_variable m_frameQueued;  // with m_queueMutex

private:
    void GrabVideoFrames();
    // Attaches a camera buffer per open camera and starts the thread of each that initialised.
    void AttachCameras(bool latestOnly);
    std::shared_ptr<VideoBufferHandler> GetVideoBuffer(int index);
    // The counted frames have reached a set limit; m_counterMutex held.
    bool LimitReached() const { return m_frameLimit != 0 && m_frameCount >= m_frameLimit; }

    static constexpr int kIdleIntervalMs = 1000;

    Observer* m_registry;     // not owned
    DeviceHandler* m_device;  // not owned; outlives the buffer
    std::shared_ptr<BufferProperties> m_properties;
    uint32_t m_n;
    uint32_t m_nrChn;
    uint32_t m_mult;
    int32_t m_slotCount = 0;
    int32_t m_transferCount = 0;
    bool m_keepAlive;
    uint32_t m_frameSize = 0;

    std::mutex m_historyMutex;
    RingViewer m_viewer;  // guarded by m_historyMutex (and m_queueMutex where it reads the queue)

    std::mutex m_stateMutex;
    int32_t m_state = kNotStarted;                                    // guarded by m_stateMutex
    std::vector<std::shared_ptr<VideoBufferHandler>> m_videoBuffers;  // guarded by m_stateMutex

    FrameMemory::Block m_slots;
    std::unique_ptr<uint64_t[]> m_timestamps;

    // Camera buffers attached at construction; list, dividers and threads are fixed after it.
    std::vector<std::thread> m_cameraThreads;
    std::vector<int32_t> m_cameraDividers;
    std::atomic<bool> m_videoFlag{false};

    std::mutex m_counterMutex;
    int32_t m_frameCount = 0;  // guarded by m_counterMutex
    int32_t m_frameLimit = 0;  // guarded by m_counterMutex
    bool m_active = false;     // guarded by m_counterMutex

    std::mutex m_recordingMutex;
    std::shared_ptr<HdfWriter> m_recording;  // guarded by m_recordingMutex
    std::string m_recordingFile;
    std::string m_recordingDataset;

    // Producer-thread state.
    uint16_t m_expectedCounter = 1;
    bool m_counterCheck = true;
    int32_t m_lastFillLevel = 0;

    std::mutex m_consumerMutex;
    std::weak_ptr<ThreadBase> m_consumer;  // guarded by m_consumerMutex

    std::mutex m_idleMutex;
    std::condition_variable m_idleCondition;
    bool m_wakeRequested = false;  // guarded by m_idleMutex
};
