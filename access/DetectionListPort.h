#pragma once
// A computation port that sends detection lists: range profiles on the port's thread, the
// range-Doppler level as an intermediate worker ("DataPortRD") into the range-Doppler ring, and
// the detection-list level as the final worker ("DataPortDL"). The target-tracker port extends
// the chain once more.
#include "access/RangeDopplerPort.h"
#include "computation/DetectionList.h"

class DetectionListPort : public RangeDopplerPort {
public:
    static constexpr const char* kWorkerName = "DataPortDL";

    DetectionListPort(const SocketAddressList& ownAddresses,
                      const SocketAddressList& videoAddresses, Observer* registry,
                      std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                      uint32_t mult, uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
                      bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~DetectionListPort() override;

    uint32_t GetDetectionListSamples() const { return m_dlSize / 2; }
    uint32_t GetOutputBytes() const override { return m_dlSize; }
    uint32_t GetLevelBytes(uint32_t level) const override {
        return level == 4 ? m_dlSize : RangeDopplerPort::GetLevelBytes(level);
    }

protected:
    void StopStages() override;
    // Intermediate: each map goes into the range-Doppler ring.
    void RangeDopplerLoop() override;
    // Final loop of the detection-list level; the target-tracker port makes it intermediate.
    virtual void DetectionListLoop();
    bool StartWorkers() override;
    void JoinWorkers() override;

    DetectionList m_detectionList;
    StageRing m_rdRing;  // range-Doppler maps, one per block
    uint32_t m_dlSize = 0;

private:
    std::thread m_dlThread;
};
