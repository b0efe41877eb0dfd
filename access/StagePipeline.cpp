/*
 * Chains the levels that follow the range profile: range-Doppler maps, detection lists and target
 * tracks, each on its own worker thread and linked by rings. The owner adds levels in order; each
 * Add call parses that level's configuration, allocates the ring feeding it, creates its holder
 * and raises m_deepest. The owner's thread fills the range-profile ring through
 * ProduceRangeProfile, and Start launches one loop per level up to m_deepest. Each loop takes
 * blocks from its input ring: the deepest level computes into the ring's output and passes the
 * frame to OnFinalFrame, while the others fill the next ring. Finish closes the first ring so the
 * loops drain and close their successors; Stop wakes every ring; Join waits for the workers.
 */
#include "access/StagePipeline.h"

#include <new>
#include <system_error>

#include "acquisition/DeviceHandler.h"
#include "computation/ConfigurationBase.h"
#include "computation/DetectionListData.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfile.h"
#include "computation/RangeProfileData.h"
#include "computation/TargetTrackerData.h"
#include "platform/ThreadName.h"

namespace {

// The range-Doppler and detection-list rings hand over one frame per block.
constexpr uint32_t kOneFramePerBlock = 1;

// Puts a computed frame into its holder when a viewer watches it.
template <typename Holder>
void Show(const std::shared_ptr<Holder>& holder, const void* frame, uint32_t bytes) {
    if (holder && holder->HasNotifier()) {
        holder->PutFrame(frame, static_cast<int>(bytes));
    }
}

}  // namespace

StagePipeline::StagePipeline(Owner& owner, ConfigurationBase& settings)
    : m_owner(owner), m_settings(settings) {}

// Workers run member loops on this object, so they have to be joined before it goes away.
StagePipeline::~StagePipeline() {
    // The owner joins in its run; an owner that never ran has no workers.
    Join();
}

// This must come first among the Add calls: the detection-list ring is sized from m_rdSize, which
// is set here.
bool StagePipeline::AddRangeDoppler(DeviceHandler& device, const HolderSource& holders,
                                    uint32_t rpSize, bool allocateOutput) {
    if (!m_settings.ParseRangeDopplerConfig(device)) {
        return false;
    }
    const RangeDopplerConfig& config = m_settings.GetRangeDopplerConfig();
    m_rangeDoppler.SetConfig(config);
    m_rdSize = m_rangeDoppler.Init();
    if (m_rdSize == 0) {
        m_settings.SetError(ConfigurationBase::kErrorRangeDopplerParameters);
        return false;
    }
    const int32_t rpMult = m_settings.GetRangeProfileConfig().Mult;
    // Each ring block holds the range-profile frames of one map, e.g. Np 64 with Mult 8 gives 8
    // frames per block; integer division rounds down, so Np 60 with Mult 8 gives 7. A Mult of zero
    // or below gives 0 and is refused.
    const int32_t perMap = rpMult > 0 ? config.Np / rpMult : 0;
    // A zero block length or count leaves no ring: refused like a failed allocation.
    if (perMap <= 0 || config.BufSiz <= 0 ||
        !m_rpRing.Allocate(rpSize, uint32_t(perMap), uint32_t(config.BufSiz),
                           allocateOutput ? m_rdSize : 0)) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        return false;
    }
    // The range-profile size is stored only once the ring exists, so GetLevelBytes reports 0 for a
    // pipeline that failed here.
    m_rpSize = rpSize;
    m_deepest = kRangeDopplerLevel;
    m_settings
        .CreateRangeDopplerData(holders.registry, holders.device, holders.n, holders.nrChn,
                                holders.mult, m_rdSize)
        ->SetBufferSource(holders.buffer);
    return true;
}

// Each block of the range-Doppler ring carries exactly one map of m_rdSize bytes, so
// AddRangeDoppler must have succeeded before this is called.
bool StagePipeline::AddDetectionList(DeviceHandler& device, const HolderSource& holders,
                                     bool allocateOutput) {
    if (!m_settings.ParseDetectionListConfig(device)) {
        return false;
    }
    const DetectionListConfig& config = m_settings.GetDetectionListConfig();
    m_detectionList.SetConfig(config);
    m_dlSize = m_detectionList.Init();
    if (m_dlSize == 0) {
        m_settings.SetError(ConfigurationBase::kErrorDetectionListInit);
        return false;
    }
    if (config.BufSiz <= 0 ||
        !m_rdRing.Allocate(m_rdSize, kOneFramePerBlock, uint32_t(config.BufSiz),
                           allocateOutput ? m_dlSize : 0)) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        return false;
    }
    m_deepest = kDetectionListLevel;
    m_settings
        .CreateDetectionListData(holders.registry, holders.device, holders.n, holders.nrChn,
                                 holders.mult, m_dlSize)
        ->SetBufferSource(holders.buffer);
    return true;
}

