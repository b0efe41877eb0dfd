#pragma once
// Records the detection lists of a live device: range profiles on the writer's thread, the
// range-Doppler level as an intermediate worker ("FileWriterRD"), and the detection-list level
// as the final worker ("FileWriterDL"), which writes each list as one row of the one
// "DetectionList" dataset (not split). The target-tracker writer extends the chain once more.
#include "access/RangeDopplerFileWriter.h"
#include "public/Levels.h"

class DetectionListData;

class DetectionListFileWriter : public RangeDopplerFileWriter {
public:
    static constexpr const char* kDataSetName = Levels::DataSetName(Levels::kDetectionList);
    static constexpr const char* kWorkerName = "FileWriterDL";

    DetectionListFileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                            DeviceHandler* owner, Observer* registry,
                            std::shared_ptr<BufferHandler> buffer, bool raw, bool allocateOutput,
                            bool createDataSets);
    ~DetectionListFileWriter() override;

    std::shared_ptr<DetectionListData> GetDetectionListData() const;
};
