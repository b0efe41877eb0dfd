/*
 * Manages one device's live access: one ring buffer with its thread, at most one data port thread,
 * a file writer, the extension processes and the queue of start requests. Opening a port checks
 * the sizes, allocates socket ports, creates and starts the buffer, publishes it and starts a
 * DataPort thread; each failure unwinds through GiveUpBuffer or ReleasePorts. The buffer, port and
 * writer are kept as weak pointers under their own mutexes, so their threads hold the only owning
 * references and closing stops then joins or retires those threads. Closing follows a fixed order:
 * sink and port first, then the extension, the file writer and the buffer.
 */
#include "access/LiveAccess.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "access/DataPort.h"
#include "access/FileWriter.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "computation/ExtensionDebug.h"
#include "computation/ExtensionManager.h"
#include "core/Observer.h"
#include "core/RetiredThreads.h"
#include "core/SocketAddress.h"
#include "platform/ThreadName.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"
#include "recording/HdfWriter.h"

namespace {

constexpr uint32_t kDataPortLevelRaw = 0;
const char* const kRawLogDataSet = "Raw Data";

}  // namespace

// The end handler captures this, which is why the destructor clears it before StopAll.
LiveAccess::LiveAccess(Observer* registry, DeviceHandler* owner)
    : Access(registry), m_owner(owner) {
    m_extension.AttachDevice(owner);
    // An extension process that ends by itself ends the port it serves; the port's own end
    // then stops the buffer and the rest of the extension.
    m_extension.SetProcessEndHandler([this](int /*status*/) { EndPortOfExtension(); });
}

LiveAccess::~LiveAccess() {
    m_extension.SetProcessEndHandler(nullptr);
    StopAll();
}

// If the port is already gone, nothing happens.
void LiveAccess::EndPortOfExtension() {
    // Runs on the "WindowHandler" thread: it only asks the port to end, it waits for nothing.
    std::shared_ptr<DataPort> port = GetDataPort().lock();
    if (port) {
        port->Stop();
    }
}

// Null without a registry; JoinOrRetire is given that null as is.
RetiredThreads* LiveAccess::Retired() const {
    return GetRegistry() != nullptr ? &GetRegistry()->GetRetiredThreads() : nullptr;
}

// Checking with a division keeps the product of slots and frame size from overflowing. For
// example, with a frame of 1,000 bytes and a limit of 1,000,000 bytes, at most 1,000 slots pass.
bool LiveAccess::SizesAreSound() const {
    // Sizes come from clients: a frame must fit one send (signed 32 bits) and the ring the
    // buffer's limit, and none may be zero.
    uint64_t frameBytes = 0;
    if (!BufferHandler::RingFrameBytes(GetN(), GetNrChn(), GetMult(), frameBytes)) {
        return false;
    }
    const uint64_t slots = m_bufferSize;
    return slots != 0 && slots <= BufferHandler::kMaxRingBytes / frameBytes;
}

// The buffer is marked closing in the StateManager before it is stopped, and the socket ports go
// back last.
void LiveAccess::GiveUpBuffer(const std::shared_ptr<BufferHandler>& buffer) {
    if (GetRegistry() != nullptr) {
        GetRegistry()->GetStateManager().ChangeState(static_cast<int64_t>(buffer->GetKey()),
                                                     StateManager::kClosing);
    }
    StopBuffer();
    ReleasePorts();
}

// Runs the open steps in order: sizes, port numbers, buffer, start, notification, DataPort, thread
// and debug nodes. Every failure after the ports are allocated returns them; every failure after
// the buffer is created also gives it up.
bool LiveAccess::CreateRawPort(uint32_t packets, bool internal, bool extra, bool second,
                               bool extraVideo, bool addVideo, const std::string& clientHost,
                               SocketAddressList& dataPorts, SocketAddressList& cameraPorts) {
    Observer* registry = GetRegistry();
    if (registry == nullptr || !SizesAreSound()) {
        return false;
    }
    // Only an open with video allocates camera ports as well.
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
    // StartBuffer returns an empty string on success and an error text otherwise.
    if (!StartBuffer(packets).empty()) {
        GiveUpBuffer(buffer);
        return false;
    }
    // The buffer's displayed name carries the number of the first data port.
    const std::string portNumber = std::to_string(dataPorts[0].port);
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        notifier->AddBuffer(buffer->GetKey(),
                            (internal ? kInternalBufferName : kDataPortBufferName) + portNumber,
                            GetN(), GetNrChn(), GetMult(), m_bufferSize, m_usbNrTx);
    }
    auto port = std::make_shared<DataPort>(
        dataPorts, cameraPorts, registry, buffer, static_cast<int32_t>(GetN()), GetNrChn(),
        GetMult(), packets, m_owner, m_keepDataPortAlive, GetAppendTimestamp(), addVideo,
        second ? clientHost : std::string());  // with second the cameras face the client
    // The invalid port is dropped before the buffer is given up.
    if (!port->IsValid()) {
        port.reset();
        GiveUpBuffer(buffer);
        return false;
    }
    port->SetClientHost(internal ? std::string() : clientHost);
    // The allocated port numbers move to the DataPort, and SetSelf gives it a shared pointer to
    // itself.
    port->AdoptPorts(TakePorts());
    port->SetSelf(port);

    if (!StartPortThread(port, buffer,
                         internal ? DataPort::kInternalThreadName : DataPort::kThreadName,
                         kDataPortLevelRaw)) {
        port.reset();
        GiveUpBuffer(buffer);
        return false;
    }
    AddPortDebugNodes(*port, kRawPortDebugName, dataPorts, cameraPorts, addVideo);
    return true;
}

