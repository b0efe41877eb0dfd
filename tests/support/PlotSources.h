#pragma once
// Frame sources for the plot windows' tests and benchmarks. ScriptedSource reports whatever
// format (value axis and row order included) and camera streams a test sets (also hostile
// ones) and serves a live frame; as a recording it numbers its entries: sample 0 of entry e
// (counted from 0) holds e + 1, so the window's frame-number field names the entry shown. Reads
// can be held at a gate so a test queues commands while the worker is busy, and frames can turn
// unreadable (as a recording changed on disk while it is open). Header-only.
#include "acquisition/BufferProperties.h"
#include "public/VisualizationData.h"
#include "public/VisualizationNotifier.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

class ScriptedSource : public VisualizationData {
public:
    // The entries of a live source.
    static constexpr uint32_t kLiveEntries = 0xFFFFFFFFu;

    struct Format {
        uint32_t type = kRawData;
        uint32_t n = 8;
        uint32_t nrChn = 1;
        uint32_t mult = 4;
        uint32_t entries = 12;    // rows of a recording; kLiveEntries for a live source
        uint32_t frameBytes = 0;  // 0: n * nrChn * mult * 2
        double xMin = 1.0;
        double xMax = 8.0;
        uint32_t xCount = 7;
        double yMin = -2048.0;
        double yMax = 2047.9375;
        std::vector<double> extra;  // further values of the format (a tracker's slots, areas)
        bool rowsSortedByChannel = false;  // range profiles: rows channel by channel
    };

    explicit ScriptedSource(const Format& format)
        : VisualizationData(format.type),
          m_format(format),
          m_properties(format.n, format.nrChn, format.mult) {
        if (m_format.frameBytes == 0) {
            m_format.frameBytes = m_format.n * m_format.nrChn * m_format.mult * 2;
        }
        m_properties.general["Name"] = ConfigData::Text("scripted.h5");
    }

    ~ScriptedSource() override {
        if (auto viewer = LockNotifier()) {
            viewer->SourceClosed();
        }
    }

    // Camera streams the source reports; frames are filled with the camera's number.
    void AddCamera(const CameraInfo& info, double ratio) {
        m_cameras.push_back(info);
        m_ratios.push_back(ratio);
    }

