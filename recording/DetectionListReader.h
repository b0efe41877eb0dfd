#pragma once
// Delivers the detection lists of a recording: computed from the range-Doppler maps below it or
// read from the stored detection-list result. Fills the detection-list holder and those of the
// levels computed on the way.
// Threading: as RangeProfileReader.
#include "computation/DetectionList.h"
#include "recording/RangeDopplerReader.h"

class DetectionListData;

class DetectionListReader : public RangeDopplerReader {
public:
    static constexpr const char* kInitFailed =
        ReasonForms::Of(ReasonId::kDetectionListInitFailed).english;

    DetectionListReader(HdfManager& manager, const std::string& fileName, uint32_t startPosition,
                        uint32_t source);
    ~DetectionListReader() override;

    uint32_t GetType() const override { return kDetectionList; }
    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber = nullptr,
                  uint64_t* position = nullptr) override;
    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override;

    std::shared_ptr<DetectionListData> GetDetectionListData() const {
        return m_settings.GetDetectionListData();
    }

    // The clutter map of a list it computes (a stored list carries nothing).
    std::shared_ptr<const CarriedState> SaveCarriedState() override;
    bool RestoreCarriedState(const CarriedState& state) override;

protected:
    struct ListState : CarriedState {
        DetectionList::State list;
        uint64_t Bytes() const override { return list.mean.size() * sizeof(float); }
    };

    uint32_t GetOutputSize() const override { return m_dlOutputSize; }

    DetectionList m_detectionList;
    int32_t m_dlMode = 2;  // 0 stored, 1 computed, 2 neither
    uint32_t m_recordBytes = 0;
    std::unique_ptr<uint8_t[]> m_dlInput;
    uint32_t m_dlInputSize = 0;
    uint32_t m_dlOutputSize = 0;
};
