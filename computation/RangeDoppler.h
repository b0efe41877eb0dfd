#pragma once
// Range-Doppler map of Np consecutive range profiles of every channel: per channel and range bin
// the chirp sequence is optionally freed of its mean, windowed, transformed along the chirps,
// phase-corrected and arranged with zero velocity in the middle. One object per owner, used by
// the owner's thread only (Cancel from any thread); Compute allocates nothing.
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/FFTWHandler.h"

class RangeDoppler {
public:
    RangeDoppler();
    virtual ~RangeDoppler();

    RangeDoppler(const RangeDoppler&) = delete;
    RangeDoppler& operator=(const RangeDoppler&) = delete;

    // The range-profile settings an owner at this level or above must compute with: the map
    // reads its input block in frame order, so range profiles sorted by channel are never fed.
    static RangeProfileConfig RangeProfileInput(const RangeProfileConfig& config);

    void SetConfig(const RangeDopplerConfig& config);
    // Size in bytes of one map (NrChn * rangeCount * Vel_NFFT * 8), 0 on failure.
    uint32_t Init();
    // input: Np range-profile rows per channel in frame order (modified when the mean is
    // subtracted); output: channel-major, then range bin, then velocity bin.
    // False when the object was not initialised or was cancelled.
    bool Compute(std::complex<float>* input, std::complex<float>* output);
    // Any thread: a Compute running now gives up after its current tile, and every later one
    // fails, so the owner's stop never waits for a whole map.
    void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

private:
    bool SettingsUsable() const;

    RangeDopplerConfig m_config{};
    FFTWHandler m_fft;
    std::vector<float> m_windowWeights;  // Hanning weights of the chirps
    size_t m_tile = 1;                   // transforms per tile
    float m_scale = 0.0f;
    std::vector<std::complex<float>> m_phase;
    std::vector<std::complex<float>> m_mean;  // one tile's column means
    int32_t m_outputBytes = 0;
    bool m_configured = false;
    bool m_initialised = false;
    std::atomic<bool> m_cancelled{false};
};
