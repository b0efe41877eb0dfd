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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/Access.h"
#include "access/DataPortInfo.h"
#include "recording/HdfVideoInfo.h"

class BufferHandler;
class DataPort;
class DeviceHandler;
class FileSink;
class HdfWriter;
class RangeProfilePort;
class FileWriter;
class RangeProfileFileWriter;
class RetiredThreads;
class ThreadBase;

class LiveAccess : public Access {
public:
    // Start-request kinds.
    static constexpr uint32_t kStartRequest = 0;
    static constexpr uint32_t kEndRequest = 1;
    // Parameters of a library chain that fit one request.
    static constexpr uint32_t kMaxLibraryParameters = 100;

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
    // Texts of the computation-level ports.
    static constexpr const char* kLevelPortNotOpened = " Port couldn't be opened. ";
    static constexpr const char* kNoPortAvailable = "No port available.";
    static constexpr const char* kBufferCreationFailed = "Buffer creation failed.";
    static constexpr const char* kStartingBufferFailed = "Starting buffer failed.";
    static constexpr const char* kThreadCreationFailed = "Thread creation failed.";
    static constexpr const char* kLevelPortFailed = "Data Port failed.";
    static constexpr const char* kRawLevelPortFailed = "Data Port couldn't be opened.";
    static constexpr const char* kLevelPortSuffix = " Port";
    static constexpr const char* kFileNoSettings =
        "File couldn't be created. No settings available.";
    static constexpr const char* kFileAlreadyCreated = "File is already created.";
    static constexpr const char* kFileNoBuffer =
        "File couldn't be created. Buffer creation failed.";
    static constexpr const char* kInvalidLevel = "Invalid computation level given.";
    static constexpr const char* kFileCreationFailed = "File creation failed.";
    static constexpr const char* kFileThreadFailed =
        "File Creation failed. Thread Creation failed.";
    static constexpr const char* kFileStartFailed = "File Creation failed. Start Buffer failed.";
    static constexpr const char* kFileNotCreated = "File couldn't be created.";
    static constexpr const char* kFileBadSizes = "File creation failed. Invalid recording format.";
    static constexpr const char* kFileComputationFailed =
        "File couldn't be created. Computation failed. ";
    static constexpr const char* kFileExtensionError = "File couldn't be created. Extension error.";
    static constexpr const char* kLogNotCreated = "Logfile couldn't be created.";
    static constexpr const char* kLogFileDebugName = "Log-File ";
    static constexpr const char* kCreateFileDebugName = "Create File ";
    // How long a log sink may take to end with the ports it records once they are stopped.
    static constexpr std::chrono::milliseconds kSinkEndWait{5000};
    // Recording modes of CreateFile.
    static constexpr uint32_t kPlainFile = 0;
    static constexpr uint32_t kExtensionFile = 1;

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
    // Opens a port for the client at clientHost that streams computation level 2 (range
    // profile), 3 (range-Doppler), 4 (detection list) or 5 (target tracker); any other level is
    // the raw port. The empty text and the port number, camera stream count, chirps per block
    // and block size in bytes; else the reason.
    std::string OpenPort(uint32_t level, bool withExtension, uint32_t packets,
                         const std::string& clientHost, uint32_t& port, uint32_t& cameraCount,
                         uint32_t& chirpsPerFrame, uint32_t& frameSize);
    std::string OpenLevelPort(uint32_t level, bool withExtension, bool portMode, uint32_t packets,
                              const std::string& clientHost, SocketAddress& first,
                              SocketAddress& second, uint32_t& cameraCount,
                              uint32_t& chirpsPerFrame, uint32_t& frameSize, bool logAllowed);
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

    // Waits (up to kStoppedBufferWait) until a buffer that was told to stop has gone.
    void WaitForStoppedBuffer();
    // Looks at `pending` every few milliseconds until it is false or kStoppedBufferWait is up.
    static void WaitWhile(const std::function<bool()>& pending);
    // Makes, starts and registers the device's buffer; empty when one lives or it failed.
    std::shared_ptr<BufferHandler> CreateBuffer(bool addVideo, bool logAllowed, bool extraVideo);
    // Queues a run of `packets` frames (0 = unlimited); the empty text on success.
    std::string StartBuffer(uint32_t packets);
    std::string RestartTransfers(uint32_t packets);
    // Stops the buffer (and its consumer); the empty text, or "Buffer not yet created.".
    std::string StopBuffer();
    // A data port's thread at its end: stops the buffer once the open of that port is complete
    // (or the port was stopped), so that the end cannot stop stages the open is still starting.
    void EndOfDataPort(const std::function<bool()>& portStopped);
    // Stops every thread of the device and joins it.
    void StopAll();
    void CloseDataPort();
    // Records the device into a new recording named from `name`: the empty text and the full
    // file name, else why not. frameLimit 0 records until the file is closed.
    std::string CreateFile(const std::string& name, uint32_t mode, std::string& fileName,
                           uint32_t packets, uint32_t frameLimit);
    // Ends the recording; returns once the file is closed and complete.
    std::string CloseFile();

    // Makes and starts the file sink that records a stage's log endpoint (sinkAddress) and,
    // with a camera base, the cameras of the buffer or of the extension. A sink whose recording
    // cannot be made still takes the stream, so the stage never waits for a reader.
    bool CreateLogSink(const std::string& activityName, const SocketAddress& sinkAddress,
                       const SocketAddress* cameraBase, const std::string& logFileName,
                       uint32_t kind, uint32_t size, bool split, const std::string& datasetName,
                       const std::string& extensionPath, bool camerasFromExtension,
                       uint32_t parameterCount, const double* parameters);

