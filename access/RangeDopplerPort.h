#pragma once
// A computation port that sends range-Doppler maps. Its own thread takes the device's frames
// and computes range profiles into the range-profile ring; the range-Doppler level runs on a
// worker thread ("DataPortRD") that takes one block of Np / RP_Mult profiles per map. The
// detection-list and target-tracker ports extend the chain.
// Threading: Run starts the workers, runs the acquisition loop, then stops the stages and joins
// the workers in start order; the port is never destroyed with a worker left unjoined.
#include <thread>

#include "access/RangeProfilePort.h"
#include "access/StageRing.h"
#include "computation/RangeDoppler.h"

class RangeDopplerPort : public RangeProfilePort {
public:
    static constexpr const char* kWorkerName = "DataPortRD";

    RangeDopplerPort(const SocketAddressList& ownAddresses, const SocketAddressList& videoAddresses,
                     Observer* registry, std::shared_ptr<BufferHandler> buffer, int32_t n,
                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                     bool keepAlive, bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~RangeDopplerPort() override;

    void Run() override;
    uint32_t GetRangeDopplerSamples() const { return m_rdSize / 2; }
    // Chirps of one range-Doppler map: RP_Mult x profiles per map.
    uint32_t GetChirpCount() const;
    uint32_t GetOutputBytes() const override { return m_rdSize; }
    uint32_t GetLevelBytes(uint32_t level) const override {
        return level == 3 ? m_rdSize : RangeProfilePort::GetLevelBytes(level);
    }
    uint32_t GetChirpsPerBlock() const override { return GetChirpCount(); }

protected:
    bool ComputeRangeProfile() override;
    void StopStages() override;
    // Final loop of the range-Doppler level; the detection-list port makes it an intermediate
    // loop into its range-Doppler ring.
    virtual void RangeDopplerLoop();
    // Starts the workers of the port's level in chain order; false when one cannot start.
    virtual bool StartWorkers();
    virtual void JoinWorkers();
    // Starts one worker running `loop` on a shared reference of the port.
    bool StartWorker(std::thread& thread, void (RangeDopplerPort::*loop)(), const char* name);
    static void Join(std::thread& thread);

    RangeDoppler m_rangeDoppler;
    StageRing m_rpRing;  // range-profile frames, one block per map
    uint32_t m_rdSize = 0;

private:
    void AcquireLoop();
    std::thread m_rdThread;
};
