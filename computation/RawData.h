#pragma once
// Result holder of raw frames and base of the result-holder family: a frame source for viewers
// that keeps the latest frame of its level with the frame geometry and plot axes. It forwards
// camera and property queries to the live buffer behind it (or, for a replay, the source behind
// it) while that lives. One producer thread stores, viewers read; the frame store and the present
// flag are guarded by m_mutex, the sources by m_sourceMutex. Notify is called outside both.
#include <cstdint>
#include <memory>
#include <mutex>

#include "public/VisualizationData.h"

class BufferHandler;
class Observer;
class VisualizationProperties;

class RawData : public VisualizationData {
public:
    // Data types of the family.
    static constexpr int32_t kTypeRaw = 0;
    static constexpr int32_t kTypeRangeProfile = 1;
    static constexpr int32_t kTypeRangeDoppler = 2;
    static constexpr int32_t kTypeDetectionList = 3;
    static constexpr int32_t kTypeTargetTracker = 4;

    RawData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
            uint32_t frameBytes, double xMin, double xMax, uint32_t xCount, double yMin,
            double yMax, uint32_t yCount);
    ~RawData() override;
    RawData(const RawData&) = delete;
    RawData& operator=(const RawData&) = delete;

    // True when the frame store could be allocated.
    bool IsAllocated() const { return m_allocated; }

    // The live buffer, or the replayed source, that camera and property queries go to; both
    // are held weakly. The buffer's property set is kept, so a pointer handed out by
    // GetProperties stays valid for the holder's life even after the buffer has gone.
    void SetBufferSource(const std::shared_ptr<VisualizationData>& buffer,
                         std::shared_ptr<VisualizationProperties> properties);
    // A device buffer with its shared property set; kept apart in RawDataBufferSource.cpp, so
    // the holders themselves know no more of a buffer than VisualizationData.
    void SetBufferSource(const std::shared_ptr<BufferHandler>& buffer);
    void SetDataSource(const std::shared_ptr<VisualizationData>& source);

    // Stores a copy of the frame when size equals the holder's frame size (other sizes are
    // dropped) and tells the registered viewer.
    void PutFrame(const void* frame, int size);
    // Copies the latest frame when mult and size match and a frame is present.
    bool GetLatestFrame(uint32_t mult, uint8_t* buffer, uint32_t size) override;

    // N, NrChn, Mult, 0, frame bytes; returns 0.
    int GetFormat(uint32_t& N, uint32_t& NrChn, uint32_t& Mult, uint32_t& extra,
                  uint32_t& frameBytes) override;
    void GetXRange(double& min, double& max, uint32_t& count) override;
    void GetYRange(double& min, double& max, uint32_t& count) override;

    int GetCameraCount() override;
    CameraInfo GetCameraInfo(int index) override;
    double GetCameraRate(int index) override;
    // -1 when no live buffer is behind the holder (nothing was read).
    int ReadCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex = 0,
                        bool wait = false) override;
    VisualizationProperties* GetProperties() override;
    // The buffer's set as kept, or the replayed source's set holding that source: a replay
    // that ends meanwhile leaves the caller's set in place.
    std::shared_ptr<VisualizationProperties> ShareProperties() override;

protected:
    RawData(int32_t type, Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
            uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
            double yMin, double yMax, uint32_t yCount);

    // Copies frameBytes bytes from frame + offset when size matches and notifies; false when
    // dropped.
    bool StoreFrame(const void* frame, int size, int offset);
    bool CopyLatest(uint32_t mult, void* buffer, uint32_t size, bool consume);
    std::shared_ptr<VisualizationData> LockBufferSource();

    Observer* m_owner1;
    const void* m_owner2;
    uint32_t m_N;
    uint32_t m_nrChn;
    uint32_t m_mult;
    uint32_t m_frameBytes;
    double m_xMin;
    double m_xMax;
    uint32_t m_xCount;
    double m_yMin;
    double m_yMax;
    uint32_t m_yCount;
    bool m_allocated = false;
    std::mutex m_mutex;
    std::unique_ptr<uint8_t[]> m_frame;  // guarded by m_mutex
    bool m_present = false;              // guarded by m_mutex

private:
    std::mutex m_sourceMutex;
    std::weak_ptr<VisualizationData> m_bufferSource;              // guarded by m_sourceMutex
    std::shared_ptr<VisualizationProperties> m_bufferProperties;  // guarded by m_sourceMutex
    std::weak_ptr<VisualizationData> m_dataSource;                // guarded by m_sourceMutex
};
