// The worker's set-up, its controls and the live loop; the replay loop is in
// VisualizationReplay.cpp.
#include "gui/visualization/VisualizationHandler.h"

#include "gui/visualization/VisualizationWidget.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <new>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

void VisualizationHandler::Semaphore::Post() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_posted.notify_one();
}

void VisualizationHandler::Semaphore::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_posted.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

// The base period is one main-window refresh in nanoseconds, with refreshRate clamped to at least
// 1. For example, 60 refreshes per second gives 1000000000 / 60 = 16666666 ns, and 0 or a negative
// rate gives one second.
VisualizationHandler::VisualizationHandler(uint32_t mode, std::weak_ptr<VisualizationData> source,
                                           VisualizationWidget* window, int refreshRate)
    : m_window(window),
      m_mode(mode),
      m_source(std::move(source)),
      m_basePeriod(static_cast<int32_t>(kNanosecondsPerSecond / std::max(1, refreshRate))),
      m_stopRunTarget(window) {
    std::shared_ptr<VisualizationData> data = m_source.lock();
    // If the source is already gone, the format stays zero and m_frame stays empty, so Run returns
    // at once.
    if (!data) {
        return;
    }
    m_type = data->GetType();
    data->GetFormat(m_n, m_nrChn, m_mult, m_entryCount, m_frameBytes);
    // Mult 0 or an empty frame gives nothing to read; the window refuses such sources first.
    if (m_mult == 0 || m_frameBytes == 0) {
        return;
    }
    // Integer division drops any remainder. For example, 4096 frame bytes with mult 4 gives
    // 1024-byte sub-frames.
    m_subFrameBytes = m_frameBytes / m_mult;
    // A failed allocation leaves m_frame empty. HasFrameBuffer reports that, and Run then does
    // nothing.
    try {
        m_frame.resize(m_frameBytes);
        if (m_mode != kLive) {
            m_readFrame.resize(m_frameBytes);
        }
    } catch (const std::bad_alloc&) {
        m_frame.clear();
        return;
    }
    // Only file mode keeps a strong reference. In live mode the source may go away while the
    // worker runs, and RunLive finds that when its weak lock fails.
    if (m_mode != kLive) {
        m_sourceHold = data;
    }
    // A negative camera count counts as none.
    const int cameras = std::max(0, data->GetCameraCount());
    for (int i = 0; i < cameras; ++i) {
        m_cameraRatios.push_back(data->GetCameraRate(i));
        const uint32_t bytes = data->GetCameraInfo(i).size;
        m_cameraBytes.push_back(bytes);
        // The three camera vectors stay index-aligned. A camera whose buffer cannot be allocated
        // keeps an empty one, and ShowCameras skips it.
        m_cameraBuffers.emplace_back();
        try {
            m_cameraBuffers.back().resize(bytes);
        } catch (const std::bad_alloc&) {
            m_cameraBuffers.back().clear();
        }
    }
}

VisualizationHandler::~VisualizationHandler() {
    if (std::shared_ptr<VisualizationData> data = m_source.lock()) {
        data->ClearNotifier();
    }
}

// The notifier needs the owning shared_ptr, which the constructor cannot have, so the owner calls
// this after construction.
void VisualizationHandler::RegisterNotifier(const std::shared_ptr<VisualizationHandler>& self) {
    if (std::shared_ptr<VisualizationData> data = m_source.lock()) {
        data->SetNotifier(self);
    }
}

bool VisualizationHandler::Running() {
    std::lock_guard<std::mutex> lock(m_runMutex);
    return m_running;
}

// At most one wake is pending (m_wakeCount < 1), so repeated Starts do not pile up wake-ups.
// m_runMutex is taken while m_wakeMutex is still held.
void VisualizationHandler::Start() {
    std::lock_guard<std::mutex> wake(m_wakeMutex);
    if (m_wakeCount < 1) {
        m_wake.Post();
        ++m_wakeCount;
    }
    std::lock_guard<std::mutex> run(m_runMutex);
    m_running = true;
}

// Setting m_dataWake releases a live loop blocked in TakePosts. It then sees Running false and
// parks in WaitForWake.
void VisualizationHandler::Pause() {
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_dataWake = true;
        m_dataPosted.notify_one();
    }
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_running = false;
}

void VisualizationHandler::SetSpeed(int framesPerSecond) {
    std::lock_guard<std::mutex> lock(m_speedMutex);
    // Below 2 frames per second the tick is one second with one frame per tick.
    if (framesPerSecond < 2) {
        m_speed = Speed{1, 0, 1};
        return;
    }
    const auto period = static_cast<int64_t>(static_cast<double>(kNanosecondsPerSecond) /
                                             static_cast<double>(framesPerSecond));
    m_speed.seconds = 0;
    // If a refresh is no shorter than the wanted frame period, the tick stays one refresh and
    // several frames go per tick. For example, a 16666666 ns base with 240 fps gives a period of
    // 4166666 and round(4.0) = 4 frames per tick. At 10 fps the 100 ms period exceeds the base, so
    // the tick is 100 ms with one frame.
    if (m_basePeriod >= period) {
        m_speed.nanoseconds = m_basePeriod;
        m_speed.framesPerTick = static_cast<int32_t>(
            static_cast<double>(m_basePeriod) / static_cast<double>(period) + 0.5);
    } else {
        m_speed.nanoseconds = period;
        m_speed.framesPerTick = 1;
    }
}

