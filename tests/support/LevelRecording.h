#pragma once
// A recording of simulated FMCW frames with computation parameters that take it through every
// level, and the frames a live computation port sends for the same raw frames: range profiles
// per raw frame, range-Doppler maps of Np / RP_Mult range profiles, detection lists, and tracks
// of the detection vector handed to the tracker (as the ports' staged pipeline computes them).
// Header-only; for the recomputing-reader and replay tests and the benchmarks.
#include "computation/ConfigurationBase.h"
#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "computation/TargetTracker.h"
#include "public/Levels.h"
#include "recording/HdfWriter.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/FakeConfigReader.h"
#include "support/RecordingFolder.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace LevelRecording {

struct Setup {
    int n = 64;
    int nrChn = 4;
    int mult = 8;  // RP_Mult: one range profile per raw frame
    int np = 16;   // two range profiles per map
    int frames = 12;
    // 0: frames back to back, the targets barely move and a low threshold (Thres_Mult 0.5) lists
    // them and their sidelobes. Else frames this many seconds apart: the targets move in range as
    // their velocity says, in noise at the level of their sidelobes, and the threshold and the
    // tracker's gates are those of the board example, so each target is listed once.
    double framePeriod = 0.0;
    // The calibration of each channel; empty: 1 + 0i for every channel.
    std::vector<double> calRe;
    std::vector<double> calIm;
};

inline ParameterMap Parameters(const Setup& s) {
    FakeConfigReader reader;
    reader.SetDouble("FuSca", 1.0 / 1024);
    reader.SetDouble("fStrt", 76e9);
    reader.SetDouble("fStop", 77e9);
    reader.SetDouble("TRampUp", 25.6e-6);
    reader.SetDouble("fs", 10e6);
    reader.SetDoubles("CalRe", s.calRe.empty() ? std::vector<double>(s.nrChn, 1.0) : s.calRe);
    reader.SetDoubles("CalIm", s.calIm.empty() ? std::vector<double>(s.nrChn, 0.0) : s.calIm);
    reader.SetDouble("Tp", 40e-6);
    reader.SetInt("Np", s.np);
    reader.SetInt("Ang_NFFT", 64);
    reader.SetInt("DL_NumDetections", 8);
    reader.SetDouble("Thres_Mult", s.framePeriod > 0.0 ? 2.8 : 0.5);
    reader.SetInt("TT_NumTracks", 6);
    reader.SetInt("TT_HistLen", 5);
    ParameterMap map;
    for (const char* name :
         {"FuSca", "fStrt", "fStop", "TRampUp", "fs", "CalRe", "CalIm", "Tp", "Np", "Ang_NFFT",
          "DL_NumDetections", "Thres_Mult", "TT_NumTracks", "TT_HistLen"}) {
        reader.GetConfig(name, map[name]);
    }
    if (s.framePeriod > 0.0) {
        reader.SetDouble("Track_dT", s.framePeriod * s.np / s.mult);  // the maps' period
        reader.SetDouble("Track_VarX", 0.25);
        reader.SetDouble("Track_VarY", 0.25);
        for (const char* name : {"Track_dT", "Track_VarX", "Track_VarY"}) {
            reader.GetConfig(name, map[name]);
        }
    }
    return map;
}

