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

// Plain complex product; the library operator's NaN recovery keeps the loop from vectorising.
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
}  // namespace

RangeProfile::RangeProfile() = default;

RangeProfile::~RangeProfile() = default;

void RangeProfile::SetConfig(const RangeProfileConfig& config) {
    m_config = config;
    m_initialised = false;
    m_fft.Configure(FFTWHandler::kRealToComplex, static_cast<uint32_t>(std::max(config.NFFT, 0)),
                    static_cast<uint32_t>(std::max(config.NrChn, 0)) *
                        static_cast<uint32_t>(std::max(config.Mult, 0)));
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
    if (!m_fft.CreateRealBuffers() || !m_fft.CreatePlan()) {
        m_fft.Release();
        return 0;
    }
    const RangeProfileConfig& c = m_config;

    const int winLen = c.N - c.iniN;
    m_window.assign(static_cast<size_t>(winLen), 0.0f);
    float sum = 0.0f;
    WinGenerator::Hanning(winLen, m_window, sum);
    for (float& w : m_window) w *= kSampleScale;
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
            m_weights[static_cast<size_t>(ch) * half + k] = c.cal ? Mul(m_phase[k], cal) : m_phase[k];
        }
    }

    // Planning overwrote the input; the padding behind each chirp's samples is cleared here once,
    // as the out-of-place transform leaves its input untouched and frames overwrite only samples.
    float* in = nullptr;
    const uint32_t inLen = m_fft.GetRealInput(in);
    std::fill_n(in, inLen, 0.0f);

    fftwf_complex* out = nullptr;
    const uint64_t outLen = m_fft.GetOutput(out);
    m_initialised = true;
    return static_cast<uint32_t>(outLen / static_cast<uint64_t>(half) * c.binCount * 8);
}

bool RangeProfile::Compute(const int16_t* input, std::complex<float>* output) {
    if (!m_initialised) return false;
    const RangeProfileConfig& c = m_config;
    float* fftIn = nullptr;
    m_fft.GetRealInput(fftIn);
    fftwf_complex* fftOut = nullptr;
    const uint64_t outLen = m_fft.GetOutput(fftOut);

    const size_t nfft = static_cast<size_t>(c.NFFT);
    const int used = std::min(c.NFFT, c.N) - c.iniN;
    const float* window = m_window.data();
    for (int m = 0; m < c.Mult; ++m) {
        for (int ch = 0; ch < c.NrChn; ++ch) {
            const size_t slot = c.sortOutput ? static_cast<size_t>(ch) * c.Mult + m
                                             : static_cast<size_t>(m) * c.NrChn + ch;
            const int16_t* src = input + (static_cast<size_t>(m) * c.NrChn + ch) * c.N + c.iniN;
            float* dst = fftIn + slot * nfft;
            for (int i = 0; i < used; ++i) dst[i] = static_cast<float>(src[i]) * window[i];
        }
    }

    m_fft.Execute();

    const size_t half = nfft / 2 + 1;
    const size_t slots = static_cast<size_t>(c.NrChn) * c.Mult;
    if (outLen != slots * half) return true;
    const auto* spectrum = reinterpret_cast<const std::complex<float>*>(fftOut);
    const size_t count = static_cast<size_t>(c.binCount);
    for (size_t t = 0; t < slots; ++t) {
        const size_t ch = c.sortOutput ? t / c.Mult : t % c.NrChn;
        const std::complex<float>* weight = m_weights.data() + ch * half + c.minBin;
        const std::complex<float>* src = spectrum + t * half + c.minBin;
        std::complex<float>* dst = output + t * count;
        for (size_t k = 0; k < count; ++k) dst[k] = Mul(weight[k], src[k]);
    }
    return true;
}
