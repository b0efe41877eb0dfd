// File sinks of a live device: the log of a data-port stage and the recording of what the
// extension process computes.
#include <system_error>
#include <vector>

#include "access/DataPort.h"
#include "access/FileSink.h"
#include "access/LiveAccess.h"
#include "access/RangeProfilePort.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "acquisition/VideoBufferHandler.h"
#include "computation/ExtensionManager.h"
#include "core/Observer.h"
#include "core/RetiredThreads.h"
#include "platform/ThreadName.h"
#include "public/Levels.h"
#include "public/Notifier.h"
#include "public/VisualizationProperties.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfWriter.h"

namespace {

// Longest output name fetched from the extension; the array below holds one byte more and starts
// zeroed.
constexpr uint32_t kNameBytes = 100;
const char* const kParamPrefix = "Extension_";
const char* const kFileSuffix = ".h5";

// Bytes of one camera frame as cols × rows × channels × element size; element size falls back to
// CvElementSize of the type when it is 0, and a negative dimension counts as 0. Example: 640 × 480
// × 3 with 1-byte elements gives 921600.
uint64_t CameraBytes(const HdfVideoInfo& info) {
    const uint64_t element =
        info.elementSize != 0 ? info.elementSize : CvElementSize(static_cast<unsigned>(info.type));
    return static_cast<uint64_t>(info.cols > 0 ? info.cols : 0) *
           static_cast<uint64_t>(info.rows > 0 ? info.rows : 0) *
           static_cast<uint64_t>(info.channels > 0 ? info.channels : 0) * element;
}

}  // namespace

// Adds one camera stream per video buffer of the current buffer, at port cameraBase.port + i, with
// its info appended in the same order to cameras; no buffer or no video buffers adds nothing.
void LiveAccess::AddBufferCameras(const SocketAddress& cameraBase, bool split,
                                  std::vector<DataPortInfo>& ports,
                                  std::vector<HdfVideoInfo>& cameras) {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    std::vector<std::shared_ptr<VideoBufferHandler>> videos;
    int32_t count = 0;
    if (!buffer || !buffer->GetVideoBuffers(videos, count)) {
        return;
    }
    // Bounded by both the reported count and the vector's size, whichever is smaller.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < videos.size(); ++i) {
        HdfVideoInfo info;
        if (!videos[static_cast<size_t>(i)]->GetVideoInfo(info)) {
            continue;  // the next camera keeps its own index
        }
        const uint64_t bytes = CameraBytes(info);
        // The stream size is stored as 32 bits, so empty frames and frames over UINT32_MAX bytes
        // are left out; their port number stays unused.
        if (bytes == 0 || bytes > UINT32_MAX) {
            continue;
        }
        ports.push_back(DataPortInfo{cameraBase.host, cameraBase.port + i, info.name,
                                     DataPortInfo::kCameraFrames, static_cast<uint32_t>(bytes),
                                     split});
        cameras.push_back(info);
    }
}

// Camera streams taken from the extension's outputs rather than the buffer; only when the current
// data port is an extension port.
void LiveAccess::AddExtensionCameras(const SocketAddress& cameraBase,
                                     std::vector<DataPortInfo>& ports,
                                     std::vector<HdfVideoInfo>& cameras) {
    std::shared_ptr<DataPort> port = GetDataPort().lock();
    if (!port || !port->IsExtensionPort()) {
        return;
    }
    for (int i = 0; i < port->GetVideoCount(); ++i) {
        uint32_t value = 0;
        uint32_t cols = 0;
        uint32_t rows = 0;
        uint32_t channels = 0;
        uint32_t type = 0;
        uint32_t rate = 0;
        char name[kNameBytes + 1] = {};
        m_extension.GetOutputInfo(static_cast<uint32_t>(i), value, cols, rows, channels, type, rate,
                                  name, kNameBytes);
        HdfVideoInfo info;
        info.cols = static_cast<int32_t>(cols);
        info.rows = static_cast<int32_t>(rows);
        info.channels = static_cast<int32_t>(channels);
        info.type = static_cast<int32_t>(type);
        info.rate = static_cast<int32_t>(rate);
        info.name = name;
        // Element size is always derived from the type here, so CameraBytes never needs its
        // fallback.
        info.elementSize = CvElementSize(type);
        const uint64_t bytes = CameraBytes(info);
        if (bytes == 0 || bytes > UINT32_MAX) {
            continue;
        }
        // Extension cameras are never split.
        ports.push_back(DataPortInfo{cameraBase.host, cameraBase.port + i, info.name,
                                     DataPortInfo::kCameraFrames, static_cast<uint32_t>(bytes),
                                     false});
        cameras.push_back(info);
    }
}

