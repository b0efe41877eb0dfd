/*
 * Sends range-Doppler maps over a computation port. The port's own thread turns device frames into
 * range profiles. A StagePipeline runs the range-Doppler level and any later levels on named
 * workers and hands each final frame to SendBlock. Run starts the workers, runs the range-profile
 * port's acquisition loop, and then stops and joins the stages.
 */
#include "access/RangeDopplerPort.h"

#include "access/DetectionListPort.h"
#include "access/TargetTrackerPort.h"
#include "acquisition/DeviceHandler.h"

namespace {

const StagePipeline::WorkerNames kWorkerNames = {
    RangeDopplerPort::kWorkerName, DetectionListPort::kWorkerName, TargetTrackerPort::kWorkerName};

}  // namespace

RangeDopplerPort::RangeDopplerPort(const SocketAddressList& ownAddresses,
                                   const SocketAddressList& videoAddresses, Observer* registry,
                                   std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                                   uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                                   bool keepAlive, bool appendTimestamp, bool addVideo,
                                   bool allocateOutput)
    : RangeProfilePort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                       packetLimit, owner, keepAlive, appendTimestamp, addVideo, false, true),
      m_pipeline(*this, m_settings) {
    if (!m_valid || !m_settings.GetRangeProfileConfig().isSet) {
        return;
    }
    // m_rpSize, the profile size from the base, sizes the range-Doppler level's input. A level
    // that cannot be added leaves the port invalid.
    if (!m_pipeline.AddRangeDoppler(*owner, Holders(n, nrChn, mult), m_rpSize, allocateOutput)) {
        m_valid = false;
    }
}

RangeDopplerPort::~RangeDopplerPort() = default;

StagePipeline::HolderSource RangeDopplerPort::Holders(int32_t n, uint32_t nrChn,
                                                      uint32_t mult) const {
    return {m_registry, m_owner, uint32_t(n), nrChn, mult, m_buffer};
}

uint32_t RangeDopplerPort::GetChirpCount() const {
    // A map is built from GetBlockLength profiles, each of range-profile-multiplier chirps: a
    // multiplier of 4 and a block length of 64 give 256 chirps.
    return GetRangeProfileMult() * m_pipeline.GetBlockLength();
}

void RangeDopplerPort::StopStages() {
    m_pipeline.Stop();
}

bool RangeDopplerPort::ComputeRangeProfile(const uint8_t* frame) {
    // The profile goes into the pipeline's range-profile ring for the range-Doppler worker. What
    // the port sends is the final level's frame, not the profile.
    return m_pipeline.ProduceRangeProfile(m_rangeProfile, reinterpret_cast<const int16_t*>(frame));
}

uint32_t RangeDopplerPort::GetLevelBytes(uint32_t level) const {
    // The unsigned level is cast to the pipeline's signed level index.
    return m_pipeline.GetLevelBytes(static_cast<int32_t>(level));
}

bool RangeDopplerPort::OnFinalFrame(const uint8_t* frame, uint32_t bytes) {
    // The last level's frame goes out as one block, and SendBlock's result is passed back to the
    // stage.
    return SendBlock(frame, bytes);
}

void RangeDopplerPort::Run() {
    if (m_pipeline.Start(m_self.lock(), kWorkerNames)) {
        // The raw frames become range profiles on this thread, as in a range-profile port.
        RangeProfilePort::Run();
    } else if (m_owner != nullptr) {
        // The workers failed to start, so the acquisition never runs and the device is told to
        // stop its buffer.
        m_owner->StopBuffer();
    }
    // Whatever ended the acquisition ends the stages too, so every worker can be joined.
    Stop();
    m_pipeline.Join();
}
