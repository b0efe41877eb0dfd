#pragma once
// Records the target tracks of a live device: range-Doppler ("FileWriterRD") and detection-list
// ("FileWriterDL") levels as intermediate workers, and the target tracker as the final worker
// (named "FileWriterDL" as well), fed with the detection records queued beside each detection
// list; each track frame becomes one row of the one "TargetTracker" dataset (not split).
#include "access/DetectionListFileWriter.h"
#include "public/Levels.h"

class TargetTrackerData;

class TargetTrackerFileWriter : public DetectionListFileWriter {
public:
    static constexpr const char* kDataSetName = Levels::DataSetName(Levels::kTargetTracker);
    // A tracker that sizes its frame to 0; the code has no message text.
    static constexpr int32_t kErrorTrackerSize = -13;

    TargetTrackerFileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                            DeviceHandler* owner, Observer* registry,
                            std::shared_ptr<BufferHandler> buffer, bool raw, bool allocateOutput,
                            bool createDataSets);
    ~TargetTrackerFileWriter() override;

    std::shared_ptr<TargetTrackerData> GetTargetTrackerData() const;
};
