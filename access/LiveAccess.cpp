#include "access/LiveAccess.h"

#include <system_error>

#include "access/DataPort.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "computation/ExtensionManager.h"
#include "core/Observer.h"
#include "core/RetiredThreads.h"
#include "platform/ThreadName.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

namespace {

// Parameters of the data-port library chain that fit one request.
constexpr uint32_t kMaxLibraryParameters = 100;
// Data-port library selections: below this no level is computed in front of the client.
constexpr uint32_t kFirstComputedLevel = 2;
constexpr uint32_t kDataPortLevelRaw = 0;
// UNBUILT: logging a port into a file needs the file sink of the recording step; until it exists
// no log endpoint is opened (a log endpoint nobody connects to would keep the port waiting).
constexpr bool kPortLogBuilt = false;

std::string LevelName(uint32_t level) {
    static const char* const kNames[] = {"Range Profile", "Range Doppler", "Detection List",
                                         "Target Tracker"};
    return level >= 2 && level <= 5 ? kNames[level - 2] : "";
}

DebugValueList ToDebugValues(const SocketAddressList& list, int offset = 0) {
    DebugValueList values;
    for (const auto& address : list) {
        values.push_back(DebugValue{address.host, address.port + offset});
    }
    return values;
}

}  // namespace

LiveAccess::LiveAccess(Observer* registry, DeviceHandler* owner)
    : Access(registry), m_owner(owner) {}

LiveAccess::~LiveAccess() {
    StopAll();
}

RetiredThreads* LiveAccess::Retired() const {
    return GetRegistry() != nullptr ? &GetRegistry()->GetRetiredThreads() : nullptr;
}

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

std::string LiveAccess::CreateDataPort(bool withExtension, uint32_t packets,
                                       const std::string& clientHost, SocketAddress& first,
                                       SocketAddress& second, uint32_t& cameraCount, uint32_t& mult,
                                       uint32_t& frameSize, bool logAllowed) {
    if (!GetDataPort().expired()) {
        return std::string(kPortNotOpened) + kPortStillActive;
    }
    Observer* registry = GetRegistry();
    if (registry == nullptr) {
        return std::string(kPortNotOpened) + kNoSettings;
    }
    uint32_t logLevel = 0;
    const bool logOn = registry->GetHdfManager().GetDPLog(&logLevel);
    uint32_t selection = 0;
    uint32_t parameterCount = kMaxLibraryParameters;
    double parameters[kMaxLibraryParameters] = {};
    if (!registry->GetExtensionManager().GetExtensionParam(
            ExtensionManager::kDataPortKey, &selection, &parameterCount, parameters)) {
        return std::string(kPortNotOpened) + kNoSettings;
    }
    std::string libraryPath;
    const bool ext = withExtension && registry->GetExtensionManager().GetExtension(0, &libraryPath);
    const bool log = logOn && logAllowed && kPortLogBuilt;
    const bool addVideo = registry->GetHdfManager().GetDPVideo();

    const bool internal = ext || selection >= kFirstComputedLevel;
    const bool rawLog = log && (logLevel <= 1 || (selection <= 1 && !(logLevel == 6 && ext)));
    const bool rawLogVideo = log && addVideo && !(logLevel == 6 && ext);
    SocketAddressList dataPorts;
    SocketAddressList cameraPorts;
    if (!CreateRawPort(packets, internal, rawLog, !ext, rawLogVideo, addVideo, clientHost,
                       dataPorts, cameraPorts)) {
        StopBuffer();
        return std::string(kPortNotOpened) + kRawPortFailed;
    }
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileThroughPort = false;
    }
    std::shared_ptr<DataPort> port = GetDataPort().lock();
    if (!port) {
        // Nothing of this open may stay behind: the buffer it started ends here.
        StopBuffer();
        ReleasePorts();
        return kPortFailed;
    }
    if (addVideo) {
        cameraCount = static_cast<uint32_t>(port->GetVideoCount());
    }
    first = dataPorts[0];
    if (!cameraPorts.empty()) {
        second = cameraPorts[0];
    }
    mult = GetMult();
    uint64_t bytes = 0;
    BufferHandler::FrameBytes(GetN(), GetNrChn(), GetMult(), bytes);
    frameSize = static_cast<uint32_t>(bytes);
    const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;

    if (!internal) {
        registry->AddDataPortActivity(ownerKey, port->GetKey(), first.port);
        return std::string();
    }
    // Everything below runs only with the data-port library chain or the user's extension in
    // front of the client. UNBUILT: both come with the extension step; their starts fail until
    // then and the open is undone.
    SocketAddress input = first;
    for (uint32_t level = kFirstComputedLevel; level <= selection && level <= 5; ++level) {
        const bool stageInternal = !(level == selection && !ext);
        SocketAddressList stagePorts;
        if (!OpenLevelExtension(level, input, stageInternal, false, stagePorts, mult, frameSize,
                                parameterCount, parameters)) {
            port.reset();
            StopBuffer();
            return std::string(kPortNotOpened) + "Creation of " + LevelName(level) + " failed. " +
                   GetExtensionStatusText();
        }
        input = stagePorts[0];
        first = input;
        if (!stageInternal) {
            registry->AddLevelPortActivity(static_cast<int>(level), ownerKey, port->GetKey(),
                                           first.port);
            return std::string();
        }
    }
    if (ext) {
        SocketAddressList extensionPorts;
        SocketAddressList extensionCameras;
        if (!StartExtension(first, second, false, log && logLevel == 6, cameraCount, extensionPorts,
                            extensionCameras, mult, frameSize)) {
            port.reset();
            StopBuffer();
            return std::string(kPortNotOpened) + GetExtensionStatusText();
        }
        first = extensionPorts[0];
        if (!extensionCameras.empty()) {
            second = extensionCameras[0];
        }
    }
    return std::string();
}

