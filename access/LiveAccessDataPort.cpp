// The raw and extension data ports a client opens on a live device: the raw port, the
// data-port library's stages and the user's extension in front of the client, and the log sinks
// of the stage the recording settings ask to log.
#include <string>

#include "access/DataPort.h"
#include "access/LiveAccess.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "computation/ExtensionManager.h"
#include "core/Observer.h"
#include "public/Levels.h"
#include "recording/HdfManager.h"

namespace {

// Activity name the raw-frames log sink gets when its log needs a name (see logNamed below).
const char* const kRawLogName = "(Raw Data)";
// Passed to the raw-frames log sink as its extension path.
const char* const kRawLogPath = "KorvanteDataPort";

}  // namespace

// Opens the plain raw or library port, with logging allowed. Only the first address's port number
// reaches the caller; the second address is dropped, and on failure `port` is left untouched.
std::string LiveAccess::OpenDataPort(uint32_t packets, const std::string& clientHost,
                                     uint32_t& port, uint32_t& videoCount, uint32_t& mult,
                                     uint32_t& frameSize) {
    SocketAddress first;
    SocketAddress second;
    const std::string text = CreateDataPort(false, packets, clientHost, first, second, videoCount,
                                            mult, frameSize, true);
    if (text.empty()) {
        port = static_cast<uint32_t>(first.port);
    }
    return text;
}

// Same as OpenDataPort, but asks for the user's extension in front of the client; it is used only
// when an extension is configured.
std::string LiveAccess::OpenExtensionPort(uint32_t packets, const std::string& clientHost,
                                          uint32_t& port, uint32_t& videoCount, uint32_t& mult,
                                          uint32_t& frameSize) {
    SocketAddress first;
    SocketAddress second;
    const std::string text =
        CreateDataPort(true, packets, clientHost, first, second, videoCount, mult, frameSize, true);
    if (text.empty()) {
        port = static_cast<uint32_t>(first.port);
    }
    return text;
}

// Counts the open in m_opening for as long as OpenPortAndStages runs, so a port thread ending
// meanwhile (EndOfDataPort) waits on m_openDone instead of stopping stages this open is still
// starting. The notify comes after the count is lowered, outside the lock.
std::string LiveAccess::CreateDataPort(bool withExtension, uint32_t packets,
                                       const std::string& clientHost, SocketAddress& first,
                                       SocketAddress& second, uint32_t& cameraCount, uint32_t& mult,
                                       uint32_t& frameSize, bool logAllowed) {
    {
        std::lock_guard<std::mutex> lock(m_openMutex);
        ++m_opening;
    }
    std::string text = OpenPortAndStages(withExtension, packets, clientHost, first, second,
                                         cameraCount, mult, frameSize, logAllowed);
    {
        std::lock_guard<std::mutex> lock(m_openMutex);
        --m_opening;
    }
    m_openDone.notify_all();
    return text;
}

