#pragma once
// The access object of one live device, held by value in its DeviceHandler: the device's frame
// buffer and its "BufferHandler" thread, the queue of acquisition requests that the buffer's
// loop consumes, the device's open data port and its thread, and the per-client settings for the
// next buffer, port or file.
// Threading: client threads call the operations; the buffer thread pops requests; ports call
// StopBuffer from their own threads when they end. The buffer mutex serialises buffer creation
// and guards the buffer and its thread; the request mutex guards the queue; the port mutex the
// data port and its thread; the file mutex the file-through-port flag. Strong pointers taken
// from the weak ones are always let go outside these mutexes: the last one may end a port, its
// buffer and the device with it. Settings are atomics written by the client thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "access/Access.h"

class BufferHandler;
class DataPort;
class DeviceHandler;
class RetiredThreads;

class LiveAccess : public Access {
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
    static constexpr const char* kPortNotOpened = "DataPort couldn't be opened. ";
    static constexpr const char* kPortStillActive = "DataPort is still active.";
    static constexpr const char* kNoSettings = "No settings available.";
    static constexpr const char* kRawPortFailed = "Creation of Raw Data Port failed.";
    static constexpr const char* kPortFailed = "DataPort failed.";
    static constexpr const char* kRawPortDebugName = "Raw Data Port";
    static constexpr const char* kVideoPortDebugName = "Video Port";
    static constexpr const char* kInternalBufferName = "Internal Buffer: ";
    static constexpr const char* kDataPortBufferName = "Dataport: ";

    LiveAccess(Observer* registry, DeviceHandler* owner);
    ~LiveAccess() override;

    // Per-client settings for the next buffer, port or file.
    void SetBufferSize(uint32_t frames) { m_bufferSize = frames; }
    void SetUsbNrTx(uint32_t transfers) { m_usbNrTx = transfers; }
    void SetFileFlushCount(uint32_t count) { m_fileFlushCount = count; }
    void SetKeepDataPortAlive(bool keep) { m_keepDataPortAlive = keep; }
    uint32_t GetBufferSize() const { return m_bufferSize; }
    uint32_t GetUsbNrTx() const { return m_usbNrTx; }
    uint32_t GetFileFlushCount() const { return m_fileFlushCount; }
    bool GetKeepDataPortAlive() const { return m_keepDataPortAlive; }

    // Opens the device's raw data port for the client at clientHost (the only peer its client
    // endpoint takes): the empty text and the port number, camera stream count, chirps per
    // frame and frame size in bytes; else "DataPort couldn't be opened. " and the reason.
    std::string OpenDataPort(uint32_t packets, const std::string& clientHost, uint32_t& port,
                             uint32_t& videoCount, uint32_t& mult, uint32_t& frameSize);
    // The same with the user's extension in front of the client.
    std::string OpenExtensionPort(uint32_t packets, const std::string& clientHost, uint32_t& port,
                                  uint32_t& videoCount, uint32_t& mult, uint32_t& frameSize);
    std::string CreateDataPort(bool withExtension, uint32_t packets, const std::string& clientHost,
                               SocketAddress& first, SocketAddress& second, uint32_t& cameraCount,
                               uint32_t& mult, uint32_t& frameSize, bool logAllowed);
    // Takes the port numbers, creates and starts the buffer, makes the raw port and starts its
    // thread. On failure nothing it started is left running and every number is given back.
    bool CreateRawPort(uint32_t packets, bool internal, bool extra, bool second, bool extraVideo,
                       bool addVideo, const std::string& clientHost, SocketAddressList& dataPorts,
                       SocketAddressList& cameraPorts);
    bool StartExtension(const SocketAddress& input, const SocketAddress& inputCameraBase,
                        bool internal, bool extra, uint32_t cameraCount,
                        SocketAddressList& dataPorts, SocketAddressList& cameraPorts,
                        uint32_t& chirpsPerFrame, uint32_t& frameSize) override;
    bool GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                      uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                      uint32_t nameSize) override;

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
    std::weak_ptr<DataPort> GetDataPort();
    bool IsBufferGone();
    bool IsBufferActiveOn(uint8_t endpoint);
    bool IsDataPortFinished();
    bool IsFileFinished();

    std::shared_ptr<RangeProfileData> GetRangeProfileData() override;
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() override;
    std::shared_ptr<DetectionListData> GetDetectionListData() override;
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() override;

private:
    // Frame and ring sizes of the current settings fit what a buffer and a port can hold.
    bool SizesAreSound() const;
    // Stops the port (when it lives) and joins its thread; the port's numbers go back with it.
    void StopDataPort();
    // Undoes a failed raw-port creation after the buffer was started.
    void GiveUpBuffer(const std::shared_ptr<BufferHandler>& buffer);
    bool IsFileWriterAlive();
    RetiredThreads* Retired() const;

    DeviceHandler* m_owner;  // the handler that contains this object
    std::atomic<uint32_t> m_bufferSize{1};
    std::atomic<uint32_t> m_usbNrTx{1};
    std::atomic<uint32_t> m_fileFlushCount{0};
    std::atomic<bool> m_keepDataPortAlive{false};

    std::mutex m_bufferMutex;
    std::weak_ptr<BufferHandler> m_buffer;  // guarded by m_bufferMutex
    std::thread m_bufferThread;             // guarded by m_bufferMutex

    std::mutex m_requestMutex;
    std::deque<std::pair<uint32_t, uint32_t>> m_requests;  // guarded by m_requestMutex

    std::mutex m_portMutex;
    std::weak_ptr<DataPort> m_dataPort;  // guarded by m_portMutex
    std::thread m_dataPortThread;        // guarded by m_portMutex
    uint32_t m_dataPortLevel = 0;        // guarded by m_portMutex

    std::mutex m_fileMutex;
    bool m_fileThroughPort = false;  // guarded by m_fileMutex
    // UNBUILT: the file writer and the file sink (weak pointers and their threads) come with the
    // recording step.
};
