/*
 * Runs one tracking step per frame over a list of detections and writes a fixed-size output frame.
 * Compute reads a detection-list frame into a reused vector and hands it to Track. Track drops
 * detections by velocity and area, joins the rest to existing tracks through a weighted gate,
 * clusters those left over and starts one track per cluster, then advances every track through the
 * shared Kalman filter, drops faded tracks and writes the frame. SetConfig must come before Init,
 * and Track writes nothing until Init has returned a nonzero size. The output frame is a 12-byte
 * header, then numTracks track records, then the detection slots.
 */
#include "computation/TargetTracker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A detection is inside a gate when its weighted distance is strictly below this radius.
constexpr float kGateRadius = 1.0f;
// A track whose score falls below -2 is removed by RemoveFaded.
constexpr int32_t kMinScore = -2;
// Only tracks with a score above this are written. Score starts at 0 and gains 1 per frame with a
// detection, so a track appears after six such frames.
constexpr int32_t kConfirmedScore = 5;
// Histories beyond this are grown on demand rather than reserved up front.
constexpr size_t kHistoryReserve = 1024;

// memcpy allows any byte offset in the output, whatever its alignment, and writes host byte order.
void PutFloat(uint8_t* at, float value) {
    std::memcpy(at, &value, sizeof value);
}

void PutWord(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

// What a track keeps of an associated or clustered detection; the channel values stay in the
// frame's list, so keeping a detection allocates nothing.
void AppendScalars(std::vector<Detection>& to, const Detection& from) {
    // Fields not copied here keep their default values. trackId is copied so that in clustered
    // output an associated detection keeps its owner.
    to.emplace_back();
    Detection& copy = to.back();
    copy.range = from.range;
    copy.radialVelocity = from.radialVelocity;
    copy.magnitude = from.magnitude;
    copy.angle = from.angle;
    copy.meanLevel = from.meanLevel;
    copy.x = from.x;
    copy.y = from.y;
    copy.rangeBin = from.rangeBin;
    copy.trackId = from.trackId;
}

}  // namespace

TargetTracker::TargetTracker() = default;

// Delegating to the default constructor gives every member its default value before SetConfig
// reads or replaces them.
TargetTracker::TargetTracker(const TargetTrackerConfig& config) : TargetTracker() {
    SetConfig(config);
}

TargetTracker::~TargetTracker() = default;

void TargetTracker::SetConfig(const TargetTrackerConfig& config) {
    // The frame geometry of an earlier Init no longer holds; nothing is written until Init.
    m_frameBytes = 0;
    m_config = config;
    m_areas.clear();
    // Each area is six floats, read by Keep as x range, y range and velocity range.
    if (config.areas != nullptr && config.numAreas > 0) {
        try {
            m_areas.assign(config.areas, config.areas + static_cast<size_t>(config.numAreas) * 6);
        } catch (const std::bad_alloc&) {
            m_areas.clear();  // without storage the tracker has no areas
        }
    }
    // The block's area array belongs to its ConfigurationBase; only our copy is used.
    m_config.areas = m_areas.empty() ? nullptr : m_areas.data();
    // The count is recomputed from the copy, so it is 0 after a failed allocation rather than the
    // configured count.
    m_config.numAreas = static_cast<int32_t>(m_areas.size() / 6);
    m_filter.Init(config.sigmaX, config.sigmaY, config.dT);
    // Init refuses to size a frame unless the filter accepted sigmaX, sigmaY and dT.
    m_configured = m_filter.IsInitialized();
}

uint32_t TargetTracker::GetClusterSize(uint32_t nrChn, bool outputCluster) {
    // Words per detection slot: two per channel plus six when clustered, else just x and y. For
    // example, NrChn 4 gives 14 words, which is 56 bytes.
    return outputCluster ? 2 * nrChn + 6 : 2;
}