// The caller chooses which error a zero tracker size records.
bool StagePipeline::AddTargetTracker(DeviceHandler& device, const HolderSource& holders,
                                     bool allocateOutput, int32_t zeroSizeError) {
    if (!m_settings.ParseTargetTrackerConfig(device)) {
        return false;
    }
    const TargetTrackerConfig& config = m_settings.GetTargetTrackerConfig();
    m_tracker.SetConfig(config);
    m_ttSize = m_tracker.Init();
    if (m_ttSize == 0) {
        m_settings.SetError(zeroSizeError);
        return false;
    }
    // The tracker reads records, not frames: its ring needs no consumer copy beyond one frame.
    if (config.BufSiz <= 0 ||
        !m_dlRing.Allocate(m_dlSize, kOneFramePerBlock, uint32_t(config.BufSiz), 0) ||
        !m_dlRing.AllocateValues(m_detectionList.GetStoreBytes())) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        return false;
    }
    // The tracker writes into its own buffer because its ring has no output copy; without it
    // TargetTrackerLoop drains the ring without tracking.
    if (allocateOutput) {
        m_ttOutput.data.reset(new (std::nothrow) uint8_t[m_ttSize]);
        m_ttOutput.size = m_ttSize;
        if (!m_ttOutput.data) {
            m_settings.SetError(ConfigurationBase::kErrorAllocation);
            return false;
        }
    }
    m_deepest = kTargetTrackerLevel;
    m_settings
        .CreateTargetTrackerData(holders.registry, holders.device, holders.n, holders.nrChn,
                                 holders.mult, m_ttSize)
        ->SetBufferSource(holders.buffer);
    return true;
}

uint32_t StagePipeline::GetOutputBytes() const {
    return GetLevelBytes(m_deepest);
}

// Any level outside the four known ones gives 0.
uint32_t StagePipeline::GetLevelBytes(int32_t level) const {
    switch (level) {
        case kRangeProfileLevel:
            return m_rpSize;
        case kRangeDopplerLevel:
            return m_rdSize;
        case kDetectionListLevel:
            return m_dlSize;
        case kTargetTrackerLevel:
            return m_ttSize;
        default:
            return 0;
    }
}

// Runs on the owner's thread for each raw frame. A negative slot or a failed computation returns
// false without committing, so the slot is never handed on; the frame is shown and passed to the
// owner before CommitSlot releases it to the range-Doppler worker.
bool StagePipeline::ProduceRangeProfile(RangeProfile& rangeProfile, const int16_t* frame) {
    const int32_t slot = m_rpRing.AcquireSlot();
    if (slot < 0) {
        return false;
    }
    uint8_t* out = m_rpRing.Slot(slot);
    if (!rangeProfile.Compute(frame, reinterpret_cast<std::complex<float>*>(out))) {
        return false;
    }
    Show(m_settings.GetRangeProfileData(), out, m_rpSize);
    m_owner.OnStageFrame(kRangeProfileLevel, out, m_rpSize);
    m_rpRing.CommitSlot();
    return true;
}

void StagePipeline::RangeDopplerLoop() {
    // When maps are the deepest level, they are computed into the ring's output and a failed map
    // is simply dropped; otherwise a failure ends the loop.
    const bool final = m_deepest == kRangeDopplerLevel;
    while (m_rpRing.TakeBlock()) {
        auto* input = reinterpret_cast<std::complex<float>*>(m_rpRing.Input());
        if (final) {
            uint8_t* out = m_rpRing.Output();
            // A map that cannot be computed is dropped; the next block follows.
            if (m_rangeDoppler.Compute(input, reinterpret_cast<std::complex<float>*>(out))) {
                Show(m_settings.GetRangeDopplerData(), out, m_rdSize);
                m_owner.OnStageFrame(kRangeDopplerLevel, out, m_rdSize);
                if (!m_owner.OnFinalFrame(out, m_rdSize)) {
                    return;
                }
            }
        } else {
            const int32_t slot = m_rdRing.AcquireSlot();
            if (slot < 0) {
                return;
            }
            uint8_t* out = m_rdRing.Slot(slot);
            // The computation writes straight into the next ring's slot, which is committed only
            // on success.
            if (!m_rangeDoppler.Compute(input, reinterpret_cast<std::complex<float>*>(out))) {
                // A map given up by Stop is no failure.
                if (!m_stopped.load()) {
                    m_owner.OnStageFailed(kRangeDopplerName);
                }
                return;
            }
            Show(m_settings.GetRangeDopplerData(), out, m_rdSize);
            m_owner.OnStageFrame(kRangeDopplerLevel, out, m_rdSize);
            m_rdRing.CommitSlot();
        }
        // The owner's stop is checked after each block, so at most one more block is processed
        // after it.
        if (m_owner.IsPipelineStopped()) {
            return;
        }
    }
    // Only a loop that ran out of input closes the next ring; an early return leaves it to Stop.
    if (!final) {
        m_rdRing.Close();  // the detection-list level still takes what was queued to it
    }
}

