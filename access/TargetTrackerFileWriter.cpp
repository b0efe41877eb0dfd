/*
 * Builds a detection-list file writer, adds the target-tracker level to its pipeline and, when
 * asked, creates the tracker's dataset.
 */
#include "access/TargetTrackerFileWriter.h"

#include "acquisition/DeviceHandler.h"
#include "computation/TargetTrackerData.h"

TargetTrackerFileWriter::TargetTrackerFileWriter(const std::string& name, int32_t n, uint32_t nrChn,
                                                 uint32_t mult, DeviceHandler* owner,
                                                 Observer* registry,
                                                 std::shared_ptr<BufferHandler> buffer, bool raw,
                                                 bool allocateOutput, bool createDataSets)
    : DetectionListFileWriter(name, n, nrChn, mult, owner, registry, std::move(buffer), raw, false,
                              false) {
    // Without a detection-list configuration the writer keeps its state and adds no tracker level.
    if (!m_valid || !m_settings.GetDetectionListConfig().isSet) {
        return;
    }
    // On failure the error code stays in the settings and the writer becomes invalid.
    if (!m_pipeline.AddTargetTracker(*m_owner, Holders(), allocateOutput, kErrorTrackerSize)) {
        m_valid = false;
        return;
    }
    if (createDataSets) {
        // This is one dataset whose row size is the tracker's frame bytes.
        CreateLevelDataSets(kDataSetName, m_pipeline.GetTargetTrackerBytes(), false);
    }
}

TargetTrackerFileWriter::~TargetTrackerFileWriter() = default;

std::shared_ptr<TargetTrackerData> TargetTrackerFileWriter::GetTargetTrackerData() const {
    return m_settings.GetTargetTrackerData();
}