VisualizationHandler::Speed VisualizationHandler::GetSpeed() {
    std::lock_guard<std::mutex> lock(m_speedMutex);
    return m_speed;
}

VisualizationHandler::Counters VisualizationHandler::GetCounters() {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_counters;
}

// This is called with m_commandMutex held. Because the wake count is capped at 1, commands queued
// before the worker wakes share one wake-up.
void VisualizationHandler::WakeFromCommand() {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_wakeCount < 1) {
        m_wake.Post();
        ++m_wakeCount;
    }
}

void VisualizationHandler::Reset() {
    std::lock_guard<std::mutex> lock(m_commandMutex);
    m_commands.push_back({kCommandReset, 0});
    WakeFromCommand();
}

void VisualizationHandler::Next(int step) {
    std::lock_guard<std::mutex> lock(m_commandMutex);
    m_commands.push_back({kCommandNext, step});
    WakeFromCommand();
}

void VisualizationHandler::Back(int step) {
    std::lock_guard<std::mutex> lock(m_commandMutex);
    m_commands.push_back({kCommandBack, step});
    WakeFromCommand();
}

// The count drops only after the post is consumed, so the next Start or command can post again.
void VisualizationHandler::WaitForWake() {
    m_wake.Wait();
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    --m_wakeCount;
}

void VisualizationHandler::DetachWindow() {
    std::lock_guard<std::mutex> lock(m_windowMutex);
    m_stopRunTarget = nullptr;
}

// StopRun is queued, not called directly. Pause then parks the loop in WaitForWake.
void VisualizationHandler::EndRun() {
    {
        // Also reached from the thread that destroys the source, which may race the window's
        // destructor: the target is read under its mutex, and the call is only queued.
        std::lock_guard<std::mutex> lock(m_windowMutex);
        if (m_stopRunTarget != nullptr) {
            QMetaObject::invokeMethod(m_stopRunTarget, "StopRun", Qt::AutoConnection);
        }
    }
    Pause();
}

// Stopping comes first so IsStopped is already true when each waiter wakes. The semaphore post
// releases WaitForWake without regard to the wake count, m_dataWake releases TakePosts, and
// notify_all ends SleepPeriod, whose predicate checks IsStopped.
void VisualizationHandler::Stop() {
    ThreadBase::Stop();
    m_wake.Post();
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_dataWake = true;
        m_dataPosted.notify_one();
    }
    std::lock_guard<std::mutex> lock(m_sleepMutex);
    m_sleepEnd.notify_all();
}

void VisualizationHandler::SourceClosed() {
    EndRun();
    Stop();
}

void VisualizationHandler::Notify() {
    // Called by the producer, possibly under its own locks: count and wake, nothing more.
    std::lock_guard<std::mutex> lock(m_dataMutex);
    ++m_posts;
    ++m_counters.notifies;
    m_dataPosted.notify_one();
}

