/*
 * Adds the detection-list level to the range-Doppler port. Range profiles come from m_rpRing, and
 * RangeDopplerLoop computes each map into a slot of m_rdRing. DetectionListLoop takes each map and
 * sends its list as one block. The constructor must succeed before the workers start. StopStages
 * stops both rings so each loop's blocking call returns.
 */
#include "access/DetectionListPort.h"

#include "access/DetectionListData.h"
#include "access/RangeDopplerData.h"
#include "acquisition/DeviceHandler.h"

namespace {

// Ring depth of the range-Doppler ring comes from DL_BufSiz; one map per block.
constexpr uint32_t kOneFramePerBlock = 1;

}  // namespace

DetectionListPort::DetectionListPort(const SocketAddressList& ownAddresses,
                                     const SocketAddressList& videoAddresses, Observer* registry,
                                     std::shared_ptr<BufferHandler> buffer, int32_t n,
                                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit,
                                     DeviceHandler* owner, bool keepAlive, bool appendTimestamp,
                                     bool addVideo, bool allocateOutput)
    : RangeDopplerPort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                       packetLimit, owner, keepAlive, appendTimestamp, addVideo, false) {
    // With no range-Doppler configuration, the port stays a valid range-Doppler port without this
    // level.
    if (!m_valid || !m_settings.GetRangeDopplerConfig().isSet) {
        return;
    }
    if (!m_settings.ParseDetectionListConfig(*owner)) {
        m_valid = false;
        return;
    }
    const DetectionListConfig& config = m_settings.GetDetectionListConfig();
    m_detectionList.SetConfig(config);
    // Init gives the list size in bytes; 0 means it could not be set up. The header counts samples
    // as half of it.
    m_dlSize = m_detectionList.Init();
    if (m_dlSize == 0) {
        m_settings.SetError(ConfigurationBase::kErrorDetectionListInit);
        m_valid = false;
        return;
    }
    // A BufSiz of 0 or less is refused before the cast, where a negative value would wrap to a
    // huge ring. The ring gets BufSiz blocks of one m_rdSize-byte map each, with an m_dlSize
    // output buffer only when allocateOutput is set.
    if (config.BufSiz <= 0 ||
        !m_rdRing.Allocate(m_rdSize, kOneFramePerBlock, uint32_t(config.BufSiz),
                           allocateOutput ? m_dlSize : 0)) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        m_valid = false;
        return;
    }
    m_settings.CreateDetectionListData(registry, owner, uint32_t(n), nrChn, mult, m_dlSize)
        ->SetBufferSource(m_buffer);
}

DetectionListPort::~DetectionListPort() {
    // Joined here, before this class's rings and calculator are destroyed, since the loop uses
    // them.
    Join(m_dlThread);
}

void DetectionListPort::StopStages() {
    RangeDopplerPort::StopStages();
    // Stopping m_rdRing ends AcquireSlot in RangeDopplerLoop and TakeBlock in DetectionListLoop.
    m_rdRing.Stop();
}

void DetectionListPort::RangeDopplerLoop() {
    while (m_rpRing.TakeBlock()) {
        const int32_t slot = m_rdRing.AcquireSlot();
        // A negative slot means the ring was stopped.
        if (slot < 0) {
            return;
        }
        uint8_t* out = m_rdRing.Slot(slot);
        // On failure the slot is never committed, and the stage is reported failed.
        if (!m_rangeDoppler.Compute(reinterpret_cast<std::complex<float>*>(m_rpRing.Input()),
                                    reinterpret_cast<std::complex<float>*>(out))) {
            FailStage("Range Doppler");
            return;
        }
        Show(m_settings.GetRangeDopplerData(), out, m_rdSize);
        LogFrame(3, out, m_rdSize);
        // The commit hands the map to DetectionListLoop, which can then take it.
        m_rdRing.CommitSlot();
        if (IsStopped()) {
            return;
        }
    }
}

void DetectionListPort::DetectionListLoop() {
    uint8_t* out = m_rdRing.Output();
    while (m_rdRing.TakeBlock()) {
        // Unlike the range-Doppler level, a failed list is only skipped. A failed send ends the
        // loop.
        if (m_detectionList.Compute(reinterpret_cast<const std::complex<float>*>(m_rdRing.Input()),
                                    out)) {
            Show(m_settings.GetDetectionListData(), out, m_dlSize);
            LogFrame(4, out, m_dlSize);
            if (!SendBlock(out, m_dlSize)) {
                return;
            }
        }
        if (IsStopped()) {
            return;
        }
    }
}

bool DetectionListPort::StartWorkers() {
    // The list worker starts only after the base workers have started. The cast to the base member
    // type still dispatches virtually, so an override of DetectionListLoop runs.
    return RangeDopplerPort::StartWorkers() &&
           StartWorker(
               m_dlThread,
               static_cast<void (RangeDopplerPort::*)()>(&DetectionListPort::DetectionListLoop),
               kWorkerName);
}

void DetectionListPort::JoinWorkers() {
    RangeDopplerPort::JoinWorkers();
    Join(m_dlThread);
}
