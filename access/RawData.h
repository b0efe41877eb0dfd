#pragma once
// Result holder of raw frames and base of the result-holder family: keeps the latest frame of
// its level with the frame geometry and plot axes. One producer thread stores, viewers read;
// any update of the frame store or the present flag must hold m_mutex.
#include <cstdint>
#include <memory>
#include <mutex>

class Observer;

class RawData {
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
    virtual ~RawData();
    RawData(const RawData&) = delete;
    RawData& operator=(const RawData&) = delete;

    int32_t GetType() const { return m_type; }
    // True when the frame store could be allocated.
    bool IsAllocated() const { return m_allocated; }

    // Stores a copy of the frame when size equals the holder's frame size; other sizes are
    // dropped.
    void PutFrame(const void* frame, int size);
    // Copies the latest frame when mult and size match and a frame is present.
    virtual bool GetLatestFrame(uint32_t mult, void* buffer, uint32_t size);

    // N, NrChn, Mult, 0, frame bytes; returns 0.
    int GetFormat(uint32_t& N, uint32_t& NrChn, uint32_t& Mult, uint32_t& extra,
                  uint32_t& frameBytes) const;
    void GetXRange(double& min, double& max, uint32_t& count) const;
    void GetYRange(double& min, double& max, uint32_t& count) const;

protected:
    RawData(int32_t type, Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
            uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
            double yMin, double yMax, uint32_t yCount);

    // Copies frameBytes bytes from frame + offset when size matches; false when dropped.
    bool StoreFrame(const void* frame, int size, int offset);
    bool CopyLatest(uint32_t mult, void* buffer, uint32_t size, bool consume);

    int32_t m_type;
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
    std::unique_ptr<uint8_t[]> m_frame;
    bool m_present = false;
};