uint32_t TargetTracker::Init() {
    m_frameBytes = 0;
    if (!m_configured) {
        return 0;
    }
    const int64_t numTracks = m_config.numTracks;
    const int64_t histLen = m_config.histLen;
    const int64_t numDetections = m_config.numTargets;
    const int64_t nrChn = m_config.NrChn;
    // Negative counts describe no frame; sizes are checked in 64 bits before use.
    if (numTracks < 0 || histLen < 0 || numDetections < 0 || nrChn < 0) {
        return 0;
    }
    // Every factor is below 2^35 here, so each product fits in 64 bits before the check. The
    // frame and its detection section are handed on with int sizes, so neither may pass 2^31-1.
    constexpr int64_t kMaxFrame = std::numeric_limits<int32_t>::max();
    // This is the same formula as GetClusterSize, but computed in 64 bits from the signed
    // configured count.
    const int64_t words = m_config.outputCluster ? 2 * nrChn + 6 : 2;
    const int64_t record = kTrackRecordBaseBytes + 8 * histLen;
    // Clamping each factor to 2^31 keeps the sum below 2^33, and any clamped value fails the check
    // below. For example, 10 tracks with histLen 20 give 10 × 196 = 1960 bytes; with 50 two-word
    // slots (400 bytes) the total is 12 + 1960 + 400 = 2372.
    const int64_t tracksBytes = numTracks * std::min(record, kMaxFrame + 1);
    const int64_t slotsBytes = numDetections * std::min(4 * words, kMaxFrame + 1);
    const int64_t total =
        kHeaderBytes + std::min(tracksBytes, kMaxFrame + 1) + std::min(slotsBytes, kMaxFrame + 1);
    if (total > kMaxFrame) {
        return 0;
    }

    const int32_t bins = m_config.rangeCount;
    try {
        // There is one weight per range bin. With no bins the tables are empty, so Gate rejects
        // everything: no detection associates, and each kept unassociated detection starts its own
        // cluster and track.
        m_xWeights.assign(bins > 0 ? static_cast<size_t>(bins) : 0, 0.0f);
        m_yWeights.assign(m_xWeights.size(), 0.0f);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (bins > 0) {
        if (!m_config.hasMinVar) {
            std::fill(m_xWeights.begin(), m_xWeights.end(), m_config.varX);
            std::fill(m_yWeights.begin(), m_yWeights.end(), m_config.varY);
        } else {
            // Whole-number ramps: fractions are dropped before the ramp is built.
            const float count = static_cast<float>(bins);
            // Example: minVarX 2.7, varX 12 and 4 bins give start trunc(2.7) = 2 and step
            // trunc(9.3 / 4) = 2, so the x weights are 2, 4, 6, 8. The step uses the untruncated
            // minimum.
            const double startX = std::trunc(m_config.minVarX);
            const double stepX = std::trunc((m_config.varX - m_config.minVarX) / count);
            const double startY = std::trunc(m_config.minVarY);
            const double stepY = std::trunc((m_config.varY - m_config.minVarY) / count);
            for (int32_t i = 0; i < bins; ++i) {
                m_xWeights[i] = static_cast<float>(startX + i * stepX);
                m_yWeights[i] = static_cast<float>(startY + i * stepY);
            }
        }
    }

    // A bound of 0 or less would never be reached; such a bound falls back to TT_HistLen,
    // the value taken when the bound is not given, and never below one entry.
    const int64_t bound = m_config.maxHist > 0 ? m_config.maxHist : histLen;
    // Example: maxHist 0 and histLen 20 give a bound of 20, so Advance keeps at most 19 positions
    // per track.
    m_historyBound = static_cast<size_t>(std::max<int64_t>(bound, 1));

    m_wordsPerSlot = static_cast<uint32_t>(words);
    m_trackRecordBytes = static_cast<uint32_t>(record);
    // This product cannot overflow, because the clamped total that contains it passed the check.
    m_detectionSectionBytes = static_cast<uint32_t>(numDetections * 4 * words);
    m_frameBytes = static_cast<uint32_t>(total);
    return m_frameBytes;
}

TargetTracker::State TargetTracker::SaveState() const {
    State state;
    // Only the tracks and the next id are captured. Spare tracks, clusters, configuration and
    // weight tables are not part of the state.
    state.tracks = m_tracks;
    state.nextId = m_nextId;
    return state;
}

void TargetTracker::RestoreState(const State& state) {
    m_tracks = state.tracks;
    m_nextId = state.nextId;
}

float TargetTracker::XWeight(int32_t rangeBin) const {
    // A bin outside the table gives a weight of 0, so that axis adds nothing to a gate computed
    // with it.
    return rangeBin >= 0 && static_cast<size_t>(rangeBin) < m_xWeights.size() ? m_xWeights[rangeBin]
                                                                              : 0.0f;
}

float TargetTracker::YWeight(int32_t rangeBin) const {
    return rangeBin >= 0 && static_cast<size_t>(rangeBin) < m_yWeights.size() ? m_yWeights[rangeBin]
                                                                              : 0.0f;
}

bool TargetTracker::Keep(const Detection& detection) const {
    const float velocity = detection.radialVelocity;
    // With useVel, only velocities in [velMin, velMax) are kept. Without it, velocities in the
    // closed range [velMin, velMax] are dropped.
    if (m_config.excludeVel) {
        if (m_config.useVel) {
            if (!(m_config.velMin <= velocity && velocity < m_config.velMax)) {
                return false;
            }
        } else if (m_config.velMin <= velocity && velocity <= m_config.velMax) {
            return false;
        }
    }
    bool inside = false;
    // Boxes are inclusive on every bound, and the search stops at the first box that holds the
    // detection.
    for (size_t a = 0; a + 6 <= m_areas.size() && !inside; a += 6) {
        const float* area = &m_areas[a];
        inside = area[0] <= detection.x && detection.x <= area[1] && area[2] <= detection.y &&
                 detection.y <= area[3] && area[4] <= velocity && velocity <= area[5];
    }
    // With useAreas and no areas every detection is dropped. Without useAreas, areas only remove
    // what lies inside them.
    return m_config.useAreas ? inside : !inside;
}

bool TargetTracker::Gate(float refX, float refY, float refVelocity, const Detection& detection,
                         float velocityWeight) const {
    const int32_t bin = detection.rangeBin;
    // A detection outside the weight tables is outside every gate.
    if (bin < 0 || static_cast<size_t>(bin) >= m_xWeights.size()) {
        return false;
    }
    float dv = std::fabs(refVelocity - detection.radialVelocity);
    // Velocities near +vmax and -vmax are neighbours on the wrapped velocity axis.
    if (static_cast<double>(dv) > m_config.velLast) {
        // Example: velLast 10, reference 9 and detection -9 give dv 18, which folds to 20 - 18 =
        // 2.
        dv = 2.0f * static_cast<float>(m_config.velLast) - dv;
    }
    const float dx = refX - detection.x;
    const float dy = refY - detection.y;
    const float wx = m_xWeights[bin];
    const float wy = m_yWeights[bin];
    // Example: wx = wy = 0.25, dx = dy = 1 and dv = 0 give a sum of 0.5 and sqrt 0.707, which is
    // inside.
    const float sum = wy * dy * dy + wx * dx * dx + dv * (velocityWeight * dv);
    return std::sqrt(sum) < kGateRadius;
}

void TargetTracker::Associate(std::vector<Detection>& detections) {
    size_t kept = 0;
    for (size_t i = 0; i < detections.size(); ++i) {
        Detection& detection = detections[i];
        ::Track* owner = nullptr;
        // A detection goes to the first track in list order that gates it, so a detection near two
        // tracks never joins the later one.
        for (::Track& track : m_tracks) {
            bool near = Gate(track.predictedX, track.predictedY, track.radialVelocity, detection,
                             track.velocityWeight);
            // Detections already placed on the track this frame also serve as gate centres, so a
            // chain of close detections can all join one track.
            for (size_t f = 0; !near && f < track.frameDetections.size(); ++f) {
                const Detection& placed = track.frameDetections[f];
                near = Gate(placed.x, placed.y, placed.radialVelocity, detection,
                            track.velocityWeight);
            }
            if (near) {
                owner = &track;
                break;
            }
        }
        if (owner != nullptr) {
            AppendScalars(owner->frameDetections, detection);
            // strongestIndex is reset to -1 by Track before this pass. On equal magnitudes the
            // earlier detection stays the strongest.
            if (owner->strongestIndex == -1 || detection.magnitude > owner->strongestMagnitude) {
                owner->strongestMagnitude = detection.magnitude;
                owner->strongestIndex = static_cast<int32_t>(owner->frameDetections.size() - 1);
            }
            // In clustered output the detection stays in the list, marked with its owner, so it
            // can be written to its slot later.
            if (!m_config.outputCluster) {
                continue;  // an associated detection leaves the list
            }
            detection.trackId = owner->id;
        }
        // Swapping forward compacts the list in place and keeps kept detections in their original
        // order.
        if (kept != i) {
            std::swap(detections[kept], detection);
        }
        ++kept;
    }
    detections.erase(detections.begin() + static_cast<ptrdiff_t>(kept), detections.end());
}

void TargetTracker::Cluster(const std::vector<Detection>& detections) {
    m_clusterCount = 0;
    for (const Detection& detection : detections) {
        // Detections marked with a track are never clustered, which matters only in clustered
        // output, where they stay in the list.
        if (detection.trackId != kNoTrack) {
            continue;
        }
        bool placed = false;
        // A detection joins the first cluster with any gating member, using varVel as the velocity
        // weight. Clusters are never merged, so the result depends on detection order.
        for (size_t c = 0; c < m_clusterCount && !placed; ++c) {
            std::vector<Detection>& cluster = m_clusters[c];
            for (const Detection& member : cluster) {
                if (Gate(member.x, member.y, member.radialVelocity, detection, m_config.varVel)) {
                    AppendScalars(cluster, detection);
                    placed = true;
                    break;
                }
            }
        }
        if (!placed) {
            // Cluster vectors past m_clusterCount are kept from earlier frames and reused here,
            // which is why the cluster is cleared before use.
            if (m_clusterCount == m_clusters.size()) {
                m_clusters.emplace_back();
            }
            std::vector<Detection>& cluster = m_clusters[m_clusterCount++];
            cluster.clear();
            AppendScalars(cluster, detection);
        }
    }
}

::Track& TargetTracker::NewTrack() {
    // A reused spare still holds its old field values. StartTracks sets every field, so the caller
    // must reset the track fully.
    if (m_spareTracks.empty()) {
        m_tracks.emplace_back();
        // Reserving at most kHistoryReserve entries keeps a very large bound from allocating all
        // of it for every new track.
        m_tracks.back().xHistory.reserve(std::min(m_historyBound, kHistoryReserve));
        m_tracks.back().yHistory.reserve(std::min(m_historyBound, kHistoryReserve));
    } else {
        // A removed track's storage is reused for the new one.
        m_tracks.push_back(std::move(m_spareTracks.back()));
        m_spareTracks.pop_back();
    }
    return m_tracks.back();
}

void TargetTracker::StartTracks() {
    for (size_t c = 0; c < m_clusterCount; ++c) {
        const std::vector<Detection>& cluster = m_clusters[c];
        size_t strongest = 0;
        // The first member of greatest magnitude seeds the track. On ties the earlier member wins
        // because the comparison is strict.
        for (size_t m = 1; m < cluster.size(); ++m) {
            if (cluster[m].magnitude > cluster[strongest].magnitude) {
                strongest = m;
            }
        }
        const Detection& best = cluster[strongest];
        ::Track& track = NewTrack();
        track.id = m_nextId++;
        track.x = best.x;
        track.y = best.y;
        track.radialVelocity = best.radialVelocity;
        track.vx = 0.0f;
        track.vy = 0.0f;
        track.xWeight = XWeight(best.rangeBin);
        track.yWeight = YWeight(best.rangeBin);
        track.velocityWeight = m_config.varVel;
        track.predictedX = 0.0f;
        track.predictedY = 0.0f;
        // Every new track starts from the configured covariance, whatever the previous owner of
        // reused storage left there.
        track.covariance = m_config.transform;
        track.frameDetections.clear();
        for (const Detection& member : cluster) {
            AppendScalars(track.frameDetections, member);
        }
        track.strongestMagnitude = best.magnitude;
        track.strongestIndex = static_cast<int32_t>(strongest);
        track.xHistory.clear();
        track.yHistory.clear();
        track.score = 0;
        // Because strongestIndex is set, Advance updates this track in the same frame, so it
        // leaves its first frame with a score of 1.
        track.bestScore = 0;
    }
}

void TargetTracker::Advance() {
    for (::Track& track : m_tracks) {
        KalmanFilter::State state;
        state << track.x, track.y, track.vx, track.vy;
        KalmanFilter::State prediction;
        // A track without a detection this frame loses a point and is only predicted. Otherwise
        // the strongest detection's x and y update the filter.
        if (track.strongestIndex < 0) {
            track.score -= 1;
            m_filter.Predict(prediction, state, track.covariance);
        } else {
            // The radial velocity is taken directly from the detection, not from the filter.
            const Detection& strongest = track.frameDetections[track.strongestIndex];
            track.radialVelocity = strongest.radialVelocity;
            // Saturates: a track seen for 2^31 frames stays confirmed instead of overflowing.
            if (track.score < std::numeric_limits<int32_t>::max()) {
                track.score += 1;
            }
            KalmanFilter::Measurement measurement;
            measurement << strongest.x, strongest.y;
            m_filter.Update(prediction, state, track.covariance, measurement);
            track.xWeight = XWeight(strongest.rangeBin);
            track.yWeight = YWeight(strongest.rangeBin);
        }
        track.x = state(0);
        track.y = state(1);
        track.vx = state(2);
        track.vy = state(3);
        track.predictedX = prediction(0);
        track.predictedY = prediction(1);
        track.frameDetections.clear();
        // The x and y histories grow and shrink together, so their sizes always match.
        track.xHistory.push_back(track.x);
        track.yHistory.push_back(track.y);
        // Dropping at the bound itself keeps at most bound - 1 positions after a step.
        while (track.xHistory.size() >= m_historyBound) {
            track.xHistory.erase(track.xHistory.begin());
            track.yHistory.erase(track.yHistory.begin());
        }
        if (track.score > track.bestScore) {
            track.bestScore = track.score;
        }
    }
}

void TargetTracker::RemoveFaded() {
    size_t kept = 0;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        ::Track& track = m_tracks[i];
        // A track fades if its score drops below -2, or more than remCnt below its best score.
        // Example: best 10 and remCnt 3 fade it at 6, since 6 < 7. The 64-bit arithmetic keeps a
        // large or negative remCnt from overflowing.
        const bool faded = track.score < kMinScore || static_cast<int64_t>(track.score) <
                                                          static_cast<int64_t>(track.bestScore) -
                                                              static_cast<int64_t>(m_config.remCnt);
        if (faded) {
            // A faded track's storage moves to the spare list for NewTrack to reuse.
            m_spareTracks.push_back(std::move(track));
        } else {
            if (kept != i) {
                m_tracks[kept] = std::move(track);
            }
            ++kept;
        }
    }
    m_tracks.erase(m_tracks.begin() + static_cast<ptrdiff_t>(kept), m_tracks.end());
}

