/*
 * Computes point detections straight from raw 16-bit samples of Mult chirps and NrChn channels,
 * searching a cube of velocity, range and angle. Init checks the three configurations, plans a
 * two-dimensional real-to-complex FFT and precomputes three things: the sample window, a per-cell
 * phase and scale correction, and one set of channel weights per angle bin. For each frame,
 * TransformChannels turns every channel into a corrected velocity-by-range cut held in m_channelRe
 * and m_channelIm, and MagnitudePlane combines the channels with one angle's weights into a
 * magnitude plane. ComputeDetections slides three such planes along the angle axis and keeps the
 * cells that are strict maxima among their six neighbours; Compute writes these detections as
 * records.
 */
#include "computation/DetectionList3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "computation/CentredAxis.h"
#include "computation/ConfigurationBase.h"
#include "computation/PlaneTransform.h"
#include "computation/WinGenerator.h"

namespace {
constexpr double kPi = 3.141592653589793;
// The range window also divides the samples by 16.
constexpr float kSampleScale = 0.0625f;
// Compute writes only these four floats at the start of each record; the rest of the record stays
// zero.
constexpr int32_t kRecordValues = 4;  // range, radial velocity, magnitude, angle
// Cells of an angle plane summed over the channels at a time: the sums stay in the L1 cache.
constexpr size_t kCellChunk = 1024;

using namespace PlaneTransform;

// The messages Refuse stores as the reason an Init failed.
const char* const kBadSizes =
    "N, NrChn, RP_Mult, Np, Range_NFFT, Vel_NFFT, Ang_NFFT and DL_NumDetections must be at "
    "least 1.";
const char* const kBlocksDisagree =
    "Range profile, range-Doppler and detection-list settings disagree on NrChn or the velocity "
    "axis.";
const char* const kChannelsBeyondAngNfft = "NrChn is larger than Ang_NFFT.";
const char* const kTooLarge = "The frame or a working array exceeds 2^31-1 bytes.";
const char* const kNoMemory = "Working memory could not be allocated.";

// (re, im) = t * z for the first channel, (re, im) += t * z for the others.
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddChannel(
    const float* zr, const float* zi, float tr, float ti, float* re, float* im, size_t count,
    bool first) {
    // The first channel overwrites re and im, so the caller's chunk arrays need no clearing; each
    // line is the complex product t * z written out in real and imaginary parts.
    if (first) {
        for (size_t i = 0; i < count; ++i) {
            re[i] = tr * zr[i] - ti * zi[i];
            im[i] = tr * zi[i] + ti * zr[i];
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            re[i] += tr * zr[i] - ti * zi[i];
            im[i] += tr * zi[i] + ti * zr[i];
        }
    }
}

// Single-precision modulus rounded from double precision (the C library's hypotf).
__attribute__((target_clones("avx512f", "avx2", "default"))) void Moduli(const float* re,
                                                                         const float* im,
                                                                         float* out, size_t count) {
    // Both parts are squared in double, which cannot overflow for finite floats, and the root is
    // rounded to float once.
    for (size_t i = 0; i < count; ++i) {
        const double r = re[i];
        const double m = im[i];
        out[i] = static_cast<float>(std::sqrt(r * r + m * m));
    }
}
}  // namespace

DetectionList3D::DetectionList3D() = default;

DetectionList3D::DetectionList3D(const RangeProfileConfig& rangeProfile,
                                 const RangeDopplerConfig& rangeDoppler,
                                 const DetectionListConfig& detectionList) {
    SetConfig(rangeProfile, rangeDoppler, detectionList);
}

DetectionList3D::~DetectionList3D() = default;