bool LiveAccess::SizesAreSound() const {
    // Sizes come from clients: a frame must fit one send (signed 32 bits) and the ring the
    // buffer's limit, and none may be zero.
    uint64_t frameBytes = 0;
    if (!BufferHandler::FrameBytes(GetN(), GetNrChn(), GetMult(), frameBytes) || frameBytes == 0 ||
        frameBytes > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    const uint64_t slots = m_bufferSize;
    return slots != 0 && slots <= BufferHandler::kMaxRingBytes / frameBytes;
}

void LiveAccess::GiveUpBuffer(const std::shared_ptr<BufferHandler>& buffer) {
    if (GetRegistry() != nullptr) {
        GetRegistry()->GetStateManager().ChangeState(static_cast<int64_t>(buffer->GetKey()),
                                                     StateManager::kClosing);
    }
    StopBuffer();
    ReleasePorts();
}

bool LiveAccess::CreateRawPort(uint32_t packets, bool internal, bool extra, bool second,
                               bool extraVideo, bool addVideo, const std::string& clientHost,
                               SocketAddressList& dataPorts, SocketAddressList& cameraPorts) {
    Observer* registry = GetRegistry();
    if (registry == nullptr || !SizesAreSound()) {
        return false;
    }
    const bool allocated =
        addVideo ? AllocPorts(internal, extra, second, dataPorts, cameraPorts, extraVideo)
                 : AllocPortList(internal, extra, dataPorts);
    if (!allocated) {
        ReleasePorts();
        return false;
    }
    std::shared_ptr<BufferHandler> buffer = CreateBuffer(addVideo, false, false);
    if (!buffer) {
        ReleasePorts();
        return false;
    }
    if (!StartBuffer(packets).empty()) {
        GiveUpBuffer(buffer);
        return false;
    }
    const std::string portNumber = std::to_string(dataPorts[0].port);
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        notifier->AddBuffer(buffer->GetKey(),
                            (internal ? kInternalBufferName : kDataPortBufferName) + portNumber,
                            GetN(), GetNrChn(), GetMult(), m_bufferSize, m_usbNrTx);
    }
    auto port = std::make_shared<DataPort>(
        dataPorts, cameraPorts, registry, buffer, static_cast<int32_t>(GetN()), GetNrChn(),
        GetMult(), packets, m_owner, m_keepDataPortAlive, GetAppendTimestamp(), addVideo);
    if (!port->IsValid()) {
        port.reset();
        GiveUpBuffer(buffer);
        return false;
    }
    port->SetClientHost(internal ? std::string() : clientHost);
    port->AdoptPorts(TakePorts());
    port->SetSelf(port);

    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        previous = std::move(m_dataPortThread);
    }
    RetiredThreads::JoinOrRetire(previous, Retired());
    std::thread thread;
    try {
        thread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(port));
    } catch (const std::system_error&) {
        port.reset();
        GiveUpBuffer(buffer);
        return false;
    }
    ThreadName::Set(thread, internal ? DataPort::kInternalThreadName : DataPort::kThreadName);
    buffer->SetConsumerThread(port);
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        m_dataPortThread = std::move(thread);
        m_dataPort = port;
        m_dataPortLevel = kDataPortLevelRaw;
    }
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;
        notifier->AddDebugNode(ownerKey, port->GetKey(), kRawPortDebugName,
                               ToDebugValues(dataPorts));
        if (addVideo) {
            for (int i = 0; i < port->GetVideoCount(); ++i) {
                notifier->AddDebugNode(ownerKey, port->GetKey(), kVideoPortDebugName,
                                       ToDebugValues(cameraPorts, i));
            }
        }
    }
    return true;
}

