#pragma once
// A raw recording of the recording pattern (support/RecordingFolder.h) for replays through
// extension processes, with the levels' parameters a replay hands to each level's process, and
// its chirps as the raw replay sends them. Header-only.
#include "recording/HdfWriter.h"
#include "support/RecordingFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ChirpRecording {

struct Geometry {
    uint32_t n = 16;
    uint32_t nrChn = 2;
    uint32_t mult = 2;
};
// The geometry the extension replay tests record.
constexpr Geometry kGeometry{};

// The parameters stored for every level ("CfgRP" to "CfgTT").
inline const std::vector<double>& LevelParameters() {
    static const std::vector<double> values = {1.0, 2.0, 0.5};
    return values;
}

// Writes file (with ".h5"): frames raw frames with their timestamps, and the levels'
// parameters when asked.
inline bool Write(Observer* observer, const std::string& file, const Geometry& g, uint32_t frames,
                  bool parameters) {
    ParameterMap map;
    if (parameters) {
        for (const char* name : {"CfgRP", "CfgRD", "CfgDL", "CfgTT"}) {
            map[name] = ConfigData::DoubleArray(LevelParameters());
        }
    }
    HdfWriter writer(observer->GetHdfManager());
    if (!writer.Create(file, static_cast<int32_t>(g.nrChn), static_cast<int32_t>(g.n),
                       static_cast<int32_t>(g.mult), map, false, {}, true, true)) {
        return false;
    }
    std::vector<uint8_t> frame;
    for (uint32_t f = 0; f < frames; ++f) {
        RecordingPattern::FillFrame(frame, f, g.n, g.nrChn, g.mult);
        const uint64_t stamp = RecordingPattern::Timestamp(f);
        writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
    }
    return true;
}

// Chirp k of the recording as the raw replay sends it: NrChn channels of N samples.
inline std::vector<uint8_t> Chirp(const Geometry& g, uint64_t k) {
    std::vector<uint8_t> chirp;
    for (uint32_t c = 0; c < g.nrChn; ++c) {
        for (uint32_t s = 0; s < g.n; ++s) {
            const auto value =
                static_cast<uint16_t>(RecordingPattern::Sample(k / g.mult, k % g.mult, c, s));
            chirp.push_back(static_cast<uint8_t>(value));
            chirp.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return chirp;
}

}  // namespace ChirpRecording
