/*
 * Builds raw FMCW frames of summed target tones. For each chirp and channel, it adds each target's
 * cosine into a double buffer, adds Gaussian noise when sigma is positive, then rounds and clamps
 * the sums to int16 in chirp-major order. The chirp counter carries on across frames, turning the
 * Doppler phase and drifting the range, until Restart sets it back to zero.
 */
#include "sim/FmcwFrameSimulator.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

FmcwFrameSimulator::FmcwFrameSimulator(int n, int nrChn, int mult, int rangeNfft, int velNfft,
                                       int angNfft)
    : m_n(n),
      m_nrChn(nrChn),
      m_mult(mult),
      m_rangeNfft(rangeNfft),
      m_velNfft(velNfft),
      m_angNfft(angNfft),
      m_random(1),
      m_work(static_cast<size_t>(n)) {}

void FmcwFrameSimulator::AddTarget(const FmcwTarget& target) {
    m_targets.push_back(target);
}

void FmcwFrameSimulator::ClearTargets() {
    m_targets.clear();
}

void FmcwFrameSimulator::SetNoise(double sigma, uint32_t seed) {
    m_noise = sigma;
    m_random.seed(seed);
}

void FmcwFrameSimulator::Restart() {
    m_chirp = 0;
}

size_t FmcwFrameSimulator::FrameSamples() const {
    return static_cast<size_t>(m_mult) * m_nrChn * m_n;
}

void FmcwFrameSimulator::NextFrame(int16_t* frame) {
    std::normal_distribution<double> noise(0.0, m_noise > 0.0 ? m_noise : 1.0);
    for (int m = 0; m < m_mult; ++m, ++m_chirp) {
        for (int ch = 0; ch < m_nrChn; ++ch) {
            std::fill(m_work.begin(), m_work.end(), 0.0);
            for (const FmcwTarget& t : m_targets) {
                // Time origin in the middle of the chirp, as the range profile's phase expects.
                double phase0 = t.phase + kTwoPi * t.dopplerBin * m_chirp / m_velNfft +
                                kTwoPi * t.angleBin * ch / m_angNfft;
                // The range moves on each chirp, e.g. rangeBin 20 with rangeRate 0.01 gives 21 at
                // chirp 100.
                const double rangeBin = t.rangeBin + t.rangeRate * static_cast<double>(m_chirp);
                for (int i = 0; i < m_n; ++i) {
                    double arg = kTwoPi * rangeBin * (i - 0.5 * m_n) / m_rangeNfft + phase0;
                    m_work[i] += t.amplitude * std::cos(arg);
                }
            }
            // Chirp-major offset, e.g. m 1, ch 2, nrChn 4, n 64 gives (4+2)*64 = 384.
            int16_t* out = frame + (static_cast<size_t>(m) * m_nrChn + ch) * m_n;
            for (int i = 0; i < m_n; ++i) {
                double v = m_work[i] + (m_noise > 0.0 ? noise(m_random) : 0.0);
                // Clamping before the cast keeps out-of-range sums at the int16 limits instead of
                // wrapping.
                out[i] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
            }
        }
    }
}

std::vector<int16_t> FmcwFrameSimulator::NextFrame() {
    std::vector<int16_t> frame(FrameSamples());
    NextFrame(frame.data());
    return frame;
}
