/*
 * Turns one range-Doppler frame of NrChn channel blocks into a list of point detections, and
 * converts such lists to and from byte frames. SetConfig stores the settings and sizes the angle
 * transform; Init checks the settings, plans the transform and sizes every working array. Each
 * frame then runs SumMagnitudes, UpdateClutterMap, FindPeaks, Select, TransformAngles and
 * FillDetections in that order. The clutter map m_mean carries over from frame to frame, while
 * m_sum, m_scan and the angle buffers are rewritten every frame. Compute wraps ComputeDetections
 * and WriteDetections; the static writers and ReadDetections share one record layout of five
 * floats followed by the channel values.
 */
#include "computation/DetectionList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "computation/CentredAxis.h"

namespace {
// Channel values follow at this byte offset; the track id and range bin are not part of a record.
constexpr int32_t kRecordHeaderBytes = 20;  // five f32 values
// The track id is the sixth 32-bit word, so a slot's channel values start at word 6, which is byte
// 24.
constexpr int32_t kSlotHeaderWords = 6;     // five f32 values and the track id

// Single-precision modulus; equals the C library's hypotf, without the call per cell.
inline float Modulus(std::complex<float> z) {
    // Both parts are squared in double, which cannot overflow for any finite float, and the root
    // is rounded to float only once.
    const double re = z.real();
    const double im = z.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

// sum[i] (+)= |values[i]| for a whole channel block. The double-precision square root is the
// costliest step of a frame, so wider vector units are used where the processor has them.
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddModuli(
    const std::complex<float>* values, float* sum, size_t count, bool first) {
    // The first channel overwrites the sums, so m_sum never has to be cleared between frames;
    // later channels add to them.
    if (first) {
        for (size_t i = 0; i < count; ++i)
            sum[i] = Modulus(values[i]);
    } else {
        for (size_t i = 0; i < count; ++i)
            sum[i] += Modulus(values[i]);
    }
}

// Keeps the channel-value buffers of removed detections for reuse, so that a vector resized
// frame after frame stops allocating once it has reached its working size (only values beyond
// ChannelValues::kInline have a buffer of their own).
void ResizeDetections(std::vector<Detection>& detections, size_t count,
                      std::vector<ChannelValues>& spare) {
    // When shrinking, a removed detection hands its buffer to the pool only while the pool is
    // below its reserved capacity (2 * NumDetections after Init), so push_back never reallocates
    // the pool; any further buffers are freed with their detection.
    while (detections.size() > count) {
        if (spare.size() < spare.capacity()) {
            spare.push_back(std::move(detections.back().channelValues));
        }
        detections.pop_back();
    }
    // When growing, each new detection takes the most recently pooled buffer if there is one;
    // otherwise it starts with an empty one.
    while (detections.size() < count) {
        detections.emplace_back();
        if (!spare.empty()) {
            detections.back().channelValues = std::move(spare.back());
            spare.pop_back();
        }
    }
}
}  // namespace

DetectionList::DetectionList() = default;

// Only stores the settings; Init must still succeed before any frame is computed.
DetectionList::DetectionList(const DetectionListConfig& config) {
    SetConfig(config);
}

DetectionList::~DetectionList() = default;

// Five 4-byte header floats plus 8 bytes per complex channel value; for NrChn = 4 a record is 8 *
// 4 + 20 = 52 bytes.
uint32_t DetectionList::GetRecordSize(uint32_t nrChn) {
    return 8 * nrChn + 20;
}

// Counted in 32-bit words: the five floats and the track id, plus two words per channel value;
// NrChn = 4 gives 14 words, which is 56 bytes.
uint32_t DetectionList::GetClusterSlotWords(uint32_t nrChn) {
    return 2 * nrChn + 6;
}

// Clears m_initialised, so Init is needed again after every call. Negative counts are clamped to
// zero before sizing, so a bad configuration only yields empty arrays, and SettingsUsable rejects
// it later. m_firstFrame is left as it is.
void DetectionList::SetConfig(const DetectionListConfig& config) {
    m_config = config;
    m_initialised = false;
    const size_t cells = static_cast<size_t>(std::max(config.rangeCount, 0)) *
                         static_cast<size_t>(std::max(config.velCount, 0));
    // The first frame overwrites the map; a later configuration keeps what it can.
    m_mean.resize(cells, 0.0f);
    // Sized from NFFT and NumDetections, matching the NumDetections rows of NFFT values that
    // TransformAngles fills.
    m_fft.Configure(FFTWHandler::kComplexForward, static_cast<uint32_t>(std::max(config.NFFT, 0)),
                    static_cast<uint32_t>(std::max(config.NumDetections, 0)));
    m_angles.resize(static_cast<size_t>(std::max(config.NFFT, 0)));
    m_configured = config.NFFT != 0;
}

// Every count must be positive. The products that size the angle buffers, the output frame and one
// input frame are checked in 64 bits against the int32 maximum, because these sizes are later held
// in 32-bit fields.
bool DetectionList::SettingsUsable() const {
    const DetectionListConfig& c = m_config;
    if (c.NrChn <= 0 || c.rangeCount <= 0 || c.velCount <= 0) return false;
    if (c.NFFT <= 0 || c.NumDetections <= 0) return false;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (static_cast<int64_t>(c.NFFT) * c.NumDetections > kMax) return false;
    if (static_cast<int64_t>(c.NumDetections) * GetRecordSize(c.NrChn) > kMax) return false;
    if (static_cast<int64_t>(c.rangeCount) * c.velCount * c.NrChn > kMax) return false;
    return true;
}

// Builds one threshold multiple per range row: mult below range1Bin, then rising by (mult2 - mult)
// / range2Bin per row up to range2Bin, then mult2 from there on. Example: mult 2, mult2 6,
// range1Bin 0 and range2Bin 4 give rows 0 to 3 the values 2, 3, 4 and 5, and every later row 6.
void DetectionList::BuildMultiplierMap() {
    const DetectionListConfig& c = m_config;
    const int32_t rows = c.rangeCount;
    m_multiplier.assign(static_cast<size_t>(rows), static_cast<float>(c.mult));
    const int64_t g1 = c.range1Bin;
    const int64_t g2 = c.range2Bin;
    // An empty or reversed ramp (range2Bin <= range1Bin) leaves every row at mult.
    if (g2 - g1 <= 0) return;
    // The ramp is clipped to the map: a start bin below the first range only shifts its values.
    for (int64_t r = std::max<int64_t>(g1, 0); r < std::min<int64_t>(g2, rows); ++r) {
        // This loop runs only for r >= 0 and r < range2Bin, so it never divides by a range2Bin of
        // 0 or less.
        m_multiplier[r] = static_cast<float>(c.mult + (r - g1) * (c.mult2 - c.mult) / g2);
    }
    // Rows from range2Bin on take mult2; when range2Bin is negative, that is every row.
    for (int64_t r = std::max<int64_t>(g2, 0); r < rows; ++r) {
        m_multiplier[r] = static_cast<float>(c.mult2);
    }
}

// Returns the frame size in bytes, or 0 when the settings are unusable, planning fails or memory
// runs out. After a 0 the object stays uninitialised, and Compute and ComputeDetections refuse
// frames.
uint32_t DetectionList::Init() {
    m_initialised = false;
    if (!m_configured || !SettingsUsable()) return 0;
    // A failed buffer or plan creation releases whatever the handler already holds before
    // refusing.
    if (!m_fft.CreateComplexBuffers() || !m_fft.CreatePlan()) {
        m_fft.Release();
        return 0;
    }
    const DetectionListConfig& c = m_config;
    const size_t cells = static_cast<size_t>(c.rangeCount) * c.velCount;
    // Planning wrote into the input; the zero columns beyond NrChn are kept from here on.
    fftwf_complex* angleIn = nullptr;
    const uint32_t angleLength = m_fft.GetComplexInput(angleIn);
    // Clearing all angleLength values, not only the selected rows, turns every column from NrChn
    // on into zero padding for each row's transform.
    std::memset(angleIn, 0, static_cast<size_t>(angleLength) * sizeof(fftwf_complex));

    // An allocation that fails fails the initialisation; nothing is thrown to the owner.
    try {
        // Every channel weight is 1, so the angle input is the raw channel values.
        m_channelWeights.assign(static_cast<size_t>(c.NrChn), 1.0f);
        m_angles.resize(static_cast<size_t>(c.NFFT));
        for (int32_t i = 0; i < c.NFFT; ++i) {
            m_angles[i] = ConfigurationBase::AngleOfColumn(i, c.NFFT);
        }
        BuildMultiplierMap();
        // Fills m_searched with one flag per velocity bin, which FindPeaks reads.
        ConfigurationBase::MarkSearchedBins(c, c.velCount, m_searched);

        // NumDetections slots of NrChn values each. m_storeBytes is the smallest store a caller
        // must pass to ComputeDetections to get channel values.
        m_store.assign(static_cast<size_t>(c.NumDetections) * c.NrChn, {});
        m_storeBytes = static_cast<uint32_t>(m_store.size() * sizeof(std::complex<float>));
        m_recordSize = GetRecordSize(static_cast<uint32_t>(c.NrChn));
        m_frameSize = m_recordSize * static_cast<uint32_t>(c.NumDetections);

        // Working memory of a frame, so that a frame allocates nothing.
        m_mean.resize(cells, 0.0f);
        // resize keeps a clutter map carried over from before, while m_sum starts out cleared.
        m_sum.assign(cells, 0.0f);
        m_scan.clear();
        // At most one entry per cell is pushed, so with every cell reserved, FindPeaks' push_back
        // never reallocates.
        m_scan.reserve(cells);
        m_modulus.assign(static_cast<size_t>(c.NFFT), 0.0f);
        m_rowPass.assign(static_cast<size_t>(c.velCount), 0);
        m_spareValues.clear();
        // The pool gets room for 2 * NumDetections buffers and is seeded with NumDetections
        // buffers of NrChn capacity, so even the first frame finds a buffer for each detection.
        m_spareValues.reserve(static_cast<size_t>(c.NumDetections) * 2);
        m_frameDetections.clear();
        m_frameDetections.reserve(static_cast<size_t>(c.NumDetections));
        for (int32_t i = 0; i < c.NumDetections; ++i) {
            ChannelValues values;
            values.reserve(static_cast<size_t>(c.NrChn));
            m_spareValues.push_back(std::move(values));
        }
    } catch (const std::bad_alloc&) {
        // Releasing the plan and buffers lets a later Init start over; m_initialised stays false.
        m_fft.Release();
        m_frameSize = 0;
        return 0;
    }
    m_initialised = true;
    return m_frameSize;
}

// A map that has not yet seen a frame is saved without its values, because the next frame
// overwrites it anyway.
DetectionList::State DetectionList::SaveState() const {
    State state;
    state.firstFrame = m_firstFrame;
    if (!m_firstFrame) {
        state.mean = m_mean;
    }
    return state;
}

bool DetectionList::RestoreState(const State& state) {
    // Only a started map must match the current cell count; a first-frame state fits any size.
    if (!state.firstFrame && state.mean.size() != m_mean.size()) {
        return false;
    }
    // A map still to be started is overwritten by the next frame whatever it holds.
    if (!state.firstFrame) {
        m_mean = state.mean;
    }
    m_firstFrame = state.firstFrame;
    return true;
}

// Channel values always go through the object's own store, so every record carries them. The
// output must hold GetFrameSize bytes, and WriteDetections clears them before writing.
bool DetectionList::Compute(const std::complex<float>* input, void* output) {
    if (!m_initialised) return false;
    const bool ok = ComputeDetections(input, m_frameDetections, m_store.data(),
                                      static_cast<int32_t>(m_storeBytes));
    WriteDetections(m_frameDetections, output, static_cast<int32_t>(m_frameSize),
                    static_cast<uint32_t>(m_config.NumDetections), m_config.NrChn,
                    static_cast<int32_t>(m_recordSize));
    return ok;
}

bool DetectionList::ComputeDetections(const std::complex<float>* input,
                                      std::vector<Detection>& detections,
                                      std::complex<float>* store, int32_t storeBytes) {
    if (!m_initialised) {
        // Emptying the vector leaves no detections from an earlier frame behind.
        ResizeDetections(detections, 0, m_spareValues);
        return false;
    }
    // A null pointer, a negative size or a store smaller than the object's own means no channel
    // values are copied; peaks and angles are computed all the same.
    const bool useStore =
        store != nullptr && storeBytes >= 0 && static_cast<uint32_t>(storeBytes) >= m_storeBytes;
    std::complex<float>* values = useStore ? store : nullptr;
    // The order matters: the clutter map takes in this frame's sums before the peak test compares
    // against it, and TransformAngles and FillDetections both read m_scan through the selection.
    SumMagnitudes(input);
    UpdateClutterMap();
    FindPeaks();
    const Selection selected = Select();
    const std::complex<float>* spectra = TransformAngles(input, selected, values);
    FillDetections(selected, values, spectra, detections);
    return true;
}

size_t DetectionList::Cells() const {
    return static_cast<size_t>(m_config.rangeCount) * static_cast<size_t>(m_config.velCount);
}

// The input is channel-major: channel ch starts at ch * rangeCount * velCount, and within a block
// cell r * velCount + v is the range row r, velocity bin v.
void DetectionList::SumMagnitudes(const std::complex<float>* input) {
    // Channel by channel in channel order.
    const size_t cells = Cells();
    for (size_t ch = 0; ch < static_cast<size_t>(m_config.NrChn); ++ch)
        AddModuli(input + ch * cells, m_sum.data(), cells, ch == 0);
}

void DetectionList::UpdateClutterMap() {
    const size_t cells = Cells();
    const float* sum = m_sum.data();
    float* mean = m_mean.data();
    if (m_firstFrame) {
        // With the map at twice the sum, a cell with a positive sum passes the threshold test on
        // this first frame only where its row multiple is below 0.5.
        for (size_t i = 0; i < cells; ++i)
            mean[i] = 2.0f * sum[i];
        m_firstFrame = false;
        return;
    }
    // Later frames blend the map: mean = oldMult * mean + oneMinusOldMult * sum, using both values
    // as given. Example: 0.9 and 0.1, mean 10 and sum 20 give 11.
    const float keep = static_cast<float>(m_config.oldMult);
    const float take = static_cast<float>(m_config.oneMinusOldMult);
    for (size_t i = 0; i < cells; ++i)
        mean[i] = keep * mean[i] + take * sum[i];
}

void DetectionList::FindPeaks() {
    // Strict local maxima over the four neighbours (velocity wraps around) above the threshold.
    // Each row is first tested as a whole without branches, then its passing cells collected.
    const int32_t rows = m_config.rangeCount;
    const int32_t cols = m_config.velCount;
    const float* sum = m_sum.data();
    const float* mean = m_mean.data();
    m_scan.clear();
    const float* mult = m_multiplier.data();
    const uint8_t* searched = m_searched.data();
    uint8_t* pass = m_rowPass.data();
    auto passes = [&](size_t row, float k, int32_t v, int32_t left, int32_t right) -> uint8_t {
        const float s = sum[row + v];
        return (s > sum[row + right]) & (s > sum[row + left]) & (s > sum[row + cols + v]) &
               (s > sum[row - cols + v]) & (s - mean[row + v] * k > 0.0f) & (searched[v] != 0);
    };
    // Rows 0 and rangeCount - 1 are never tested, since each lacks a range neighbour on one side.
    // Because the comparisons are strict, a flat top of equal cells yields no detection.
    for (int32_t r = 1; r < rows - 1; ++r) {
        const size_t row = static_cast<size_t>(r) * cols;
        const float* s = sum + row;
        const float* up = s - cols;
        const float* down = s + cols;
        const float* m = mean + row;
        const float k = mult[r];  // the threshold multiple is the same along a row
        for (int32_t v = 1; v < cols - 1; ++v) {
            // The bitwise & of 0/1 results keeps the loop free of branches, so all six conditions
            // are evaluated for every cell.
            pass[v] = (s[v] > s[v + 1]) & (s[v] > s[v - 1]) & (s[v] > up[v]) & (s[v] > down[v]) &
                      (s[v] - m[v] * k > 0.0f) & (searched[v] != 0);
        }
        // The velocity neighbours wrap around at both ends.
        pass[0] = passes(row, k, 0, cols - 1, cols > 1 ? 1 : 0);
        if (cols > 1) pass[cols - 1] = passes(row, k, cols - 1, cols - 2, 0);
        // Cells are appended in ascending index, so m_scan is sorted by range row and then by
        // velocity bin.
        for (int32_t v = 0; v < cols; ++v) {
            if (pass[v]) m_scan.push_back(static_cast<int32_t>(row + v));
        }
    }
}

// Ascending order keeps the first NumDetections cells of the scan, descending the last. Example:
// with 7 found and NumDetections 5, ascending selects positions 0 to 4 and descending positions 2
// to 6.
DetectionList::Selection DetectionList::Select() const {
    const size_t found = m_scan.size();
    const size_t count = std::min(found, static_cast<size_t>(m_config.NumDetections));
    return {m_config.sortAsc ? 0 : found - count, count};
}

// Example: with 7 found, 5 slots and descending order, positions 2 to 6 map to slots 2, 3, 4, 0
// and 1. The slots are distinct because at most NumDetections consecutive positions are selected;
// in ascending order the positions already lie below NumDetections.
size_t DetectionList::StoreSlot(size_t scanIndex) const {
    // Its scan position (ascending) or that position modulo the slot count (descending), so the
    // last detections keep their own slots.
    return m_config.sortAsc ? scanIndex : scanIndex % static_cast<size_t>(m_config.NumDetections);
}

const std::complex<float>* DetectionList::TransformAngles(const std::complex<float>* input,
                                                          const Selection& selected,
                                                          std::complex<float>* store) {
    const size_t cells = Cells();
    const size_t nrChn = static_cast<size_t>(m_config.NrChn);
    // Row j holds the j-th selected detection's weighted channel values.
    fftwf_complex* rawIn = nullptr;
    m_fft.GetComplexInput(rawIn);
    auto* angleIn = reinterpret_cast<std::complex<float>*>(rawIn);
    const size_t angLen = static_cast<size_t>(m_config.NFFT);
    const size_t used = std::min(nrChn, angLen);
    // Init cleared the array and the plan preserves its input: columns from `used` on stay
    // zero, and rows from `count` on may hold older values, whose spectra are not used.
    for (size_t j = 0; j < selected.count && store == nullptr; ++j) {
        std::fill_n(angleIn + j * angLen, used, std::complex<float>());
    }
    for (size_t j = 0; j < selected.count && store != nullptr; ++j) {
        const size_t scanIndex = selected.first + j;
        const size_t cell = static_cast<size_t>(m_scan[scanIndex]);
        // The cell's value is taken from every channel block at the same offset within the block.
        std::complex<float>* values = store + StoreSlot(scanIndex) * nrChn;
        for (size_t ch = 0; ch < nrChn; ++ch)
            values[ch] = input[ch * cells + cell];
        std::complex<float>* rowIn = angleIn + j * angLen;
        for (size_t ch = 0; ch < used; ++ch)
            rowIn[ch] = values[ch] * m_channelWeights[ch];
    }
    // One channel carries no angle: its spectrum is flat and not looked at.
    if (selected.count > 0 && nrChn > 1) m_fft.Execute();
    // The output buffer is returned even when no transform ran; in that case none of its rows is
    // read.
    fftwf_complex* rawOut = nullptr;
    m_fft.GetOutput(rawOut);
    return reinterpret_cast<const std::complex<float>*>(rawOut);
}

void DetectionList::FillDetections(const Selection& selected, const std::complex<float>* store,
                                   const std::complex<float>* spectra,
                                   std::vector<Detection>& detections) {
    const DetectionListConfig& c = m_config;
    const size_t nrChn = static_cast<size_t>(c.NrChn);
    const size_t count = selected.count;
    // The vector ends up with exactly the selected count, reusing pooled channel buffers.
    ResizeDetections(detections, count, m_spareValues);
    for (size_t o = 0; o < count; ++o) {
        // Descending output reverses the scan order, so the cell with the highest index, and
        // therefore the highest range row, comes first. j stays the scan-relative row, which also
        // indexes the angle spectrum.
        const size_t j = c.sortAsc ? o : count - 1 - o;
        const size_t scanIndex = selected.first + j;
        const int32_t cell = m_scan[scanIndex];
        const int32_t r = cell / c.velCount;
        const int32_t v = cell % c.velCount;
        Detection& d = detections[o];
        // Bins become physical values as first value plus bin times step; magnitude and mean level
        // are divided by NrChn to give per-channel averages.
        d.range = static_cast<float>(c.rangeFirst + r * c.rangeStep);
        d.radialVelocity = static_cast<float>(c.velFirst + v * c.velStep);
        d.magnitude = m_sum[cell] / static_cast<float>(c.NrChn);
        d.meanLevel = m_mean[cell] / static_cast<float>(c.NrChn);
        d.rangeBin = r;
        d.trackId = Detection::kNoTrack;
        if (store != nullptr) {
            const size_t slot = StoreSlot(scanIndex);
            // The values are copied, so the detection stays valid when the store is refilled.
            d.channelValues.assign(store + slot * nrChn, store + (slot + 1) * nrChn);
        } else {
            d.channelValues.clear();
        }
        SetAngle(d, spectra + j * static_cast<size_t>(c.NFFT));
    }
}

// Picks the first column of largest modulus and refines it with a parabola through its neighbours
// when that is enabled and the column is not at an edge. It then projects the range to x = range *
// sin(angle) and y = range * cos(angle).
void DetectionList::SetAngle(Detection& detection, const std::complex<float>* spectrumRow) {
    if (m_config.NrChn == 1) {
        // Straight ahead, never flipped: the first column of a flat spectrum would say -pi/2.
        detection.angle = 0.0f;
        detection.x = 0.0f;
        detection.y = detection.range;
        return;
    }
    const int32_t len = m_config.NFFT;
    // The spectrum in the centred order of the angle axis.
    float* modulus = m_modulus.data();
    CentredAxis::Arrange(
        len, [&](int32_t col, int32_t bin) { modulus[col] = Modulus(spectrumRow[bin]); });
    int32_t k = 0;
    for (int32_t col = 1; col < len; ++col) {
        // Strict > keeps the first of several equal maxima, so the left neighbour of the chosen
        // column is always strictly smaller.
        if (modulus[col] > modulus[k]) k = col;
    }
    float angle = m_angles[k];
    if (m_config.interpolateAng && k > 0 && k < len - 1) {
        const float a = modulus[k - 1];
        const float b = modulus[k];
        const float cc = modulus[k + 1];
        // Since modulus[k-1] < modulus[k] >= modulus[k+1], the divisor is negative and nonzero,
        // and |delta| <= 0.5. Example: moduli 1, 3, 2 give delta = (2 - 1) / (2 * (1 - 6 + 2)) =
        // -1/6.
        const float delta = (cc - a) / (2.0f * (a - 2.0f * b + cc));
        angle = ConfigurationBase::AngleBelowColumn(k, delta, len);
    }
    // The flip comes after interpolation, so it mirrors x as well.
    if (m_config.flipAng) angle = -angle;
    detection.angle = angle;
    detection.x = detection.range * std::sin(angle);
    detection.y = detection.range * std::cos(angle);
}

// With no output or a non-positive size, nothing is touched. Otherwise the whole output is cleared
// first, so unused records read as zero, which is the end marker ReadDetections stops at.
void DetectionList::WriteDetections(const std::vector<Detection>& detections, void* output,
                                    int32_t outputBytes, uint32_t recordCount, int32_t nrChn,
                                    int32_t recordStride) {
    if (output == nullptr || outputBytes <= 0) return;
    auto* out = static_cast<uint8_t*>(output);
    std::memset(out, 0, static_cast<size_t>(outputBytes));
    if (nrChn < 0) return;
    const int64_t recordBytes = kRecordHeaderBytes + 8 * static_cast<int64_t>(nrChn);
    // With a stride shorter than one record the records would overlap, so nothing is written
    // beyond the cleared bytes.
    if (recordStride < recordBytes) return;
    const size_t count = std::min<size_t>(recordCount, detections.size());
    for (size_t i = 0; i < count; ++i) {
        const int64_t at = static_cast<int64_t>(i) * recordStride;
        // Offsets are computed in 64 bits, and writing stops at the first record that does not fit
        // completely.
        if (at + recordBytes > outputBytes) break;
        const Detection& d = detections[i];
        const float head[5] = {d.range, d.radialVelocity, d.magnitude, d.angle, d.meanLevel};
        std::memcpy(out + at, head, sizeof(head));
        // A detection with fewer than nrChn values leaves the rest of its record zero; extra
        // values are dropped.
        const size_t values = std::min<size_t>(d.channelValues.size(), nrChn);
        if (values > 0) {
            std::memcpy(out + at + kRecordHeaderBytes, d.channelValues.data(),
                        values * sizeof(std::complex<float>));
        }
    }
}

// Same scheme as WriteDetections, except that the stride is counted in 32-bit words and the track
// id follows the five header floats at byte 20.
void DetectionList::WriteClusteredDetections(const std::vector<Detection>& detections, void* output,
                                             int32_t sectionBytes, uint32_t slotCount,
                                             int32_t nrChn, int32_t strideWords) {
    if (output == nullptr || sectionBytes <= 0) return;
    auto* out = static_cast<uint8_t*>(output);
    std::memset(out, 0, static_cast<size_t>(sectionBytes));
    if (nrChn < 0) return;
    const int64_t slotWords = kSlotHeaderWords + 2 * static_cast<int64_t>(nrChn);
    if (strideWords < slotWords) return;
    const size_t count = std::min<size_t>(slotCount, detections.size());
    for (size_t i = 0; i < count; ++i) {
        // Example: slot 2 with NrChn 4 and the minimal stride of 14 words starts at byte 2 * 14 *
        // 4 = 112.
        const int64_t at = static_cast<int64_t>(i) * strideWords * 4;
        if (at + slotWords * 4 > sectionBytes) break;
        const Detection& d = detections[i];
        const float head[5] = {d.range, d.radialVelocity, d.magnitude, d.angle, d.meanLevel};
        std::memcpy(out + at, head, sizeof(head));
        std::memcpy(out + at + 20, &d.trackId, sizeof(d.trackId));
        const size_t values = std::min<size_t>(d.channelValues.size(), nrChn);
        if (values > 0) {
            std::memcpy(out + at + kSlotHeaderWords * 4, d.channelValues.data(),
                        values * sizeof(std::complex<float>));
        }
    }
}

void DetectionList::ReadDetections(const void* frame, int32_t frameBytes,
                                   std::vector<Detection>& detections, int32_t maxCount,
                                   int32_t nrChn, int32_t recordStride) {
    // Elements already in the vector are overwritten, so a vector reused frame after frame
    // keeps its channel-value buffers; what is left over is removed at the end.
    size_t count = 0;
    const auto* in = static_cast<const uint8_t*>(frame);
    // Sizes in 64 bits: count * stride must not wrap around below the frame length.
    const int64_t recordBytes = kRecordHeaderBytes + 8 * static_cast<int64_t>(nrChn);
    // The full maxCount * recordStride must fit into frameBytes. A shorter frame, a null pointer
    // or a stride below one record reads nothing and leaves the vector empty.
    const bool readable = in != nullptr && maxCount >= 1 && nrChn >= 0 &&
                          recordStride >= recordBytes &&
                          static_cast<int64_t>(maxCount) * recordStride <= frameBytes;
    for (int32_t i = 0; readable && i < maxCount; ++i) {
        const uint8_t* record = in + static_cast<int64_t>(i) * recordStride;
        float head[5];
        std::memcpy(head, record, sizeof(head));
        // Only the first four values mark the end: a record whose range, velocity, magnitude and
        // angle are all zero ends the list even if its mean level is not zero.
        if (head[0] == 0.0f && head[1] == 0.0f && head[2] == 0.0f && head[3] == 0.0f) break;
        // The vector grows only past its current size; elements it already has are overwritten in
        // place.
        if (count == detections.size()) detections.emplace_back();
        Detection& d = detections[count++];
        d.range = head[0];
        d.radialVelocity = head[1];
        d.magnitude = head[2];
        d.angle = head[3];
        d.meanLevel = head[4];
        d.channelValues.resize(static_cast<size_t>(nrChn));
        if (nrChn > 0) {
            std::memcpy(d.channelValues.data(), record + kRecordHeaderBytes,
                        static_cast<size_t>(nrChn) * sizeof(std::complex<float>));
        }
        // x and y are recomputed from range and angle. A record stores no range bin or track id,
        // so both get fixed values.
        d.x = d.range * std::sin(d.angle);
        d.y = d.range * std::cos(d.angle);
        d.rangeBin = 0;
        d.trackId = Detection::kNoTrack;
    }
    // Drops any elements left over from a longer earlier list.
    detections.resize(count);
}
