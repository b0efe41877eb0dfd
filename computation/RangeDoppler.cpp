#include "computation/RangeDoppler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "computation/WinGenerator.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr size_t kChirpTile = 8;

// Plain complex product; the library operator's NaN recovery keeps the loop from vectorising.
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
}  // namespace

RangeDoppler::RangeDoppler() = default;

RangeDoppler::~RangeDoppler() = default;

RangeProfileConfig RangeDoppler::RangeProfileInput(const RangeProfileConfig& config) {
    RangeProfileConfig input = config;
    input.sortOutput = false;
    return input;
}

void RangeDoppler::SetConfig(const RangeDopplerConfig& config) {
    m_config = config;
    m_initialised = false;
    m_fft.Configure(FFTWHandler::kComplexForward, static_cast<uint32_t>(std::max(config.NFFT, 0)),
                    static_cast<uint32_t>(std::max(config.rangeCount, 0)) *
                        static_cast<uint32_t>(std::max(config.NrChn, 0)));
    m_configured = config.NFFT != 0 && config.Tp != 0.0;
}

bool RangeDoppler::SettingsUsable() const {
    const RangeDopplerConfig& c = m_config;
    if (c.NrChn <= 0 || c.rangeCount <= 0 || c.Np <= 0 || c.NFFT <= 0) return false;
    const int64_t transforms = static_cast<int64_t>(c.NrChn) * c.rangeCount;
    if (transforms * c.NFFT > std::numeric_limits<int32_t>::max()) return false;
    if (transforms * c.NFFT * 8 > std::numeric_limits<int32_t>::max()) return false;
    if (transforms * c.Np * 8 > std::numeric_limits<int32_t>::max()) return false;
    return true;
}

uint32_t RangeDoppler::Init() {
    m_initialised = false;
    if (!m_configured || !SettingsUsable()) return 0;
    if (!m_fft.CreateComplexBuffers() || !m_fft.CreatePlan()) {
        m_fft.Release();
        return 0;
    }
    const RangeDopplerConfig& c = m_config;

    std::vector<float> weights(static_cast<size_t>(c.Np));
    float sum = 0.0f;
    WinGenerator::Hanning(c.Np, weights, sum);
    m_scale = sum;
    m_window.assign(weights.begin(), weights.end());

    m_phase.assign(static_cast<size_t>(c.NFFT), {});
    for (int q = 0; q < c.NFFT; ++q) {
        const float theta = static_cast<float>(q * kPi * c.Np / c.NFFT);
        m_phase[q] = std::complex<float>(std::cos(theta), std::sin(theta)) / m_scale;
    }
    m_mean.assign(static_cast<size_t>(c.rangeCount), {});

    // Planning overwrote the input; the padding behind the chirps is cleared here once, as the
    // out-of-place transform leaves its input untouched and maps overwrite only the chirps.
    fftwf_complex* in = nullptr;
    const uint32_t inLen = m_fft.GetComplexInput(in);
    std::fill_n(reinterpret_cast<std::complex<float>*>(in), inLen, std::complex<float>());

    m_outputBytes = c.rangeCount * c.NFFT * c.NrChn * 8;
    m_initialised = true;
    return static_cast<uint32_t>(m_outputBytes);
}

bool RangeDoppler::Compute(std::complex<float>* input, std::complex<float>* output) {
    if (!m_initialised) return false;
    const RangeDopplerConfig& c = m_config;
    fftwf_complex* rawIn = nullptr;
    m_fft.GetComplexInput(rawIn);
    fftwf_complex* rawOut = nullptr;
    const uint64_t outLen = m_fft.GetOutput(rawOut);
    auto* fftIn = reinterpret_cast<std::complex<float>*>(rawIn);
    const auto* fftOut = reinterpret_cast<const std::complex<float>*>(rawOut);

    const size_t nfft = static_cast<size_t>(c.NFFT);
    const size_t ranges = static_cast<size_t>(c.rangeCount);
    const size_t chirpStride = static_cast<size_t>(c.NrChn) * ranges;
    const size_t used = static_cast<size_t>(std::min(c.Np, c.NFFT));
    const std::complex<float> count(static_cast<float>(c.Np), 0.0f);

    for (int ch = 0; ch < c.NrChn; ++ch) {
        std::complex<float>* block = input + static_cast<size_t>(ch) * ranges;
        if (c.subtractMean) {
            std::fill(m_mean.begin(), m_mean.end(), std::complex<float>());
            for (int p = 0; p < c.Np; ++p) {
                const std::complex<float>* row = block + p * chirpStride;
                for (size_t r = 0; r < ranges; ++r) m_mean[r] += row[r];
            }
            for (size_t r = 0; r < ranges; ++r) m_mean[r] /= count;
            for (int p = 0; p < c.Np; ++p) {
                std::complex<float>* row = block + p * chirpStride;
                for (size_t r = 0; r < ranges; ++r) row[r] -= m_mean[r];
            }
        }
        // Transposed in tiles of chirps, so that reads and writes both stay within few lines.
        std::complex<float>* dst = fftIn + static_cast<size_t>(ch) * ranges * nfft;
        for (size_t p0 = 0; p0 < used; p0 += kChirpTile) {
            const size_t p1 = std::min(used, p0 + kChirpTile);
            for (size_t r = 0; r < ranges; ++r) {
                std::complex<float>* transform = dst + r * nfft;
                for (size_t p = p0; p < p1; ++p) {
                    transform[p] = block[p * chirpStride + r] * m_window[p].real();
                }
            }
        }
    }

    m_fft.Execute();

    const size_t transforms = static_cast<size_t>(c.NrChn) * ranges;
    if (outLen != transforms * nfft) return true;
    const size_t h = nfft / 2;
    for (size_t t = 0; t < transforms; ++t) {
        const std::complex<float>* src = fftOut + t * nfft;
        std::complex<float>* dst = output + t * nfft;
        for (size_t q = h; q < nfft; ++q) dst[q] = Mul(m_phase[q], src[q - h]);
        for (size_t q = 0; q < h; ++q) dst[q] = Mul(m_phase[q], src[q + h]);
    }
    return true;
}
