// The computation-level ports of a live device: range profiles, range-Doppler maps, detection
// lists and target tracks streamed to a client.

#include "access/DetectionListFileWriter.h"
#include "access/DetectionListPort.h"
#include "access/LiveAccess.h"
#include "access/RangeDopplerPort.h"
#include "access/RangeProfilePort.h"
#include "access/TargetTrackerFileWriter.h"
#include "access/TargetTrackerPort.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "core/Observer.h"
#include "core/SocketAddress.h"
#include "public/Levels.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

namespace {

// Unlike MakeLevelWriter, the default branch here builds a TargetTrackerPort, so any level not
// listed becomes a target tracker port; OpenComputedPort only calls this for computed levels.
std::shared_ptr<RangeProfilePort> MakeLevelPort(uint32_t level, const SocketAddressList& dataPorts,
                                                const SocketAddressList& cameraPorts,
                                                Observer* registry,
                                                const std::shared_ptr<BufferHandler>& buffer,
                                                int32_t n, uint32_t nrChn, uint32_t mult,
                                                uint32_t packets, DeviceHandler* owner,
                                                bool keepAlive, bool timestamp, bool cameras) {
    switch (level) {
        case Levels::kRangeProfile:
            return std::make_shared<RangeProfilePort>(dataPorts, cameraPorts, registry, buffer, n,
                                                      nrChn, mult, packets, owner, keepAlive,
                                                      timestamp, cameras, true);
        case Levels::kRangeDoppler:
            return std::make_shared<RangeDopplerPort>(dataPorts, cameraPorts, registry, buffer, n,
                                                      nrChn, mult, packets, owner, keepAlive,
                                                      timestamp, cameras, true);
        case Levels::kDetectionList:
            return std::make_shared<DetectionListPort>(dataPorts, cameraPorts, registry, buffer, n,
                                                       nrChn, mult, packets, owner, keepAlive,
                                                       timestamp, cameras, true);
        default:
            return std::make_shared<TargetTrackerPort>(dataPorts, cameraPorts, registry, buffer, n,
                                                       nrChn, mult, packets, owner, keepAlive,
                                                       timestamp, cameras, true);
    }
}

}  // namespace

// Client-facing entry: always port mode with logging allowed. On success only the data port number
// is handed back; the camera address the opener fills is dropped.
std::string LiveAccess::OpenPort(uint32_t level, bool withExtension, uint32_t packets,
                                 const std::string& clientHost, uint32_t& port,
                                 uint32_t& cameraCount, uint32_t& chirpsPerFrame,
                                 uint32_t& frameSize) {
    SocketAddress first;
    SocketAddress second;
    const std::string text = OpenLevelPort(level, withExtension, true, packets, clientHost, first,
                                           second, cameraCount, chirpsPerFrame, frameSize, true);
    if (text.empty()) {
        // port is written only on success.
        port = static_cast<uint32_t>(first.port);
    }
    return text;
}