std::string LiveAccess::OpenPortAndStages(bool withExtension, uint32_t packets,
                                          const std::string& clientHost, SocketAddress& first,
                                          SocketAddress& second, uint32_t& cameraCount,
                                          uint32_t& mult, uint32_t& frameSize, bool logAllowed) {
    // A device has one data port at a time; an expired weak pointer means none lives.
    if (!GetDataPort().expired()) {
        return std::string(kPortNotOpened) + kPortStillActive;
    }
    Observer* registry = GetRegistry();
    if (registry == nullptr) {
        return std::string(kPortNotOpened) + kNoSettings;
    }
    // parameterCount starts at the array's capacity; the array is zeroed so entries the manager
    // does not fill stay 0.
    uint32_t logLevel = 0;
    const bool logOn = registry->GetHdfManager().GetDPLog(&logLevel);
    uint32_t selection = 0;
    uint32_t parameterCount = kMaxLibraryParameters;
    double parameters[kMaxLibraryParameters] = {};
    if (!registry->GetExtensionManager().GetExtensionParam(
            ExtensionManager::kDataPortKey, &selection, &parameterCount, parameters)) {
        return std::string(kPortNotOpened) + kNoSettings;
    }
    // A selection of 6 or more (or a negative one) names no stage: its chain would end in a
    // stage nobody serves, with its log sink and internal port waiting for good.
    if (selection > Levels::kLastComputed) {
        return std::string(kPortNotOpened) + kInvalidLevel;
    }
    std::string libraryPath;
    // The extension is used only when the caller asked for it and extension 0 is configured;
    // libraryPath is its path.
    const bool ext = withExtension && registry->GetExtensionManager().GetExtension(0, &libraryPath);
    const bool log = logOn && logAllowed;
    const std::string logName = log ? registry->GetHdfManager().GetDPLogName() : std::string();
    const bool addVideo = registry->GetHdfManager().GetDPVideo();

    // With an extension or a computed stage, the raw port feeds an internal stage instead of the
    // client.
    const bool internal = ext || selection >= Levels::kFirstComputed;
    // The raw frames are logged when the log level is raw (≤1), or when no computed stage follows
    // (selection ≤1) and the log is not the extension's. E.g. logLevel 3 with selection 1 and no
    // extension logs raw frames; with selection 4 it does not.
    const bool rawLog =
        log && (logLevel <= 1 || (selection <= 1 && !(logLevel == Levels::kExtension && ext)));
    // Buffer cameras are logged with the raw port unless the extension owns the log.
    const bool rawLogVideo = log && addVideo && !(logLevel == Levels::kExtension && ext);
    SocketAddressList dataPorts;
    SocketAddressList cameraPorts;
    // The raw port serves the client directly (second = !ext) only when no extension follows.
    if (!CreateRawPort(packets, internal, rawLog, !ext, rawLogVideo, addVideo, clientHost,
                       dataPorts, cameraPorts)) {
        // The creation undid what it started; a buffer it did not start (a recording's) runs on.
        return std::string(kPortNotOpened) + kRawPortFailed;
    }
    {
        // This port was opened by a client, not by a recording through the port.
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileThroughPort = false;
    }
    // Empty when the port already ended; the buffer is then stopped and its numbers are given
    // back, so only the text is left to return.
    std::shared_ptr<DataPort> port =
        TakeOpenedPort(addVideo, dataPorts, cameraPorts, first, second, cameraCount);
    if (!port) {
        return kPortFailed;
    }
    mult = GetMult();
    uint64_t bytes = 0;
    // frameSize is the buffer's frame byte count from N, channel count and mult, truncated to 32
    // bits.
    BufferHandler::FrameBytes(GetN(), GetNrChn(), GetMult(), bytes);
    frameSize = static_cast<uint32_t>(bytes);
    // Key 0 when there is no owner.
    const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;
    // A sink's activity gets a name only when the logged stage is not the client's final one or an
    // extension follows. E.g. logLevel 2 with selection 2 and no extension gives an unnamed sink.
    const bool logNamed = logLevel != selection || ext;
    // The sink of the buffer's cameras listens on the raw port's second camera base.
    const SocketAddress* bufferCameras = cameraPorts.size() > 1 ? &cameraPorts[1] : nullptr;
    // A second data address is the raw port's log endpoint.
    const bool rawLogSocket = dataPorts.size() > 1;
    const uint64_t portKey = port->GetKey();
    // Only the key is needed from here on, so the strong pointer is let go.
    port.reset();

    // No stage follows: the raw port is the client's, so it is registered and done.
    if (!internal) {
        registry->AddDataPortActivity(ownerKey, portKey, first.port);
        if (rawLogSocket) {
            CreateLogSink(logNamed ? kRawLogName : "", dataPorts[1], bufferCameras, logName,
                          DataPortInfo::kRawFrames, frameSize, false, std::string(), kRawLogPath,
                          false, 0, nullptr);
        }
        return std::string();
    }
    if (rawLogSocket) {
        CreateLogSink(logNamed ? kRawLogName : "", dataPorts[1], bufferCameras, logName,
                      DataPortInfo::kRawFrames, frameSize, false, std::string(), kRawLogPath, false,
                      0, nullptr);
    }
    // Everything below runs only with the data-port library chain or the user's extension in
    // front of the client.
    SocketAddress input = first;
    // Each stage reads the previous one's output, starting at the raw port. E.g. with selection 4
    // and no extension, stages 2 and 3 are internal and stage 4 serves the client, which ends the
    // loop at its return.
    for (uint32_t level = Levels::kFirstComputed; level <= selection; ++level) {
        const bool stageInternal = !(level == selection && !ext);
        // A stage logs when the log level is its own, or, as the last stage, when the log level
        // lies beyond the chain and the log is not the extension's. E.g. logLevel 5 with selection
        // 3 logs at stage 3.
        const bool stageLog =
            log && (logLevel == level || (logLevel > level && level == selection &&
                                          !(logLevel == Levels::kExtension && ext)));
        SocketAddressList stagePorts;
        if (!OpenLevelExtension(level, input, stageInternal, stageLog, stagePorts, mult, frameSize,
                                parameterCount, parameters)) {
            // The status text is taken before the teardown.
            const std::string status = GetExtensionStatusText();
            GiveUpDataPort();
            return std::string(kPortNotOpened) + "Creation of " + Levels::Name(level) +
                   " failed. " + status;
        }
        // Entry 0 is the stage's output: the next stage's input and the client's address so far.
        input = stagePorts[0];
        first = input;
        if (!stageInternal) {
            registry->AddLevelPortActivity(static_cast<int>(level), ownerKey, portKey, first.port);
        }
        // Entry 1 is the stage's log endpoint.
        if (stagePorts.size() > 1) {
            CreateLogSink(logNamed ? "(" + std::string(Levels::Name(level)) + ")" : std::string(),
                          stagePorts[1], bufferCameras, logName, DataPortInfo::kExtensionValues,
                          frameSize, false, Levels::DataSetName(level), std::string(), false,
                          parameterCount, parameters);
        }
        if (!stageInternal) {
            return std::string();
        }
    }
    if (ext) {
        SocketAddressList extensionPorts;
        SocketAddressList extensionCameras;
        // The extension reads the last output and the cameras at `second`; it logs only when the
        // log level names the extension.
        if (!StartExtension(first, second, false, log && logLevel == Levels::kExtension,
                            cameraCount, extensionPorts, extensionCameras, mult, frameSize)) {
            const std::string status = GetExtensionStatusText();
            GiveUpDataPort();
            return std::string(kPortNotOpened) + status;
        }
        // The client gets the extension's first output, and its first camera stream when it has
        // one.
        first = extensionPorts[0];
        if (!extensionCameras.empty()) {
            second = extensionCameras[0];
        }
        // Level 0 registers the plain extension port.
        const int level = selection >= Levels::kFirstComputed ? static_cast<int>(selection) : 0;
        AddExtensionPortActivity(level, ownerKey, portKey, first.port);
        if (extensionPorts.size() > 1) {
            // The extension's log sink records the extension's own cameras from its second camera
            // base.
            CreateLogSink(std::string(), extensionPorts[1],
                          extensionCameras.size() > 1 ? &extensionCameras[1] : nullptr, logName,
                          DataPortInfo::kExtensionValues, frameSize, false, std::string(),
                          libraryPath, true, 0, nullptr);
        }
    }
    return std::string();
}

void LiveAccess::GiveUpDataPort() {
    // Everything of this open ends before the reply, also where the buffer ended first: no
    // internal port is left waiting for a stage that never came, and no sink for that port.
    m_extension.ExpectEnd();
    StopSink();
    StopDataPort();
    m_extension.StopExtension();
    ReleasePorts();
    StopBuffer();
    JoinSink();
}

void LiveAccess::AddExtensionPortActivity(int level, uint64_t ownerKey, uint64_t portKey,
                                          int portNumber) {
    Observer* registry = GetRegistry();
    // Levels 2 to 5 get their own activity; 0 and any other value get the plain extension
    // activity.
    switch (level) {
        case 2:
            registry->AddExtensionRangeProfilePortActivity(ownerKey, portKey, portNumber);
            break;
        case 3:
            registry->AddExtensionRangeDopplerPortActivity(ownerKey, portKey, portNumber);
            break;
        case 4:
            registry->AddExtensionDetectionListPortActivity(ownerKey, portKey, portNumber);
            break;
        case 5:
            registry->AddExtensionTargetTrackerPortActivity(ownerKey, portKey, portNumber);
            break;
        default:
            registry->AddExtensionPortActivity(ownerKey, portKey, portNumber);
            break;
    }
}