void StagePipeline::DetectionListLoop() {
    const bool final = m_deepest == kDetectionListLevel;
    const DetectionListConfig& config = m_settings.GetDetectionListConfig();
    // The record size depends on the channel count in the detection-list configuration.
    const int32_t recordSize = int32_t(DetectionList::GetRecordSize(uint32_t(config.NrChn)));
    while (m_rdRing.TakeBlock()) {
        const auto* input = reinterpret_cast<const std::complex<float>*>(m_rdRing.Input());
        if (final) {
            uint8_t* out = m_rdRing.Output();
            if (m_detectionList.Compute(input, out)) {
                Show(m_settings.GetDetectionListData(), out, m_dlSize);
                m_owner.OnStageFrame(kDetectionListLevel, out, m_dlSize);
                if (!m_owner.OnFinalFrame(out, m_dlSize)) {
                    return;
                }
            }
        } else {
            const int32_t slot = m_dlRing.AcquireSlot();
            if (slot < 0) {
                return;
            }
            uint8_t* out = m_dlRing.Slot(slot);
            // A failed detection computation is reported as a failure even when Stop is under way,
            // unlike the range-Doppler level.
            if (!m_detectionList.ComputeDetections(
                    input, m_detections,
                    reinterpret_cast<std::complex<float>*>(m_dlRing.ValueArea(slot)),
                    int32_t(m_dlRing.GetValueBytes()))) {
                m_owner.OnStageFailed(kDetectionListName);
                return;
            }
            // The detections are written as records into the slot, and CommitSlot hands the same
            // detections on, which the tracker reads through TakeDetections.
            DetectionList::WriteDetections(m_detections, out, int32_t(m_dlSize),
                                           uint32_t(config.NumDetections), config.NrChn,
                                           recordSize);
            Show(m_settings.GetDetectionListData(), out, m_dlSize);
            m_owner.OnStageFrame(kDetectionListLevel, out, m_dlSize);
            m_dlRing.CommitSlot(&m_detections);
        }
        if (m_owner.IsPipelineStopped()) {
            return;
        }
    }
    if (!final) {
        m_dlRing.Close();
    }
}

void StagePipeline::TargetTrackerLoop() {
    // With no output buffer the loop still takes every block, so the detection-list level is never
    // held up.
    uint8_t* out = m_ttOutput.data.get();
    while (m_dlRing.TakeDetections(m_ttInput)) {
        if (out != nullptr && m_tracker.Track(m_ttInput, out)) {
            Show(m_settings.GetTargetTrackerData(), out, m_ttSize);
            m_owner.OnStageFrame(kTargetTrackerLevel, out, m_ttSize);
            if (!m_owner.OnFinalFrame(out, m_ttSize)) {
                return;
            }
        }
        if (m_owner.IsPipelineStopped()) {
            return;
        }
    }
}

// The lambda holds a copy of keep, so whatever it owns stays alive while the worker runs; a null
// keep starts nothing. A thread that cannot be created throws std::system_error, which is reported
// as false.
bool StagePipeline::StartWorker(const std::shared_ptr<void>& keep, void (StagePipeline::*loop)(),
                                const char* name) {
    if (!keep) {
        return false;
    }
    try {
        m_workers.emplace_back([keep, this, loop] { (this->*loop)(); });
    } catch (const std::system_error&) {
        return false;
    }
    ThreadName::Set(m_workers.back(), name);
    return true;
}

bool StagePipeline::Start(const std::shared_ptr<void>& keep, const WorkerNames& names) {
    // A previous run's workers are joined before new ones start.
    Join();
    m_workers.reserve(3);
    // At least the range-Doppler level must exist. Workers start in level order; a failure
    // part-way leaves the ones already started for Join.
    if (m_deepest < kRangeDopplerLevel ||
        !StartWorker(keep, &StagePipeline::RangeDopplerLoop, names.rangeDoppler)) {
        return false;
    }
    if (m_deepest >= kDetectionListLevel &&
        !StartWorker(keep, &StagePipeline::DetectionListLoop, names.detectionList)) {
        return false;
    }
    if (m_deepest >= kTargetTrackerLevel &&
        !StartWorker(keep, &StagePipeline::TargetTrackerLoop, names.targetTracker)) {
        return false;
    }
    return true;
}

void StagePipeline::Stop() {
    // The flag is set before Cancel so that a map failing because of the cancel is not reported by
    // RangeDopplerLoop.
    m_stopped.store(true);
    m_rpRing.Stop();
    m_rdRing.Stop();
    m_dlRing.Stop();
    m_rangeDoppler.Cancel();
}

// Only the first ring is closed; each loop closes its successor once it has drained its input, so
// queued blocks are still computed.
void StagePipeline::Finish() {
    m_rpRing.Close();
}

// Join errors are ignored, and the list is cleared so a later Start begins with no workers.
void StagePipeline::Join() {
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) {
            try {
                worker.join();
            } catch (const std::system_error&) {
            }
        }
    }
    m_workers.clear();
}
