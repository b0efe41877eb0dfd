/*
 * Holds the frame ring of one device. The transport subclass fills slots, and PutFrame queues each
 * slot with a timestamp, checks the frame counter, triggers camera grabs and ends a limited run.
 * Consumers take the oldest queued slot with GetFrame or PeekFrame/ReleaseFrame, which hands the
 * slot back through m_freeSlots. The transfer counters (m_transfersAllowed, m_freeSlots,
 * m_framesToSubmit) are set by SetFrameLimit, StartTransfers and Stop and read by the transport
 * under m_transferMutex. Camera buffers are attached once in the constructor and paced by frame
 * count through their dividers.
 */
#include "acquisition/BufferHandler.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "acquisition/CameraHandler.h"
#include "acquisition/DeviceHandler.h"
#include "acquisition/VideoBufferHandler.h"
#include "core/Observer.h"
#include "platform/FrameMemory.h"
#include "platform/ThreadName.h"
#include "platform/WallClock.h"
#include "public/Notifier.h"
#include "public/VisualizationNotifier.h"

namespace {

// Reported in place of a packet count when a keep-alive run goes idle.
constexpr uint32_t kIdleActivity = 0xFFFFFFFFu;

}  // namespace

BufferHandler::BufferHandler(const BufferSettings& settings, Observer* registry,
                             DeviceHandler* device)
    : VisualizationData(kRawData),
      m_registry(registry),
      m_device(device),
      m_properties(std::make_shared<BufferProperties>(settings.n, settings.nrChn, settings.mult)),
      m_n(settings.n),
      m_nrChn(settings.nrChn),
      m_mult(settings.mult),
      m_keepAlive(settings.keepAlive) {
    // Zero slots falls back to the transfer count: slotCount 0 with transferCount 8 gives an
    // 8-slot ring.
    const uint64_t slotCount =
        settings.slotCount != 0 ? settings.slotCount : settings.transferCount;
    const uint64_t transferCount = settings.transferCount;
    // Each early return leaves m_state kNotStarted and m_frameSize 0, so PeekFrame and
    // GetLatestFrame refuse every call.
    if (m_nrChn < 1 || slotCount > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        transferCount > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return;
    }
    m_slotCount = static_cast<int32_t>(slotCount);
    m_transferCount = static_cast<int32_t>(transferCount);

    // Sizes come from clients: computed in 64 bits, refused when zero, beyond the ring limit,
    // or when the product does not even fit 64 bits.
    uint64_t frameSize = 0;
    // Dividing instead of multiplying keeps the ring within kMaxRingBytes without overflow: a
    // 1,048,576-byte frame allows at most 2147483647 / 1048576 = 2047 slots.
    if (!RingFrameBytes(m_n, m_nrChn, m_mult, frameSize) || slotCount == 0 ||
        slotCount > kMaxRingBytes / frameSize) {
        return;
    }
    m_slots = FrameMemory::Allocate(frameSize * slotCount);
    m_timestamps.reset(new (std::nothrow) uint64_t[slotCount]());
    // Both blocks are needed; if one failed, both are released and the buffer stays not started.
    if (!m_slots || !m_timestamps) {
        m_slots.reset();
        m_timestamps.reset();
        return;
    }
    // Fits 32 bits because RingFrameBytes capped it at kMaxRingBytes.
    m_frameSize = static_cast<uint32_t>(frameSize);
    m_state = kIdle;
    // Every slot starts free for the transport to fill.
    m_freeSlots = m_slotCount;

    for (uint32_t channel = 1; channel <= m_nrChn; ++channel) {
        VisualizationProperties::ChannelDataset dataset;
        dataset.name = "Chn" + std::to_string(channel);
        dataset.entryCount = BufferProperties::kLiveEntryCount;
        m_properties->channelDatasets.push_back(dataset);
    }
    m_properties->general["N"] = ConfigData::Int(static_cast<int32_t>(m_n));
    m_properties->general["NrChn"] = ConfigData::Int(static_cast<int32_t>(m_nrChn));
    m_properties->general["Mult"] = ConfigData::Int(static_cast<int32_t>(m_mult));
    if (m_device != nullptr) {
        for (const auto& entry : m_device->GetConfigMap()) {
            m_properties->general.insert(entry);
        }
    }

    KorvantePublic::Notifier* notifier = m_registry ? m_registry->GetNotifier() : nullptr;
    const bool show = notifier != nullptr && notifier->GetVisualizeVideo();
    // Cameras are attached when the client asked for video, when the notifier shows video or when
    // the HDF manager logs it; only the display case alone keeps just the latest image.
    if (m_registry != nullptr &&
        (settings.addVideo || show || m_registry->GetHdfManager().GetLogVideo())) {
        AttachCameras(show && !settings.addVideo);
    }
}

