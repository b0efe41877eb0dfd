#pragma once
// A computation port that sends target tracks: range profiles on the port's thread, range-Doppler
// ("DataPortRD") and detection-list ("DataPortDL") levels as intermediate workers, and the
// target tracker as the final worker ("DataPortTT"), fed with the detection records queued in
// the detection-list ring beside each frame. The records carry their own copy of the channel
// values, so a slot refilled while they are tracked changes nothing.
#include "access/DetectionListPort.h"

class TargetTrackerPort : public DetectionListPort {
public:
    static constexpr const char* kWorkerName = "DataPortTT";

    TargetTrackerPort(const SocketAddressList& ownAddresses,
                      const SocketAddressList& videoAddresses, Observer* registry,
                      std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                      uint32_t mult, uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
                      bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~TargetTrackerPort() override;

    uint32_t GetTargetTrackerSamples() const { return m_pipeline.GetTargetTrackerBytes() / 2; }
};
