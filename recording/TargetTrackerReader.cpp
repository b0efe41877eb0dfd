/*
 * Builds the target-tracker level on top of the detection-list reader. The constructor parses the
 * tracker config, lets `Init` size the tracker's output, allocates an input buffer as large as one
 * detection-list frame, and registers the tracker data holder. `ReadFrame` reads a detection-list
 * frame into that buffer, runs the tracker into the caller's buffer and hands the result to the
 * holder. Carried state pairs the tracker's tracks with the list's own state when `m_dlMode` is 1.
 */
#include "recording/TargetTrackerReader.h"

#include "computation/TargetTrackerData.h"

TargetTrackerReader::TargetTrackerReader(HdfManager& manager, const std::string& fileName,
                                         uint32_t startPosition, uint32_t source)
    : DetectionListReader(manager, fileName, startPosition, source) {
    // When the base constructor has already stopped, `m_ttOutputSize` stays 0, so `ReadFrame`
    // refuses every later call.
    if (HasStopped()) {
        return;
    }
    if (!m_settings.ParseTargetTrackerConfig(*this)) {
        FailWithReason(Reason::Of<ReasonId::kTargetTrackerInitFailed>());
        return;
    }
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, rawFrameBytes = 0;
    // The extras are not wanted here; `n` and `nrChn` are only passed on to
    // `CreateTargetTrackerData` below.
    HdfReader::GetFormat(n, nrChn, mult, entries, rawFrameBytes, 0, nullptr);
    const TargetTrackerConfig& tt = m_settings.GetTargetTrackerConfig();
    m_tracker.SetConfig(tt);
    // `Init` yields the tracker's output bytes per frame; zero means it produces nothing, so
    // construction fails.
    m_ttOutputSize = m_tracker.Init();
    if (m_ttOutputSize == 0) {
        Fail(Reason::Of<ReasonId::kNoTrackerOutput>());
        return;
    }
    // The buffer holds exactly one detection-list frame, the size `ReadFrame` asks the base reader
    // for.
    m_ttInput = Allocate(m_dlOutputSize);
    if (!m_ttInput) {
        Fail(Reason::Of<ReasonId::kTrackerMemory>());
        return;
    }
    m_ttInputSize = m_dlOutputSize;
    m_settings.CreateTargetTrackerData(nullptr, this, n, nrChn, m_np, m_ttOutputSize);
    SetResultInfo({static_cast<float>(tt.numTargets), static_cast<float>(tt.wordsPerSlot),
                   static_cast<float>(tt.numTracks), static_cast<float>(tt.histLen)});
}

TargetTrackerReader::~TargetTrackerReader() = default;

int TargetTrackerReader::ReadFrame(uint32_t mult, uint8_t* out, uint32_t size,
                                   uint32_t* frameNumber, uint64_t* position) {
    // Callers must pass `mult` equal to `m_np` and exactly `m_ttOutputSize` bytes; any other shape
    // returns -1 before anything is read.
    if (out == nullptr || m_ttOutputSize == 0 || mult != m_np || size != m_ttOutputSize) {
        return -1;
    }
    // The tracker reads no further than the detection-list frame it is given.
    if (DetectionListReader::ReadFrame(m_np, m_ttInput.get(), m_ttInputSize, frameNumber,
                                       position) != 0 ||
        !m_tracker.Compute(m_ttInput.get(), m_ttInputSize, out)) {
        return -1;
    }
    // Without a holder the frame is still returned to the caller; it just isn't kept as the latest
    // one.
    if (auto holder = m_settings.GetTargetTrackerData()) {
        holder->PutFrame(out, static_cast<int>(size));
    }
    return 0;
}

uint64_t TargetTrackerReader::TrackState::Bytes() const {
    uint64_t bytes = ListState::Bytes();
    // Each track counts its struct, both float histories and its detections; x and y histories of
    // 10 each plus 3 detections add sizeof(Track) + 80 + 3 * sizeof(Detection).
    for (const Track& track : tracks.tracks) {
        bytes += sizeof(Track) + (track.xHistory.size() + track.yHistory.size()) * sizeof(float) +
                 track.frameDetections.size() * sizeof(Detection);
    }
    return bytes;
}

std::shared_ptr<const VisualizationData::CarriedState> TargetTrackerReader::SaveCarriedState() {
    auto state = std::make_shared<TrackState>();
    if (m_dlMode == 1) {
        state->list = m_detectionList.SaveState();
    }
    state->tracks = m_tracker.SaveState();
    return state;
}

bool TargetTrackerReader::RestoreCarriedState(const CarriedState& state) {
    const auto* tracks = dynamic_cast<const TrackState*>(&state);
    // A state of another type, or a list state that will not restore, leaves the tracker
    // untouched.
    if (tracks == nullptr || (m_dlMode == 1 && !m_detectionList.RestoreState(tracks->list))) {
        return false;
    }
    m_tracker.RestoreState(tracks->tracks);
    return true;
}

bool TargetTrackerReader::GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) {
    auto holder = m_settings.GetTargetTrackerData();
    return holder && size == m_ttOutputSize && holder->GetLatestFrame(mult, out, size);
}

int TargetTrackerReader::GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                                   uint32_t& frameBytes, uint32_t maxExtra, double* extra) {
    RangeProfileReader::GetFormat(n, nrChn, mult, entries, frameBytes, 0, nullptr);
    // With room for fewer than two extras, only the base format is filled and 0 is returned.
    if (maxExtra < 2 || extra == nullptr) {
        return 0;
    }
    const TargetTrackerConfig& tt = m_settings.GetTargetTrackerConfig();
    extra[0] = tt.numTracks;
    extra[1] = tt.numTargets;
    uint32_t count = 2;
    // Areas lie six numbers apart and the first four of each are copied. With maxExtra 10, areas 0
    // and 1 pass (5 < 10, 9 < 10) and fill extra[2..9], area 2 stops (13), and 10 is returned.
    for (int32_t area = 0; area < tt.numAreas && tt.areas != nullptr &&
                           5 + 4 * static_cast<int64_t>(area) < static_cast<int64_t>(maxExtra);
         ++area) {
        for (int v = 0; v < 4; ++v) {
            extra[count++] = tt.areas[area * 6 + v];
        }
    }
    return static_cast<int>(count);
}
