#pragma once
// Range profiles of one raw FMCW frame: every chirp of every channel is windowed, transformed
// with a real FFT, phase-corrected to the middle of the chirp, scaled, calibrated and cut to the
// configured bins. One object per owner, used by the owner's thread only (Cancel from any
// thread); Compute allocates nothing.
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/FFTWHandler.h"

class RangeProfile {
public:
    RangeProfile();
    virtual ~RangeProfile();

    RangeProfile(const RangeProfile&) = delete;
    RangeProfile& operator=(const RangeProfile&) = delete;

    void SetConfig(const RangeProfileConfig& config);
    // Size in bytes of one output frame (NrChn * Mult * binCount * 8), 0 on failure.
    uint32_t Init();
    // input: Mult * NrChn * N samples, chirp-major; output: NrChn * Mult rows of binCount values.
    // False when the object was not initialised or was cancelled.
    bool Compute(const int16_t* input, std::complex<float>* output);
    // Any thread: a Compute running now gives up after its current tile, and every later one
    // fails. A frame of many long transforms takes seconds; the owner's stop must not wait
    // for it.
    void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

private:
    bool SettingsUsable() const;

    RangeProfileConfig m_config{};
    FFTWHandler m_fft;
    std::vector<float> m_window;
    size_t m_tile = 1;  // transforms per tile
    float m_scale = 0.0f;
    std::vector<std::complex<float>> m_phase;
    std::vector<std::complex<float>> m_weights;  // NrChn x (NFFT / 2 + 1)
    bool m_configured = false;
    bool m_initialised = false;
    std::atomic<bool> m_cancelled{false};
};
