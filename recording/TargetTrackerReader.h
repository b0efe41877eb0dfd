#pragma once
// Delivers the target tracks of a recording, always computed: the tracker runs on each
// detection-list frame below it (computed, or stored in the recording). Fills the
// target-tracker holder and those of the levels computed on the way.
// Threading: as RangeProfileReader.
#include "computation/TargetTracker.h"
#include "recording/DetectionListReader.h"

class TargetTrackerData;

class TargetTrackerReader : public DetectionListReader {
public:
    static constexpr const char* kInitFailed =
        ReasonForms::Of(ReasonId::kTargetTrackerInitFailed).english;

    TargetTrackerReader(HdfManager& manager, const std::string& fileName, uint32_t startPosition,
                        uint32_t source);
    ~TargetTrackerReader() override;

    uint32_t GetType() const override { return kTargetTracker; }
    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber = nullptr,
                  uint64_t* position = nullptr) override;
    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override;
    using RangeProfileReader::GetFormat;
    // With maxExtra of at least 2: the track count, the detection count, then the first four
    // numbers of each tracker area while 5 + 4 * area < maxExtra.
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                  uint32_t& frameBytes, uint32_t maxExtra, double* extra) override;

    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() const {
        return m_settings.GetTargetTrackerData();
    }

    // The tracks, and the clutter map of the list below them where that is computed.
    std::shared_ptr<const CarriedState> SaveCarriedState() override;
    bool RestoreCarriedState(const CarriedState& state) override;

protected:
    uint32_t GetOutputSize() const override { return m_ttOutputSize; }

private:
    struct TrackState : ListState {
        TargetTracker::State tracks;
        uint64_t Bytes() const override;
    };

    TargetTracker m_tracker;
    std::unique_ptr<uint8_t[]> m_ttInput;
    uint32_t m_ttInputSize = 0;
    uint32_t m_ttOutputSize = 0;
};