void BufferHandler::AttachCameras(bool latestOnly) {
    std::vector<CameraList::CameraPtr> cameras;
    m_registry->GetCameraList().GetOpenCameras(cameras);
    for (const auto& camera : cameras) {
        // A camera closed since it was listed has no rate: it is left out, so every attached
        // camera has a divider of at least 1.
        const int32_t divider = camera->GetRate();
        if (divider < 1) {
            continue;
        }
        // The index is the camera's position, so m_videoBuffers and m_cameraDividers stay aligned:
        // both are pushed together below for every camera that has a rate.
        const auto index = static_cast<uint32_t>(m_videoBuffers.size());
        auto video = std::make_shared<VideoBufferHandler>(index, divider, m_slotCount, camera,
                                                          m_registry, latestOnly);
        video->SetSelf(video);
        HdfVideoInfo info;
        if (video->GetVideoInfo(info)) {
            // The empty check is needed because substr(1) on an empty string throws
            // std::out_of_range.
            const std::string shortName = info.name.empty() ? "" : info.name.substr(1);
            try {
                // The thread gets its own shared_ptr to the camera buffer, which keeps it alive
                // while the thread runs.
                std::thread thread(::ThreadEntry, std::static_pointer_cast<ThreadBase>(video));
                ThreadName::Set(thread, kCameraThreadPrefix + shortName);
                m_cameraThreads.push_back(std::move(thread));
                // Only cameras whose thread started are advertised as streams; the others stay in
                // the list without images.
                VisualizationProperties::CameraStream stream;
                stream.name = shortName;
                stream.frameCount = BufferProperties::kLiveEntryCount;
                stream.rows = static_cast<uint32_t>(info.rows);
                stream.cols = static_cast<uint32_t>(info.cols);
                stream.channels = static_cast<uint32_t>(info.channels);
                stream.type = static_cast<uint32_t>(info.type);
                stream.typeName = CvTypeName(info.type);
                stream.rate = static_cast<uint32_t>(divider);
                stream.elementSize = info.elementSize;
                m_properties->cameraStreams.push_back(stream);
            } catch (const std::system_error&) {
                // No thread: the camera stays attached without images.
            }
        }
        m_videoBuffers.push_back(video);
        m_cameraDividers.push_back(divider);
    }
    m_videoFlag = !m_videoBuffers.empty();
}

bool BufferHandler::FrameBytes(uint64_t n, uint64_t nrChn, uint64_t mult, uint64_t& bytes) {
    uint64_t product = 0;
    // Three checked multiplications. For example, N 1024, NrChn 4 and Mult 128 give 1024*4*128*2 =
    // 1,048,576 bytes, two bytes per sample since PutFrame reads frames as uint16_t.
    if (__builtin_mul_overflow(n, nrChn, &product) ||
        __builtin_mul_overflow(product, mult, &product) ||
        __builtin_mul_overflow(product, uint64_t{2}, &product)) {
        return false;
    }
    bytes = product;
    return true;
}

bool BufferHandler::RingFrameBytes(int64_t n, uint64_t nrChn, uint64_t mult, uint64_t& bytes) {
    // n > 0 rejects negative sizes before the unsigned cast, and bytes != 0 rejects a zero channel
    // count or multiplier.
    return n > 0 && FrameBytes(static_cast<uint64_t>(n), nrChn, mult, bytes) && bytes != 0 &&
           bytes <= kMaxRingBytes;
}

BufferHandler::~BufferHandler() {
    // Teardown order: the viewer learns the source closed, camera threads are stopped and joined,
    // the notifier and StateManager drop the key, then the ring memory is freed.
    if (auto notifier = LockNotifier()) {
        notifier->SourceClosed();
    }
    StopVideoBuffers();
    for (auto& thread : m_cameraThreads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    KorvantePublic::Notifier* notifier = m_registry ? m_registry->GetNotifier() : nullptr;
    if (notifier != nullptr) {
        notifier->RemoveBuffer(GetKey());
    }
    if (m_registry != nullptr) {
        m_registry->GetStateManager().ChangeState(static_cast<int64_t>(GetKey()),
                                                  StateManager::kClosing);
    }
    m_slots.reset();
    m_timestamps.reset();
    if (notifier != nullptr) {
        notifier->RemoveActivity(GetKey());
    }
}

uint64_t BufferHandler::GetKey() const {
    // The object's address is the key, so it is unique only among buffers alive at the same time.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
}

void BufferHandler::Stop() {
    ThreadBase::Stop();
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        // The counters are raised, and frames to submit made unlimited, so a transport thread
        // blocked on m_transferCondition can proceed and see the stop.
        m_transfersAllowed += 1;
        m_framesToSubmit = kUnlimited;
        m_freeSlots += 1;
    }
    m_transferCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Notified under the queue mutex, so a WaitForFrame caller that just found no stop is
        // already waiting when woken.
        m_frameQueued.notify_all();
    }
    WakeAcquisition();
    std::shared_ptr<ThreadBase> consumer;
    {
        std::lock_guard<std::mutex> lock(m_consumerMutex);
        // The consumer is only copied under m_consumerMutex; it is stopped after the lock is
        // released.
        consumer = m_consumer.lock();
    }
    if (consumer) {
        consumer->Stop();
    }
}

