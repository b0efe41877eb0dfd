#include "computation/RangeDoppler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "computation/CentredAxis.h"
#include "computation/RangeDopplerFill.h"
#include "computation/WinGenerator.h"

namespace RangeDopplerFill {

// Chirps transposed together into the transforms.
constexpr size_t kChirpTile = 8;

// The used chirps of a tile's columns into their transforms, windowed (without AVX2).
void Plain(const std::complex<float>* block, std::complex<float>* transforms, const float* window,
           size_t width, size_t chirpStride, size_t used, size_t nfft) {
    for (size_t p = 0; p < used; ++p) {
        const std::complex<float>* row = block + p * chirpStride;
        for (size_t j = 0; j < width; ++j)
            transforms[j * nfft + p] = row[j] * window[p];
    }
}

// The same with 4 x 4 transposes: eight chirps at a time, so that every transform receives a
// whole cache line per pass. Meanwhile the next tile's part of these chirps is fetched, as the
// chirp rows lie far apart and no hardware prefetcher follows them.
__attribute__((target("avx2"))) void Avx2(const std::complex<float>* block,
                                          std::complex<float>* transforms, const float* window,
                                          size_t width, size_t chirpStride, size_t used,
                                          size_t nfft, size_t nextWidth) {
    const size_t p8 = used - used % kChirpTile;
    const size_t j4 = width - width % 4;
    for (size_t p0 = 0; p0 < p8; p0 += kChirpTile) {
        const float* rows[kChirpTile];
        __m256 w[kChirpTile];
        for (size_t k = 0; k < kChirpTile; ++k) {
            rows[k] = reinterpret_cast<const float*>(block + (p0 + k) * chirpStride);
            w[k] = _mm256_set1_ps(window[p0 + k]);
        }
        for (size_t j = 0; j < j4; j += 4) {
            float* dst[4];
            for (size_t q = 0; q < 4; ++q) {
                dst[q] = reinterpret_cast<float*>(transforms + (j + q) * nfft + p0);
            }
            for (size_t h = 0; h < kChirpTile; h += 4) {
                const __m256d r0 =
                    _mm256_castps_pd(_mm256_mul_ps(_mm256_loadu_ps(rows[h] + 2 * j), w[h]));
                const __m256d r1 =
                    _mm256_castps_pd(_mm256_mul_ps(_mm256_loadu_ps(rows[h + 1] + 2 * j), w[h + 1]));
                const __m256d r2 =
                    _mm256_castps_pd(_mm256_mul_ps(_mm256_loadu_ps(rows[h + 2] + 2 * j), w[h + 2]));
                const __m256d r3 =
                    _mm256_castps_pd(_mm256_mul_ps(_mm256_loadu_ps(rows[h + 3] + 2 * j), w[h + 3]));
                const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
                const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
                const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
                const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
                _mm256_storeu_pd(reinterpret_cast<double*>(dst[0] + 2 * h),
                                 _mm256_permute2f128_pd(t0, t2, 0x20));
                _mm256_storeu_pd(reinterpret_cast<double*>(dst[1] + 2 * h),
                                 _mm256_permute2f128_pd(t1, t3, 0x20));
                _mm256_storeu_pd(reinterpret_cast<double*>(dst[2] + 2 * h),
                                 _mm256_permute2f128_pd(t0, t2, 0x31));
                _mm256_storeu_pd(reinterpret_cast<double*>(dst[3] + 2 * h),
                                 _mm256_permute2f128_pd(t1, t3, 0x31));
            }
            // One cache line holds eight values of a chirp row.
            if (j % 8 == 0 && j < nextWidth) {
                for (size_t k = 0; k < kChirpTile; ++k) {
                    __builtin_prefetch(rows[k] + 2 * (width + j), 0, 3);
                }
            }
        }
        for (size_t j = j4; j < width; ++j) {
            for (size_t k = 0; k < kChirpTile; ++k) {
                transforms[j * nfft + p0 + k] = block[(p0 + k) * chirpStride + j] * window[p0 + k];
            }
        }
    }
    for (size_t p = p8; p < used; ++p) {
        const std::complex<float>* row = block + p * chirpStride;
        for (size_t j = 0; j < width; ++j)
            transforms[j * nfft + p] = row[j] * window[p];
    }
}

}  // namespace RangeDopplerFill

