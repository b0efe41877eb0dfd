/*
 * Adds the detection-list level to the range-Doppler recording chain. It creates the level's
 * datasets when asked, and hands out the level's shared data object.
 */
#include "access/DetectionListFileWriter.h"

#include "acquisition/DeviceHandler.h"
#include "computation/DetectionListData.h"

DetectionListFileWriter::DetectionListFileWriter(const std::string& name, int32_t n, uint32_t nrChn,
                                                 uint32_t mult, DeviceHandler* owner,
                                                 Observer* registry,
                                                 std::shared_ptr<BufferHandler> buffer, bool raw,
                                                 bool allocateOutput, bool createDataSets)
    : RangeDopplerFileWriter(name, n, nrChn, mult, owner, registry, std::move(buffer), raw, false,
                             false) {
    // Without a range-Doppler configuration, the writer returns still valid but records no
    // detection lists.
    if (!m_valid || !m_settings.GetRangeDopplerConfig().isSet) {
        return;
    }
    if (!m_pipeline.AddDetectionList(*m_owner, Holders(), allocateOutput)) {
        m_valid = false;
        return;
    }
    if (createDataSets) {
        // The dataset row width is the level's byte count, with the values not split by channel.
        CreateLevelDataSets(kDataSetName, m_pipeline.GetDetectionListBytes(), false);
    }
}

DetectionListFileWriter::~DetectionListFileWriter() = default;

std::shared_ptr<DetectionListData> DetectionListFileWriter::GetDetectionListData() const {
    return m_settings.GetDetectionListData();
}