// Returns true only when the sink was both created and started. The stream list opens with the
// stage's own stream at sinkAddress, followed by any camera streams at cameraBase.
bool LiveAccess::CreateLogSink(const std::string& activityName, const SocketAddress& sinkAddress,
                               const SocketAddress* cameraBase, const std::string& logFileName,
                               uint32_t kind, uint32_t size, bool split,
                               const std::string& datasetName, const std::string& extensionPath,
                               bool camerasFromExtension, uint32_t parameterCount,
                               const double* parameters) {
    Observer* registry = GetRegistry();
    if (registry == nullptr) {
        return false;
    }
    uint64_t frameBytes = 0;
    BufferHandler::FrameBytes(GetN(), GetNrChn(), GetMult(), frameBytes);
    std::vector<DataPortInfo> ports;
    // Only extension values carry a dataset name; a raw-frame stream with size 0 takes the full
    // frame size from FrameBytes.
    ports.push_back(DataPortInfo{
        sinkAddress.host, sinkAddress.port,
        kind == DataPortInfo::kExtensionValues ? datasetName : std::string(), kind,
        kind == DataPortInfo::kRawFrames && size == 0 ? static_cast<uint32_t>(frameBytes) : size,
        split});
    // Extension parameters are stored in the owner's config under kParamPrefix, the dataset name
    // and the param suffix.
    if (kind == DataPortInfo::kExtensionValues && parameterCount > 0 && parameters != nullptr &&
        m_owner != nullptr) {
        m_owner->SetConfig(
            kParamPrefix + datasetName + HdfNames::kParamSuffix,
            ConfigData::DoubleArray(std::vector<double>(parameters, parameters + parameterCount)));
    }
    std::vector<HdfVideoInfo> cameras;
    if (cameraBase != nullptr) {
        if (camerasFromExtension) {
            AddExtensionCameras(*cameraBase, ports, cameras);
        } else {
            AddBufferCameras(*cameraBase, false, ports, cameras);
        }
    }
    auto sink = std::make_shared<FileSink>(
        logFileName, static_cast<int32_t>(GetNrChn()), static_cast<int32_t>(GetN()),
        static_cast<int32_t>(GetMult()), m_owner, registry, ports, cameras);
    KorvantePublic::Notifier* notifier = registry->GetNotifier();
    // Validity is noted here but the sink is started either way.
    const bool recorded = sink->IsValid();
    if (!recorded && notifier != nullptr) {
        // The stage listens for its log reader all the same: the sink still connects and takes
        // the stream (recording nothing), so the stage's client is not left waiting.
        notifier->AddLogError(kLogNotCreated);
    }
    if (!extensionPath.empty()) {
        sink->SetExtension(extensionPath, false);
    }
    // Arrival stamps are used when no timestamp is appended, or when N is 4 or less; the second
    // flag follows only the timestamp setting.
    sink->SetStampOnArrival(!GetAppendTimestamp() || GetN() <= 4, !GetAppendTimestamp());
    sink->SetSelf(sink);
    if (!StartSink(sink)) {
        if (notifier != nullptr) {
            notifier->AddLogError(kLogNotCreated);
        }
        // Nobody reads the log endpoint: the stage ends rather than wait for good.
        if (std::shared_ptr<DataPort> port = GetDataPort().lock()) {
            port->Stop();
        }
        return false;
    }
    // A sink that started without recording leaves no activity and no debug entries.
    if (!recorded) {
        return false;
    }
    if (std::shared_ptr<DataPort> port = GetDataPort().lock()) {
        // The log activity is keyed by the port, so it exists only while a data port is alive.
        registry->AddLogActivity(port->GetKey(), sink->GetKey(), logFileName, activityName);
    }
    if (notifier != nullptr) {
        // One debug entry per stream of the sink.
        for (const DataPortInfo& entry : ports) {
            notifier->AddDebugValues(DebugValue{entry.host, entry.port},
                                     kLogFileDebugName + logFileName + kFileSuffix, {});
        }
    }
    return true;
}

