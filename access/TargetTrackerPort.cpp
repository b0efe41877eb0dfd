/*
 * Extends the detection-list port with a target-tracker level. The constructor parses the tracker
 * settings, sizes the tracker frame and allocates a detection-list ring of one-frame blocks. The
 * overridden detection-list worker fills each slot with a serialised frame and commits the frame's
 * records beside it. The tracker worker takes those records, tracks them and sends each frame it
 * yields. Stopping, starting and joining extend the base's own, with the tracker handled after the
 * base workers.
 */
#include "access/TargetTrackerPort.h"

#include <new>

#include "access/DetectionListData.h"
#include "access/TargetTrackerData.h"
#include "acquisition/DeviceHandler.h"

TargetTrackerPort::TargetTrackerPort(const SocketAddressList& ownAddresses,
                                     const SocketAddressList& videoAddresses, Observer* registry,
                                     std::shared_ptr<BufferHandler> buffer, int32_t n,
                                     uint32_t nrChn, uint32_t mult, uint32_t packetLimit,
                                     DeviceHandler* owner, bool keepAlive, bool appendTimestamp,
                                     bool addVideo, bool allocateOutput)
    : DetectionListPort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                        packetLimit, owner, keepAlive, appendTimestamp, addVideo, false) {
    // Without a detection-list configuration the port keeps its state and builds no tracker level.
    if (!m_valid || !m_settings.GetDetectionListConfig().isSet) {
        return;
    }
    if (!m_settings.ParseTargetTrackerConfig(*owner)) {
        m_valid = false;
        return;
    }
    const TargetTrackerConfig& config = m_settings.GetTargetTrackerConfig();
    m_tracker.SetConfig(config);
    // Init gives the tracker's frame bytes; zero is treated as a parse error.
    m_ttSize = m_tracker.Init();
    if (m_ttSize == 0) {
        m_settings.SetError(ConfigurationBase::kErrorTargetTrackerParse);
        m_valid = false;
        return;
    }
    // The tracker reads records, not frames: its ring needs no consumer copy beyond one frame.
    if (config.BufSiz <= 0 || !m_dlRing.Allocate(m_dlSize, 1, uint32_t(config.BufSiz), 0) ||
        !m_dlRing.AllocateValues(m_detectionList.GetStoreBytes())) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        m_valid = false;
        return;
    }
    if (allocateOutput) {
        m_ttOutput.data.reset(new (std::nothrow) uint8_t[m_ttSize]);
        m_ttOutput.size = m_ttSize;
        if (!m_ttOutput.data) {
            m_settings.SetError(ConfigurationBase::kErrorAllocation);
            m_valid = false;
            return;
        }
    }
    m_settings.CreateTargetTrackerData(registry, owner, uint32_t(n), nrChn, mult, m_ttSize)
        ->SetBufferSource(m_buffer);
}

TargetTrackerPort::~TargetTrackerPort() {
    Join(m_ttThread);
}

// The detection-list ring is stopped too, which wakes both its producer in AcquireSlot and the
// tracker worker in TakeDetections.
void TargetTrackerPort::StopStages() {
    DetectionListPort::StopStages();
    m_dlRing.Stop();
}

void TargetTrackerPort::DetectionListLoop() {
    const DetectionListConfig& config = m_settings.GetDetectionListConfig();
    const int32_t recordSize = int32_t(DetectionList::GetRecordSize(uint32_t(config.NrChn)));
    while (m_rdRing.TakeBlock()) {
        const int32_t slot = m_dlRing.AcquireSlot();
        if (slot < 0) {
            return;
        }
        uint8_t* out = m_dlRing.Slot(slot);
        // Detections come from the consumer copy of the range-Doppler map, and the slot's value
        // area serves as their value store.
        if (!m_detectionList.ComputeDetections(
                reinterpret_cast<const std::complex<float>*>(m_rdRing.Input()), m_detections,
                reinterpret_cast<std::complex<float>*>(m_dlRing.ValueArea(slot)),
                int32_t(m_dlRing.GetValueBytes()))) {
            FailStage("Detection List");
            return;
        }
        DetectionList::WriteDetections(m_detections, out, int32_t(m_dlSize),
                                       uint32_t(config.NumDetections), config.NrChn, recordSize);
        Show(m_settings.GetDetectionListData(), out, m_dlSize);
        LogFrame(4, out, m_dlSize);
        // Each commit queues a block here together with a copy of m_detections, so the worker may
        // refill that vector for the next map.
        m_dlRing.CommitSlot(&m_detections);
        if (IsStopped()) {
            return;
        }
    }
}

void TargetTrackerPort::TargetTrackerLoop() {
    uint8_t* out = m_ttOutput.data.get();
    while (m_dlRing.TakeDetections(m_ttInput)) {
        // A frame is shown, logged and sent only when Track reports one; a failed send ends the
        // worker.
        if (m_tracker.Track(m_ttInput, out)) {
            Show(m_settings.GetTargetTrackerData(), out, m_ttSize);
            LogFrame(5, out, m_ttSize);
            if (!SendBlock(out, m_ttSize)) {
                return;
            }
        }
        if (IsStopped()) {
            return;
        }
    }
}

bool TargetTrackerPort::StartWorkers() {
    // Because of the short-circuit, the tracker worker starts only after every base worker has
    // started.
    return DetectionListPort::StartWorkers() &&
           StartWorker(
               m_ttThread,
               static_cast<void (RangeDopplerPort::*)()>(&TargetTrackerPort::TargetTrackerLoop),
               kWorkerName);
}

void TargetTrackerPort::JoinWorkers() {
    DetectionListPort::JoinWorkers();
    Join(m_ttThread);
}
