#include "access/TargetTrackerPort.h"

#include "acquisition/DeviceHandler.h"
#include "computation/ConfigurationBase.h"

TargetTrackerPort::TargetTrackerPort(const SocketAddressList& ownAddresses,
                                     const SocketAddressList& videoAddresses, Observer* registry,
                                     std::shared_ptr<BufferHandler> buffer, int32_t n,
                                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit,
                                     DeviceHandler* owner, bool keepAlive, bool appendTimestamp,
                                     bool addVideo, bool allocateOutput)
    : DetectionListPort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                        packetLimit, owner, keepAlive, appendTimestamp, addVideo, false) {
    if (!m_valid || !m_settings.GetDetectionListConfig().isSet) {
        return;
    }
    if (!m_pipeline.AddTargetTracker(*owner, Holders(n, nrChn, mult), allocateOutput,
                                     ConfigurationBase::kErrorTargetTrackerParse)) {
        m_valid = false;
    }
}

TargetTrackerPort::~TargetTrackerPort() = default;