// JoinSink runs first, so a new sink never overlaps the last one. m_sink holds the sink weakly;
// the thread keeps its own reference.
bool LiveAccess::StartSink(const std::shared_ptr<FileSink>& sink) {
    // The sink of an earlier port ends first (within its bound).
    JoinSink();
    std::thread thread;
    try {
        thread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(sink));
    } catch (const std::system_error&) {
        return false;
    }
    ThreadName::Set(thread, FileSink::kThreadName);
    // Thread and sink are published together under the same lock JoinSink and StopSink take.
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_sinkThread = std::move(thread);
    m_sink = sink;
    return true;
}

// Only asks the sink to stop; joining is left to JoinSink.
void LiveAccess::StopSink() {
    std::shared_ptr<FileSink> sink;
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        sink = m_sink.lock();
    }
    if (sink) {
        sink->Stop();
    }
}

// The thread is moved out under the lock, so a second call finds nothing to join. It waits up to
// kSinkEndWait for the sink to finish, then stops it and ends its first connection. The wait is
// skipped on the sink's own thread, where joining itself could never end.
void LiveAccess::JoinSink() {
    std::thread thread;
    std::shared_ptr<FileSink> sink;
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        thread = std::move(m_sinkThread);
        sink = m_sink.lock();
    }
    if (sink && thread.joinable() && thread.get_id() != std::this_thread::get_id() &&
        !sink->WaitUntilDone(kSinkEndWait)) {
        sink->Stop();
        sink->EndFirstConnection();
    }
    // The recording closes with the sink's last reference, this one or the thread's.
    sink.reset();
    // Joins or hands the thread to the retired threads.
    RetiredThreads::JoinOrRetire(thread, Retired());
}

// True while any reference to the sink is alive, the thread's included.
bool LiveAccess::IsSinkAlive() {
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    return !m_sink.expired();
}

// Stops the buffer, then the port, then frees the numbers.
void LiveAccess::GiveUpExtensionFile() {
    // The port, the extension and the buffer end before the reply, and the numbers go back:
    // the device is free for the client's next request at once.
    StopBuffer();
    StopDataPort();
    ReleasePorts();
}