void TargetTracker::WriteDetectionSlots(std::vector<Detection>& detections, uint8_t* output) const {
    // The detection section starts right after all numTracks track records, whether or not those
    // records are filled.
    uint8_t* section =
        output + kHeaderBytes + static_cast<size_t>(m_config.numTracks) * m_trackRecordBytes;
    const size_t slots = static_cast<size_t>(std::max<int32_t>(m_config.numTargets, 0));
    if (m_config.outputCluster) {
        DetectionList::WriteClusteredDetections(
            detections, section, static_cast<int32_t>(m_detectionSectionBytes),
            static_cast<uint32_t>(slots), m_config.NrChn, static_cast<int32_t>(m_wordsPerSlot));
        return;
    }
    // Plain output holds only x and y, 8 bytes per slot, for the first numTargets detections.
    // Slots left over stay zero from Track's memset.
    const size_t count = std::min(slots, detections.size());
    for (size_t i = 0; i < count; ++i) {
        PutFloat(section + 8 * i, detections[i].x);
        PutFloat(section + 8 * i + 4, detections[i].y);
    }
}

void TargetTracker::WriteTracks(uint8_t* output) const {
    const size_t slots = static_cast<size_t>(std::max<int32_t>(m_config.numTracks, 0));
    const size_t histLen = static_cast<size_t>(std::max<int32_t>(m_config.histLen, 0));
    size_t slot = 0;
    for (const ::Track& track : m_tracks) {
        if (slot >= slots) {
            break;
        }
        // Unconfirmed tracks take no slot, so confirmed tracks are packed into the first records
        // in list order.
        if (track.score <= kConfirmedScore) {
            continue;
        }
        uint8_t* record = output + kHeaderBytes + slot * m_trackRecordBytes;
        // The id is stored as a float, so ids above 2^24 lose precision.
        PutFloat(record + 0, static_cast<float>(track.id));
        PutFloat(record + 4, track.x);
        PutFloat(record + 8, track.y);
        PutFloat(record + 12, track.radialVelocity);
        PutFloat(record + 16, track.vx);
        PutFloat(record + 20, track.vy);
        PutFloat(record + 24, track.strongestMagnitude);
        PutFloat(record + 28, track.xWeight);
        PutFloat(record + 32, track.yWeight);
        const size_t stored = track.xHistory.size();
        const size_t pairs = std::min(histLen, stored);
        for (size_t k = 0; k < pairs; ++k) {
            // History is written newest first, up to histLen pairs. Pairs beyond the stored count
            // stay zero.
            PutFloat(record + kTrackRecordBaseBytes + 8 * k, track.xHistory[stored - 1 - k]);
            PutFloat(record + kTrackRecordBaseBytes + 8 * k + 4, track.yHistory[stored - 1 - k]);
        }
        ++slot;
    }
}

