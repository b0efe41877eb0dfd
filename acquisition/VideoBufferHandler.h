#pragma once
// The ring of one camera's images beside a radar frame buffer. The camera thread (Run) grabs
// images continuously into a double buffer; every rate-th radar frame the radar producer stores
// the latest image in the ring (GrabFrame), so the ring's images stay aligned with radar frames
// 0, rate, 2*rate, ... Consumers (video ports, file writers) take each image once with GetFrame;
// the viewer reads with ReadFrame. The producer never writes a slot that is still queued.
// Locks: consumer before history before queue; latest before history (GrabFrame). The camera
// thread copies into the image the producer does not read and never sleeps holding a lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>

#include "acquisition/RingViewer.h"
#include "core/ThreadBase.h"
#include "public/HdfVideoInfo.h"

using KorvantePublic::HdfVideoInfo;

class CameraHandler;
class HdfWriter;
class Observer;

class VideoBufferHandler : public ThreadBase {
public:
    static constexpr int kGrabAttempts = 5;
    static constexpr std::chrono::milliseconds kGrabInterval{10};
    static constexpr const char* kAllocationFailedText = ": Buffer allocation failed.";
    static constexpr const char* kRateTooLargeText = ": Camera rate larger than the buffer size.";
    static constexpr const char* kImageChangedText =
        ": Image size or type changed; images dropped.";

    // The ring has radarSlots / rate slots; a rate below 1 or above radarSlots gives none, and
    // such a buffer never initialises.
    VideoBufferHandler(uint32_t index, int32_t rate, int32_t radarSlots,
                       std::shared_ptr<CameraHandler> camera, Observer* registry, bool latestOnly);
    ~VideoBufferHandler() override;

    // The first successful call grabs the geometry (up to five tries) and allocates the ring;
    // later calls return the stored geometry.
    bool GetVideoInfo(HdfVideoInfo& info);
    void SetHdfWriter(std::shared_ptr<HdfWriter> writer);

    // Radar producer: stores the latest image.
    void GrabFrame();
    // Consumers: the oldest image (the newest with latest-only), then its timestamp in ms,
    // little-endian, through `timestamp` (which may point into `out`).
    bool GetFrame(uint8_t* out, uint32_t size, uint64_t* timestamp);
    // Viewer: each image once (RingViewer), those consumers took before it looked first.
    bool ReadFrame(uint8_t* out, uint32_t size);

    void Run() override;
    void Stop() override;

    uint32_t GetIndex() const { return m_index; }
    int32_t GetSlotCount() const { return m_slotCount; }
    uint32_t GetImageBytes() const { return m_imageBytes; }
    // Pause of the camera thread after each grab (tests shorten it).
    void SetGrabInterval(std::chrono::nanoseconds interval) { m_grabInterval = interval.count(); }

private:
    struct FreeDeleter {
        void operator()(uint8_t* memory) const { std::free(memory); }
    };

    uint8_t* Slot(int32_t index) const {
        return m_ring.get() + static_cast<uint64_t>(index) * m_imageBytes;
    }
    bool Matches(const cv::Mat& image) const;
    void ReportError(const std::string& text);
    void WaitInterval();

    uint32_t m_index;
    std::atomic<int64_t> m_grabInterval{std::chrono::nanoseconds(kGrabInterval).count()};
    Observer* m_registry;  // not owned
    std::shared_ptr<CameraHandler> m_camera;
    int32_t m_slotCount;
    bool m_latestOnly;

    std::mutex m_consumerMutex;  // one consumer at a time

    std::mutex m_queueMutex;
    std::deque<uint64_t> m_timestamps;  // guarded by m_queueMutex
    std::deque<int32_t> m_queue;        // guarded by m_queueMutex
    int32_t m_writeIndex = 0;           // guarded by m_queueMutex

    std::mutex m_historyMutex;
    RingViewer m_viewer;  // guarded by m_historyMutex (and m_queueMutex where it reads the queue)

    // Geometry and ring: written under m_infoMutex before m_initialised is set, fixed after.
    std::mutex m_infoMutex;
    std::unique_ptr<uint8_t, FreeDeleter> m_ring;
    uint32_t m_imageBytes = 0;
    int32_t m_rows = 0;
    int32_t m_cols = 0;
    int32_t m_channels = 0;
    int32_t m_type = 0;
    int32_t m_rate = 0;
    std::string m_streamName;
    uint32_t m_elementSize = 0;
    std::atomic<bool> m_initialised{false};
    bool m_reportAllocationFailure = true;  // guarded by m_infoMutex
    std::atomic<bool> m_reportImageChange{true};

    std::mutex m_latestMutex;
    int m_selector = 1;  // guarded by m_latestMutex: 1 image A is written next, 0 image B
    cv::Mat m_imageA;    // written by the camera thread while the producer reads the other one
    cv::Mat m_imageB;
    uint64_t m_timeA = 0;
    uint64_t m_timeB = 0;
    int m_grabbed = 0;           // guarded by m_latestMutex
    bool m_imagesReady = false;  // guarded by m_latestMutex

    std::mutex m_writerMutex;
    std::shared_ptr<HdfWriter> m_recording;  // guarded by m_writerMutex

    std::mutex m_waitMutex;
    std::condition_variable m_wake;  // with m_waitMutex: Stop and initialisation
};