// Stores the three configurations and sizes the FFT as a two-dimensional real-to-complex transform
// of Vel_NFFT rows by Range_NFFT columns. Nothing is checked here; CheckSettings runs in Init.
void DetectionList3D::SetConfig(const RangeProfileConfig& rangeProfile,
                                const RangeDopplerConfig& rangeDoppler,
                                const DetectionListConfig& detectionList) {
    m_rangeProfile = rangeProfile;
    m_rangeDoppler = rangeDoppler;
    m_detectionList = detectionList;
    const uint32_t dims[2] = {static_cast<uint32_t>(std::max(rangeDoppler.NFFT, 0)),
                              static_cast<uint32_t>(std::max(rangeProfile.NFFT, 0))};
    m_fft.ConfigureND(FFTWHandler::kRealToComplexND, 2, dims, 1);
    m_angles.resize(static_cast<size_t>(std::max(detectionList.NFFT, 0)));
    m_initialised = false;
    m_configured = true;
}

// Returns null when the settings can be used, otherwise the message of the first failed check. The
// checks run in this order, so a size below 1 is reported before any disagreement.
const char* DetectionList3D::CheckSettings() const {
    const RangeProfileConfig& rp = m_rangeProfile;
    const RangeDopplerConfig& rd = m_rangeDoppler;
    const DetectionListConfig& dl = m_detectionList;
    if (rp.N < 1 || rp.NrChn < 1 || rp.Mult < 1 || rd.Np < 1 || rp.NFFT < 1 || rd.NFFT < 1 ||
        dl.NFFT < 1 || dl.NumDetections < 1) {
        return kBadSizes;
    }
    if (rd.NrChn != rp.NrChn || dl.NrChn != rp.NrChn || dl.velCount != rd.NFFT) {
        return kBlocksDisagree;
    }
    // iniN must leave at least one sample, so that used = min(N, Range_NFFT) - iniN is at least 1.
    if (rp.iniN < 0 || rp.iniN >= std::min(rp.N, rp.NFFT)) return kBadIniN;
    // The window has Np velocity weights; a plane has Vel_NFFT rows; the angle axis Ang_NFFT.
    if (rp.Mult > rd.Np) return kMultBeyondNp;
    if (rp.Mult > rd.NFFT) return kMultBeyondVelNfft;
    if (rp.NrChn > dl.NFFT) return kChannelsBeyondAngNfft;
    const int64_t half = rp.NFFT / 2 + 1;
    // The cut of binCount range bins from minBin must lie within the Range_NFFT / 2 + 1 bins a
    // real transform yields. Example: Range_NFFT 256 allows minBin + binCount up to 129.
    if (rp.minBin < 0 || rp.binCount < 1 || static_cast<int64_t>(rp.minBin) + rp.binCount > half) {
        return kBadCut;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const int64_t cells = static_cast<int64_t>(rd.NFFT) * rp.binCount;
    // Each byte count is formed in 64 bits: the real plane (4 bytes per value), the complex output
    // (8 bytes per value), each channel array, the three scan planes, the output frame, and one
    // input frame of Mult * NrChn * N samples at 2 bytes each.
    if (static_cast<int64_t>(rd.NFFT) * rp.NFFT * 4 > kMax || rd.NFFT * half * 8 > kMax) {
        return kTooLarge;
    }
    if (cells * rp.NrChn * 4 > kMax || cells * 3 * 4 > kMax) return kTooLarge;
    if (static_cast<int64_t>(dl.NumDetections) * GetRecordSize(rp.NrChn) > kMax) return kTooLarge;
    if (static_cast<int64_t>(rp.Mult) * rp.NrChn * rp.N * 2 > kMax) return kTooLarge;
    return nullptr;
}

// Keeps the reason for the caller and sets a frame size of zero to match the 0 it returns.
uint32_t DetectionList3D::Refuse(const char* reason) {
    m_initError = reason;
    m_frameSize = 0;
    return 0;
}

uint32_t DetectionList3D::Init() {
    m_initialised = false;
    m_initError.clear();
    if (!m_configured) return Refuse(kNotConfigured);
    if (const char* reason = CheckSettings()) return Refuse(reason);
    const RangeProfileConfig& rp = m_rangeProfile;
    const RangeDopplerConfig& rd = m_rangeDoppler;
    const DetectionListConfig& dl = m_detectionList;
    if (!m_fft.CreateRealBuffersND() || !m_fft.CreatePlan()) {
        m_fft.Release();
        // A later Init plans again with the same dimensions.
        SetConfig(m_rangeProfile, m_rangeDoppler, m_detectionList);
        return Refuse(kNoPlan);
    }
    // Planning overwrote the plane; rows from Mult on and columns from K on stay 0 from here,
    // as the out-of-place transform leaves its input untouched and frames overwrite the rest.
    float* plane = nullptr;
    const uint32_t planeLength = m_fft.GetRealInput(plane);
    std::fill_n(plane, planeLength, 0.0f);

    const int32_t velBins = rd.NFFT;
    const int32_t rows = rp.binCount;
    const int32_t angBins = dl.NFFT;
    const size_t cells = static_cast<size_t>(velBins) * rows;
    try {
        std::vector<float> rangeWindow(static_cast<size_t>(rp.NFFT));
        float rangeSum = 0.0f;
        // Hanning fills in the weights and their sum. The sum is taken before the 1/16 scale is
        // applied below, and divided by FuSca it becomes the range normalisation used in the
        // correction.
        WinGenerator::Hanning(rp.NFFT, rangeWindow, rangeSum);
        for (float& w : rangeWindow)
            w *= kSampleScale;
        const float rangeScale = static_cast<float>(rangeSum / rp.FuSca);
        std::vector<float> velocityWindow(static_cast<size_t>(rd.Np));
        float velocitySum = 0.0f;
        WinGenerator::Hanning(rd.Np, velocityWindow, velocitySum);

        // W(k, j) = w_r(k) * w_v(j) for the K samples and Mult chirps a frame uses; the
        // channel's calibration factor is applied with the angle transform (a constant per
        // channel passes through the range and velocity transforms unchanged).
        const int32_t used = std::min(rp.N, rp.NFFT) - rp.iniN;
        // Only samples iniN to iniN + used - 1 of each chirp are weighted. Window row j holds the
        // weights for chirp j, and only the first Mult of the Np velocity weights are used.
        m_window.assign(static_cast<size_t>(rp.Mult) * used, 0.0f);
        for (int32_t j = 0; j < rp.Mult; ++j) {
            for (int32_t k = 0; k < used; ++k) {
                m_window[static_cast<size_t>(j) * used + k] = rangeWindow[k] * velocityWindow[j];
            }
        }

        // Correction C(i, v) = p_i * q_v for the range bins i of the cut, at v * R + r.
        std::vector<std::complex<float>> rangePhase(static_cast<size_t>(rows));
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t i = rp.minBin + r;
            // With N equal to Range_NFFT the phase is i * pi, so before scaling the factor is +1
            // for even bins and -1 for odd ones.
            const float theta = static_cast<float>(i * kPi * rp.N / rp.NFFT);
            rangePhase[r] = std::complex<float>(std::cos(theta), std::sin(theta)) / rangeScale;
        }
        m_correction.assign(cells, {});
        for (int32_t v = 0; v < velBins; ++v) {
            // The velocity phase is divided by the velocity window sum. The correction is stored
            // velocity-major at v * R + r, the same layout as the channel arrays.
            const float theta = static_cast<float>(v * kPi * rd.Np / velBins);
            const std::complex<float> q =
                std::complex<float>(std::cos(theta), std::sin(theta)) / velocitySum;
            for (int32_t r = 0; r < rows; ++r) {
                m_correction[static_cast<size_t>(v) * rows + r] = Mul(rangePhase[r], q);
            }
        }

        // Angle planes in the centred order, so that a target straight ahead lies in the middle
        // plane, inside the searched planes 1 .. A - 2.
        m_angles.assign(static_cast<size_t>(angBins), 0.0f);
        m_twiddles.assign(static_cast<size_t>(angBins) * rp.NrChn, {});
        for (int32_t a = 0; a < angBins; ++a) {
            m_angles[a] = ConfigurationBase::AngleOfColumn(a, angBins);
            const int64_t bin = CentredAxis::Bin(a, angBins);
            for (int32_t c = 0; c < rp.NrChn; ++c) {
                // bin * c is reduced modulo Ang_NFFT before scaling, which keeps the argument
                // within one turn; a negative bin gives a negative remainder, which is the same
                // phase. Example: A 8, bin 3 and channel 5 give 15 mod 8 = 7, so phi = -2 * pi * 7
                // / 8.
                const double phi = -2.0 * kPi * static_cast<double>((bin * c) % angBins) / angBins;
                const std::complex<float> w(static_cast<float>(std::cos(phi)),
                                            static_cast<float>(std::sin(phi)));
                // When a calibration table is given, each channel weight also carries that
                // channel's factor.
                m_twiddles[static_cast<size_t>(a) * rp.NrChn + c] = rp.cal ? Mul(rp.cal[c], w) : w;
            }
        }

        ConfigurationBase::MarkSearchedBins(dl, rd.NFFT, m_searched);
        m_channelRe.assign(cells * rp.NrChn, 0.0f);
        m_channelIm.assign(cells * rp.NrChn, 0.0f);
        // Three planes of the cube are held at a time: the one below, the one at and the one above
        // the angle being scanned.
        m_planes.assign(cells * 3, 0.0f);
        m_frameDetections.clear();
        m_frameDetections.reserve(static_cast<size_t>(dl.NumDetections));
    } catch (const std::bad_alloc&) {
        m_fft.Release();
        SetConfig(m_rangeProfile, m_rangeDoppler, m_detectionList);
        return Refuse(kNoMemory);
    }
    // The frame holds NumDetections records of GetRecordSize(NrChn) bytes, even though Compute
    // fills only four floats of each.
    m_recordSize = GetRecordSize(static_cast<uint32_t>(rp.NrChn));
    m_frameSize = m_recordSize * static_cast<uint32_t>(dl.NumDetections);
    m_initialised = true;
    return m_frameSize;
}

