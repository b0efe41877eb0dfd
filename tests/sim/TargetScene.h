#pragma once
// The planted FMCW scene: two point targets on the FFT grids of a 64 x 4 x 16 board, as raw
// frames of the network board simulator. The level tests, the screenshots and
// `korvante-boardsim --targets` stream the same scene. Header-only.
#include <cstdint>
#include <numeric>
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

// The fewest frames of mult chirps after which the targets' Doppler phases are whole turns
// again: played in a loop, they continue without a jump.
inline int LoopFrames(int mult) {
    return kVelNfft / std::gcd(kVelNfft, mult > 0 ? mult : 1);
}

}  // namespace TargetScene
