#pragma once
// Delivers the range-Doppler maps of a recording: computed from the raw channels (Np chirps per
// map, their range profiles computed as one frame), from the stored range profiles (Np / RP_Mult
// of them per map), or read from the stored range-Doppler result. Fills the range-Doppler
// holder, and the holders of the levels it computed on the way.
// Threading: as RangeProfileReader.
#include "computation/RangeDoppler.h"
#include "recording/RangeProfileReader.h"

class RangeDopplerData;

class RangeDopplerReader : public RangeProfileReader {
public:
    static constexpr const char* kInitFailed =
        ReasonForms::Of(ReasonId::kRangeDopplerInitFailed).english;

    RangeDopplerReader(HdfManager& manager, const std::string& fileName, uint32_t startPosition,
                       uint32_t source);
    ~RangeDopplerReader() override;

    uint32_t GetType() const override { return kRangeDoppler; }
    // One map per call: mult must be Np and size one map; 0 or -1 (also at the end).
    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber = nullptr,
                  uint64_t* position = nullptr) override;
    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override;
    void GetXRange(double& min, double& max, uint32_t& count) override;
    void GetYRange(double& min, double& max, uint32_t& count) override;
    void StopComputing() override {
        RangeProfileReader::StopComputing();
        m_rangeDoppler.Cancel();
    }

    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() const {
        return m_settings.GetRangeDopplerData();
    }

protected:
    uint32_t GetChirpsPerResult() const override { return m_np; }
    uint32_t GetOutputSize() const override { return m_rdOutputSize; }

    RangeDoppler m_rangeDoppler;
    int32_t m_rdMode = 2;  // 0 stored, 1 computed, 2 neither
    std::unique_ptr<uint8_t[]> m_rdInput;
    uint32_t m_rdInputSize = 0;
    uint32_t m_rdOutputSize = 0;
    uint32_t m_rdComputedSize = 0;  // a map as the computation makes it
    uint32_t m_np = 0;
};
