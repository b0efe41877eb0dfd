/*
 * Builds range-Doppler maps straight from raw int16 frames. For each channel, the Mult chirps are
 * windowed into a zero-padded real plane (Vel_NFFT rows by Range_NFFT columns), which one
 * two-dimensional real FFT transforms. ArrangeBins then takes the configured range cut, reorders
 * the velocity rows into centred order and multiplies each value by precomputed weights. SetConfig
 * stores the settings and the transform dimensions. Init checks them, plans, clears the plane and
 * builds the window, range weights and velocity phases, and it must succeed before Compute, which
 * reuses all of these. A refusal leaves its reason in m_initError.
 */
#include "computation/RangeDoppler2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "computation/CentredAxis.h"
#include "computation/PlaneTransform.h"
#include "computation/WinGenerator.h"

namespace {
constexpr double kPi = 3.141592653589793;
// The range window also divides the samples by 16.
constexpr float kSampleScale = 0.0625f;
// Range bins arranged together: their velocity rows are read as short contiguous runs.
constexpr int32_t kBinTile = 8;

using namespace PlaneTransform;

// Reasons CheckSettings returns; Refuse keeps the chosen one as the init error.
const char* const kBadSizes = "N, NrChn, RP_Mult, Np, Range_NFFT and Vel_NFFT must be at least 1.";
const char* const kBlocksDisagree = "Range profile and range-Doppler settings disagree on NrChn.";
const char* const kSamplesBeyondWindow =
    "More samples per chirp are used than the range window holds (Range_NFFT / 2 + 1).";
const char* const kTooLarge = "The map or its transform exceeds 2^31-1 bytes.";

// Output rows first .. first + bins - 1 of one channel (velocity fastest) from the transformed
// plane (velocity rows of `half` range bins), the velocities in the centred order
// (CentredAxis.h): position q takes transform row CentredAxis::Bin(q), times v[q] * rc[k].
__attribute__((target_clones("avx2", "default"))) void ArrangeBins(
    const std::complex<float>* plane, int32_t half, int32_t velBins, int32_t firstBin, int32_t bins,
    const std::complex<float>* rangeWeights, const std::complex<float>* velocityPhase,
    std::complex<float>* out) {
    // The outer loop runs over output velocity positions and the inner one over range bins, so
    // writes stride by velBins: with velBins 64, bin k's position q lands at out[k * 64 + q],
    // making velocity fastest within each range bin.
    for (int32_t q = 0; q < velBins; ++q) {
        const int32_t s = CentredAxis::Bin(q, velBins);
        // Transformed row s holds half range bins, because the real transform halves the last
        // dimension; firstBin selects the start of this tile of the cut.
        const std::complex<float>* src = plane + static_cast<size_t>(s) * half + firstBin;
        const std::complex<float> v = velocityPhase[q];
        for (int32_t k = 0; k < bins; ++k) {
            out[static_cast<size_t>(k) * velBins + q] =
                Mul(Mul(v, rangeWeights[firstBin + k]), src[k]);
        }
    }
}
}  // namespace

RangeDoppler2D::RangeDoppler2D() = default;

RangeDoppler2D::~RangeDoppler2D() = default;

// Changing settings invalidates any earlier Init, so Compute fails until Init runs again.
void RangeDoppler2D::SetConfig(const RangeProfileConfig& rangeProfile,
                               const RangeDopplerConfig& rangeDoppler) {
    m_rangeProfile = rangeProfile;
    m_rangeDoppler = rangeDoppler;
    m_half = rangeProfile.NFFT / 2 + 1;
    // Rows are velocity and columns are range, so the real-to-complex transform halves the range
    // direction into m_half bins. Clamping at 0 keeps negative sizes from wrapping to huge
    // unsigned values; CheckSettings refuses them afterwards.
    const uint32_t dims[2] = {static_cast<uint32_t>(std::max(rangeDoppler.NFFT, 0)),
                              static_cast<uint32_t>(std::max(rangeProfile.NFFT, 0))};
    m_fft.ConfigureND(FFTWHandler::kRealToComplexND, 2, dims, 1);
    m_initialised = false;
    m_configured = true;
}

