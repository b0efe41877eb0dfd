#pragma once
// The access object of one live device, held by value in its DeviceHandler: the device's frame
// buffer and its "BufferHandler" thread, the queue of acquisition requests that the buffer's
// loop consumes, the frame geometry and the per-client settings for the next buffer.
// Threading: client threads call the operations; the buffer thread pops requests. The buffer
// mutex serialises buffer creation and the thread handle; the request mutex guards the queue.
// Settings are plain values written by the client thread that owns the device.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class BufferHandler;
class DeviceHandler;
class Observer;
class RangeProfileData;
class RangeDopplerData;
class DetectionListData;
class TargetTrackerData;

class LiveAccess {
public:
    // Start-request kinds.
    static constexpr uint32_t kStartRequest = 0;
    static constexpr uint32_t kEndRequest = 1;

    static constexpr const char* kBufferNotCreated = "Buffer not yet created.";
    static constexpr const char* kBufferRunning = "Buffer is already running.";
    static constexpr const char* kRestartFailed = "Restarting failed.";
    static constexpr const char* kNotActive = "Data Port or File Creation not active.";
    static constexpr const char* kNoFile = "File not yet created or already closed.";
    static constexpr const char* kBufferThreadName = "BufferHandler";

    LiveAccess(Observer* registry, DeviceHandler* owner);
    ~LiveAccess();
    LiveAccess(const LiveAccess&) = delete;
    LiveAccess& operator=(const LiveAccess&) = delete;

    // Geometry and per-client settings for the next buffer, port or file.
    void SetN(uint32_t n) { m_n = n; }
    void SetNrChn(uint32_t nrChn) { m_nrChn = nrChn; }
    void SetStrtIdx(uint32_t strtIdx) { m_strtIdx = strtIdx; }
    void SetStopIdx(uint32_t stopIdx) { m_stopIdx = stopIdx; }
    void SetMult(uint32_t mult) { m_mult = mult; }
    void SetAppendTimestamp(bool append) { m_appendTimestamp = append; }
    void SetBufferSize(uint32_t frames) { m_bufferSize = frames; }
    void SetUsbNrTx(uint32_t transfers) { m_usbNrTx = transfers; }
    void SetFileFlushCount(uint32_t count) { m_fileFlushCount = count; }
    void SetKeepDataPortAlive(bool keep) { m_keepDataPortAlive = keep; }
    uint32_t GetMult() const { return m_mult; }
    uint32_t GetBufferSize() const { return m_bufferSize; }
    uint32_t GetUsbNrTx() const { return m_usbNrTx; }
    uint32_t GetFileFlushCount() const { return m_fileFlushCount; }
    bool GetKeepDataPortAlive() const { return m_keepDataPortAlive; }
    bool GetAppendTimestamp() const { return m_appendTimestamp; }

    // Makes, starts and registers the device's buffer; empty when one lives or it failed.
    std::shared_ptr<BufferHandler> CreateBuffer(bool addVideo, bool logAllowed, bool extraVideo);
    // Queues a run of `packets` frames (0 = unlimited); the empty text on success.
    std::string StartBuffer(uint32_t packets);
    std::string RestartTransfers(uint32_t packets);
    // Stops the buffer (and its consumer); the empty text, or "Buffer not yet created.".
    std::string StopBuffer();
    // Stops every thread of the device and joins it.
    void StopAll();
    void CloseDataPort();
    std::string CloseFile();

    std::pair<uint32_t, uint32_t> PopStartRequest();
    size_t GetStartRequestCount();

    std::weak_ptr<BufferHandler> GetBuffer();
    bool IsBufferGone();
    bool IsBufferActiveOn(uint8_t endpoint);
    bool IsDataPortFinished();
    bool IsFileFinished();

    std::shared_ptr<RangeProfileData> GetRangeProfileData();
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData();
    std::shared_ptr<DetectionListData> GetDetectionListData();
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData();

private:
    void JoinBufferThread();

    Observer* m_registry;    // not owned
    DeviceHandler* m_owner;  // the handler that contains this object
    bool m_appendTimestamp = false;
    uint32_t m_n = 1;
    uint32_t m_nrChn = 1;
    uint32_t m_mult = 1;
    uint32_t m_strtIdx = 0;
    uint32_t m_stopIdx = 1;
    uint32_t m_bufferSize = 1;
    uint32_t m_usbNrTx = 1;
    uint32_t m_fileFlushCount = 0;
    bool m_keepDataPortAlive = false;

    std::mutex m_bufferMutex;
    std::weak_ptr<BufferHandler> m_buffer;  // guarded by m_bufferMutex
    std::thread m_bufferThread;             // guarded by m_bufferMutex

    std::mutex m_requestMutex;
    std::deque<std::pair<uint32_t, uint32_t>> m_requests;  // guarded by m_requestMutex
};