    // Live: stores a frame (its first sample of each sub-frame is `counter`) and tells the
    // registered window, as a producer does.
    void Store(int16_t counter) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_latest.assign(m_format.frameBytes, 0);
            const uint32_t subFrame = m_format.frameBytes / std::max(1u, m_format.mult);
            for (uint32_t s = 0; s < m_format.mult && subFrame >= 2; ++s) {
                std::memcpy(m_latest.data() + static_cast<size_t>(s) * subFrame, &counter, 2);
            }
            ++m_stored;
        }
        if (auto viewer = LockNotifier()) {
            viewer->Notify();
        }
    }

    // Live: stores a whole frame of the source's size and tells the registered window.
    void StoreFrame(const std::vector<uint8_t>& frame) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (frame.size() != m_format.frameBytes) {
                return;
            }
            m_latest = frame;
            ++m_stored;
        }
        if (auto viewer = LockNotifier()) {
            viewer->Notify();
        }
    }

    uint64_t Copies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_copies;
    }

    // Reads wait at the gate while it is held.
    void HoldReads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    void ReleaseReads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_gate.notify_all();
    }
    // True once a read waits at the gate.
    bool WaitForHeldRead(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_gate.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_waiting; });
    }
    uint32_t Position() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_position;
    }
    // From now on reads of frames first..last (counted from 0) fail and, as a recording's reader
    // does, still move on past the frame.
    void FailFrames(uint32_t first, uint32_t last) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failFirst = first;
        m_failLast = last;
    }

    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber,
                  uint64_t* /*timestamp*/) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = m_held;
        m_gate.notify_all();
        m_gate.wait(lock, [this] { return !m_held; });
        m_waiting = false;
        if (mult != m_format.mult || size != m_format.frameBytes) {
            return -1;
        }
        std::memset(out, 0, size);
        if (m_position >= m_format.entries) {
            return -2;
        }
        const uint32_t frame = m_position / mult;
        if (frame >= m_failFirst && frame <= m_failLast) {
            m_position += mult;
            return -1;
        }
        const uint32_t subFrame = size / mult;
        for (uint32_t s = 0; s < mult && m_position + s < m_format.entries; ++s) {
            const auto number = static_cast<int16_t>(m_position + s + 1);
            std::memcpy(out + static_cast<size_t>(s) * subFrame, &number, 2);
        }
        if (frameNumber != nullptr) {
            *frameNumber = m_position / mult + 1;
        }
        m_position += mult;
        return 0;
    }

    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = m_held;
        m_gate.notify_all();
        m_gate.wait(lock, [this] { return !m_held; });
        m_waiting = false;
        if (mult != m_format.mult || size != m_format.frameBytes || m_latest.size() != size) {
            return false;
        }
        std::memcpy(out, m_latest.data(), size);
        ++m_copies;
        return true;
    }

    bool Reset() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_position = 0;
        return true;
    }
    bool Next(int step) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (step < 0 || uint64_t{m_position} + static_cast<uint32_t>(step) >= m_format.entries) {
            return false;
        }
        m_position += static_cast<uint32_t>(step);
        return true;
    }
    bool Back(int step, bool /*lock*/) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (step < 0 || static_cast<int64_t>(m_position) - step < 0) {
            return false;
        }
        m_position -= static_cast<uint32_t>(step);
        return true;
    }

    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& extra,
                  uint32_t& frameBytes) override {
        n = m_format.n;
        nrChn = m_format.nrChn;
        mult = m_format.mult;
        extra = m_format.entries;
        frameBytes = m_format.frameBytes;
        return 0;
    }
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& extra,
                  uint32_t& frameBytes, uint32_t maxExtra, double* values) override {
        GetFormat(n, nrChn, mult, extra, frameBytes);
        const size_t count = std::min<size_t>(maxExtra, m_format.extra.size());
        std::copy(m_format.extra.begin(), m_format.extra.begin() + count, values);
        return static_cast<int>(count);
    }
    void GetXRange(double& min, double& max, uint32_t& count) override {
        min = m_format.xMin;
        max = m_format.xMax;
        count = m_format.xCount;
    }
    void GetYRange(double& min, double& max, uint32_t& count) override {
        VisualizationData::GetYRange(min, max, count);
        min = m_format.yMin;
        max = m_format.yMax;
    }
    bool RowsSortedByChannel() override { return m_format.rowsSortedByChannel; }

    int GetCameraCount() override { return static_cast<int>(m_cameras.size()); }
    CameraInfo GetCameraInfo(int index) override {
        return index >= 0 && static_cast<size_t>(index) < m_cameras.size()
                   ? m_cameras[static_cast<size_t>(index)]
                   : CameraInfo();
    }
    double GetCameraRate(int index) override {
        return index >= 0 && static_cast<size_t>(index) < m_ratios.size()
                   ? m_ratios[static_cast<size_t>(index)]
                   : 0.0;
    }
    int ReadCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex,
                        bool /*wait*/) override {
        const CameraInfo info = GetCameraInfo(index);
        if (size != info.size || size == 0) {
            return -1;
        }
        std::memset(out, frameIndex & 0xFF, size);
        return 0;
    }

    VisualizationProperties* GetProperties() override { return &m_properties; }

private:
    Format m_format;
    BufferProperties m_properties;
    std::vector<CameraInfo> m_cameras;
    std::vector<double> m_ratios;
    std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_held = false;            // guarded by m_mutex
    bool m_waiting = false;         // guarded by m_mutex
    uint32_t m_position = 0;        // guarded by m_mutex
    uint32_t m_failFirst = 1;       // guarded by m_mutex: no frame fails while first > last
    uint32_t m_failLast = 0;        // guarded by m_mutex
    std::vector<uint8_t> m_latest;  // guarded by m_mutex
    uint64_t m_stored = 0;          // guarded by m_mutex
    uint64_t m_copies = 0;          // guarded by m_mutex
};
