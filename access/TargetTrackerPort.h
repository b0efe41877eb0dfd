#pragma once
// A computation port that sends target tracks: range profiles on the port's thread, range-Doppler
// ("DataPortRD") and detection-list ("DataPortDL") levels as intermediate workers, and the
// target tracker as the final worker ("DataPortTT"), fed with the detection records queued in
// the detection-list ring beside each frame. The records carry their own copy of the channel
// values, so a slot refilled while they are tracked changes nothing.
#include "access/DetectionListPort.h"
#include "computation/TargetTracker.h"

class TargetTrackerPort : public DetectionListPort {
public:
    static constexpr const char* kWorkerName = "DataPortTT";

    TargetTrackerPort(const SocketAddressList& ownAddresses,
                      const SocketAddressList& videoAddresses, Observer* registry,
                      std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                      uint32_t mult, uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
                      bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~TargetTrackerPort() override;

    uint32_t GetTargetTrackerSamples() const { return m_ttSize / 2; }
    uint32_t GetOutputBytes() const override { return m_ttSize; }
    uint32_t GetLevelBytes(uint32_t level) const override {
        return level == 5 ? m_ttSize : DetectionListPort::GetLevelBytes(level);
    }

protected:
    void StopStages() override;
    // Intermediate: detection records and the serialised frame into the detection-list ring.
    void DetectionListLoop() override;
    bool StartWorkers() override;
    void JoinWorkers() override;

private:
    void TargetTrackerLoop();

    TargetTracker m_tracker;
    StageRing m_dlRing;  // detection-list frames with their records, one per block
    FrameBuffer m_ttOutput;
    uint32_t m_ttSize = 0;
    std::vector<Detection> m_detections;  // the detection-list worker's records of one frame
    std::vector<Detection> m_ttInput;     // the tracker worker's records of one frame
    std::thread m_ttThread;
};