bool TargetTracker::Track(std::vector<Detection>& detections, uint8_t* output) {
    if (m_frameBytes == 0 || output == nullptr) {
        return true;  // not initialised: there is no frame to write
    }
    // Clearing the whole frame first is what leaves unused track records and detection slots at
    // zero.
    std::memset(output, 0, m_frameBytes);

    detections.erase(std::remove_if(detections.begin(), detections.end(),
                                    [this](const Detection& d) { return !Keep(d); }),
                     detections.end());
    // Plain slots are written before association, because Associate removes associated detections
    // from the list. The slots therefore show every kept detection.
    if (!m_config.outputCluster) {
        WriteDetectionSlots(detections, output);
    }
    // The header is three words: history length, detection slot count and words per slot.
    PutWord(output + 0, static_cast<uint32_t>(m_config.histLen));
    PutWord(output + 4, static_cast<uint32_t>(m_config.numTargets));
    PutWord(output + 8, m_wordsPerSlot);

    // Each track starts the frame with no strongest detection, so Advance can tell which tracks
    // were seen this frame.
    for (::Track& track : m_tracks) {
        track.strongestMagnitude = 0.0f;
        track.strongestIndex = -1;
    }
    // The order of these steps matters: association marks detections before clustering, and
    // clusters must exist before StartTracks. New tracks are advanced in the frame that starts
    // them, and fading is judged on the advanced scores.
    Associate(detections);
    Cluster(detections);
    StartTracks();
    Advance();
    RemoveFaded();
    // Clustered slots are written after association, so the track ids set by Associate appear in
    // the output.
    if (m_config.outputCluster) {
        WriteDetectionSlots(detections, output);
    }
    WriteTracks(output);
    // Every path returns true, including the early return before Init.
    return true;
}

