#pragma once
// Records the range-Doppler maps of a live device: the writer's thread takes the raw frames and
// computes range profiles into the range-profile ring; the range-Doppler level runs on its
// worker ("FileWriterRD") and each map becomes one row of the "RangeDoppler" datasets (split by
// channel). The detection-list and target-tracker writers extend the chain (StagePipeline);
// only the worker of the writer's own level writes rows, so the recording has one writing
// thread. No raw channels, no timestamps.
// Threading: Run starts the workers, records, then ends the stages and joins the workers before
// it returns. Stop (any thread) ends every wait. When the frame limit ends the recording, the
// frames already taken still become rows before the file closes.
#include <memory>
#include <string>

#include "access/RangeProfileFileWriter.h"
#include "access/StagePipeline.h"
#include "public/Levels.h"

class RangeDopplerData;

class RangeDopplerFileWriter : public RangeProfileFileWriter, protected StagePipeline::Owner {
public:
    static constexpr const char* kDataSetName = Levels::DataSetName(Levels::kRangeDoppler);
    static constexpr const char* kWorkerName = "FileWriterRD";
    static constexpr const char* kComputationFailed = " computation failed; the recording ends.";

    RangeDopplerFileWriter(const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
                           DeviceHandler* owner, Observer* registry,
                           std::shared_ptr<BufferHandler> buffer, bool raw, bool allocateOutput,
                           bool createDataSets);
    ~RangeDopplerFileWriter() override;

    void Run() override;
    // Sets the stop flag and ends every wait of the stages.
    void Stop() override;

    std::shared_ptr<RangeDopplerData> GetRangeDopplerData() const;

protected:
    // Producer step: the range profile of the frame just taken into the range-profile ring.
    bool WriteTaken(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override;
    // The final stage reads the cameras after each row.
    bool CamerasInFrameLoop() const override { return false; }
    // The datasets of the writer's own level and their attributes; false sets error -9.
    bool CreateLevelDataSets(const char* name, uint32_t frameBytes, bool split);
    StagePipeline::HolderSource Holders() const;

    bool IsPipelineStopped() override { return IsStopped(); }
    // One row per frame of the writer's own level, then the cameras beside it.
    bool OnFinalFrame(const uint8_t* frame, uint32_t bytes) override;
    // A level that feeds the next failed: the error goes to the log and the recording ends.
    void OnStageFailed(const char* levelName) override;

    StagePipeline m_pipeline;
    int32_t m_n;
    uint32_t m_nrChn;
    uint32_t m_mult;
};
