#pragma once
// The server's side of the link to the extension processes of one data source (a live device
// or a client's replay); one per access object. It attaches the source to a message window,
// starts "KorvanteExtension" from the extensions folder with a command line that describes the
// source, its ports and its parameters, waits up to 4000 ms for the first reply (a status code
// or a description of the outputs), opens the shared-memory channel of a level start, hands the
// blocks to result holders and ends its processes when stopped.
//
// Everything the extension process sends is untrusted: a reply is read into a zeroed block of
// 1240 bytes, counts are clamped, a channel size of 0 or above the handler's limit is refused.
//
// How the access objects drive it (a live device's data ports and a client's replays): construct
// it with the Observer and attach it once (AttachDevice from the live access, AttachFile from a
// client's file access, whose reader the level holders then take their properties from; a
// replay sets replay mode around its starts). A data-port chain stage calls
// StartLevelExtension(level, the previous stage's first address, its own port list, N, NrChn,
// ..., dataPort true, the data-port library's parameters, replay flag) and, on success,
// ExtensionDebug::ReportLevelPorts; the client then connects to the list's first port, which the
// extension process serves, and the level's holder (GetRangeProfileData ...) fills from the
// channel. The user's extension is StartExtension(0, input, camera base, ports, camera ports,
// N, NrChn, cameras, records) followed by ExtensionDebug::ReportExtensionPorts. On failure the
// port's error text ends with GetStatusText(). StopBuffer, CloseDataPort, StopAll and a replay's
// stop call StopExtension, those that end the processes' input first after ExpectEnd.
// SetProcessEndHandler tells the owner when a process dies on its own.
//
// Threading: starts, stops and queries run on the access objects' threads (one start at a time
// per object); ReceiveCopyData, ReceiveData and ProcessEnded run on the "WindowHandler" thread.
// m_replyMutex guards the reply state, m_holderMutex the holders and open channels,
// m_processMutex the process list. None of them is held while another of this object is taken,
// nor while the WindowHandler is called. m_endMutex guards the end handler and is held while it
// runs (on the "WindowHandler" thread), so resetting the handler waits for a call in progress.
#include "computation/ExtensionReceivers.h"
#include "core/SocketAddress.h"
#include "platform/ChildProcess.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class DetectionListData;
class DeviceHandler;
class HdfReaderGetter;
class Observer;
class RangeDopplerData;
class RangeProfileData;
class TargetTrackerData;
class WindowHandler;

// One camera (or output) record of the extension interface: 120 bytes.
struct ExtensionCameraRecord {
    uint32_t rows = 0;
    uint32_t cols = 0;
    uint32_t channels = 0;
    uint32_t type = 0;
    uint32_t rate = 0;
    char name[100] = {};
};
static_assert(sizeof(ExtensionCameraRecord) == 120, "the record layout is fixed");