// Joins or retires the previous port thread before starting the next, so only one port thread is
// held at a time. If the thread cannot be created, false is returned and nothing is published. The
// thread, port and level are then published together under m_portMutex.
bool LiveAccess::StartPortThread(const std::shared_ptr<DataPort>& port,
                                 const std::shared_ptr<BufferHandler>& buffer,
                                 const std::string& threadName, uint32_t level) {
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
        return false;
    }
    ThreadName::Set(thread, threadName);
    // The buffer learns its consumer before the port is published.
    buffer->SetConsumerThread(port);
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_dataPortThread = std::move(thread);
    m_dataPort = port;
    m_dataPortLevel = level;
    return true;
}

// Without an owner the nodes hang under key 0; one camera node is added per video stream of the
// port.
void LiveAccess::AddPortDebugNodes(DataPort& port, const std::string& name,
                                   const SocketAddressList& dataPorts,
                                   const SocketAddressList& cameraPorts, bool withCameras) {
    KorvantePublic::Notifier* notifier =
        GetRegistry() != nullptr ? GetRegistry()->GetNotifier() : nullptr;
    if (notifier == nullptr) {
        return;
    }
    const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;
    notifier->AddDebugNode(ownerKey, port.GetKey(), name, ToDebugValues(dataPorts));
    if (withCameras) {
        for (int i = 0; i < port.GetVideoCount(); ++i) {
            notifier->AddDebugNode(ownerKey, port.GetKey(), kVideoPortDebugName,
                                   ToDebugValues(cameraPorts, i));
        }
    }
}

bool LiveAccess::StartExtension(const SocketAddress& input, const SocketAddress& inputCameraBase,
                                bool internal, bool extra, uint32_t cameraCount,
                                SocketAddressList& dataPorts, SocketAddressList& cameraPorts,
                                uint32_t& chirpsPerFrame, uint32_t& frameSize) {
    const bool allocated = cameraCount < 1
                               ? AllocPortList(internal, extra, dataPorts)
                               : AllocPorts(internal, extra, false, dataPorts, cameraPorts, false);
    if (!allocated) {
        return false;
    }
    // The extension reads at most as many cameras as its record table holds.
    const uint32_t cameras = std::min(cameraCount, DataExtension::kMaxOutputs);
    std::vector<ExtensionCameraRecord> records(cameras);
    if (cameras > 0) {
        // Without a live port, the records stay as constructed. The loop stops at the first camera
        // that gives no info, leaving the later records as they are.
        if (std::shared_ptr<DataPort> port = GetDataPort().lock()) {
            port->SetExtensionPort();
            for (uint32_t i = 0; i < cameras; ++i) {
                ExtensionCameraRecord& record = records[i];
                uint32_t portNumber = 0;
                if (!port->GetVideoInfo(i, portNumber, record.cols, record.rows, record.channels,
                                        record.type, record.rate, record.name,
                                        sizeof record.name - 1)) {
                    break;
                }
            }
        }
    }
    if (!m_extension.StartExtension(0, input, inputCameraBase, dataPorts, cameraPorts, GetN(),
                                    GetNrChn(), static_cast<int32_t>(cameras),
                                    cameras > 0 ? records.data() : nullptr, chirpsPerFrame,
                                    frameSize)) {
        return false;
    }
    if (GetRegistry() != nullptr) {
        ExtensionDebug::ReportExtensionPorts(GetRegistry()->GetNotifier(), input, inputCameraBase,
                                             static_cast<int32_t>(cameras), dataPorts, cameraPorts);
    }
    return true;
}

