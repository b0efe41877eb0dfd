#pragma once
// Detection-list and tracker frames as the plots read them, built word by word for the target
// plot tests: detection records of 2·NrChn + 5 words (range, velocity, -, angle), tracker frames
// of a 12-byte header (history length), track records of 2h + 9 words and detection records.
// Header-only.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace TargetFrames {

using Frame = std::vector<uint8_t>;

inline void Put(Frame& frame, uint64_t word, float value) {
    std::memcpy(frame.data() + 4 * word, &value, sizeof(value));
}
inline void PutBits(Frame& frame, uint64_t word, uint32_t bits) {
    std::memcpy(frame.data() + 4 * word, &bits, sizeof(bits));
}

struct Detection {
    float range;
    float velocity;
    float angle;
};

// A detection list of `records` slots for NrChn channels; the rest of the frame is the end.
inline Frame DetectionList(uint32_t nrChn, uint32_t records, const std::vector<Detection>& list) {
    const uint32_t words = 2 * nrChn + 5;
    Frame frame(static_cast<size_t>(words) * records * 4, 0);
    for (size_t i = 0; i < list.size() && i < records; ++i) {
        Put(frame, i * words + 0, list[i].range);
        Put(frame, i * words + 1, list[i].velocity);
        Put(frame, i * words + 2, 1.0f);  // the plot reads it only as part of the end mark
        Put(frame, i * words + 3, list[i].angle);
    }
    return frame;
}

struct Track {
    float id;
    float x;
    float y;
    float sizeX;  // word 7
    float sizeY;  // word 8
    std::vector<std::pair<float, float>> history;
};

struct TrackerLayout {
    uint32_t history = 3;
    uint32_t trackSlots = 4;
    uint32_t detectionSlots = 3;
    uint32_t detectionWords = 2;

    uint64_t TrackWords() const { return 2 * uint64_t{history} + 9; }
    uint64_t Bytes() const {
        return 12 + 4 * TrackWords() * trackSlots + 4 * uint64_t{detectionWords} * detectionSlots;
    }
};

// Detections are (x, y) pairs with two words, else (range, -, -, angle) records.
inline Frame Tracker(const TrackerLayout& l, const std::vector<Track>& tracks,
                     const std::vector<std::pair<float, float>>& detections = {}) {
    Frame frame(l.Bytes(), 0);
    PutBits(frame, 0, l.history);
    for (size_t t = 0; t < tracks.size() && t < l.trackSlots; ++t) {
        const uint64_t at = 3 + t * l.TrackWords();
        const Track& track = tracks[t];
        Put(frame, at + 0, track.id);
        Put(frame, at + 1, track.x);
        Put(frame, at + 2, track.y);
        Put(frame, at + 7, track.sizeX);
        Put(frame, at + 8, track.sizeY);
        for (size_t h = 0; h < track.history.size() && h < l.history; ++h) {
            Put(frame, at + 9 + 2 * h, track.history[h].first);
            Put(frame, at + 10 + 2 * h, track.history[h].second);
        }
    }
    const uint64_t first = 3 + l.trackSlots * l.TrackWords();
    for (size_t d = 0; d < detections.size() && d < l.detectionSlots; ++d) {
        const uint64_t at = first + d * l.detectionWords;
        Put(frame, at, detections[d].first);
        Put(frame, at + (l.detectionWords == 2 ? 1 : 3), detections[d].second);
    }
    return frame;
}

}  // namespace TargetFrames