// Two callers: a client's port (portMode true) and the internal feed of an extension recording
// (CreateExtensionFile passes portMode false, withExtension true, no log). A raw level in port
// mode is left entirely to CreateDataPort; everything else opens here and can be chained into the
// extension.
std::string LiveAccess::OpenLevelPort(uint32_t level, bool withExtension, bool portMode,
                                      uint32_t packets, const std::string& clientHost,
                                      SocketAddress& first, SocketAddress& second,
                                      uint32_t& cameraCount, uint32_t& chirpsPerFrame,
                                      uint32_t& frameSize, bool logAllowed) {
    const bool computed = Levels::IsComputed(level);
    if (!computed && portMode) {
        return CreateDataPort(withExtension, packets, clientHost, first, second, cameraCount,
                              chirpsPerFrame, frameSize, logAllowed);
    }
    // One data port per device: a port still alive refuses the open before anything is allocated.
    if (!GetDataPort().expired()) {
        return std::string(kPortNotOpened) + kPortStillActive;
    }
    Observer* registry = GetRegistry();
    if (registry == nullptr) {
        return std::string(kPortNotOpened) + kNoSettings;
    }
    // A port is internal when the extension reads it or when it feeds a recording; internal ports
    // get no client host and no activity of their own.
    const bool internal = !portMode || withExtension;
    // Port mode follows the data-port video setting, a recording follows the HDF video setting.
    const bool withCameras =
        portMode ? registry->GetHdfManager().GetDPVideo() : registry->GetHdfManager().GetHdfVideo();
    SocketAddressList dataPorts;
    SocketAddressList cameraPorts;
    if (computed) {
        const std::string kind = Levels::Name(level);
        const std::string result =
            OpenComputedPort(level, packets, internal, withCameras, clientHost, dataPorts,
                             cameraPorts, chirpsPerFrame, frameSize, logAllowed);
        // kLevelPortFailed passes through unchanged; any other text is prefixed with the level
        // name and kLevelPortNotOpened, e.g. a missing port number becomes the name +
        // kLevelPortNotOpened + kNoPortAvailable.
        if (!result.empty()) {
            // The opener undid what it started; a buffer it did not start (a recording's) runs
            // on.
            return result == kLevelPortFailed ? result : kind + kLevelPortNotOpened + result;
        }
    } else {
        // Raw frames for a recording: an internal port only the extension reads, its cameras
        // on loopback as well; no log and no activity of its own.
        if (!CreateRawPort(packets, internal, false, false, false, withCameras, clientHost,
                           dataPorts, cameraPorts)) {
            return kRawLevelPortFailed;
        }
        // One raw frame's byte count from N, channel count and mult, narrowed to 32 bits for the
        // caller; chirps per frame equal mult here.
        uint64_t bytes = 0;
        BufferHandler::FrameBytes(GetN(), GetNrChn(), GetMult(), bytes);
        chirpsPerFrame = GetMult();
        frameSize = static_cast<uint32_t>(bytes);
    }
    // A client port clears the file-through-port mark; a recording's open leaves it as it is.
    if (portMode) {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileThroughPort = false;
    }
    // The port can end at once (its client endpoint failed).
    std::shared_ptr<DataPort> port =
        TakeOpenedPort(withCameras, dataPorts, cameraPorts, first, second, cameraCount);
    // A port that has already ended counts as a failed port.
    if (!port) {
        return kLevelPortFailed;
    }
    const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;
    // Only a port a client connects to is registered, together with its port number.
    if (!internal) {
        registry->AddLevelPortActivity(static_cast<int>(level), ownerKey, port->GetKey(),
                                       first.port);
    }
    // Without an extension the open ends here with the port's own addresses.
    if (!withExtension) {
        return std::string();
    }
    // The port's addresses are copied before the lists are reused: the extension reads from them
    // and writes its own output addresses into the emptied lists.
    const SocketAddress input = first;
    const SocketAddress inputCameras = second;
    dataPorts.clear();
    cameraPorts.clear();
    // If the extension cannot start, everything this open built comes down: the port reference,
    // the data port, the allocated numbers and the buffer, and the extension's status text is the
    // reply.
    if (!StartExtension(input, inputCameras, false, false, cameraCount, dataPorts, cameraPorts,
                        chirpsPerFrame, frameSize)) {
        port.reset();
        StopDataPort();
        ReleasePorts();
        StopBuffer();
        return std::string(kPortNotOpened) + GetExtensionStatusText();
    }
    // The caller now gets the extension's outputs; second keeps the port's camera address when the
    // extension offers no camera output.
    first = dataPorts[0];
    if (!cameraPorts.empty()) {
        second = cameraPorts[0];
    }
    return std::string();
}

// Steps run as port numbers, buffer, buffer start, notifier entry, port object, log, thread. Each
// failure undoes only what exists: before a buffer only the numbers are released, after it
// GiveUpBuffer takes over. Returns an empty string on success.
std::string LiveAccess::OpenComputedPort(uint32_t level, uint32_t packets, bool internal,
                                         bool withCameras, const std::string& clientHost,
                                         SocketAddressList& dataPorts,
                                         SocketAddressList& cameraPorts, uint32_t& chirpsPerFrame,
                                         uint32_t& frameSize, bool logAllowed) {
    Observer* registry = GetRegistry();
    const std::string kind = Levels::Name(level);
    // With cameras, camera port numbers are allocated alongside the data ports; otherwise only the
    // data list.
    const bool allocated = withCameras
                               ? AllocPorts(internal, false, false, dataPorts, cameraPorts, false)
                               : AllocPortList(internal, false, dataPorts);
    if (!allocated) {
        ReleasePorts();
        return kNoPortAvailable;
    }
    std::shared_ptr<BufferHandler> buffer =
        SizesAreSound() ? CreateBuffer(withCameras, logAllowed, false) : nullptr;
    if (!buffer) {
        ReleasePorts();
        return kBufferCreationFailed;
    }
    if (!StartBuffer(packets).empty()) {
        GiveUpBuffer(buffer);
        return kStartingBufferFailed;
    }
    // The buffer is named after the first data port number, internal buffers with
    // kInternalBufferName, client ones with the level name and suffix.
    const std::string portNumber = std::to_string(dataPorts[0].port);
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        notifier->AddBuffer(buffer->GetKey(),
                            internal ? kInternalBufferName + portNumber
                                     : kind + kLevelPortSuffix + ": " + portNumber,
                            GetN(), GetNrChn(), GetMult(), m_bufferSize, m_usbNrTx);
    }
    std::shared_ptr<RangeProfilePort> port = MakeLevelPort(
        level, dataPorts, cameraPorts, registry, buffer, static_cast<int32_t>(GetN()), GetNrChn(),
        GetMult(), packets, m_owner, m_keepDataPortAlive, GetAppendTimestamp(), withCameras);
    // A port that failed hands its own error message up; an empty message means only its listening
    // socket failed.
    if (!port->IsValid()) {
        const std::string error = port->GetErrorMessage();
        port.reset();
        GiveUpBuffer(buffer);
        // Only the listening socket failed: the open ends as a failed port.
        return error.empty() ? std::string(kLevelPortFailed) : error;
    }
    // The log is attached before the thread starts, so the first frames it takes can already be
    // logged.
    AttachLevelLog(port, buffer, level, withCameras, logAllowed);
    chirpsPerFrame = port->GetChirpsPerBlock();
    // Bytes, as on the raw port: a client cuts the stream by this number.
    frameSize = port->GetOutputBytes();
    // Internal ports get an empty client host.
    port->SetClientHost(internal ? std::string() : clientHost);
    // The allocated numbers move into the port, so they now belong to it rather than to this
    // object.
    port->AdoptPorts(TakePorts());
    port->SetSelf(port);

    // The thread gets level - 1, the same shift as m_fileWriterLevel: e.g. level 3 passes 2.
    if (!StartPortThread(port, buffer,
                         internal ? DataPort::kInternalThreadName : kind + kLevelPortSuffix,
                         level - 1)) {
        port.reset();
        GiveUpBuffer(buffer);
        return kThreadCreationFailed;
    }
    // Debug nodes are added only once the port's thread runs.
    AddPortDebugNodes(*port, kind + kLevelPortSuffix, dataPorts, cameraPorts, withCameras);
    return std::string();
}