    // A recording for a data-port log, made from the recording settings and the owner's
    // parameters; created tells whether the file was made (the writer is returned either way).
    std::shared_ptr<HdfWriter> CreateLogWriter(bool& created,
                                               const std::shared_ptr<BufferHandler>& buffer,
                                               const std::string& name, bool video, bool raw);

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
    // CreateDataPort's steps; the ends of the ports they start wait until they are done.
    std::string OpenPortAndStages(bool withExtension, uint32_t packets,
                                  const std::string& clientHost, SocketAddress& first,
                                  SocketAddress& second, uint32_t& cameraCount, uint32_t& mult,
                                  uint32_t& frameSize, bool logAllowed);
    // The level opener of levels 2 to 5: ports, buffer, port object and its thread. On failure
    // nothing it started is left running and every number is given back.
    std::string OpenComputedPort(uint32_t level, uint32_t packets, bool internal, bool withCameras,
                                 const std::string& clientHost, SocketAddressList& dataPorts,
                                 SocketAddressList& cameraPorts, uint32_t& chirpsPerFrame,
                                 uint32_t& frameSize, bool logAllowed);
    // The log of a computation port made before its thread starts: the buffer's raw log when
    // one is attached, else the level the recording settings ask for, when the port computes it.
    void AttachLevelLog(const std::shared_ptr<RangeProfilePort>& port,
                        const std::shared_ptr<BufferHandler>& buffer, uint32_t level,
                        bool withCameras, bool logAllowed);
    // Frame and ring sizes of the current settings fit what a buffer and a port can hold.
    bool SizesAreSound() const;
    // Stops the port (when it lives) and joins its thread; the port's numbers go back with it.
    void StopDataPort();
    // Starts the thread of a port just made on the started buffer once the thread of the port
    // before it has ended, and makes it the device's data port of `level` (0 raw, else the
    // computation level - 1); false, with nothing started, when no thread could be made.
    bool StartPortThread(const std::shared_ptr<DataPort>& port,
                         const std::shared_ptr<BufferHandler>& buffer,
                         const std::string& threadName, uint32_t level);
    // A started port in the extension debug tree, as `name`, with its camera streams.
    void AddPortDebugNodes(DataPort& port, const std::string& name,
                           const SocketAddressList& dataPorts, const SocketAddressList& cameraPorts,
                           bool withCameras);
    // Undoes a failed raw-port creation after the buffer was started.
    void GiveUpBuffer(const std::shared_ptr<BufferHandler>& buffer);
    // The data port an open has just started, with its first numbers and camera count; empty,
    // with the buffer stopped and the numbers given back, when the port already ended.
    std::shared_ptr<DataPort> TakeOpenedPort(bool withCameras, const SocketAddressList& dataPorts,
                                             const SocketAddressList& cameraPorts,
                                             SocketAddress& first, SocketAddress& second,
                                             uint32_t& cameraCount);
    bool IsFileWriterAlive();
    // The recording through the extension's port (the sink on its output).
    std::string CreateExtensionFile(const std::string& name, uint32_t selection,
                                    std::string& fileName, uint32_t packets);
    // Undoes a recording through the extension's port that failed after its port opened.
    void GiveUpExtensionFile();
    // Camera streams of the buffer (or of the extension's outputs) for a sink at cameraBase.
    void AddBufferCameras(const SocketAddress& cameraBase, bool split,
                          std::vector<DataPortInfo>& ports, std::vector<HdfVideoInfo>& cameras);
    void AddExtensionCameras(const SocketAddress& cameraBase, std::vector<DataPortInfo>& ports,
                             std::vector<HdfVideoInfo>& cameras);
    bool StartSink(const std::shared_ptr<FileSink>& sink);
    // Asks the sink to end; its first stream ends with the port it records.
    void StopSink();
    // Joins the sink's thread: its recording is closed when this returns. The ports it records
    // have been stopped; a first connection that still has not ended after kSinkEndWait is
    // ended, so no close, open or server stop waits for good.
    void JoinSink();
    bool IsSinkAlive();
    // The open data port when it computes levels; holders of viewers come from it.
    std::shared_ptr<RangeProfilePort> GetLevelPort();
    // Stops the file writer and joins its thread; the recording is closed when this returns.
    void StopFileWriter();
    // The running recording when it computes levels (its holders serve viewers); empty
    // otherwise.
    std::shared_ptr<RangeProfileFileWriter> GetLevelFileWriter();
    RetiredThreads* Retired() const;
    // Asks the data port to end after an extension process ended by itself.
    void EndPortOfExtension();
    // Ends what a failed data-port open started after its raw port: port, sink, processes,
    // buffer and numbers.
    void GiveUpDataPort();
    // The extension-port activity of the data-port library's level (0: the plain extension).
    void AddExtensionPortActivity(int level, uint64_t ownerKey, uint64_t portKey, int portNumber);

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

    static constexpr std::chrono::milliseconds kStoppedBufferWait{2000};

    std::mutex m_openMutex;
    std::condition_variable m_openDone;
    int m_opening = 0;  // guarded by m_openMutex: data-port opens under way

    std::mutex m_fileWriterMutex;
    std::weak_ptr<FileWriter> m_fileWriter;  // guarded by m_fileWriterMutex
    std::thread m_fileWriterThread;          // guarded by m_fileWriterMutex
    uint32_t m_fileWriterLevel = 0;          // guarded by m_fileWriterMutex

    std::mutex m_sinkMutex;
    std::weak_ptr<FileSink> m_sink;  // guarded by m_sinkMutex
    std::thread m_sinkThread;        // guarded by m_sinkMutex
};