// The input is laid out chirp by chirp, each chirp holding NrChn channel blocks of N samples:
// sample s of channel c in chirp j sits at (j * NrChn + c) * N + s.
void DetectionList3D::TransformChannels(const int16_t* input) {
    const RangeProfileConfig& rp = m_rangeProfile;
    const int32_t velBins = m_rangeDoppler.NFFT;
    const int32_t rows = rp.binCount;
    const int32_t half = rp.NFFT / 2 + 1;
    const int32_t used = std::min(rp.N, rp.NFFT) - rp.iniN;
    const size_t nrChn = static_cast<size_t>(rp.NrChn);
    const size_t cells = static_cast<size_t>(velBins) * rows;
    float* plane = nullptr;
    m_fft.GetRealInput(plane);
    fftwf_complex* rawOut = nullptr;
    m_fft.GetOutput(rawOut);
    const auto* spectrum = reinterpret_cast<const std::complex<float>*>(rawOut);

    for (size_t c = 0; c < nrChn; ++c) {
        for (int32_t j = 0; j < rp.Mult; ++j) {
            const int16_t* samples = input + (j * nrChn + c) * rp.N + rp.iniN;
            // WindowRow fills row j with the weighted samples of chirp j; the transform runs once
            // per channel, after all Mult rows are in place.
            WindowRow(samples, m_window.data() + static_cast<size_t>(j) * used,
                      plane + static_cast<size_t>(j) * rp.NFFT, used);
        }
        m_fft.Execute();
        // The cut's range bins, velocity halves exchanged, times the correction.
        float* re = m_channelRe.data() + c * cells;
        float* im = m_channelIm.data() + c * cells;
        // Output row CentredAxis::Bin(v, Vel_NFFT) is placed at v, and only columns minBin to
        // minBin + binCount - 1 are kept.
        for (int32_t v = 0; v < velBins; ++v) {
            const std::complex<float>* src =
                spectrum + static_cast<size_t>(CentredAxis::Bin(v, velBins)) * half + rp.minBin;
            const std::complex<float>* corr = m_correction.data() + static_cast<size_t>(v) * rows;
            const size_t at = static_cast<size_t>(v) * rows;
            for (int32_t r = 0; r < rows; ++r) {
                const std::complex<float> z = Mul(src[r], corr[r]);
                re[at + r] = z.real();
                im[at + r] = z.imag();
            }
        }
    }
}