bool BufferHandler::IsRunning(uint32_t /*endpoint*/) {
    return GetState() == kAcquiring;
}

int BufferHandler::GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& extra,
                             uint32_t& frameBytes) {
    n = m_n;
    nrChn = m_nrChn;
    mult = m_mult;
    extra = BufferProperties::kLiveEntryCount;
    frameBytes = m_frameSize;
    return 0;
}

void BufferHandler::GetXRange(double& from, double& to, uint32_t& count) {
    from = 1.0;
    to = static_cast<double>(m_n);
    count = m_n - 1;
}

int BufferHandler::ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* /*frame*/,
                             uint64_t* /*timestamp*/) {
    // A request for a different multiplier gets no frame.
    if (mult != m_mult) {
        return -1;
    }
    return GetFrame(out, size, nullptr) ? 0 : -1;
}

bool BufferHandler::GetFrame(uint8_t* out, uint32_t size, uint64_t* timestamp) {
    const uint8_t* frame = PeekFrame(size, timestamp);
    if (frame == nullptr) {
        return false;
    }
    // Copies m_frameSize bytes, which PeekFrame has checked equals size.
    std::memcpy(out, frame, m_frameSize);
    ReleaseFrame();
    return true;
}

const uint8_t* BufferHandler::PeekFrame(uint32_t size, uint64_t* timestamp) {
    if (size != m_frameSize || m_frameSize == 0) {
        return nullptr;
    }
    int32_t index;
    {
        // Only the index is read under the lock; the slot stays reserved because it remains queued
        // until ReleaseFrame.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty()) {
            return nullptr;
        }
        index = m_queue.front();
    }
    if (timestamp != nullptr) {
        *timestamp = m_timestamps[index];
    }
    return SlotAddress(index);
}

void BufferHandler::ReleaseFrame() {
    // History before queue, the order the header sets for these two locks.
    std::lock_guard<std::mutex> historyLock(m_historyMutex);
    std::lock_guard<std::mutex> queueLock(m_queueMutex);
    if (m_queue.empty()) {
        return;
    }
    const int32_t index = m_queue.front();
    m_timestamps[index] = 0;
    m_queue.pop_front();
    ReleaseSlot();
    m_viewer.Taken(index);
}

bool BufferHandler::WaitForFrame(int timeoutMs, ThreadBase* consumer) {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_frameQueued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, consumer] {
        return !m_queue.empty() || IsStopped() || (consumer != nullptr && consumer->IsStopped());
    });
    // Returns whether a frame is queued, not why it woke: a stop with frames still queued still
    // returns true.
    return !m_queue.empty();
}

void BufferHandler::WakeFrameWaiters() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_frameQueued.notify_all();
}

bool BufferHandler::GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) {
    if (mult != m_mult || size != m_frameSize || m_frameSize == 0) {
        return false;
    }
    std::lock_guard<std::mutex> historyLock(m_historyMutex);
    // Show is handed the queue mutex and the queue; the copy is done inside its callback.
    return m_viewer.Show(m_queueMutex, m_queue,
                         [&](int32_t slot) { std::memcpy(out, SlotAddress(slot), m_frameSize); });
}

bool BufferHandler::Reset() {
    return false;
}

VisualizationProperties* BufferHandler::GetProperties() {
    return m_properties.get();
}

std::shared_ptr<VisualizationProperties> BufferHandler::ShareProperties() {
    return m_properties;
}

int BufferHandler::GetCameraCount() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return static_cast<int>(m_videoBuffers.size());
}