// A negative timeout waits with no limit. Otherwise wait_for returns false if the predicate still
// fails at the deadline, which sets timedOut. Both the post count and the wake flag are cleared,
// and maxPending keeps the largest batch seen.
uint64_t VisualizationHandler::TakePosts(int timeoutMs, bool& timedOut) {
    std::unique_lock<std::mutex> lock(m_dataMutex);
    const auto ready = [this] { return m_posts > 0 || m_dataWake; };
    timedOut = false;
    if (timeoutMs < 0) {
        m_dataPosted.wait(lock, ready);
    } else {
        timedOut = !m_dataPosted.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    const uint64_t posts = m_posts;
    m_posts = 0;
    m_dataWake = false;
    m_counters.maxPending = std::max(m_counters.maxPending, posts);
    return posts;
}

// The speed is read once per sleep. A notify that comes without a stop just resumes waiting, so
// only Stop cuts the sleep short.
void VisualizationHandler::SleepPeriod() {
    Speed speed = GetSpeed();
    const auto period =
        std::chrono::seconds(speed.seconds) + std::chrono::nanoseconds(speed.nanoseconds);
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_sleepEnd.wait_for(lock, period, [this] { return IsStopped(); });
}

void VisualizationHandler::Run() {
    if (m_frame.empty()) {
        return;
    }
    if (m_mode == kLive) {
        RunLive();
    } else {
        RunReplay();
    }
}

// Raw data and types beyond the target tracker get one sub-frame sliced out. For example, sub 2
// with 1024-byte sub-frames starts at offset 2048. Level types get the whole frame along with the
// sub-frame index.
void VisualizationHandler::Show(uint32_t sub, int16_t frameNumber, const char* counter) {
    if (m_type == VisualizationData::kRawData || m_type > VisualizationData::kTargetTracker) {
        m_window->UpdateData(m_frame.data() + static_cast<size_t>(sub) * m_subFrameBytes,
                             static_cast<int>(m_subFrameBytes), counter);
    } else {
        m_window->UpdateLevelData(m_frame.data(), static_cast<int>(m_frameBytes),
                                  static_cast<int>(sub), frameNumber, counter);
    }
}

void VisualizationHandler::ShowCameras(VisualizationData& source, bool live, uint32_t entry,
                                       bool descending) {
    const int count = static_cast<int>(m_cameraBuffers.size());
    for (int k = 0; k < count; ++k) {
        // With descending set, cameras are visited from the last index to the first.
        const int i = descending ? count - 1 - k : k;
        std::vector<uint8_t>& buffer = m_cameraBuffers[static_cast<size_t>(i)];
        if (buffer.empty()) {
            continue;
        }
        int result;
        if (live) {
            // Live mode peeks frame -1, the source's newest.
            result = source.PeekCameraFrame(i, buffer.data(), m_cameraBytes[i], -1, true);
        } else {
            // A camera whose ratio gives no frame index has no usable frames.
            const double ratio = m_cameraRatios[static_cast<size_t>(i)];
            // This check also rejects NaN, because every comparison with NaN is false.
            if (!(ratio > 0.0)) {
                continue;
            }
            // The frame index is the entry divided by the ratio, truncated. For example, entry 30
            // with ratio 2.5 gives frame 12.
            const double frame = static_cast<double>(entry) / ratio;
            if (frame > static_cast<double>(INT32_MAX)) {
                continue;
            }
            result = source.ReadCameraFrame(i, buffer.data(), m_cameraBytes[i],
                                            static_cast<int>(frame), false);
        }
        // Only a result of 0 updates the window's camera.
        if (result == 0) {
            m_window->UpdateCamera(i, buffer.data(), m_cameraBytes[i]);
        }
    }
}

void VisualizationHandler::RunLive() {
    // A raw source (a device buffer) hands its frames out in order; once it falls silent the
    // frames it still holds back are read out, so the window ends on the newest.
    const bool ordered = m_type == VisualizationData::kRawData;
    // The settle wait is twice the base period in whole milliseconds, at least 1. For example,
    // 16666666 ns gives 33 ms.
    const int settleMs = std::max(1, 2 * m_basePeriod / 1000000);
    bool settleOwed = false;
    while (!IsStopped()) {
        if (!Running()) {
            WaitForWake();
            continue;
        }
        bool timedOut = false;
        // After an ordered pass the wait has a time-out. If the source stays silent that long, the
        // next pass settles.
        const uint64_t posts = TakePosts(settleOwed ? settleMs : -1, timedOut);
        if (IsStopped()) {
            return;
        }
        // A wake with no posts, from Pause or Stop, loops back to recheck the stop and running
        // state instead of reading.
        const bool settle = posts == 0 && timedOut && settleOwed;
        if (posts == 0 && !settle) {
            continue;
        }
        // The source is locked only for the pass, so live mode never keeps it alive between
        // passes.
        std::shared_ptr<VisualizationData> source = m_source.lock();
        if (!source) {
            // Going, it may find this worker gone before it can say so: the run ends here.
            EndRun();
            return;
        }
        // A source that always gives its newest frame is read once.
        const int reads = settle ? kSettleReads
                          : !ordered
                              ? 1
                              : static_cast<int>(std::min<uint64_t>(posts, kMaxReadsPerPass));
        LivePass(*source, reads, settle);
        // A settle pass is never followed by another settle, so the loop goes back to waiting
        // without a time-out.
        settleOwed = ordered && !settle;
    }
}

void VisualizationHandler::LivePass(VisualizationData& source, int maxReads, bool settle) {
    int copies = 0;
    // Each read overwrites m_frame, so after the loop it holds the last frame copied. The loop
    // stops early once the source has no more frames.
    while (copies < maxReads && source.GetLatestFrame(m_mult, m_frame.data(), m_frameBytes)) {
        ++copies;
    }
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // Settle passes are not counted as passes. shown counts passes that copied at least one
        // frame.
        m_counters.passes += settle ? 0 : 1;
        m_counters.copies += static_cast<uint64_t>(copies);
        m_counters.shown += copies > 0 ? 1 : 0;
    }
    if (copies == 0) {
        return;
    }
    // The first sub-frame of the newest frame.
    Show(0, 0, nullptr);
    ShowCameras(source, true, 0, false);
}
