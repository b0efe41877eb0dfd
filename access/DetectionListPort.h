#pragma once
// A computation port that sends detection lists: range profiles on the port's thread, the
// range-Doppler level as an intermediate worker ("DataPortRD") into the range-Doppler ring, and
// the detection-list level as the final worker ("DataPortDL"). The target-tracker port extends
// the chain once more.
#include "access/RangeDopplerPort.h"

class DetectionListPort : public RangeDopplerPort {
public:
    static constexpr const char* kWorkerName = "DataPortDL";

    DetectionListPort(const SocketAddressList& ownAddresses,
                      const SocketAddressList& videoAddresses, Observer* registry,
                      std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                      uint32_t mult, uint32_t packetLimit, DeviceHandler* owner, bool keepAlive,
                      bool appendTimestamp, bool addVideo, bool allocateOutput);
    ~DetectionListPort() override;

    uint32_t GetDetectionListSamples() const { return m_pipeline.GetDetectionListBytes() / 2; }
};