std::shared_ptr<VideoBufferHandler> BufferHandler::GetVideoBuffer(int index) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (index < 0 || index >= static_cast<int>(m_videoBuffers.size())) {
        return nullptr;
    }
    return m_videoBuffers[static_cast<size_t>(index)];
}

VisualizationData::CameraInfo BufferHandler::GetCameraInfo(int index) {
    CameraInfo record;
    HdfVideoInfo info;
    auto video = GetVideoBuffer(index);
    if (video && video->GetVideoInfo(info)) {
        record.name = info.name;
        // Rows times cols times channels, computed in 32 bits.
        record.size = static_cast<uint32_t>(info.rows) * static_cast<uint32_t>(info.cols) *
                      static_cast<uint32_t>(info.channels);
        record.rows = static_cast<uint32_t>(info.rows);
        record.cols = static_cast<uint32_t>(info.cols);
        record.channels = static_cast<uint32_t>(info.channels);
        record.type = static_cast<uint32_t>(info.type);
    }
    return record;
}

double BufferHandler::GetCameraRate(int index) {
    if (index < 0 || index >= static_cast<int>(m_cameraDividers.size())) {
        return 0.0;
    }
    return static_cast<double>(m_cameraDividers[index]);
}

int BufferHandler::ReadCameraFrame(int index, uint8_t* out, uint32_t size, int /*frameIndex*/,
                                   bool /*wait*/) {
    auto video = GetVideoBuffer(index);
    // 0 on success; -1 when no camera has that index or its read fails.
    return video && video->ReadFrame(out, size) ? 0 : -1;
}

// A transport without a transfer pool has none in flight; the USB pools count theirs.
int32_t BufferHandler::GetTransfersInFlight() {
    return 0;
}

void BufferHandler::StopTransfers(bool /*cancel*/) {
    // The cancel flag is ignored here; only the active flag is cleared.
    std::lock_guard<std::mutex> lock(m_counterMutex);
    m_active = false;
}

int32_t BufferHandler::GetState() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

void BufferHandler::SetState(int32_t state) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
}

void BufferHandler::SetConsumerThread(std::weak_ptr<ThreadBase> consumer) {
    std::lock_guard<std::mutex> lock(m_consumerMutex);
    m_consumer = std::move(consumer);
}

void BufferHandler::SetHdfWriter(std::shared_ptr<HdfWriter> writer, const std::string& fileName,
                                 const std::string& datasetName) {
    std::vector<std::shared_ptr<VideoBufferHandler>> videos;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The list is copied under m_stateMutex so the camera calls below run without holding it.
        videos = m_videoBuffers;
    }
    for (const auto& video : videos) {
        video->SetHdfWriter(writer);
    }
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    // Moved only after the loop, which still uses the writer for every camera.
    m_recording = std::move(writer);
    m_recordingFile = fileName;
    m_recordingDataset = datasetName;
}

std::shared_ptr<HdfWriter> BufferHandler::GetHdfWriter(std::string& fileName,
                                                       std::string& datasetName) {
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    fileName = m_recordingFile;
    datasetName = m_recordingDataset;
    return m_recording;
}

bool BufferHandler::GetVideoBuffers(std::vector<std::shared_ptr<VideoBufferHandler>>& buffers,
                                    int32_t& count) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    buffers = m_videoBuffers;
    count = static_cast<int32_t>(m_videoBuffers.size());
    return !m_videoBuffers.empty();
}

void BufferHandler::StopVideoBuffers() {
    std::vector<std::shared_ptr<VideoBufferHandler>> buffers;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        buffers = m_videoBuffers;
    }
    for (const auto& video : buffers) {
        video->Stop();
    }
    m_videoFlag = false;
}

void BufferHandler::WakeAcquisition() {
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        // Set under m_idleMutex so a wake between IdleWait's check and its sleep is not lost.
        m_wakeRequested = true;
    }
    m_idleCondition.notify_all();
}

void BufferHandler::IdleWait() {
    std::unique_lock<std::mutex> lock(m_idleMutex);
    m_idleCondition.wait_for(lock, std::chrono::milliseconds(kIdleIntervalMs),
                             [this] { return m_wakeRequested; });
    // Cleared after a wake or a timeout, so one request wakes the loop once.
    m_wakeRequested = false;
}

void BufferHandler::ReportActivity(uint32_t packets) {
    if (m_registry != nullptr && m_registry->GetNotifier() != nullptr) {
        m_registry->GetNotifier()->SetBufferActivity(GetKey(), packets);
    }
}