// Raw frames with a few moving targets in noise.
inline std::vector<std::vector<int16_t>> RawFrames(const Setup& s) {
    std::vector<std::vector<int16_t>> frames;
    if (s.framePeriod <= 0.0) {
        FmcwFrameSimulator sim(s.n, s.nrChn, s.mult, 128, 32, 64);
        sim.SetNoise(20.0, 7);
        sim.AddTarget({20.0, -3.0, 4.0, 1500.0, 0.0});
        sim.AddTarget({33.0, 2.0, -6.0, 1200.0, 0.5});
        sim.AddTarget({45.0, 5.0, 10.0, 900.0, 1.0});
        for (int f = 0; f < s.frames; ++f) {
            frames.push_back(sim.NextFrame());
        }
        return frames;
    }
    // One coming in from far away, two going out that never meet, none crossing the cells where
    // another starts at a velocity near its own (the first map fills the clutter map twice over
    // there): in 2 s each crosses some 20 to 40 range bins. Range bins a chirp per Doppler bin, for the 76-77 GHz chirp of
    // Parameters (TargetScene::kRangeBinsPerDopplerBin).
    constexpr double kBinsPerChirp = 1e9 * 128 / (76.5e9 * 32 * 10e6 * 25.6e-6);
    constexpr double kTwoPi = 6.283185307179586;
    const FmcwTarget targets[] = {{56.0, -4.0, 4.0, 1500.0, 0.0},
                                  {6.0, 2.0, -6.0, 1200.0, 0.5},
                                  {30.0, 3.0, 10.0, 900.0, 1.0}};
    for (int f = 0; f < s.frames; ++f) {
        FmcwFrameSimulator sim(s.n, s.nrChn, s.mult, 128, 32, 64);
        sim.SetNoise(200.0, static_cast<uint32_t>(7 + f));
        const double chirps = f * s.framePeriod / 40e-6;
        for (FmcwTarget target : targets) {
            target.rangeRate = target.dopplerBin * kBinsPerChirp;
            target.rangeBin += target.rangeRate * chirps;
            const double cycles = target.dopplerBin * chirps / 32;
            target.phase += kTwoPi * (cycles - std::floor(cycles));
            sim.AddTarget(target);
        }
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

// The levels parsed as a live port parses them from its device's parameters.
struct Levels {
    FakeConfigReader reader;
    ConfigurationBase base;
    bool parsed = false;

    explicit Levels(const Setup& s) : reader(Parameters(s)) {
        parsed = base.ParseLevels(reader, ::Levels::kTargetTracker, s.n, s.nrChn, s.mult) ==
                 ::Levels::kTargetTracker;
    }
};

// The range profiles a recording of these frames stores, one per raw frame.
inline std::vector<std::vector<uint8_t>> RangeProfiles(const Setup& s, bool forMaps) {
    Levels levels(s);
    RangeProfile rp;
    rp.SetConfig(forMaps ? RangeDoppler::RangeProfileInput(levels.base.GetRangeProfileConfig())
                         : levels.base.GetRangeProfileConfig());
    const uint32_t bytes = rp.Init();
    std::vector<std::vector<uint8_t>> out;
    for (const auto& frame : RawFrames(s)) {
        std::vector<uint8_t> profile(bytes);
        rp.Compute(frame.data(), reinterpret_cast<std::complex<float>*>(profile.data()));
        out.push_back(profile);
    }
    return out;
}

// Writes file (with ".h5"): the raw frames with their timestamps and the parameters (those of
// Parameters(s) changed by `changed`); with storedProfiles also the range profiles as the
// stored result `storedName`.
inline bool Write(Observer* observer, const std::string& file, const Setup& s, bool storedProfiles,
                  const ParameterMap& changed = {},
                  const std::string& storedName = "RangeProfile") {
    HdfWriter writer(observer->GetHdfManager());
    ParameterMap parameters = Parameters(s);
    for (const auto& [name, value] : changed) {
        parameters[name] = value;
    }
    if (!writer.Create(file, s.nrChn, s.n, s.mult, parameters, false, {}, true, true)) {
        return false;
    }
    std::vector<std::vector<uint8_t>> profiles;
    if (storedProfiles) {
        profiles = RangeProfiles(s, true);
        if (profiles.empty() ||
            !writer.CreateExtensionDataSets("lib/rp", static_cast<int32_t>(profiles[0].size() / 2),
                                            false, storedName)) {
            return false;
        }
    }
    const auto frames = RawFrames(s);
    for (size_t f = 0; f < frames.size(); ++f) {
        const uint64_t stamp = RecordingPattern::Timestamp(f);
        writer.WriteFrame(reinterpret_cast<const uint8_t*>(frames[f].data()),
                          static_cast<uint32_t>(frames[f].size() * 2), &stamp);
        if (storedProfiles) {
            writer.WriteExtensionFrame(reinterpret_cast<const int16_t*>(profiles[f].data()),
                                       static_cast<uint32_t>(profiles[f].size() / 2));
        }
    }
    return true;
}

// What the live port of level 2 (range profile) to 5 (target tracker) sends for the frames.
inline std::vector<std::vector<uint8_t>> LiveFrames(const Setup& s, int level) {
    Levels levels(s);
    std::vector<std::vector<uint8_t>> out;
    if (!levels.parsed) {
        return out;
    }
    if (level == 2) {
        return RangeProfiles(s, false);
    }
    const ConfigurationBase& base = levels.base;
    RangeDoppler rd;
    rd.SetConfig(base.GetRangeDopplerConfig());
    const uint32_t rdBytes = rd.Init();
    DetectionList dl;
    dl.SetConfig(base.GetDetectionListConfig());
    const uint32_t dlBytes = dl.Init();
    TargetTracker tracker;
    tracker.SetConfig(base.GetTargetTrackerConfig());
    const uint32_t ttBytes = tracker.Init();
    const auto profiles = RangeProfiles(s, true);
    const size_t perMap = static_cast<size_t>(s.np / s.mult);
    std::vector<uint8_t> block;
    std::vector<std::complex<float>> store(dl.GetStoreBytes() / sizeof(std::complex<float>));
    std::vector<Detection> detections;
    for (size_t first = 0; first + perMap <= profiles.size(); first += perMap) {
        block.clear();
        for (size_t p = first; p < first + perMap; ++p) {
            block.insert(block.end(), profiles[p].begin(), profiles[p].end());
        }
        std::vector<uint8_t> map(rdBytes);
        rd.Compute(reinterpret_cast<std::complex<float>*>(block.data()),
                   reinterpret_cast<std::complex<float>*>(map.data()));
        if (level == 3) {
            out.push_back(map);
            continue;
        }
        const auto* cells = reinterpret_cast<const std::complex<float>*>(map.data());
        if (level == 4) {
            std::vector<uint8_t> list(dlBytes);
            dl.Compute(cells, list.data());
            out.push_back(list);
            continue;
        }
        dl.ComputeDetections(cells, detections, store.data(),
                             static_cast<int32_t>(dl.GetStoreBytes()));
        std::vector<uint8_t> tracks(ttBytes);
        tracker.Track(detections, tracks.data());
        out.push_back(tracks);
    }
    return out;
}

}  // namespace LevelRecording