bool LiveAccess::StartExtension(const SocketAddress& /*input*/,
                                const SocketAddress& /*inputCameraBase*/, bool /*internal*/,
                                bool /*extra*/, uint32_t /*cameraCount*/,
                                SocketAddressList& /*dataPorts*/,
                                SocketAddressList& /*cameraPorts*/, uint32_t& /*chirpsPerFrame*/,
                                uint32_t& /*frameSize*/) {
    // UNBUILT: the user's extension process comes with the extension step.
    return false;
}

bool LiveAccess::GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                              uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                              uint32_t nameSize) {
    std::shared_ptr<DataPort> dataPort = GetDataPort().lock();
    if (!dataPort) {
        return false;
    }
    if (dataPort->IsExtensionPort()) {
        return false;  // UNBUILT: the extension's output description, with the extension step
    }
    return dataPort->GetVideoInfo(index, port, cols, rows, channels, type, rate, name, nameSize);
}

std::shared_ptr<BufferHandler> LiveAccess::CreateBuffer(bool addVideo, bool /*logAllowed*/,
                                                        bool /*extraVideo*/) {
    std::shared_ptr<BufferHandler> buffer;
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        if (!m_buffer.expired()) {
            return nullptr;
        }
        {
            std::lock_guard<std::mutex> requestLock(m_requestMutex);
            m_requests.clear();
        }
        BufferSettings settings;
        settings.n = GetN();
        settings.nrChn = GetNrChn();
        settings.mult = GetMult();
        settings.slotCount = m_bufferSize;
        settings.keepAlive = m_keepDataPortAlive;
        settings.addVideo = addVideo;
        settings.transferCount = m_usbNrTx;
        settings.strtIdx = m_strtIdx;
        settings.stopIdx = m_stopIdx;
        buffer = m_owner->CreateBufferHandler(settings);
        if (!buffer || buffer->GetState() == BufferHandler::kNotStarted) {
            return nullptr;
        }
        RetiredThreads::JoinOrRetire(m_bufferThread, Retired());
        buffer->SetSelf(buffer);
        m_bufferThread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(buffer));
        ThreadName::Set(m_bufferThread, kBufferThreadName);
        m_buffer = buffer;
    }
    if (GetRegistry() != nullptr &&
        !GetRegistry()->GetStateManager().Register(static_cast<int64_t>(buffer->GetKey()),
                                                   StateManager::kIdle)) {
        StopBuffer();
        return nullptr;
    }
    // UNBUILT: a raw data-port log recording attached to the buffer comes with the recording
    // step.
    return buffer;
}

