#pragma once
// The planted FMCW scene: two point targets on the FFT grids of a 64 x 4 x 16 board, as raw
// frames of the network board simulator. The level tests stream it with the targets standing (or
// stepped), `korvante-boardsim --targets` and the screenshots with the targets moving along
// their lanes as their velocity says. Header-only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/FmcwFrameSimulator.h"

namespace TargetScene {

// Geometry of the board and the FFT grids the targets are planted on.
constexpr int kN = 64;
constexpr int kNrChn = 4;
constexpr int kMult = 16;
constexpr int kRangeNfft = 128;
constexpr int kVelNfft = 32;
constexpr int kAngNfft = 64;
// Raw frames per range bin the strong target moves in the end-to-end scene.
constexpr int kFramesPerStep = 4;

// The chirp a client sends for the scene (Hz, s): it gives the grids their metres and m/s.
constexpr double kFStrt = 76.0e9;
constexpr double kFStop = 77.0e9;
constexpr double kTRampUp = 25.6e-6;
constexpr double kFs = 10.0e6;
constexpr double kTp = 40.0e-6;  // chirp repetition period
// Range bins a target of Doppler bin 1 moves in one chirp period: the lambda / (2 Vel_NFFT) that
// turns its phase by 2 pi / Vel_NFFT, over a range bin of c fs TRampUp / (2 B Range_NFFT).
constexpr double kRangeBinsPerDopplerBin =
    (kFStop - kFStrt) * kRangeNfft / (0.5 * (kFStrt + kFStop) * kVelNfft * kFs * kTRampUp);
// The moving targets stay within these range bins, well inside the 65 bins of the range axis.
constexpr double kSpanFirst = 8.0;
constexpr double kSpanLast = 56.0;

// Two targets: the stronger one is the one every level must find.
const FmcwTarget kStrong{20.0, 3.0, 5.0, 1500.0, 0.3};
const FmcwTarget kWeak{42.0, -5.0, -8.0, 700.0, 1.1};

// Raw frames of the scene in frames of n x nrChn x mult; the chirp counter runs on across frames
// unless every frame is to stand alone (restart). With a step, the strong target moves one range
// bin out every `step` frames (a still target fades into the detection list's clutter map).
// The targets are tones on the scene's grids, so another geometry shows them at the same beat
// frequencies.
inline std::vector<std::vector<int16_t>> Frames(int count, bool restart, int step = 0, int n = kN,
                                                int nrChn = kNrChn, int mult = kMult) {
    FmcwFrameSimulator sim(n, nrChn, mult, kRangeNfft, kVelNfft, kAngNfft);
    sim.SetNoise(20.0, 7);
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < count; ++i) {
        FmcwTarget strong = kStrong;
        strong.rangeBin += step > 0 ? i / step : 0;
        sim.ClearTargets();
        sim.AddTarget(strong);
        sim.AddTarget(kWeak);
        if (restart) {
            sim.Restart();
        }
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

// The moving scene: each target keeps to a lane of range bins of its own, well apart, so that the
// two never share a range cell whatever their velocities. At each end of its lane a target turns
// round: over the last kTurnBins range bins it slows down evenly to a stand and speeds up again
// the way it came, as a car or a walker does.
struct MovingTarget {
    FmcwTarget start;  // where it starts, with its Doppler bin's velocity
    double laneFirst;  // range bins of its lane
    double laneLast;
};
const MovingTarget kMovingStrong{kStrong, kSpanFirst, 24.0};
const MovingTarget kMovingWeak{kWeak, 30.0, kSpanLast};
constexpr double kTurnBins = 3.0;
// Noise of the moving scene in raw counts: it lies about at the level of the targets' window
// sidelobes in a map, as in a real receiver.
constexpr double kMovingNoise = 200.0;

// Where a target of the moving scene is `seconds` after the scene starts: its range bin and its
// velocity in range bins a second.
struct LanePlace {
    double rangeBin = 0.0;
    double binsPerSecond = 0.0;
};

inline LanePlace PlaceOnLane(const MovingTarget& target, double seconds) {
    const double length = target.laneLast - target.laneFirst;
    const double speed = std::fabs(target.start.dopplerBin) * kRangeBinsPerDopplerBin / kTp;
    const double accel = speed * speed / (2.0 * kTurnBins);
    const double turnTime = speed / accel;                      // to stop, or to get up to speed
    const double legTime = (length + 2.0 * kTurnBins) / speed;  // from one end to the other
    // Distance along a leg after tau seconds of it, and the speed there.
    const auto along = [&](double tau, double& rate) {
        if (tau < turnTime) {
            rate = accel * tau;
            return 0.5 * accel * tau * tau;
        }
        if (tau > legTime - turnTime) {
            const double left = legTime - tau;
            rate = accel * left;
            return length - 0.5 * accel * left * left;
        }
        rate = speed;
        return kTurnBins + speed * (tau - turnTime);
    };
    // Time into the leg at which the start is reached (the start lies where the speed is full).
    const bool outward = target.start.dopplerBin >= 0.0;
    const double startAlong = outward ? target.start.rangeBin - target.laneFirst
                                      : target.laneLast - target.start.rangeBin;
    const double startTau = turnTime + (startAlong - kTurnBins) / speed;
    const double t = std::fmod(seconds + startTau + (outward ? 0.0 : legTime), 2.0 * legTime);
    LanePlace place;
    double rate = 0.0;
    if (t < legTime) {
        place.rangeBin = target.laneFirst + along(t, rate);
        place.binsPerSecond = rate;
    } else {
        place.rangeBin = target.laneLast - along(t - legTime, rate);
        place.binsPerSecond = -rate;
    }
    return place;
}

// Frame `index` of the moving scene, frames starting framePeriod seconds apart (0, or less than
// their Mult chirps take: back to back). Each target moves in range along its lane (see
// PlaceOnLane), chirp by chirp within a frame, with the Doppler phase of the way it has come.
// Made from the index alone, so any frame can be made again.
inline std::vector<int16_t> MovingFrame(uint64_t index, double framePeriod, int n = kN,
                                        int nrChn = kNrChn, int mult = kMult) {
    constexpr double kTwoPi = 6.283185307179586;
    FmcwFrameSimulator sim(n, nrChn, mult, kRangeNfft, kVelNfft, kAngNfft);
    sim.SetNoise(kMovingNoise, static_cast<uint32_t>(7 + index));
    // Chirp periods from the first chirp of frame 0 to the first chirp of this frame.
    const double chirps =
        static_cast<double>(index) * std::max(framePeriod / kTp, static_cast<double>(mult));
    for (const MovingTarget& moving : {kMovingStrong, kMovingWeak}) {
        FmcwTarget target = moving.start;
        const LanePlace place = PlaceOnLane(moving, chirps * kTp);
        target.rangeRate = place.binsPerSecond * kTp;
        target.dopplerBin = target.rangeRate / kRangeBinsPerDopplerBin;
        // The phase turns by 2 pi / Vel_NFFT for each Doppler bin's range step.
        const double cycles =
            (place.rangeBin - target.rangeBin) / (kRangeBinsPerDopplerBin * kVelNfft);
        target.phase += kTwoPi * (cycles - std::floor(cycles));
        target.rangeBin = place.rangeBin;
        sim.AddTarget(target);
    }
    return sim.NextFrame();
}

}  // namespace TargetScene