bool TargetTracker::Compute(const uint8_t* frame, size_t frameBytes, uint8_t* output) {
    // The record size (DetectionList::GetRecordSize) in 64 bits, so a huge NrChn cannot wrap it.
    const int64_t stride = 20 + 8 * static_cast<int64_t>(m_config.NrChn);
    size_t records = 0;
    if (frame != nullptr && m_config.numTargets > 0 && m_config.NrChn >= 0 &&
        stride <= std::numeric_limits<int32_t>::max()) {
        // Never more records than the given frame holds, whatever TT_NumDetections says.
        records = std::min<size_t>(static_cast<size_t>(m_config.numTargets), frameBytes / stride);
        // This keeps records × stride, passed on as an int, at or below 2^31 - 1.
        records = std::min<size_t>(records, std::numeric_limits<int32_t>::max() / stride);
    }
    // Channel values are written only into clustered slots; without them nothing is copied, so
    // reading a frame allocates nothing once the vector has grown.
    const int32_t values = m_config.outputCluster ? m_config.NrChn : 0;
    // Exactly records × stride bytes are passed on, so a partial trailing record is never read.
    DetectionList::ReadDetections(frame, static_cast<int32_t>(records * stride), m_frameDetections,
                                  static_cast<int32_t>(records), values,
                                  static_cast<int32_t>(std::min<int64_t>(stride, INT32_MAX)));
    return Track(m_frameDetections, output);
}
