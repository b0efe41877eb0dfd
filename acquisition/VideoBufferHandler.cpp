/*
 * Keeps one camera's images in a ring of slots. The camera thread alternates between two images;
 * GrabFrame copies the newer complete one into the next free slot and queues its index with its
 * timestamp. GetFrame copies the head of the queue out, passes the slot to an attached recording,
 * then dequeues it; ReadFrame lets RingViewer pick slots. GetVideoInfo must succeed first: it
 * allocates the ring and sets m_initialised, which gates every other call and releases Run.
 */
#include "acquisition/VideoBufferHandler.h"

#include <cstring>
#include <utility>

#include "acquisition/CameraHandler.h"
#include "core/Observer.h"
#include "platform/WallClock.h"
#include "public/Notifier.h"
#include "recording/HdfWriter.h"

// Example: rate 10 with 100 radar slots gives 10 slots; rate 150 gives 0 by integer division, as
// does a rate or slot count below 1.
VideoBufferHandler::VideoBufferHandler(uint32_t index, int32_t rate, int32_t radarSlots,
                                       std::shared_ptr<CameraHandler> camera, Observer* registry,
                                       bool latestOnly)
    : m_index(index),
      m_registry(registry),
      m_camera(std::move(camera)),
      m_slotCount(rate >= 1 && radarSlots >= 1 ? radarSlots / rate : 0),
      m_latestOnly(latestOnly) {
    if (m_camera) {
        // The format name prefixes every error text, even before GetVideoInfo succeeds.
        m_streamName = m_camera->GetFormat();
    }
}

VideoBufferHandler::~VideoBufferHandler() {
    m_ring.reset();
    if (m_camera) {
        m_camera->ReColor();
    }
}

void VideoBufferHandler::ReportError(const std::string& text) {
    KorvantePublic::Notifier* notifier = m_registry ? m_registry->GetNotifier() : nullptr;
    if (notifier != nullptr) {
        notifier->AddLogError(m_streamName + text);
    }
}

bool VideoBufferHandler::GetVideoInfo(HdfVideoInfo& info) {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    // Setup runs until it succeeds once; a failure leaves m_initialised false, so the next call
    // tries again.
    if (!m_initialised) {
        if (!m_camera) {
            return false;
        }
        if (m_slotCount < 1) {
            // A rate of 0, or one above the radar slots, would give a ring without slots.
            if (m_reportAllocationFailure) {
                m_reportAllocationFailure = false;
                ReportError(kRateTooLargeText);
            }
            return false;
        }
        // Geometry kept from an earlier call whose allocation failed is reused, so a retry does
        // not grab again.
        if (m_imageBytes == 0) {
            cv::Mat scratch;
            bool grabbed = false;
            for (int attempt = 0; attempt < kGrabAttempts && !grabbed; ++attempt) {
                grabbed = m_camera->GrabFrame(scratch) && !scratch.empty();
            }
            if (!grabbed) {
                return false;
            }
            // Computed in 64 bits: 480 rows × 640 cols × 3 channels × 1 byte gives 921600. A size
            // of 0 or one beyond 32 bits fails, since m_imageBytes is 32 bits.
            const uint64_t bytes = static_cast<uint64_t>(scratch.rows) * scratch.cols *
                                   scratch.channels() * CvElementSize(scratch.type());
            if (bytes == 0 || bytes > 0xFFFFFFFFull) {
                return false;
            }
            m_rows = scratch.rows;
            m_cols = scratch.cols;
            m_type = scratch.type();
            m_channels = scratch.channels();
            m_rate = m_camera->GetRate();
            m_streamName = m_camera->GetFormat();
            m_elementSize = CvElementSize(static_cast<unsigned>(m_type));
            m_imageBytes = static_cast<uint32_t>(bytes);
            const std::string message = m_camera->TakeMessage();
            if (!message.empty()) {
                ReportError(": " + message);
            }
        }
        const uint64_t ringBytes = static_cast<uint64_t>(m_slotCount) * m_imageBytes;
        if (ringBytes <= SIZE_MAX) {
            m_ring.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(ringBytes), 1)));
        }
        if (!m_ring) {
            if (m_reportAllocationFailure) {
                m_reportAllocationFailure = false;
                ReportError(kAllocationFailedText);
            }
            return false;
        }
        {
            // The flag is set under m_waitMutex so Run cannot miss the change between its check
            // and its wait.
            std::lock_guard<std::mutex> waitLock(m_waitMutex);
            m_initialised = true;
        }
        m_wake.notify_all();
    }
    info.rows = m_rows;
    info.cols = m_cols;
    info.channels = m_channels;
    info.type = m_type;
    info.rate = m_rate;
    info.name = m_streamName;
    info.elementSize = m_elementSize;
    return true;
}

void VideoBufferHandler::SetHdfWriter(std::shared_ptr<HdfWriter> writer) {
    std::lock_guard<std::mutex> lock(m_writerMutex);
    m_recording = std::move(writer);
}

bool VideoBufferHandler::Matches(const cv::Mat& image) const {
    return image.rows == m_rows && image.cols == m_cols && image.type() == m_type &&
           image.isContinuous();
}

