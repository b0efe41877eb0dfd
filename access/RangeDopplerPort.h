#pragma once
// A computation port that sends range-Doppler maps. Its own thread takes the device's frames
// and computes range profiles into the range-profile ring; the range-Doppler level runs on a
// worker thread ("DataPortRD") that takes one block of Np / RP_Mult profiles per map. The
// detection-list and target-tracker ports extend the chain (StagePipeline).
// Threading: Run starts the workers, runs the acquisition loop, then stops the stages and joins
// the workers in start order; the port is never destroyed with a worker left unjoined.
#include "access/RangeProfilePort.h"
#include "access/StagePipeline.h"

class RangeDopplerPort : public RangeProfilePort, protected StagePipeline::Owner {
public:
    static constexpr const char* kWorkerName = "DataPortRD";

    RangeDopplerPort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
                     Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n,
                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                     bool keepAlive, bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~RangeDopplerPort() override;

    void Run() override;
    uint32_t GetRangeDopplerSamples() const { return m_pipeline.GetRangeDopplerBytes() / 2; }
    // Chirps of one range-Doppler map: RP_Mult x profiles per map.
    uint32_t GetChirpCount() const;
    uint32_t GetOutputBytes() const override { return m_pipeline.GetOutputBytes(); }
    uint32_t GetLevelBytes(uint32_t level) const override;
    uint32_t GetChirpsPerBlock() const override { return GetChirpCount(); }

protected:
    // What the levels past range profiles are made with.
    StagePipeline::HolderSource Holders(int32_t n, uint32_t nrChn, uint32_t mult) const;

    bool ComputeRangeProfile(const uint8_t* frame) override;
    void StopStages() override;

    bool IsPipelineStopped() override { return IsStopped(); }
    // Every level's frame also goes to the log recording when it is the logged level.
    void OnStageFrame(int32_t level, const uint8_t* frame, uint32_t bytes) override {
        LogFrame(level, frame, bytes);
    }
    bool OnFinalFrame(const uint8_t* frame, uint32_t bytes) override;
    void OnStageFailed(const char* levelName) override { FailStage(levelName); }

    StagePipeline m_pipeline;
};