// Returns nullptr when every check passes; otherwise returns the reason of the first failing
// check, so the order of the checks decides which reason is reported.
const char* RangeDoppler2D::CheckSettings() const {
    const RangeProfileConfig& rp = m_rangeProfile;
    const RangeDopplerConfig& rd = m_rangeDoppler;
    if (rp.N < 1 || rp.NrChn < 1 || rp.Mult < 1 || rd.Np < 1 || rp.NFFT < 1 || rd.NFFT < 1) {
        return kBadSizes;
    }
    if (rd.NrChn != rp.NrChn) return kBlocksDisagree;
    // At least one sample per chirp must remain after skipping iniN.
    if (rp.iniN < 0 || rp.iniN >= std::min(rp.N, rp.NFFT)) return kBadIniN;
    // The window has Range_NFFT / 2 + 1 range weights and Np velocity weights per plane.
    if (std::min(rp.N, rp.NFFT) - rp.iniN > m_half) return kSamplesBeyondWindow;
    // Chirp m indexes both the Np velocity weights and the Vel_NFFT plane rows.
    if (rp.Mult > rd.Np) return kMultBeyondNp;
    if (rp.Mult > rd.NFFT) return kMultBeyondVelNfft;
    // The cut minBin .. minBin + binCount - 1 must lie inside the half range bins; the 64-bit sum
    // cannot overflow.
    if (rp.minBin < 0 || rp.binCount < 1 ||
        static_cast<int64_t>(rp.minBin) + rp.binCount > m_half) {
        return kBadCut;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const int64_t plane = static_cast<int64_t>(rd.NFFT) * rp.NFFT;
    // The bytes of the real input plane and of the complex spectrum, then those of the map and of
    // the int16 input frame, must each fit in int32.
    if (plane * 4 > kMax || static_cast<int64_t>(rd.NFFT) * m_half * 8 > kMax) return kTooLarge;
    if (static_cast<int64_t>(rp.NrChn) * rp.binCount * rd.NFFT * 8 > kMax) return kTooLarge;
    if (static_cast<int64_t>(rp.Mult) * rp.NrChn * rp.N * 2 > kMax) return kTooLarge;
    return nullptr;
}

// Returns 0 so that Init can return the refusal directly.
uint32_t RangeDoppler2D::Refuse(const char* reason) {
    m_initError = reason;
    return 0;
}

uint32_t RangeDoppler2D::Init() {
    // Cleared first, so any failure below leaves Compute refusing.
    m_initialised = false;
    m_initError.clear();
    if (!m_configured) return Refuse(kNotConfigured);
    if (const char* reason = CheckSettings()) return Refuse(reason);
    const RangeProfileConfig& rp = m_rangeProfile;
    const RangeDopplerConfig& rd = m_rangeDoppler;
    if (!m_fft.CreateRealBuffersND() || !m_fft.CreatePlan()) {
        m_fft.Release();
        // A later Init plans again with the same dimensions.
        SetConfig(m_rangeProfile, m_rangeDoppler);
        return Refuse(kNoPlan);
    }
    // Planning overwrote the plane; rows from Mult on and columns from L on stay 0 from here,
    // as the out-of-place transform leaves its input untouched and frames overwrite the rest.
    float* plane = nullptr;
    const uint32_t planeLength = m_fft.GetRealInput(plane);
    std::fill_n(plane, planeLength, 0.0f);

    std::vector<float> rangeWindow(static_cast<size_t>(m_half));
    float rangeSum = 0.0f;
    WinGenerator::Hanning(m_half, rangeWindow, rangeSum);
    for (float& w : rangeWindow)
        w *= kSampleScale;
    // rangeSum is the window sum before the 1/16 scaling. Each range weight divides by rangeSum /
    // FuSca.
    const float rangeScale = static_cast<float>(rangeSum / rp.FuSca);
    m_rangeWeights.assign(static_cast<size_t>(rp.NrChn) * m_half, {});
    for (int32_t k = 0; k < m_half; ++k) {
        // Phase k * pi * N / Range_NFFT per range bin. With N equal to Range_NFFT, theta is k *
        // pi, so the weights alternate in sign.
        const float theta = static_cast<float>(k * kPi * rp.N / rp.NFFT);
        const std::complex<float> phase =
            std::complex<float>(std::cos(theta), std::sin(theta)) / rangeScale;
        for (int32_t ch = 0; ch < rp.NrChn; ++ch) {
            m_rangeWeights[static_cast<size_t>(ch) * m_half + k] =
                rp.cal ? Mul(phase, rp.cal[ch]) : phase;
        }
    }

    std::vector<float> velocityWindow(static_cast<size_t>(rd.Np));
    float velocitySum = 0.0f;
    // Np weights are generated, but only the first Mult are used, and Mult is at most Np.
    WinGenerator::Hanning(rd.Np, velocityWindow, velocitySum);
    m_velocityPhase.assign(static_cast<size_t>(rd.NFFT), {});
    for (int32_t q = 0; q < rd.NFFT; ++q) {
        const float theta = static_cast<float>(q * kPi * rd.Np / rd.NFFT);
        // Indexed by output position q in centred order, not by transform row.
        m_velocityPhase[q] = std::complex<float>(std::cos(theta), std::sin(theta)) / velocitySum;
    }

    // Two-dimensional window win(i, m), kept for the Mult chirps and L samples a frame uses.
    const int32_t used = std::min(rp.N, rp.NFFT) - rp.iniN;
    m_window.assign(static_cast<size_t>(rp.Mult) * used, 0.0f);
    for (int32_t m = 0; m < rp.Mult; ++m) {
        for (int32_t i = 0; i < used; ++i) {
            m_window[static_cast<size_t>(m) * used + i] = rangeWindow[i] * velocityWindow[m];
        }
    }

    // Cannot overflow, because CheckSettings limited this product.
    m_outputBytes = rp.binCount * rd.NFFT * rp.NrChn * 8;
    m_initialised = true;
    return static_cast<uint32_t>(m_outputBytes);
}

// Channels are processed one after another through the single plane; each channel overwrites only
// the same Mult rows of used samples, so the zero padding cleared in Init stays intact.
bool RangeDoppler2D::Compute(const int16_t* input, std::complex<float>* output) {
    if (!m_initialised) return false;
    const RangeProfileConfig& rp = m_rangeProfile;
    const int32_t velBins = m_rangeDoppler.NFFT;
    float* plane = nullptr;
    m_fft.GetRealInput(plane);
    fftwf_complex* rawOut = nullptr;
    m_fft.GetOutput(rawOut);
    const auto* spectrum = reinterpret_cast<const std::complex<float>*>(rawOut);

    const int32_t used = std::min(rp.N, rp.NFFT) - rp.iniN;
    const size_t nrChn = static_cast<size_t>(rp.NrChn);
    const size_t rowLength = static_cast<size_t>(rp.NFFT);
    const size_t channelValues = static_cast<size_t>(rp.binCount) * velBins;
    for (size_t ch = 0; ch < nrChn; ++ch) {
        for (int32_t m = 0; m < rp.Mult; ++m) {
            // Chirp-major input. Example: NrChn 4, N 256, chirp 1, channel 2 starts at (1 * 4 + 2)
            // * 256 = 1536, plus iniN.
            const int16_t* samples = input + (m * nrChn + ch) * rp.N + rp.iniN;
            WindowRow(samples, m_window.data() + static_cast<size_t>(m) * used,
                      plane + m * rowLength, used);
        }
        m_fft.Execute();
        const std::complex<float>* weights = m_rangeWeights.data() + ch * m_half;
        std::complex<float>* out = output + ch * channelValues;
        // Range bins are arranged in tiles of kBinTile; binCount 20 gives tiles of 8, 8 and 4
        // bins.
        for (int32_t k0 = 0; k0 < rp.binCount; k0 += kBinTile) {
            const int32_t bins = std::min(kBinTile, rp.binCount - k0);
            ArrangeBins(spectrum, m_half, velBins, rp.minBin + k0, bins, weights,
                        m_velocityPhase.data(), out + static_cast<size_t>(k0) * velBins);
        }
    }
    return true;
}
