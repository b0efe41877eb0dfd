#pragma once
// The planted FMCW scene: two point targets on the FFT grids of a 64 x 4 x 16 board, as raw
// frames of the network board simulator. The level tests and the screenshots stream it with the
// targets standing (or stepped), `korvante-boardsim --targets` with the targets moving as their
// velocity says. Header-only.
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
constexpr double kRangeBinsPerDopplerBin = (kFStop - kFStrt) * kRangeNfft /
                                           (0.5 * (kFStrt + kFStop) * kVelNfft * kFs * kTRampUp);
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

// Frame `index` of the moving scene, frames starting framePeriod seconds apart (0, or less than
// their Mult chirps take: back to back). Each target keeps its Doppler bin and moves in range as
// that velocity says, chirp by chirp; one that leaves the span at one end comes back in at the
// other, as a new target would. Made from the index alone, so any frame can be made again.
inline std::vector<int16_t> MovingFrame(uint64_t index, double framePeriod, int n = kN,
                                        int nrChn = kNrChn, int mult = kMult) {
    constexpr double kTwoPi = 6.283185307179586;
    FmcwFrameSimulator sim(n, nrChn, mult, kRangeNfft, kVelNfft, kAngNfft);
    sim.SetNoise(20.0, static_cast<uint32_t>(7 + index));
    // Chirp periods from the first chirp of frame 0 to the first chirp of this frame.
    const double chirps =
        static_cast<double>(index) * std::max(framePeriod / kTp, static_cast<double>(mult));
    const double span = kSpanLast - kSpanFirst;
    for (FmcwTarget target : {kStrong, kWeak}) {
        target.rangeRate = target.dopplerBin * kRangeBinsPerDopplerBin;
        const double moved = target.rangeBin - kSpanFirst + target.rangeRate * chirps;
        target.rangeBin = kSpanFirst + moved - span * std::floor(moved / span);
        target.phase += kTwoPi * std::fmod(target.dopplerBin * chirps / kVelNfft, 1.0);
        sim.AddTarget(target);
    }
    return sim.NextFrame();
}

}  // namespace TargetScene
