#pragma once
// Delivers the range profiles of a recording frame by frame: computed from the raw channels
// (source 0) or read from the stored range-profile result (source 1). Every frame goes into the
// range-profile holder, and each raw frame read on the way into the raw-data holder, so viewers
// of either level follow the reader. First of the chain of recomputing readers, each adding one
// level on top of the one it derives from.
// Threading: driven by one thread at a time (a replay's, or a viewer's); viewers read the
// holders, which lock themselves. Buffers are allocated at construction; a frame allocates
// nothing.
#include "computation/ConfigurationBase.h"
#include "computation/RangeProfile.h"
#include "recording/HdfReader.h"

#include <cstdint>
#include <memory>
#include <string>

class RawData;
class RangeProfileData;

class RangeProfileReader : public HdfReader {
public:
    static constexpr const char* kInitFailed =
        ReasonForms::Of(ReasonId::kRangeProfileInitFailed).english;
    // Where a reader takes its lowest level from.
    static constexpr uint32_t kSourceRaw = 0;
    static constexpr uint32_t kSourceRangeProfile = 1;
    static constexpr uint32_t kSourceRangeDoppler = 2;
    static constexpr uint32_t kSourceDetectionList = 3;

    RangeProfileReader(HdfManager& manager, const std::string& fileName, uint32_t startPosition,
                       bool computeNow, uint32_t source);
    ~RangeProfileReader() override;

    uint32_t GetType() const override { return kRangeProfile; }
    // mult chirps into mult / RP_Mult range-profile frames; 0 or -1 (also at the end).
    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber = nullptr,
                  uint64_t* position = nullptr) override;
    // The frame last put into this level's holder (nothing is read).
    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override;
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                  uint32_t& frameBytes) override;
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                  uint32_t& frameBytes, uint32_t maxExtra, double* extra) override;
    void GetXRange(double& min, double& max, uint32_t& count) override;
    double GetCameraRate(int index) override;
    // The reason the level's parser gave, else the reader's own failure.
    Reason GetConfigError() override;
    // The profiles it reads or computes follow RP_SortOutput of the recording.
    bool RowsSortedByChannel() override { return m_sortOutput; }
    void StopComputing() override { m_rangeProfile.Cancel(); }

    std::shared_ptr<RawData> GetRawData() const { return m_settings.GetRawData(); }
    std::shared_ptr<RangeProfileData> GetRangeProfileData() const {
        return m_settings.GetRangeProfileData();
    }

protected:
    // Chirps of the recording that make one frame of the reader's own level.
    virtual uint32_t GetChirpsPerResult() const { return m_rpMult; }
    // Bytes of one frame of the reader's own level.
    virtual uint32_t GetOutputSize() const { return m_rpOutputSize; }
    // True when the construction of a lower level stopped early; the levels above stop too.
    bool HasStopped() { return m_stopped || !IsValid(); }
    // Ends the construction with a computation error code only; the reader stays valid.
    void EndWithCode(int32_t code);
    // Ends the construction with a failure of the reader's own; the reader is not valid, and its
    // error is the failure in the server's words.
    void Fail(const Reason& why);
    // Fail with `lead` followed by the reason the level's parser gave, the words a live port of
    // the level answers.
    void FailWithReason(const Reason& lead);
    // Sets up the range-profile computation on raw frames of the configured RP_Mult chirps.
    bool InitRangeProfile(const RangeProfileConfig& config, uint32_t rawFrameBytes);
    // Allocates one frame buffer; null when it cannot.
    static std::unique_ptr<uint8_t[]> Allocate(uint64_t bytes);

    ConfigurationBase m_settings;
    RangeProfile m_rangeProfile;
    RangeProfileConfig m_rpConfig{};
    uint32_t m_source;
    int32_t m_rpMode = 2;  // 0 stored, 1 computed, 2 neither
    std::unique_ptr<uint8_t[]> m_rpInput;
    uint32_t m_rpInputSize = 0;
    uint32_t m_rpOutputSize = 0;
    uint32_t m_rpMult = 0;
    bool m_sortOutput = false;

private:
    bool m_stopped = false;
    Reason m_failure;
};