std::string LiveAccess::StartBuffer(uint32_t packets) {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    if (!buffer) {
        return kBufferNotCreated;
    }
    if (buffer->GetState() == BufferHandler::kAcquiring) {
        return kBufferRunning;
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.emplace_back(kStartRequest, packets);
    }
    buffer->WakeAcquisition();
    return std::string();
}

std::string LiveAccess::RestartTransfers(uint32_t packets) {
    if (GetDataPort().expired() && !IsFileWriterAlive()) {
        return kNotActive;
    }
    return StartBuffer(packets).empty() ? std::string() : std::string(kRestartFailed);
}

std::string LiveAccess::StopBuffer() {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    if (!buffer) {
        return kBufferNotCreated;
    }
    buffer->Stop();
    // UNBUILT: the extension process stops here too, with the extension step.
    return std::string();
}

void LiveAccess::StopDataPort() {
    std::shared_ptr<DataPort> port;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        port = m_dataPort.lock();
        thread = std::move(m_dataPortThread);
    }
    if (port) {
        port->Stop();
        port.reset();
    }
    RetiredThreads::JoinOrRetire(thread, Retired());
}

void LiveAccess::StopAll() {
    // The port ends first (its end stops the buffer), then the buffer and its thread.
    StopDataPort();
    ReleasePorts();
    StopBuffer();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        thread = std::move(m_bufferThread);
    }
    RetiredThreads::JoinOrRetire(thread, Retired());
}

void LiveAccess::CloseDataPort() {
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_fileThroughPort) {
            return;  // the port belongs to a recording; closing the file ends it
        }
    }
    const bool portAlive = !GetDataPort().expired();
    // The port is stopped before its numbers go back, so no later port finds its number still
    // listened on.
    StopDataPort();
    ReleasePorts();
    if (portAlive) {
        StopBuffer();
    }
}

std::string LiveAccess::CloseFile() {
    // UNBUILT: file writers and recordings through a port come with the recording step.
    return kNoFile;
}

bool LiveAccess::IsFileWriterAlive() {
    return false;  // UNBUILT: file writers come with the recording step
}

std::pair<uint32_t, uint32_t> LiveAccess::PopStartRequest() {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    if (m_requests.empty()) {
        return {kEndRequest + 1, 0};  // an unknown kind, which the loop drops
    }
    auto request = m_requests.front();
    m_requests.pop_front();
    return request;
}

size_t LiveAccess::GetStartRequestCount() {
    std::lock_guard<std::mutex> lock(m_requestMutex);
    return m_requests.size();
}

std::weak_ptr<BufferHandler> LiveAccess::GetBuffer() {
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_buffer;
}

std::weak_ptr<DataPort> LiveAccess::GetDataPort() {
    std::lock_guard<std::mutex> lock(m_portMutex);
    return m_dataPort;
}

bool LiveAccess::IsBufferGone() {
    return GetBuffer().expired();
}

bool LiveAccess::IsBufferActiveOn(uint8_t endpoint) {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    return buffer && buffer->IsRunning(endpoint);
}

bool LiveAccess::IsDataPortFinished() {
    if (!GetDataPort().expired()) {
        return false;
    }
    return IsFileWriterAlive() || IsBufferGone();
}

bool LiveAccess::IsFileFinished() {
    if (IsFileWriterAlive()) {
        return false;
    }
    return !GetDataPort().expired() || IsBufferGone();
}

std::shared_ptr<RangeProfileData> LiveAccess::GetRangeProfileData() {
    // A raw port computes nothing; UNBUILT: computation ports and per-level file writers answer
    // here with their steps. Without them the extension's holder is the answer.
    return Access::GetRangeProfileData();
}

std::shared_ptr<RangeDopplerData> LiveAccess::GetRangeDopplerData() {
    return Access::GetRangeDopplerData();
}

std::shared_ptr<DetectionListData> LiveAccess::GetDetectionListData() {
    return Access::GetDetectionListData();
}

std::shared_ptr<TargetTrackerData> LiveAccess::GetTargetTrackerData() {
    return Access::GetTargetTrackerData();
}