// For angle a, sums the channels weighted by that angle's twiddles cell by cell and stores the
// modulus; plane must hold Vel_NFFT * binCount floats. Chunks of 1024 cells keep the two stack
// arrays at 8 KB together.
void DetectionList3D::MagnitudePlane(int32_t a, float* plane) const {
    const size_t nrChn = static_cast<size_t>(m_rangeProfile.NrChn);
    const size_t cells = static_cast<size_t>(m_rangeDoppler.NFFT) * m_rangeProfile.binCount;
    const std::complex<float>* twiddles = m_twiddles.data() + static_cast<size_t>(a) * nrChn;
    float re[kCellChunk];
    float im[kCellChunk];
    for (size_t i0 = 0; i0 < cells; i0 += kCellChunk) {
        // The last chunk may be shorter than 1024 cells.
        const size_t count = std::min(kCellChunk, cells - i0);
        for (size_t c = 0; c < nrChn; ++c) {
            const size_t at = c * cells + i0;
            AddChannel(m_channelRe.data() + at, m_channelIm.data() + at, twiddles[c].real(),
                       twiddles[c].imag(), re, im, count, c == 0);
        }
        Moduli(re, im, plane + i0, count);
    }
}

// Writes all Ang_NFFT planes one after another, plane a starting at a * cells, so the caller must
// supply Ang_NFFT * Vel_NFFT * binCount floats.
bool DetectionList3D::ComputeMagnitudes(const int16_t* input, float* cube) {
    if (!m_initialised) return false;
    TransformChannels(input);
    const size_t cells = static_cast<size_t>(m_rangeDoppler.NFFT) * m_rangeProfile.binCount;
    for (int32_t a = 0; a < m_detectionList.NFFT; ++a)
        MagnitudePlane(a, cube + a * cells);
    return true;
}

