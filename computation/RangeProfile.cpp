#include "computation/RangeProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "computation/WinGenerator.h"

namespace {
constexpr double kPi = 3.141592653589793;
// The window also divides the samples by 16.
constexpr float kSampleScale = 0.0625f;
// Input bytes of one tile of transforms: a tile's samples and spectra stay in the cache of one
// core from the window to the weighted cut.
constexpr size_t kTileBytes = 8 * 1024;

// Plain complex product; the library operator's NaN recovery keeps the loop from vectorising.
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
// Windowed samples of one chirp into its transform slot.
__attribute__((target_clones("avx2", "default"))) void WindowSamples(const int16_t* samples,
                                                                     const float* window,
                                                                     float* slot, int count) {
    for (int i = 0; i < count; ++i)
        slot[i] = static_cast<float>(samples[i]) * window[i];
}

// The cut of one transform, multiplied by its channel's weights.
__attribute__((target_clones("avx2", "default"))) void WeightBins(
    const std::complex<float>* spectrum, const std::complex<float>* weight,
    std::complex<float>* row, size_t count) {
    for (size_t k = 0; k < count; ++k)
        row[k] = Mul(weight[k], spectrum[k]);
}
}  // namespace

RangeProfile::RangeProfile() = default;

RangeProfile::~RangeProfile() = default;

void RangeProfile::SetConfig(const RangeProfileConfig& config) {
    m_config = config;
    m_initialised = false;
    if (config.FuSca != 0.0 && config.TRampUp != 0.0 && config.NFFT != 0) {
        m_configured = true;
    }
}

bool RangeProfile::SettingsUsable() const {
    const RangeProfileConfig& c = m_config;
    if (c.N <= 0 || c.NrChn <= 0 || c.Mult <= 0 || c.NFFT <= 0) return false;
    if (c.iniN < 0 || c.iniN >= std::min(c.N, c.NFFT)) return false;
    if (c.minBin < 0 || c.binCount <= 0) return false;
    if (static_cast<int64_t>(c.minBin) + c.binCount > c.NFFT / 2 + 1) return false;
    // FFTW counts in int; the output size is reported in 32 bits.
    const int64_t transforms = static_cast<int64_t>(c.NrChn) * c.Mult;
    if (transforms * c.NFFT > std::numeric_limits<int32_t>::max()) return false;
    if (transforms * c.binCount * 8 > std::numeric_limits<uint32_t>::max()) return false;
    return true;
}

uint32_t RangeProfile::Init() {
    m_initialised = false;
    if (!m_configured || !SettingsUsable()) return 0;
    const RangeProfileConfig& c = m_config;
    // The frame is transformed a tile of transforms at a time with one plan of the frame's
    // transform length; the last tile may run partly on stale input whose spectra are unused.
    const size_t slots = static_cast<size_t>(c.NrChn) * static_cast<size_t>(c.Mult);
    const size_t perTile = std::max<size_t>(1, kTileBytes / (static_cast<size_t>(c.NFFT) * 4));
    m_tile = std::min(slots, perTile);
    m_fft.Configure(FFTWHandler::kRealToComplex, static_cast<uint32_t>(c.NFFT),
                    static_cast<uint32_t>(m_tile));
    if (!m_fft.CreateRealBuffers() || !m_fft.CreatePlan()) {
        m_fft.Release();
        return 0;
    }

    const int winLen = c.N - c.iniN;
    m_window.assign(static_cast<size_t>(winLen), 0.0f);
    float sum = 0.0f;
    WinGenerator::Hanning(winLen, m_window, sum);
    for (float& w : m_window)
        w *= kSampleScale;
    m_scale = static_cast<float>(sum / c.FuSca);

    const int half = c.NFFT / 2 + 1;
    m_phase.assign(static_cast<size_t>(half), {});
    for (int k = 0; k < half; ++k) {
        const float theta = static_cast<float>(k * kPi * c.N / c.NFFT);
        m_phase[k] = std::complex<float>(std::cos(theta), std::sin(theta)) / m_scale;
    }
    m_weights.assign(static_cast<size_t>(c.NrChn) * half, {});
    for (int ch = 0; ch < c.NrChn; ++ch) {
        const std::complex<float> cal = c.cal ? c.cal[ch] : std::complex<float>(1.0f, 0.0f);
        for (int k = 0; k < half; ++k) {
            const size_t at = static_cast<size_t>(ch) * half + k;
            m_weights[at] = c.cal ? Mul(m_phase[k], cal) : m_phase[k];
        }
    }

    // Planning overwrote the input; the padding behind each chirp's samples is cleared here once,
    // as the out-of-place transform leaves its input untouched and frames overwrite only samples.
    float* in = nullptr;
    const uint32_t inLen = m_fft.GetRealInput(in);
    std::fill_n(in, inLen, 0.0f);

    m_initialised = true;
    return static_cast<uint32_t>(static_cast<uint64_t>(slots) * c.binCount * 8);
}

bool RangeProfile::Compute(const int16_t* input, std::complex<float>* output) {
    if (!m_initialised) return false;
    const RangeProfileConfig& c = m_config;
    float* fftIn = nullptr;
    m_fft.GetRealInput(fftIn);
    fftwf_complex* fftOut = nullptr;
    m_fft.GetOutput(fftOut);
    const auto* spectrum = reinterpret_cast<const std::complex<float>*>(fftOut);

    const size_t nfft = static_cast<size_t>(c.NFFT);
    const size_t half = nfft / 2 + 1;
    const int used = std::min(c.NFFT, c.N) - c.iniN;
    const float* window = m_window.data();
    const size_t mult = static_cast<size_t>(c.Mult);
    const size_t nrChn = static_cast<size_t>(c.NrChn);
    const size_t slots = nrChn * mult;
    const size_t count = static_cast<size_t>(c.binCount);
    for (size_t t0 = 0; t0 < slots; t0 += m_tile) {
        if (m_cancelled.load(std::memory_order_relaxed)) {
            return false;
        }
        const size_t width = std::min(m_tile, slots - t0);
        for (size_t j = 0; j < width; ++j) {
            // Output row t holds chirp m of channel ch.
            const size_t t = t0 + j;
            const size_t ch = c.sortOutput ? t / mult : t % nrChn;
            const size_t m = c.sortOutput ? t % mult : t / nrChn;
            const int16_t* src = input + (m * nrChn + ch) * c.N + c.iniN;
            WindowSamples(src, window, fftIn + j * nfft, used);
        }
        m_fft.Execute();
        for (size_t j = 0; j < width; ++j) {
            const size_t t = t0 + j;
            const size_t ch = c.sortOutput ? t / mult : t % nrChn;
            WeightBins(spectrum + j * half + c.minBin, m_weights.data() + ch * half + c.minBin,
                       output + t * count, count);
        }
    }
    return true;
}