class DataExtension : public VisualizationDataReceiver,
                      public CopyDataReceiver,
                      public ProcessEndReceiver {
public:
    // Status codes as the extension process reports them; 10 is the server's own text.
    enum ExtensionStatus : uint32_t {
        kNoStatus = 0,
        kInvalidPath = 1,
        kInvalidConfiguration = 2,
        kLoadingFailed = 3,
        kFunctionsMissing = 4,
        kInvalidVersion = 5,
        kCreationFailed = 6,
        kInitializationFailed = 7,
        kThreadFailed = 8,
        kCameraFailed = 9,
        kOwnText = 10,
    };

    // Reply kinds (dwData of the message).
    static constexpr uint64_t kDescriptionReply = 0;
    static constexpr uint64_t kStatusReply = 1;

    static constexpr size_t kDescriptionBytes = 1240;
    static constexpr uint32_t kMaxOutputs = 9;
    static constexpr uint32_t kMaxParameters = 100;
    static constexpr std::chrono::milliseconds kReplyWait{4000};
    // The wait for a started process's first reply, kReplyWait unless a test host shortens it
    // (process-wide; read at each start).
    static void SetReplyWait(std::chrono::milliseconds wait);
    static std::chrono::milliseconds GetReplyWait();

    // Description block offsets.
    static constexpr size_t kMultOffset = 0;
    static constexpr size_t kChannelSizeOffset = 8;
    static constexpr size_t kOutputCountOffset = 12;
    static constexpr size_t kOutputsOffset = 16;
    static constexpr size_t kValuesOffset = 1096;
    static constexpr size_t kXStartOffset = 1136;
    static constexpr size_t kXEndOffset = 1144;
    static constexpr size_t kXCountOffset = 1152;
    static constexpr size_t kYStartOffset = 1160;
    static constexpr size_t kYEndOffset = 1168;
    static constexpr size_t kYCountOffset = 1176;

    static constexpr const char* kNotConfigured = "Extension is not fully configured.";
    static constexpr const char* kStartFailed = "Starting KorvanteExtension.exe failed.";
    static constexpr const char* kCommunicationFailed = "Communication failed.";
    static constexpr const char* kInvalidDescription = "Invalid extension description.";
    static constexpr const char* kProcessEnded = "KorvanteExtension ended unexpectedly";
    static constexpr const char* kProgramItem = "KorvanteExtension";
    static constexpr const char* kReplayItem = "false";
    // The environment variable through which a process learns the only address a peer of the
    // endpoints it serves a client on may come from (B[0] and the camera ports from D[0]); empty
    // when the start faces no client: then every endpoint takes peers of this computer only.
    static constexpr const char* kClientHostVariable = "KORVANTE_CLIENT_HOST";

    explicit DataExtension(Observer* observer);
    // Stops the extension, removes the window and releases the holders.
    ~DataExtension() override;
    DataExtension(const DataExtension&) = delete;
    DataExtension& operator=(const DataExtension&) = delete;

    // Binds the link to a live device or to the client connection that owns a replay; the
    // source gets a fresh instance id and its message window.
    void AttachDevice(DeviceHandler* device);
    void AttachFile(HdfReaderGetter* client);
    bool IsAttached() const { return m_attached; }
    // A counter, unique among the sources of all servers running on this machine.
    uint64_t GetInstanceId() const { return m_instanceId; }
    void SetReplayMode(bool on) { m_replayMode = on; }
    // The address of the client session whose port the next starts serve; empty for none. Set
    // by the owner around a client's open (see kClientHostVariable).
    void SetClientHost(const std::string& host);

    // The user's extension of entry key (the access objects pass 0). Cameras: records of
    // cameraCount cameras, or none. On success mult and channelSize describe the outputs. Its
    // endpoints face the client set with SetClientHost, if any.
    bool StartExtension(int32_t key, const SocketAddress& inputA, const SocketAddress& inputC,
                        const SocketAddressList& listB, const SocketAddressList& listD, uint32_t N,
                        uint32_t NrChn, int32_t cameraCount, const ExtensionCameraRecord* records,
                        uint32_t& mult, uint32_t& channelSize);
    // The library of one computation level (2 to 5) delivering its frames through the channel
    // of that level. paramCount is the capacity of params on entry. facesClient: listB's first
    // endpoint serves the client set with SetClientHost (else the next stage on this computer).
    bool StartLevelExtension(uint32_t level, const SocketAddress& inputA,
                             const SocketAddressList& listB, uint32_t N, uint32_t NrChn,
                             uint32_t& mult, uint32_t& channelSize, uint32_t& paramCount,
                             double* params, bool dataPort, uint32_t callerCount,
                             const double* callerParams, bool replay, bool facesClient);
    // Closes every channel, drops the holders, ends and reaps the processes and removes the
    // shared-memory and semaphore names of the source.
    void StopExtension();

    std::string GetStatusText();
    void SetStatusText(const std::string& text);
    // Output record index 0 to 8 of the last description; zeros otherwise.
    void GetOutputInfo(uint32_t index, uint32_t& value, uint32_t& cols, uint32_t& rows,
                       uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                       size_t nameSize);

    std::shared_ptr<RangeProfileData> GetRangeProfileData();
    std::shared_ptr<RangeDopplerData> GetRangeDopplerData();
    std::shared_ptr<DetectionListData> GetDetectionListData();
    std::shared_ptr<TargetTrackerData> GetTargetTrackerData();

    // Processes started and not yet ended.
    size_t GetProcessCount();
    // The owner is about to end what the processes read and then stop them: a process that
    // ends with exit code 0 from now on ends with its input, as asked (nothing reported, no end
    // handler), until StopExtension.
    void ExpectEnd();
    // At the end of what the processes read: they pass on what they hold and end by
    // themselves (ExpectEnd). endInput then ends their input (a process may end as soon as it
    // sees that). Waits until none is left, the deadline has passed or StopExtension runs; true
    // when every process ended. StopExtension ends the drain.
    bool DrainProcesses(const std::function<void()>& endInput,
                        std::chrono::steady_clock::time_point deadline);
    // Called on the "WindowHandler" thread after a process of this source ended by itself and
    // was reaped and reported, with its exit status (exit code, or 128 + signal). The port or
    // replay that owns the source ends on it; it must not stop the extension from inside.
    void SetProcessEndHandler(std::function<void(int status)> handler);

    void ReceiveCopyData(const CopyData& data) override;
    void ReceiveData(uint8_t kind, const void* block, uint32_t size) override;
    void ProcessEnded(int descriptor) override;

    // The command line of a start: the text for logs and tests, and its items as arguments.
    struct CommandLineInput {
        uint64_t instanceId = 0;
        SocketAddress inputA;
        SocketAddressList listB;
        uint32_t N = 0;
        uint32_t NrChn = 0;
        int32_t recordCount = 0;
        // Cameras: written only with records and a record count of at least 1.
        SocketAddress inputC;
        SocketAddressList listD;
        const ExtensionCameraRecord* records = nullptr;
        std::string library;
        uint32_t selection = 0;  // or the level
        std::vector<double> parameters;
        bool replay = false;
    };
    struct CommandLine {
        std::string text;
        std::vector<std::string> arguments;
    };
    static CommandLine BuildCommandLine(const CommandLineInput& input);
    static std::string StatusText(uint32_t code, const std::string& ownText);

private:
    enum class Outcome { Reply, NotStarted, NoLink, NoReply };

    void Attach(DeviceHandler* device, HdfReaderGetter* client);
    void ResetReply();
    // Listens, starts the process, waits for its reply and stops listening. clientHost: what
    // the process learns through kClientHostVariable.
    Outcome RunProcess(const CommandLine& line, const std::string& clientHost);
    std::string GetClientHost();
    // Ends the process of a start that failed.
    void EndStartProcess();
    bool DescriptionIsUsable(uint32_t& mult, uint32_t& channelSize);
    void MakeHolder(uint32_t level, uint32_t N, uint32_t NrChn, uint32_t mult,
                    uint32_t channelSize);
    uint32_t BlockWord(size_t offset) const;  // caller holds m_replyMutex
    double BlockDouble(size_t offset) const;  // caller holds m_replyMutex
    void ReportEnd(pid_t pid, int status);
    std::shared_ptr<WindowHandler> Handler() const;

    Observer* m_observer;  // not owned
    DeviceHandler* m_device = nullptr;
    HdfReaderGetter* m_client = nullptr;
    uint64_t m_instanceId = 0;
    bool m_attached = false;
    bool m_windowAdded = false;
    bool m_replayMode = false;
    std::atomic<bool> m_everStarted{false};

    std::mutex m_replyMutex;
    std::condition_variable m_replyCondition;
    bool m_replyReceived = false;                         // guarded by m_replyMutex
    int32_t m_replyKind = -1;                             // guarded by m_replyMutex
    uint32_t m_statusCode = kNoStatus;                    // guarded by m_replyMutex
    std::string m_statusText;                             // guarded by m_replyMutex
    std::array<uint8_t, kDescriptionBytes> m_block = {};  // guarded by m_replyMutex
    int m_startDescriptor = -1;                           // guarded by m_replyMutex
    pid_t m_startPid = -1;                                // guarded by m_replyMutex
    bool m_startProcessEnded = false;                     // guarded by m_replyMutex
    std::string m_clientHost;                             // guarded by m_replyMutex

    std::mutex m_holderMutex;
    std::shared_ptr<RangeProfileData> m_rangeProfile;    // guarded by m_holderMutex
    std::shared_ptr<RangeDopplerData> m_rangeDoppler;    // guarded by m_holderMutex
    std::shared_ptr<DetectionListData> m_detectionList;  // guarded by m_holderMutex
    std::shared_ptr<TargetTrackerData> m_targetTracker;  // guarded by m_holderMutex
    std::set<uint8_t> m_openChannels;                    // guarded by m_holderMutex

    std::mutex m_processMutex;
    std::condition_variable m_processesChanged;  // with m_processMutex: a process went
    std::vector<ChildProcess> m_processes;       // guarded by m_processMutex
    bool m_endExpected = false;                  // guarded by m_processMutex

    std::mutex m_endMutex;
    std::function<void(int)> m_endHandler;  // guarded by m_endMutex, held while it runs
};