// Appends each cell of the current plane that is strictly above its two range, two velocity and
// two angle neighbours, looking only in searched velocity bins and range rows 1 to R - 2. Velocity
// bins are visited in ascending order and range rows in the sort direction. Returns true once the
// frame's count reaches NumDetections, which tells the caller to stop.
bool DetectionList3D::ScanPlane(const float* below, const float* current, const float* above,
                                float angle, std::vector<Detection>& detections,
                                int32_t& appended) const {
    const RangeProfileConfig& rp = m_rangeProfile;
    const DetectionListConfig& dl = m_detectionList;
    const int32_t velBins = m_rangeDoppler.NFFT;
    const int32_t rows = rp.binCount;
    const int32_t firstRow = dl.sortAsc ? 1 : rows - 2;
    const int32_t step = dl.sortAsc ? 1 : -1;
    for (int32_t v = 0; v < velBins; ++v) {
        if (!m_searched[v]) continue;
        // Velocity neighbours wrap around at both ends.
        const int32_t left = v == 0 ? velBins - 1 : v - 1;
        const int32_t right = v == velBins - 1 ? 0 : v + 1;
        const float* row = current + static_cast<size_t>(v) * rows;
        const float* rowLeft = current + static_cast<size_t>(left) * rows;
        const float* rowRight = current + static_cast<size_t>(right) * rows;
        const float* rowBelow = below + static_cast<size_t>(v) * rows;
        const float* rowAbove = above + static_cast<size_t>(v) * rows;
        // One condition bounds both directions: ascending runs rows 1 up to R - 2, descending runs
        // R - 2 down to 1.
        for (int32_t r = firstRow; r >= 1 && r <= rows - 2; r += step) {
            const float m = row[r];
            if (!(m > row[r - 1] && m > row[r + 1] && m > rowLeft[r] && m > rowRight[r] &&
                  m > rowBelow[r] && m > rowAbove[r])) {
                continue;
            }
            detections.emplace_back();
            Detection& d = detections.back();
            // r is counted within the cut, so its first row maps to RMin. Fields not set here keep
            // the defaults of a new Detection.
            d.range = static_cast<float>(rp.RMin + r * rp.rangeStep);
            d.radialVelocity =
                static_cast<float>(m_rangeDoppler.velFirst + v * m_rangeDoppler.velStep);
            d.magnitude = m;
            d.angle = angle;
            d.trackId = Detection::kNoTrack;
            // appended is shared across all planes, so the limit applies to the whole frame.
            if (++appended == dl.NumDetections) return true;
        }
    }
    return false;
}