// Steps run as name check, extension library check, internal level port with the extension, stream
// list, sink, activity. A failure after the port opened goes through GiveUpExtensionFile. Returns
// an empty string on success, with fileName set.
std::string LiveAccess::CreateExtensionFile(const std::string& name, uint32_t selection,
                                            std::string& fileName, uint32_t packets) {
    Observer* registry = GetRegistry();
    // A refused name is refused before any port or process exists.
    const std::string nameProblem = HdfManager::CheckRecordingName(name);
    if (!nameProblem.empty()) {
        return std::string(kFileCreationFailed) + " " + nameProblem;
    }
    ExtensionManager& extensions = registry->GetExtensionManager();
    // Without the user's extension nothing could be recorded: refused before any port, buffer
    // or file exists, so nothing is left waiting for the extension.
    std::string libraryPath;
    if (!extensions.GetExtension(0, &libraryPath)) {
        return kFileExtensionError;
    }
    SocketAddress first;
    SocketAddress second;
    uint32_t cameraCount = 0;
    uint32_t chirpsPerFrame = 0;
    uint32_t frameSize = 0;
    // Not port mode, with the extension, no client host and no log.
    const std::string text = OpenLevelPort(selection, true, false, packets, std::string(), first,
                                           second, cameraCount, chirpsPerFrame, frameSize, false);
    if (!text.empty()) {
        // Nothing of the refused open runs on, and what it did not start stays as it is.
        return kFileComputationFailed + text;
    }
    bool addRaw = false;
    bool splitChn = false;
    // addRaw adds the port's raw frames to the file; splitChn is passed on to the extension
    // values, the cameras and the sink.
    extensions.GetOptions(&addRaw, &splitChn);
    std::vector<DataPortInfo> streams;
    uint64_t frameBytes = 0;
    BufferHandler::FrameBytes(GetN(), GetNrChn(), GetMult(), frameBytes);
    if (addRaw) {
        // Raw frames and extension values both use the address OpenLevelPort handed back.
        streams.push_back(DataPortInfo{first.host, first.port, std::string(),
                                       DataPortInfo::kRawFrames, static_cast<uint32_t>(frameBytes),
                                       true});
    }
    uint32_t count = kMaxLibraryParameters;
    uint32_t level = 0;
    double parameters[kMaxLibraryParameters] = {};
    // The values read here only fill the owner's config; level is not used further.
    if (extensions.GetExtensionParam(ExtensionManager::kDataPortKey, &level, &count, parameters) &&
        m_owner != nullptr) {
        m_owner->SetConfig(
            std::string(kParamPrefix) + Levels::kExtensionName + HdfNames::kParamSuffix,
            ConfigData::DoubleArray(std::vector<double>(parameters, parameters + count)));
    }
    // The extension values stream takes the frame size the extension reported.
    streams.push_back(DataPortInfo{first.host, first.port, Levels::kExtensionName,
                                   DataPortInfo::kExtensionValues, frameSize, splitChn});
    std::vector<HdfVideoInfo> cameras;
    if (std::shared_ptr<BufferHandler> buffer = GetBuffer().lock()) {
        VisualizationProperties* properties = buffer->GetProperties();
        // Only computed selections add a computed-data entry to the buffer's properties, changed
        // between Lock and Unlock.
        if (properties != nullptr && selection >= Levels::kFirstComputed) {
            VisualizationProperties::ComputedData entry;
            entry.name = std::string(kParamPrefix) + Levels::kExtensionName;
            entry.size = frameSize;
            entry.split = 1;
            properties->Lock();
            properties->computedData.push_back(entry);
            properties->Unlock();
        }
        // Camera streams start at second, the camera address the open handed back.
        AddBufferCameras(second, splitChn, streams, cameras);
    }
    auto sink = std::make_shared<FileSink>(
        name, static_cast<int32_t>(GetNrChn()), static_cast<int32_t>(GetN()),
        static_cast<int32_t>(GetMult()), m_owner, registry, streams, cameras);
    if (!sink->IsValid()) {
        GiveUpExtensionFile();
        return kFileNotCreated;
    }
    sink->SetExtension(libraryPath, splitChn);
    sink->SetStampOnArrival(!GetAppendTimestamp() || GetN() <= 4, !GetAppendTimestamp());
    sink->SetSelf(sink);
    if (!StartSink(sink)) {
        GiveUpExtensionFile();
        return kFileNotCreated;
    }
    std::shared_ptr<DataPort> port = GetDataPort().lock();
    const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;
    // If the port is already gone, the sink's key stands in as the activity key.
    const uint64_t portKey = port ? port->GetKey() : sink->GetKey();
    port.reset();
    // Selections past the last computed level register no activity; 2 to 5 get their level's kind,
    // lower ones the general extension activity.
    if (selection <= Levels::kLastComputed) {
        switch (selection) {
            case 2:
                registry->AddWriteExtensionRangeProfileActivity(ownerKey, portKey, name);
                break;
            case 3:
                registry->AddWriteExtensionRangeDopplerActivity(ownerKey, portKey, name);
                break;
            case 4:
                registry->AddWriteExtensionDetectionListActivity(ownerKey, portKey, name);
                break;
            case 5:
                registry->AddWriteExtensionTargetTrackerActivity(ownerKey, portKey, name);
                break;
            default:
                registry->AddWriteExtensionActivity(ownerKey, portKey, name);
                break;
        }
    }
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        for (const DataPortInfo& entry : streams) {
            notifier->AddDebugValues(DebugValue{entry.host, entry.port},
                                     kCreateFileDebugName + name + kFileSuffix, {});
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        // As in CreateFile, the file is marked as made through the data port.
        m_fileThroughPort = true;
    }
    fileName = sink->GetFileName();
    return std::string();
}