// For an extension port the extension's outputs answer, and the result is always true.
bool LiveAccess::GetVideoInfo(uint32_t index, uint32_t& port, uint32_t& cols, uint32_t& rows,
                              uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                              uint32_t nameSize) {
    std::shared_ptr<DataPort> dataPort = GetDataPort().lock();
    if (!dataPort) {
        return false;
    }
    if (dataPort->IsExtensionPort()) {
        m_extension.GetOutputInfo(index, port, cols, rows, channels, type, rate, name, nameSize);
        return true;
    }
    return dataPort->GetVideoInfo(index, port, cols, rows, channels, type, rate, name, nameSize);
}

// Polls every 2 ms until pending is false or kStoppedBufferWait has passed; it returns in either
// case, so callers must check the state again.
void LiveAccess::WaitWhile(const std::function<bool()>& pending) {
    const auto deadline = std::chrono::steady_clock::now() + kStoppedBufferWait;
    while (pending() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void LiveAccess::WaitForStoppedBuffer() {
    WaitWhile([this] {
        const std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
        return buffer && buffer->IsStopped();
    });
}

// Only one buffer exists at a time: while the previous one is still alive, nullptr is returned.
// Start requests of an earlier buffer are cleared so that the new one does not act on them.
std::shared_ptr<BufferHandler> LiveAccess::CreateBuffer(bool addVideo, bool logAllowed,
                                                        bool extraVideo) {
    // A port that ended by itself stopped its buffer just before: let that buffer go rather than
    // refuse the next open while it is on its way out.
    WaitForStoppedBuffer();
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
        // A buffer that reports kNotStarted is treated as not created.
        if (!buffer || buffer->GetState() == BufferHandler::kNotStarted) {
            return nullptr;
        }
        // The old buffer thread is joined or retired before the new thread takes its place in
        // m_bufferThread.
        RetiredThreads::JoinOrRetire(m_bufferThread, Retired());
        buffer->SetSelf(buffer);
        m_bufferThread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(buffer));
        ThreadName::Set(m_bufferThread, kBufferThreadName);
        m_buffer = buffer;
    }
    // Registration happens outside m_bufferMutex; if it fails, the new buffer is stopped again.
    if (GetRegistry() != nullptr &&
        !GetRegistry()->GetStateManager().Register(static_cast<int64_t>(buffer->GetKey()),
                                                   StateManager::kIdle)) {
        StopBuffer();
        return nullptr;
    }
    uint32_t logLevel = 0;
    // A log is made only when the caller allows one and the configured log level is 0 or 1; if it
    // cannot be made, the buffer still starts and the failure is only logged.
    if (logAllowed && GetRegistry() != nullptr &&
        GetRegistry()->GetHdfManager().GetDPLog(&logLevel) && logLevel <= 1) {
        const std::string name = GetRegistry()->GetHdfManager().GetDPLogName();
        bool created = false;
        std::shared_ptr<HdfWriter> writer =
            CreateLogWriter(created, buffer, name, addVideo || extraVideo, true);
        if (created) {
            buffer->SetHdfWriter(writer, name, kRawLogDataSet);
        } else if (KorvantePublic::Notifier* notifier = GetRegistry()->GetNotifier()) {
            notifier->AddLogError(kLogNotCreated);
        }
    }
    return buffer;
}

