#pragma once
// Records the range profiles of a live device: each raw frame is computed on the writer's thread
// and its profile stored as one row of the "RangeProfile" datasets (split by channel), with the
// range-profile holder filled for a viewer on the way. No raw channels, no timestamps.
#include <complex>
#include <memory>
#include <vector>

#include "access/FileWriter.h"
#include "computation/ConfigurationBase.h"
#include "computation/RangeProfile.h"
#include "public/Levels.h"

class RangeProfileData;

class RangeProfileFileWriter : public FileWriter {
public:
    static constexpr const char* kDataSetName = Levels::DataSetName(Levels::kRangeProfile);

    RangeProfileFileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                           DeviceHandler* owner, Observer* registry,
                           std::shared_ptr<BufferHandler> buffer, bool raw, bool allocateOutput,
                           bool createDataSets);

    // Also gives up the frame being computed.
    void Stop() override;

    // The computation's error text; empty when it has none.
    std::string GetErrorMessage() const;
    std::shared_ptr<RangeProfileData> GetRangeProfileData() const { return m_holder; }

protected:
    // deeperLevels: the range profiles feed range-Doppler maps (frame order kept), so they are
    // computed as the deeper levels read them.
    RangeProfileFileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                           DeviceHandler* owner, Observer* registry,
                           std::shared_ptr<BufferHandler> buffer, bool raw, bool allocateOutput,
                           bool createDataSets, bool deeperLevels);

    bool WriteTaken(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override;
    // Every camera is asked after every frame.
    bool CamerasEveryFrame() const override { return true; }

    ConfigurationBase m_settings;
    RangeProfile m_rangeProfile;
    std::vector<std::complex<float>> m_output;
    uint32_t m_outputBytes = 0;  // bytes of one range-profile frame
    // The rows of the writer's own level.
    HdfFrameSink m_levelRows{m_writer, HdfFrameSink::Rows::kLevel};

private:
    std::shared_ptr<RangeProfileData> m_holder;
};