// Always returns a writer; created tells whether its file was made, and stays false when the name
// gives no path or the writer's Create fails.
std::shared_ptr<HdfWriter> LiveAccess::CreateLogWriter(bool& created,
                                                       const std::shared_ptr<BufferHandler>& buffer,
                                                       const std::string& name, bool video,
                                                       bool raw) {
    created = false;
    Observer* registry = GetRegistry();
    auto writer = std::make_shared<HdfWriter>(registry->GetHdfManager());
    if (registry == nullptr) {
        return writer;
    }
    const std::string path = registry->GetHdfManager().MakeFileName(name);
    if (path.empty()) {
        return writer;  // a name that would leave the recording folder
    }
    std::vector<HdfVideoInfo> cameras;
    std::vector<std::shared_ptr<VideoBufferHandler>> videos;
    int32_t count = 0;
    // Camera info is gathered only when video is asked for; cameras without info are left out.
    if (video && buffer && buffer->GetVideoBuffers(videos, count)) {
        for (const auto& camera : videos) {
            HdfVideoInfo info;
            if (camera->GetVideoInfo(info)) {
                cameras.push_back(info);
            }
        }
    }
    // The owner's config map is written into the file as its properties; without an owner the map
    // is empty.
    const ParameterMap properties = m_owner != nullptr ? m_owner->GetConfigMap() : ParameterMap();
    created =
        writer->Create(path, static_cast<int32_t>(GetNrChn()), static_cast<int32_t>(GetN()),
                       static_cast<int32_t>(GetMult()), properties, video, cameras, raw, true);
    return writer;
}

// Prefers the buffer's own raw log. Otherwise a level log is made only when logging is allowed,
// the data-port log is set, and its level lies from kFirstComputed up to the port's level: e.g. a
// port at level 4 logs level 3 data, a log level of 5 gives no log.
void LiveAccess::AttachLevelLog(const std::shared_ptr<RangeProfilePort>& port,
                                const std::shared_ptr<BufferHandler>& buffer, uint32_t level,
                                bool withCameras, bool logAllowed) {
    Observer* registry = GetRegistry();
    std::string fileName;
    std::string datasetName;
    if (std::shared_ptr<HdfWriter> raw = buffer->GetHdfWriter(fileName, datasetName)) {
        // The buffer's raw log: the port writes every frame it takes into it.
        port->SetRawLog(raw);
        // The writer's address serves as the activity key of the log.
        registry->AddLogActivity(port->GetKey(), reinterpret_cast<uintptr_t>(raw.get()), fileName,
                                 datasetName);
        return;
    }
    uint32_t logLevel = 0;
    HdfManager& manager = registry->GetHdfManager();
    if (!logAllowed || !manager.GetDPLog(&logLevel) || logLevel < Levels::kFirstComputed ||
        logLevel > level) {
        return;
    }
    const std::string name = manager.GetDPLogName();
    const std::string dataset = Levels::DataSetName(logLevel);
    bool created = false;
    std::shared_ptr<HdfWriter> writer = CreateLogWriter(created, buffer, name, withCameras, false);
    // The dataset width is half the port's byte count at the log level. A failure to create the
    // file or its dataset leaves the port without a log.
    if (!created ||
        !writer->CreateExtensionDataSets(
            dataset, static_cast<int32_t>(port->GetLevelBytes(logLevel) / 2), false, dataset)) {
        // The port opens without its log.
        if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
            notifier->AddLogError(kLogNotCreated);
        }
        return;
    }
    // The port writes into this log at logLevel, which may lie below its own level.
    port->SetLogTarget(writer, static_cast<int32_t>(logLevel));
    registry->AddLogActivity(port->GetKey(), reinterpret_cast<uintptr_t>(writer.get()), name,
                             dataset);
}