// Queues a start request with the packet count and wakes the acquisition loop, which pops the
// request (PopStartRequest). Returns an empty string on success, or the reason otherwise.
std::string LiveAccess::StartBuffer(uint32_t packets) {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    if (!buffer) {
        return kBufferNotCreated;
    }
    // A run that queued its last frame still ends its transfers before it is idle, and a client
    // may already hold that frame and ask for more: let such a run end first.
    WaitWhile([&buffer] {
        return buffer->GetState() == BufferHandler::kAcquiring && buffer->HasReachedFrameLimit() &&
               !buffer->IsStopped();
    });
    // A run that is still acquiring after the wait is reported as running, and no request is
    // queued.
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

// A restart needs a live port or file writer; otherwise kNotActive is returned.
std::string LiveAccess::RestartTransfers(uint32_t packets) {
    if (GetDataPort().expired() && !IsFileWriterAlive()) {
        return kNotActive;
    }
    return StartBuffer(packets).empty() ? std::string() : std::string(kRestartFailed);
}

// Without a buffer this returns kBufferNotCreated and leaves the extension running.
std::string LiveAccess::StopBuffer() {
    std::shared_ptr<BufferHandler> buffer = GetBuffer().lock();
    if (!buffer) {
        return kBufferNotCreated;
    }
    // The buffer's end ends the processes' input: they may end with it before they are stopped.
    m_extension.ExpectEnd();
    buffer->Stop();
    m_extension.StopExtension();
    return std::string();
}

// While an open is under way, this waits up to 10 ms at a time until the open finishes or
// portStopped reports true; only then is the buffer stopped.
void LiveAccess::EndOfDataPort(const std::function<bool()>& portStopped) {
    {
        std::unique_lock<std::mutex> lock(m_openMutex);
        while (m_opening && !portStopped()) {
            // Stop() of the port does not know this wait: look again now and then.
            m_openDone.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    StopBuffer();
}

// The thread is taken out under the lock but stopped and joined outside it, so the port's thread
// can still call GetDataPort while it ends.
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
    // The port ends first (its end stops the buffer), then the extension processes that served
    // its client, then the file writer, then the buffer and its thread.
    m_extension.ExpectEnd();
    StopSink();
    StopDataPort();
    m_extension.StopExtension();
    ReleasePorts();
    JoinSink();
    StopFileWriter();
    StopBuffer();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        thread = std::move(m_bufferThread);
    }
    // The buffer thread is joined or retired last, after everything that reads the buffer has
    // stopped.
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
    // The port and the extension processes that serve its client are stopped before their
    // numbers go back, so no later port finds its number still listened on.
    if (portAlive) {
        // The port's end ends the processes' input: one may end with it before it is stopped.
        m_extension.ExpectEnd();
        // StopSink runs only for a live port; the extension is stopped and the buffer ended only
        // in that case as well.
        StopSink();
    }
    StopDataPort();
    if (portAlive) {
        m_extension.StopExtension();
    }
    ReleasePorts();
    if (portAlive) {
        StopBuffer();
    }
    // A log sink ends with the port it records: once this returns its recording is complete.
    JoinSink();
}

// Ends either a file writer (stopping its thread and then the buffer) or a recording made through
// the port. Returns kNoFile when neither is running.
std::string LiveAccess::CloseFile() {
    if (IsFileWriterAlive()) {
        StopFileWriter();
        StopBuffer();
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileThroughPort = false;
        return std::string();
    }
    bool throughPort = false;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        throughPort = m_fileThroughPort;
    }
    if (throughPort && !GetDataPort().expired()) {
        // The recording through the port: sink, port and extension end together, and the reply
        // waits until the sink has closed the file.
        m_extension.ExpectEnd();
        StopSink();
        StopDataPort();
        m_extension.StopExtension();
        StopBuffer();
        JoinSink();
        ReleasePorts();
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_fileThroughPort = false;
        return std::string();
    }
    return kNoFile;
}

bool LiveAccess::IsFileWriterAlive() {
    std::lock_guard<std::mutex> lock(m_fileWriterMutex);
    return !m_fileWriter.expired();
}

void LiveAccess::StopFileWriter() {
    std::shared_ptr<FileWriter> writer;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_fileWriterMutex);
        writer = m_fileWriter.lock();
        thread = std::move(m_fileWriterThread);
    }
    if (writer) {
        writer->Stop();
        writer.reset();  // the thread's reference is the last: the file closes as it ends
    }
    RetiredThreads::JoinOrRetire(thread, Retired());
}

// Requests come out in the order StartBuffer queued them.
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

// The port is finished once it is gone and either a file writer holds the buffer or the buffer is
// gone too.
bool LiveAccess::IsDataPortFinished() {
    if (!GetDataPort().expired()) {
        return false;
    }
    return IsFileWriterAlive() || IsBufferGone();
}

// Not finished while a writer thread or a port recording runs; after that, finished if a port now
// uses the buffer or the buffer is gone.
bool LiveAccess::IsFileFinished() {
    if (IsFileWriterAlive()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_fileThroughPort && IsSinkAlive()) {
            return false;  // a recording through the extension's port runs
        }
    }
    return !GetDataPort().expired() || IsBufferGone();
}

// Hands back the port an open just started, with its first data and camera addresses and, when
// asked, its camera count.
std::shared_ptr<DataPort> LiveAccess::TakeOpenedPort(bool withCameras,
                                                     const SocketAddressList& dataPorts,
                                                     const SocketAddressList& cameraPorts,
                                                     SocketAddress& first, SocketAddress& second,
                                                     uint32_t& cameraCount) {
    std::shared_ptr<DataPort> port = GetDataPort().lock();
    if (!port) {
        // Nothing of this open may stay behind: the buffer it started ends here.
        StopBuffer();
        ReleasePorts();
        return nullptr;
    }
    if (withCameras) {
        cameraCount = static_cast<uint32_t>(port->GetVideoCount());
    }
    // dataPorts must hold at least one entry; second is left unchanged when there are no camera
    // ports.
    first = dataPorts[0];
    if (!cameraPorts.empty()) {
        second = cameraPorts[0];
    }
    return port;
}
