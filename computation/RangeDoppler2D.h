#pragma once
// Range-Doppler map straight from one raw frame: per channel the chirps form a plane (chirp by
// sample) that is windowed in both directions and transformed with one two-dimensional real FFT;
// range and velocity phases, the range scale and the channel calibration are applied as one
// weight per value, and only the configured range cut is written. The output has the layout of
// the range-Doppler map. One object per owner, used by the owner's thread only; Compute
// allocates nothing.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "computation/FFTWHandler.h"
#include "computation/LevelConfigs.h"

class RangeDoppler2D {
public:
    RangeDoppler2D();
    virtual ~RangeDoppler2D();

    RangeDoppler2D(const RangeDoppler2D&) = delete;
    RangeDoppler2D& operator=(const RangeDoppler2D&) = delete;

    void SetConfig(const RangeProfileConfig& rangeProfile, const RangeDopplerConfig& rangeDoppler);
    // Size in bytes of one map (NrChn * binCount * Vel_NFFT * 8), 0 on failure.
    uint32_t Init();
    // input: Mult * NrChn * N samples, chirp-major; output: channel-major, then range bin of the
    // cut, then velocity bin (zero velocity at Vel_NFFT / 2). False only when not initialised.
    bool Compute(const int16_t* input, std::complex<float>* output);

    // Why the last Init returned 0; empty after a successful one.
    const std::string& GetInitError() const { return m_initError; }

private:
    uint32_t Refuse(const char* reason);
    const char* CheckSettings() const;

    RangeProfileConfig m_rangeProfile{};
    int32_t m_half = 0;  // range bins of the real transform: Range_NFFT / 2 + 1
    RangeDopplerConfig m_rangeDoppler{};
    // One plane (Vel_NFFT x Range_NFFT) is transformed at a time: each channel's plane stays in
    // the cache from the window to the weighted arrangement.
    FFTWHandler m_fft;
    std::vector<float> m_window;                       // Mult rows of L two-dimensional weights
    std::vector<std::complex<float>> m_rangeWeights;   // NrChn x half: range phase, scale, cal
    std::vector<std::complex<float>> m_velocityPhase;  // Vel_NFFT
    int32_t m_outputBytes = 0;
    bool m_configured = false;
    bool m_initialised = false;
    std::string m_initError;
};