// Null when no port is open or the open port is not a level port, e.g. the raw data port.
std::shared_ptr<RangeProfilePort> LiveAccess::GetLevelPort() {
    std::shared_ptr<DataPort> port = GetDataPort().lock();
    return std::dynamic_pointer_cast<RangeProfilePort>(port);
}

// Lookup order: the open level port, then the level recording's writer, then the base Access
// holder.
std::shared_ptr<RangeProfileData> LiveAccess::GetRangeProfileData() {
    std::shared_ptr<RangeProfilePort> port = GetLevelPort();
    std::shared_ptr<RangeProfileData> holder = port ? port->GetRangeProfileData() : nullptr;
    if (!holder) {
        // A level recording computes on its writer threads; its holders serve viewers.
        std::shared_ptr<RangeProfileFileWriter> writer = GetLevelFileWriter();
        holder = writer ? writer->GetRangeProfileData() : nullptr;
    }
    return holder ? holder : Access::GetRangeProfileData();
}

std::shared_ptr<RangeDopplerData> LiveAccess::GetRangeDopplerData() {
    std::shared_ptr<RangeProfilePort> port = GetLevelPort();
    std::shared_ptr<RangeDopplerData> holder = port ? port->GetRangeDopplerData() : nullptr;
    if (!holder) {
        // A writer of another level fails the cast, which falls through to the base holder.
        auto writer = std::dynamic_pointer_cast<RangeDopplerFileWriter>(GetLevelFileWriter());
        holder = writer ? writer->GetRangeDopplerData() : nullptr;
    }
    return holder ? holder : Access::GetRangeDopplerData();
}

std::shared_ptr<DetectionListData> LiveAccess::GetDetectionListData() {
    std::shared_ptr<RangeProfilePort> port = GetLevelPort();
    std::shared_ptr<DetectionListData> holder = port ? port->GetDetectionListData() : nullptr;
    if (!holder) {
        // The same port, writer, base order as for range profiles; a writer of another level again
        // fails the cast.
        auto writer = std::dynamic_pointer_cast<DetectionListFileWriter>(GetLevelFileWriter());
        holder = writer ? writer->GetDetectionListData() : nullptr;
    }
    return holder ? holder : Access::GetDetectionListData();
}

std::shared_ptr<TargetTrackerData> LiveAccess::GetTargetTrackerData() {
    std::shared_ptr<RangeProfilePort> port = GetLevelPort();
    std::shared_ptr<TargetTrackerData> holder = port ? port->GetTargetTrackerData() : nullptr;
    if (!holder) {
        // Last of the four getters, same order; null from both port and writer leaves the base
        // Access holder.
        auto writer = std::dynamic_pointer_cast<TargetTrackerFileWriter>(GetLevelFileWriter());
        holder = writer ? writer->GetTargetTrackerData() : nullptr;
    }
    return holder ? holder : Access::GetTargetTrackerData();
}