// Detections are appended to whatever the vector already holds; Compute clears its vector first.
bool DetectionList3D::ComputeDetections(const int16_t* input, std::vector<Detection>& detections) {
    if (!m_initialised) return false;
    const int32_t angBins = m_detectionList.NFFT;
    // Planes 0 and A - 1 and rows 0 and R - 1 never hold a detection.
    if (angBins <= 2 || m_rangeProfile.binCount <= 2) return true;
    TransformChannels(input);

    const size_t cells = static_cast<size_t>(m_rangeDoppler.NFFT) * m_rangeProfile.binCount;
    float* below = m_planes.data();
    float* current = below + cells;
    float* above = current + cells;
    int32_t appended = 0;
    if (m_rangeProfile.NrChn == 1) {
        // One channel carries no angle: every plane holds the same magnitudes, so no cell is a
        // maximum across the planes. Its peaks are those of one plane, straight ahead; the zero
        // planes beside it ask no more than the plane's own neighbours (magnitudes are >= 0).
        std::fill_n(below, cells, 0.0f);
        std::fill_n(above, cells, 0.0f);
        MagnitudePlane(angBins / 2, current);
        ScanPlane(below, current, above, 0.0f, detections, appended);
        return true;
    }
    // Planes 0, 1 and 2 come first; after plane a is scanned, the oldest buffer is reused for
    // plane a + 2. Example: Ang_NFFT 4 computes planes 0 to 2, scans 1, computes 3, scans 2 and
    // stops, so each plane is computed only once.
    MagnitudePlane(0, below);
    MagnitudePlane(1, current);
    MagnitudePlane(2, above);
    for (int32_t a = 1; a <= angBins - 2; ++a) {
        // An early return skips the remaining planes, so the detections of a frame come in angle
        // order, lower planes first.
        if (ScanPlane(below, current, above, m_angles[a], detections, appended)) return true;
        if (a + 2 <= angBins - 1) {
            float* reused = below;
            below = current;
            current = above;
            above = reused;
            MagnitudePlane(a + 2, above);
        }
    }
    return true;
}

// Clears the output frame of m_frameSize bytes and writes each detection's four values at the
// start of its record; unused records stay zero.
bool DetectionList3D::Compute(const int16_t* input, void* output) {
    if (!m_initialised) return false;
    m_frameDetections.clear();
    const bool ok = ComputeDetections(input, m_frameDetections);
    auto* out = static_cast<uint8_t*>(output);
    std::memset(out, 0, m_frameSize);
    const size_t count =
        std::min(m_frameDetections.size(), static_cast<size_t>(m_detectionList.NumDetections));
    for (size_t i = 0; i < count; ++i) {
        const Detection& d = m_frameDetections[i];
        const float values[kRecordValues] = {d.range, d.radialVelocity, d.magnitude, d.angle};
        std::memcpy(out + i * m_recordSize, values, sizeof(values));
    }
    return ok;
}
