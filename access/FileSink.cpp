/*
 * Writes several port streams into one recording through a single HdfWriter. The constructor
 * creates the file. Run makes one SocketFileSink per port, receives the first port on its own
 * thread and starts a thread for each further port. Every sink hands its blocks to WriteData,
 * which stores them by port kind. m_first, m_further and m_done are shared with Stop,
 * EndFirstConnection and WaitUntilDone under m_sinkMutex.
 */
#include "access/FileSink.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "access/SocketFileSink.h"
#include "acquisition/DeviceHandler.h"
#include "core/Observer.h"
#include "platform/ThreadName.h"
#include "platform/WallClock.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

namespace {

constexpr int32_t kNoCamera = -1;

// Byte 0 is the least significant: bytes 01 02 00 00 00 00 00 00 give 0x0201, which is 513.
uint64_t LittleEndian64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

FileSink::FileSink(const std::string& name, int32_t nrChn, int32_t n, int32_t mult,
                   DeviceHandler* owner, Observer* registry, const std::vector<DataPortInfo>& ports,
                   const std::vector<HdfVideoInfo>& cameras)
    : m_writer(registry->GetHdfManager()), m_ports(ports) {
    // The first port decides whether the file is made for raw frames, so a camera port cannot come
    // first.
    if (registry == nullptr || ports.empty() || ports[0].kind == DataPortInfo::kCameraFrames) {
        m_valid = false;
        return;
    }
    HdfManager& manager = registry->GetHdfManager();
    m_fileName = manager.MakeFileName(name);
    // An empty file name means the name was refused; CheckRecordingName supplies the reason for
    // GetCreateError.
    if (m_fileName.empty()) {
        m_createError = HdfManager::CheckRecordingName(name);
        m_valid = false;
        return;
    }
    const bool raw = ports[0].kind != DataPortInfo::kExtensionValues;
    const ParameterMap properties = owner != nullptr ? owner->GetConfigMap() : ParameterMap();
    if (!m_writer.Create(m_fileName, nrChn, n, mult, properties, !cameras.empty(), cameras, raw,
                         true)) {
        m_createError = m_writer.GetError();
        m_valid = false;
        return;
    }
    // Videos the writer could not add are logged, but the recording stays valid without them.
    if (!cameras.empty()) {
        const std::string failed = m_writer.GetFailedVideos();
        KorvantePublic::Notifier* notifier = registry->GetNotifier();
        if (!failed.empty() && notifier != nullptr) {
            notifier->AddLogError(kVideosPrefix + failed + kVideosSuffix);
        }
    }
}

FileSink::~FileSink() {
    Stop();
    // Further threads call WriteData on this sink, so all are joined before the writer goes; slots
    // of ports that got no thread are not joinable and are skipped.
    for (auto& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_first.reset();
    // The writer closes the recording as the last member goes.
}

void FileSink::SetExtension(const std::string& path, bool split) {
    m_extensionPath = path;
    m_split = split;
}

void FileSink::CreateExtensionDataSets(const DataPortInfo& port) {
    // A failure leaves the datasets out; the writer then ignores the port's values.
    m_writer.CreateExtensionDataSets(m_extensionPath, static_cast<int32_t>(port.size),
                                     m_split && port.split, port.name);
}

bool FileSink::StartSinks() {
    const DataPortInfo& first = m_ports[0];
    if (first.kind == DataPortInfo::kExtensionValues) {
        // The first port's extension datasets exist before its sink can deliver a block.
        CreateExtensionDataSets(first);
    }
    auto firstSink = std::make_shared<SocketFileSink>(this, first, kNoCamera);
    if (!firstSink->IsValid()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        m_first = firstSink;
    }
    // Slot i - 1 belongs to port i; a port that gets no thread leaves its slot empty.
    m_threads.resize(m_ports.size() - 1);
    int32_t cameras = 0;
    for (size_t i = 1; i < m_ports.size(); ++i) {
        const DataPortInfo& port = m_ports[i];
        int32_t index = kNoCamera;
        if (port.kind == DataPortInfo::kExtensionValues) {
            CreateExtensionDataSets(port);
        } else if (port.kind == DataPortInfo::kCameraFrames) {
            // Camera indices count camera ports in list order, including ports whose sink fails:
            // ports raw, camera, extension, camera give indices 0 and 1.
            index = cameras++;
        }
        auto sink = std::make_shared<SocketFileSink>(this, port, index);
        if (!sink->IsValid()) {
            continue;  // this port is not recorded; the others are
        }
        {
            std::lock_guard<std::mutex> lock(m_sinkMutex);
            // Stop sets the flag before it copies m_further under this mutex, so each sink is
            // either added in time to be stopped or never added; after a stop no further port
            // starts, but the first one still runs.
            if (IsStopped()) {
                break;
            }
            m_further.push_back(sink);
        }
        sink->SetSelf(sink);
        try {
            m_threads[i - 1] = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(sink));
            ThreadName::Set(m_threads[i - 1], kFurtherThreadName);
        } catch (const std::system_error&) {
            // No thread: this port is not recorded.
        }
    }
    return true;
}

void FileSink::Run() {
    if (!m_ports.empty() && StartSinks()) {
        // Blocks this thread until the first port's connection ends.
        m_first->Run();
    }
    // m_done is set even when no sink started, so WaitUntilDone sees the end in every case.
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_done = true;
    m_doneChanged.notify_all();
}

void FileSink::EndFirstConnection() {
    std::shared_ptr<SocketFileSink> first;
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        // m_first is empty until StartSinks makes it; it is stopped outside the lock.
        first = m_first;
    }
    if (first) {
        first->Stop();
    }
}

bool FileSink::WaitUntilDone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_sinkMutex);
    // Returns the predicate's value at the end of the wait, so a limit reached just as Run
    // finishes still gives true.
    return m_doneChanged.wait_for(lock, limit, [this] { return m_done; });
}

void FileSink::Stop() {
    ThreadBase::Stop();
    std::vector<std::weak_ptr<SocketFileSink>> further;
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        further = m_further;
    }
    for (const auto& weak : further) {
        // Sinks are held weakly; one already destroyed is skipped.
        if (std::shared_ptr<SocketFileSink> sink = weak.lock()) {
            sink->Stop();
        }
    }
}

void FileSink::WriteData(uint32_t kind, int32_t index, const uint8_t* block, int32_t size) {
    if (block == nullptr || size <= 0) {
        return;
    }
    const auto bytes = static_cast<uint32_t>(size);
    // The port appends the frame's timestamp in the last 8 bytes of every block.
    uint64_t timestamp = bytes >= 8 ? LittleEndian64(block + bytes - 8) : 0;
    switch (kind) {
        case DataPortInfo::kExtensionValues: {
            // Extension values get no timestamp; the block is read as 16-bit samples, and an odd
            // last byte is dropped.
            m_writer.WriteExtensionFrame(reinterpret_cast<const int16_t*>(block), bytes / 2);
            break;
        }
        case DataPortInfo::kRawFrames:
            if (m_stampOnArrival) {
                timestamp = WallClockMilliseconds();
            }
            m_writer.WriteFrame(block, bytes, &timestamp);
            break;
        case DataPortInfo::kCameraFrames:
            // A video port stamps only images of at least 8 bytes.
            if (m_stampImagesOnArrival || bytes < 8) {
                timestamp = WallClockMilliseconds();
            }
            m_writer.WriteVideoFrame(index, block, bytes, &timestamp);
            break;
        // Blocks of any other kind are ignored.
        default:
            break;
    }
}
