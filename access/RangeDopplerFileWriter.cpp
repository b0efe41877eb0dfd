/*
 * Records range-Doppler maps of a live device. The writer's thread turns each raw frame into a
 * range profile, and a StagePipeline carries the profiles through the range-Doppler level and any
 * later levels on worker threads. The final frame of the chain becomes a row of the level's
 * datasets, followed by the camera frames. Run starts the workers and records until the loop ends.
 * It then drains or stops the stages, joins them and ends the recording. Stop and a failed stage
 * both reach the pipeline's Stop.
 */
#include "access/RangeDopplerFileWriter.h"

#include "access/DetectionListFileWriter.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "computation/RangeDopplerData.h"
#include "core/Observer.h"
#include "public/Notifier.h"

namespace {

// The target tracker's worker carries the detection-list worker's name.
const StagePipeline::WorkerNames kWorkerNames = {RangeDopplerFileWriter::kWorkerName,
                                                 DetectionListFileWriter::kWorkerName,
                                                 DetectionListFileWriter::kWorkerName};

}  // namespace

// The base is built with allocateOutput and createDataSets false and deeperLevels true. It makes
// no profile output buffer or datasets, and it uses the range-Doppler input form of the profile
// config.
RangeDopplerFileWriter::RangeDopplerFileWriter(const std::string& name, int32_t n, uint32_t nrChn,
                                               uint32_t mult, DeviceHandler* owner,
                                               Observer* registry,
                                               std::shared_ptr<BufferHandler> buffer, bool raw,
                                               bool allocateOutput, bool createDataSets)
    : RangeProfileFileWriter(name, n, nrChn, mult, owner, registry, std::move(buffer), raw, false,
                             false, true),
      m_pipeline(*this, m_settings),
      m_n(n),
      m_nrChn(nrChn),
      m_mult(mult) {
    // Nothing past the base is built when the base failed or parsed no range-profile config.
    if (!m_valid || !m_settings.GetRangeProfileConfig().isSet) {
        return;
    }
    // m_outputBytes, the profile size the base computed, sizes the range-Doppler level's input. A
    // level that cannot be added marks the writer invalid, so Run records nothing.
    if (!m_pipeline.AddRangeDoppler(*m_owner, Holders(), m_outputBytes, allocateOutput)) {
        m_valid = false;
        return;
    }
    if (createDataSets) {
        // The datasets take the size of the range-Doppler map, not the profile, and are split by
        // channel.
        CreateLevelDataSets(kDataSetName, m_pipeline.GetRangeDopplerBytes(), true);
    }
}

RangeDopplerFileWriter::~RangeDopplerFileWriter() = default;

std::shared_ptr<RangeDopplerData> RangeDopplerFileWriter::GetRangeDopplerData() const {
    return m_settings.GetRangeDopplerData();
}

StagePipeline::HolderSource RangeDopplerFileWriter::Holders() const {
    return {m_registry, m_owner, uint32_t(m_n), m_nrChn, m_mult, m_buffer};
}

bool RangeDopplerFileWriter::CreateLevelDataSets(const char* name, uint32_t frameBytes,
                                                 bool split) {
    // The dataset width is frameBytes / 2; for example, a 4096-byte frame gives a width of 2048.
    if (!m_writer.CreateExtensionDataSets(name, static_cast<int32_t>(frameBytes / 2), split,
                                          name)) {
        m_settings.SetError(ConfigurationBase::kErrorDatasetCreation);
        m_valid = false;
        return false;
    }
    return true;
}

void RangeDopplerFileWriter::Stop() {
    // The base sets the stop flag and cancels the profile computation first; then every wait
    // inside the pipeline is ended.
    RangeProfileFileWriter::Stop();
    m_pipeline.Stop();
}

bool RangeDopplerFileWriter::WriteTaken(const uint8_t* frame, uint32_t /*bytes*/,
                                        uint64_t /*timestamp*/) {
    // The profile goes into the pipeline's range-profile ring, not into m_output, which the base
    // left unallocated here.
    if (m_pipeline.ProduceRangeProfile(m_rangeProfile, reinterpret_cast<const int16_t*>(frame))) {
        return true;
    }
    // A stopped chain ends the loop on the stop flag; only a failed computation is a failure.
    return IsStopped();
}

bool RangeDopplerFileWriter::OnFinalFrame(const uint8_t* frame, uint32_t bytes) {
    // Rows are written only here, on the final stage's worker.
    m_levelRows.Put(frame, bytes, 0);
    WriteCameraFrames();
    return true;
}

void RangeDopplerFileWriter::OnStageFailed(const char* levelName) {
    // The notifier may be absent, and the error is logged only when one exists. Stop runs either
    // way.
    if (KorvantePublic::Notifier* notifier = m_registry->GetNotifier()) {
        notifier->AddLogError(std::string(levelName) + kComputationFailed);
    }
    Stop();
}

void RangeDopplerFileWriter::Run() {
    if (!m_valid) {
        return;
    }
    // If the start fails, the workers that did begin are still stopped and joined, and the device
    // is told to stop its buffer.
    if (!m_pipeline.Start(m_self.lock(), kWorkerNames)) {
        Stop();
        m_pipeline.Join();
        if (m_owner != nullptr) {
            m_owner->StopBuffer();
        }
        return;
    }
    const LoopEnd end = RecordFrames();
    // Reaching the frame limit or closing drains the frames already taken; any other end stops the
    // stages at once.
    if (end == LoopEnd::kLimit || end == LoopEnd::kClosing) {
        // Every frame taken becomes its row before the file closes.
        m_pipeline.Finish();
    } else {
        m_pipeline.Stop();
    }
    // The join comes before EndRecording, so no worker can write a row after the recording ends.
    m_pipeline.Join();
    EndRecording(end);
}