void VideoBufferHandler::GrabFrame() {
    if (!m_initialised) {
        return;
    }
    std::lock_guard<std::mutex> latestLock(m_latestMutex);
    // m_imagesReady follows two grabs, so both images hold data before either is read.
    if (!m_imagesReady) {
        return;
    }
    // Selector 1 means the camera writes A next, so B holds the newest image. Holding
    // m_latestMutex keeps the camera from switching to this image until the copy is done.
    const cv::Mat& image = m_selector == 1 ? m_imageB : m_imageA;
    const uint64_t time = m_selector == 1 ? m_timeB : m_timeA;
    // Size and type are checked for every image: a camera that changes its format mid-run
    // must not write past a slot.
    if (!Matches(image)) {
        if (m_reportImageChange.exchange(false)) {
            ReportError(kImageChangedText);
        }
        return;
    }
    std::lock_guard<std::mutex> historyLock(m_historyMutex);
    std::lock_guard<std::mutex> queueLock(m_queueMutex);
    // Queued slots are consecutive and end just before m_writeIndex, so while there are fewer
    // entries than slots, m_writeIndex is not among them.
    if (static_cast<int32_t>(m_queue.size()) >= m_slotCount) {
        return;  // full: queued images are never overwritten
    }
    m_viewer.Forget(m_writeIndex);
    std::memcpy(Slot(m_writeIndex), image.data, m_imageBytes);
    m_timestamps.push_back(time);
    m_queue.push_back(m_writeIndex);
    // Example with 4 slots: index 3 wraps to 0.
    m_writeIndex = (m_writeIndex + 1) % m_slotCount;
}

bool VideoBufferHandler::GetFrame(uint8_t* out, uint32_t size, uint64_t* timestamp) {
    if (!m_initialised || out == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> consumerLock(m_consumerMutex);
    int32_t index;
    uint64_t time;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty()) {
            return false;
        }
        // Older entries are dropped even when the size check below then fails.
        if (m_latestOnly) {
            while (m_queue.size() > 1) {
                m_queue.pop_front();
                m_timestamps.pop_front();
            }
        }
        if (size != m_imageBytes) {
            return false;
        }
        index = m_queue.front();
        // Index and time are read without popping. Only the holder of m_consumerMutex pops and the
        // producer only appends, so the same front is popped below.
        time = m_timestamps.front();
    }
    // The producer never writes a queued slot, so the copy needs no lock.
    std::memcpy(out, Slot(index), m_imageBytes);
    if (timestamp != nullptr) {
        // memcpy allows an unaligned `timestamp`; it runs after the image copy, so a pointer into
        // `out` overwrites those image bytes.
        std::memcpy(timestamp, &time, sizeof time);
    }
    // An attached recording gets the slot's image, so a timestamp written into `out` never
    // reaches the file.
    std::shared_ptr<HdfWriter> recording;
    {
        std::lock_guard<std::mutex> lock(m_writerMutex);
        // The writer is copied under the lock, so a SetHdfWriter during the write cannot release
        // it.
        recording = m_recording;
    }
    if (recording) {
        recording->WriteVideoFrame(static_cast<int32_t>(m_index), Slot(index), m_imageBytes, &time);
    }

    std::lock_guard<std::mutex> historyLock(m_historyMutex);
    std::lock_guard<std::mutex> queueLock(m_queueMutex);
    m_queue.pop_front();
    m_timestamps.pop_front();
    // RingViewer hears of taken slots only when the buffer is not latest-only; in that mode
    // ReadFrame does not use it.
    if (!m_latestOnly) {
        m_viewer.Taken(index);
    }
    return true;
}

bool VideoBufferHandler::ReadFrame(uint8_t* out, uint32_t size) {
    // In latest-only mode the viewer takes the image like any consumer, so the image is consumed.
    if (m_latestOnly) {
        return GetFrame(out, size, nullptr);
    }
    if (!m_initialised || out == nullptr || size != m_imageBytes) {
        return false;
    }
    std::lock_guard<std::mutex> historyLock(m_historyMutex);
    return m_viewer.Show(m_queueMutex, m_queue,
                         [&](int32_t slot) { std::memcpy(out, Slot(slot), m_imageBytes); });
}

void VideoBufferHandler::Stop() {
    ThreadBase::Stop();
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_wake.notify_all();
}

void VideoBufferHandler::WaitInterval() {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The interval is read on each wait, so SetGrabInterval applies from the next pause; Stop ends
    // the wait early.
    m_wake.wait_for(lock, std::chrono::nanoseconds(m_grabInterval.load()),
                    [this] { return IsStopped(); });
}

void VideoBufferHandler::Run() {
    {
        std::unique_lock<std::mutex> lock(m_waitMutex);
        // Blocks until GetVideoInfo has allocated the ring. A stop before that skips the loop, so
        // m_camera is used only after initialisation found it set.
        m_wake.wait(lock, [this] { return m_initialised || IsStopped(); });
    }
    cv::Mat working;
    while (!IsStopped()) {
        // A failed grab is retried after the same pause, so a camera that fails at once
        // (unplugged, busy) does not keep a core busy.
        if (m_camera->GrabFrame(working) && !working.empty()) {
            bool writeA;
            {
                std::lock_guard<std::mutex> lock(m_latestMutex);
                // The target is chosen under the lock, but the copy runs outside it so the
                // producer is not blocked during the copy.
                writeA = m_selector == 1;
            }
            const uint64_t now = WallClockMilliseconds();
            if (writeA) {
                working.copyTo(m_imageA);
                m_timeA = now;
            } else {
                working.copyTo(m_imageB);
                m_timeB = now;
            }
            std::lock_guard<std::mutex> lock(m_latestMutex);
            // The switch makes the new image the one GrabFrame reads and the other one the next
            // target.
            m_selector = writeA ? 0 : 1;
            if (m_grabbed < 2 && ++m_grabbed == 2) {
                m_imagesReady = true;
            }
        }
        WaitInterval();
    }
}