void BufferHandler::SetFrameLimit(int32_t frames) {
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        // No new transfers are allowed until StartTransfers; the transfer lock is released before
        // the counter lock is taken.
        m_transfersAllowed = 0;
    }
    m_transferCondition.notify_all();
    std::lock_guard<std::mutex> lock(m_counterMutex);
    m_frameLimit = frames;
    m_frameCount = 0;
    m_active = false;
}

void BufferHandler::StartTransfers() {
    int32_t limit;
    {
        // Counter lock before transfer lock, as the header orders them. A limit of 3 with 8
        // transfers allows 3 and submits 3 frames; a limit of 0 allows all 8 and submits without
        // limit.
        std::lock_guard<std::mutex> counterLock(m_counterMutex);
        m_active = true;
        limit = m_frameLimit;
        std::lock_guard<std::mutex> transferLock(m_transferMutex);
        if (limit != 0) {
            m_transfersAllowed = std::min(limit, m_transferCount);
            m_framesToSubmit = limit;
        } else {
            m_transfersAllowed = m_transferCount;
            m_framesToSubmit = kUnlimited;
        }
    }
    m_transferCondition.notify_all();
}

bool BufferHandler::IsActive() {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    return m_active;
}

bool BufferHandler::CountFrame() {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    // An unlimited run may pass 2^31 frames: the count wraps instead of overflowing.
    m_frameCount = static_cast<int32_t>(static_cast<uint32_t>(m_frameCount) + 1u);
    // A limit of 0 is never reached.
    return LimitReached();
}

bool BufferHandler::HasReachedFrameLimit() {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    return LimitReached();
}

void BufferHandler::ReleaseSlot() {
    {
        std::lock_guard<std::mutex> lock(m_transferMutex);
        m_freeSlots += 1;
    }
    m_transferCondition.notify_all();
}

void BufferHandler::GrabVideoFrames() {
    // The list and the dividers are fixed after construction; every divider is at least 1.
    std::lock_guard<std::mutex> lock(m_counterMutex);
    for (size_t i = 0; i < m_videoBuffers.size(); ++i) {
        // Runs before CountFrame, so the first frame sees count 0: with divider 3, frames 1, 4, 7
        // and so on grab an image.
        if (m_frameCount % m_cameraDividers[i] == 0) {
            m_videoBuffers[i]->GrabFrame();
        }
    }
}

void BufferHandler::PutFrame(const uint16_t* frame, int32_t slot) {
    KorvantePublic::Notifier* notifier = m_registry ? m_registry->GetNotifier() : nullptr;
    const uint16_t received = frame[0];
    // frame[0] is expected to rise by Mult per frame. With Mult 4 the expected values are 1, 5, 9;
    // receiving 13 instead of 9 reports the error, turns the check off for the rest of the run and
    // expects 17 next.
    if (m_counterCheck && received != m_expectedCounter) {
        if (notifier != nullptr) {
            notifier->AddLogError(kFrameErrorText);
            notifier->SetBufferFrameError(GetKey(), std::to_string(m_expectedCounter) + " [" +
                                                        std::to_string(received) + "]");
        }
        m_counterCheck = false;
        // The 16-bit counter wraps: 65533 + 4 gives 1.
        m_expectedCounter = static_cast<uint16_t>(received + m_mult);
    } else {
        m_expectedCounter = static_cast<uint16_t>(m_expectedCounter + m_mult);
    }

    int32_t fillLevel;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(slot);
        // Stamped under the queue mutex together with the push, so a consumer that finds the slot
        // in the queue also finds its time.
        m_timestamps[slot] = WallClockMilliseconds();
        fillLevel = static_cast<int32_t>(m_queue.size());
        m_frameQueued.notify_all();
        if (HasNotifier()) {
            if (auto viewer = LockNotifier()) {
                viewer->Notify();
            } else {
                // A notifier that is gone is forgotten, so later frames skip locking it.
                ForgetNotifier();
            }
        }
    }

    if (m_videoFlag) {
        GrabVideoFrames();
    }

    if (CountFrame()) {
        StopTransfers(true);
        // With transfers still in flight the state stays as it is; this class has none in flight,
        // so here it goes idle at once.
        if (GetTransfersInFlight() > 0) {
            return;
        }
        SetState(kIdle);
        if (m_keepAlive) {
            ReportActivity(kIdleActivity);
        }
        ReleaseDevice();
        return;
    }

    // The fill level is reported only when it changes, and not at all for the frame that ends a
    // limited run.
    if (fillLevel != m_lastFillLevel) {
        if (notifier != nullptr) {
            notifier->SetBufferDataAvailable(GetKey(), static_cast<uint32_t>(fillLevel));
        }
        m_lastFillLevel = fillLevel;
    }
}
