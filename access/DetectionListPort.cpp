#include "access/DetectionListPort.h"

#include "acquisition/DeviceHandler.h"

DetectionListPort::DetectionListPort(const SocketAddressList& ownAddresses,
                                     const SocketAddressList& videoAddresses, Observer* registry,
                                     std::shared_ptr<BufferHandler> buffer, int32_t n,
                                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit,
                                     DeviceHandler* owner, bool keepAlive, bool appendTimestamp,
                                     bool addVideo, bool allocateOutput)
    : RangeDopplerPort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                       packetLimit, owner, keepAlive, appendTimestamp, addVideo, false) {
    if (!m_valid || !m_settings.GetRangeDopplerConfig().isSet) {
        return;
    }
    if (!m_pipeline.AddDetectionList(*owner, Holders(n, nrChn, mult), allocateOutput)) {
        m_valid = false;
    }
}

DetectionListPort::~DetectionListPort() = default;