namespace {
constexpr double kPi = 3.141592653589793;
// Bytes of one tile's transforms: a tile's input, spectra and source block stay in the cache of
// one core while it passes through mean, window, transform and arrangement.
constexpr size_t kTileBytes = 128 * 1024;

// Plain complex product; the library operator's NaN recovery keeps the loop from vectorising.
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
// One transform's output in the centred order (CentredAxis.h), multiplied by the phase of its
// position.
__attribute__((target_clones("avx2", "default"))) void ArrangeTransforms(
    const std::complex<float>* spectrum, std::complex<float>* output,
    const std::complex<float>* phase, size_t transforms, size_t nfft) {
    for (size_t t = 0; t < transforms; ++t) {
        const std::complex<float>* src = spectrum + t * nfft;
        std::complex<float>* dst = output + t * nfft;
        CentredAxis::Arrange(nfft, [&](size_t q, size_t bin) { dst[q] = Mul(phase[q], src[bin]); });
    }
}

// Mean over all chirps of each of a tile's columns, subtracted from the block in place.
__attribute__((target_clones("avx2", "default"))) void SubtractMeans(std::complex<float>* block,
                                                                     std::complex<float>* mean,
                                                                     size_t width, size_t chirps,
                                                                     size_t chirpStride) {
    const std::complex<float> count(static_cast<float>(chirps), 0.0f);
    std::fill_n(mean, width, std::complex<float>());
    for (size_t p = 0; p < chirps; ++p) {
        const std::complex<float>* row = block + p * chirpStride;
        for (size_t j = 0; j < width; ++j)
            mean[j] += row[j];
    }
    for (size_t j = 0; j < width; ++j)
        mean[j] /= count;
    for (size_t p = 0; p < chirps; ++p) {
        std::complex<float>* row = block + p * chirpStride;
        for (size_t j = 0; j < width; ++j)
            row[j] -= mean[j];
    }
}

void FillTransforms(const std::complex<float>* block, std::complex<float>* transforms,
                    const float* window, size_t width, size_t chirpStride, size_t used, size_t nfft,
                    size_t nextWidth) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        RangeDopplerFill::Avx2(block, transforms, window, width, chirpStride, used, nfft,
                               nextWidth);
    } else {
        RangeDopplerFill::Plain(block, transforms, window, width, chirpStride, used, nfft);
    }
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
    const RangeDopplerConfig& c = m_config;
    // The map is transformed a tile of transforms at a time with one plan of the map's
    // transform length; the last tile may run partly on stale input whose spectra are unused.
    const size_t transforms = static_cast<size_t>(c.NrChn) * static_cast<size_t>(c.rangeCount);
    const size_t perTile = std::max<size_t>(1, kTileBytes / (static_cast<size_t>(c.NFFT) * 8));
    m_tile = std::min(transforms, perTile);
    m_fft.Configure(FFTWHandler::kComplexForward, static_cast<uint32_t>(c.NFFT),
                    static_cast<uint32_t>(m_tile));
    if (!m_fft.CreateComplexBuffers() || !m_fft.CreatePlan()) {
        m_fft.Release();
        return 0;
    }

    std::vector<float> weights(static_cast<size_t>(c.Np));
    float sum = 0.0f;
    WinGenerator::Hanning(c.Np, weights, sum);
    m_scale = sum;
    m_windowWeights = weights;

    m_phase.assign(static_cast<size_t>(c.NFFT), {});
    for (int q = 0; q < c.NFFT; ++q) {
        const float theta = static_cast<float>(q * kPi * c.Np / c.NFFT);
        m_phase[q] = std::complex<float>(std::cos(theta), std::sin(theta)) / m_scale;
    }
    m_mean.assign(m_tile, {});

    // Planning overwrote the input; the padding behind the chirps is cleared here once, as the
    // out-of-place transform leaves its input untouched and tiles overwrite only the chirps.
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
    m_fft.GetOutput(rawOut);
    auto* fftIn = reinterpret_cast<std::complex<float>*>(rawIn);
    const auto* fftOut = reinterpret_cast<const std::complex<float>*>(rawOut);

    const size_t nfft = static_cast<size_t>(c.NFFT);
    const size_t chirps = static_cast<size_t>(c.Np);
    // Transform t = channel * rangeCount + range bin reads column t of every chirp row.
    const size_t transforms = static_cast<size_t>(c.NrChn) * static_cast<size_t>(c.rangeCount);
    const size_t chirpStride = transforms;
    const size_t used = static_cast<size_t>(std::min(c.Np, c.NFFT));

    for (size_t t0 = 0; t0 < transforms; t0 += m_tile) {
        if (m_cancelled.load(std::memory_order_relaxed)) {
            return false;
        }
        const size_t width = std::min(m_tile, transforms - t0);
        std::complex<float>* block = input + t0;
        if (c.subtractMean) SubtractMeans(block, m_mean.data(), width, chirps, chirpStride);
        const size_t nextWidth = std::min(m_tile, transforms - t0 - width);
        FillTransforms(block, fftIn, m_windowWeights.data(), width, chirpStride, used, nfft,
                       nextWidth);
        m_fft.Execute();
        ArrangeTransforms(fftOut, output + t0 * nfft, m_phase.data(), width, nfft);
    }
    return true;
}
