// The detection list on hand-made range-Doppler maps: the clutter map, the peak test, the
// threshold ramp, selection and order, angles, and the detection-list frame.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "computation/DetectionList.h"

namespace {

using Complex = std::complex<float>;

DetectionListConfig MakeConfig(int ranges, int bins, int nrChn, int angNfft, int numDetections) {
    DetectionListConfig c;
    c.isSet = true;
    c.NrChn = nrChn;
    c.rangeFirst = 1.0;
    c.rangeCount = ranges;
    c.rangeStep = 0.5;
    c.rangeLast = c.rangeFirst + ranges * c.rangeStep;
    c.velFirst = -4.0;
    c.velCount = bins;
    c.velStep = 1.0;
    c.velLast = c.velFirst + (bins - 1) * c.velStep;
    c.NFFT = angNfft;
    c.NumDetections = numDetections;
    c.mult = 2.0;
    c.oldMult = 1.0;  // the clutter map keeps the first frame's level: thresholds are exact
    // Together with oldMult 1, later frames leave the clutter map where the first frame put it, so
    // one fixture can run several frames and each meets the same thresholds.
    c.oneMinusOldMult = 0.0;
    c.singleSegment = true;
    c.segment1Start = 1;
    c.segment1Length = bins - 2;
    c.touchesFirst = true;
    c.touchesLast = true;
    return c;
}

// A map with every channel at magnitude 1 (summed magnitude NrChn per cell) and planted peaks.
class Map {
public:
    // All values start at 1+0j, so a fresh Map is the flat frame the clutter map is primed with;
    // peaks are planted on top of it afterwards.
    explicit Map(const DetectionListConfig& c)
        : m_c(c), m_values(static_cast<size_t>(c.NrChn) * c.rangeCount * c.velCount, {1, 0}) {}
    // Each channel gets magnitude perChannel; channel ch has phase ch * 2 pi j / Ang_NFFT.
    Map& Peak(int r, int v, float perChannel, double j = 0.0) {
        for (int ch = 0; ch < m_c.NrChn; ++ch) {
            // The phase grows by 2 pi j / NFFT from one channel to the next, which puts the angle
            // spectrum's peak at bin j. For j 0 all channels are in phase, and the angle cases
            // expect that straight ahead.
            At(ch, r, v) = std::polar(perChannel, static_cast<float>(2 * M_PI * j * ch / m_c.NFFT));
        }
        return *this;
    }
    Complex& At(int ch, int r, int v) {
        // Channel-major, then range, then velocity: with 8 ranges and 8 bins, channel 1, range 3,
        // bin 4 lands at (1 * 8 + 3) * 8 + 4 = 92.
        return m_values[(static_cast<size_t>(ch) * m_c.rangeCount + r) * m_c.velCount + v];
    }
    const Complex* data() const { return m_values.data(); }

private:
    DetectionListConfig m_c;
    std::vector<Complex> m_values;
};

// Initialised detection list that has seen one flat frame: its clutter map is 2 * NrChn
// everywhere, so a cell passes when its summed magnitude exceeds 2 * NrChn * multiplier.
struct Primed {
    // Init has to run before any frame and returns the output frame size in bytes. The first
    // ComputeDetections only fills the clutter map, as FirstFrameOnlyFillsTheClutterMap shows, so
    // the flat frame is passed with no store and a zero size.
    explicit Primed(const DetectionListConfig& config) : c(config), dl(config) {
        frameSize = dl.Init();
        EXPECT_GT(frameSize, 0u);
        std::vector<Detection> none;
        Map flat(c);
        dl.ComputeDetections(flat.data(), none, nullptr, 0);
    }
    std::vector<Detection> Detect(const Map& map) {
        std::vector<Detection> out;
        // The store is sized in whole Complex values from GetStoreBytes, and its byte count is
        // passed as int32_t. Passing fewer bytes drops the channel values, as
        // TooSmallStoreGivesNoChannelValues shows.
        std::vector<Complex> store(dl.GetStoreBytes() / sizeof(Complex));
        dl.ComputeDetections(map.data(), out, store.data(),
                             static_cast<int32_t>(dl.GetStoreBytes()));
        return out;
    }
    DetectionListConfig c;
    DetectionList dl;
    uint32_t frameSize = 0;
};

// A record is 20 head bytes plus 8 bytes per channel, so 20 + 8 * 8 = 84. A cluster slot is 6
// words plus 2 per channel, so 6 + 2 * 8 = 22. Init's frame holds NumDetections records: 100 * 84
// = 8400 bytes.
TEST(DetectionList, RecordAndSlotSizes) {
    EXPECT_EQ(DetectionList::GetRecordSize(8), 84u);
    EXPECT_EQ(DetectionList::GetClusterSlotWords(8), 22u);
    DetectionList dl(MakeConfig(8, 8, 8, 16, 100));
    EXPECT_EQ(dl.Init(), 8400u);
}

// Each config lacks one of an angle FFT length, a record count or channels. Init then reports a
// zero frame size, and Compute refuses the frame with false, even with a valid map and a writable
// buffer.
TEST(DetectionList, InitRefusesUnusableSettings) {
    DetectionListConfig noAngle = MakeConfig(8, 8, 2, 0, 4);
    DetectionListConfig noRecords = MakeConfig(8, 8, 2, 16, 0);
    DetectionListConfig noChannels = MakeConfig(8, 8, 0, 16, 4);
    for (const DetectionListConfig& c : {noAngle, noRecords, noChannels}) {
        DetectionList dl(c);
        EXPECT_EQ(dl.Init(), 0u);
        std::vector<uint8_t> out(64, 0xAB);
        Map map(MakeConfig(8, 8, 2, 16, 4));
        EXPECT_FALSE(dl.Compute(map.data(), out.data()));
    }
}

// Even a peak of 1000 per channel yields nothing on the first frame. Compute writes the whole
// frame as zeros over the 0xAB fill.
TEST(DetectionList, FirstFrameOnlyFillsTheClutterMap) {
    const DetectionListConfig c = MakeConfig(8, 8, 2, 16, 4);
    DetectionList dl(c);
    std::vector<uint8_t> out(dl.Init(), 0xAB);
    Map map(c);
    map.Peak(3, 4, 1000.0f);
    EXPECT_TRUE(dl.Compute(map.data(), out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));
}

struct PeakCase {
    const char* name;
    int r;
    int v;
    float perChannel;
    bool touchesFirst;
    bool touchesLast;
    // Whether exactly one detection is expected; otherwise none.
    bool expected;
    int equalNeighbourV;  // -1: none; else this bin in row r gets the same peak
};

void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionListPeaks : public ::testing::TestWithParam<PeakCase> {};

// Only strict local maxima above the threshold are kept. A hit carries its row, the velocity of
// its bin, the per-channel magnitude and no track.
TEST_P(DetectionListPeaks, StrictLocalMaximaAboveTheThreshold) {
    const PeakCase& p = GetParam();
    DetectionListConfig c = MakeConfig(8, 8, 2, 16, 4);
    c.touchesFirst = p.touchesFirst;
    c.touchesLast = p.touchesLast;
    Primed primed(c);
    Map map(c);
    map.Peak(p.r, p.v, p.perChannel);
    if (p.equalNeighbourV >= 0) map.Peak(p.r, p.equalNeighbourV, p.perChannel);
    const std::vector<Detection> dets = primed.Detect(map);
    ASSERT_EQ(dets.size(), p.expected ? 1u : 0u);
    if (p.expected) {
        EXPECT_EQ(dets[0].rangeBin, p.r);
        // Velocity is velFirst + v * velStep, so bin 4 gives -4 + 4 * 1 = 0.
        EXPECT_EQ(dets[0].radialVelocity, static_cast<float>(c.velFirst + p.v * c.velStep));
        // The reported magnitude is perChannel itself, not the summed 2 * perChannel on which the
        // threshold is tested.
        EXPECT_EQ(dets[0].magnitude, p.perChannel);
        // These two-channel maps, primed with unit-magnitude channels, expect a mean level of 2.0.
        EXPECT_EQ(dets[0].meanLevel, 2.0f);
        EXPECT_EQ(dets[0].trackId, Detection::kNoTrack);
    }
}

// AtThreshold sums to exactly 8 and fails, so the comparison is strict. EqualNeighbours plants the
// same peak in bins 4 and 5, and neither is a strict maximum. Rows 0 and 7, the first and last
// range rows, are never searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionListPeaks,
    ::testing::Values(
        // Threshold 2 * NrChn * mult = 8 on the summed magnitude 2 * perChannel.
        PeakCase{"AboveThreshold", 3, 4, 4.01f, true, true, true, -1},
        PeakCase{"AtThreshold", 3, 4, 4.0f, true, true, false, -1},
        PeakCase{"EqualNeighbours", 3, 4, 50.0f, true, true, false, 5},
        PeakCase{"FirstVelocityBinSearched", 3, 0, 50.0f, true, true, true, -1},
        PeakCase{"FirstVelocityBinNotSearched", 3, 0, 50.0f, false, true, false, -1},
        PeakCase{"LastVelocityBinSearched", 3, 7, 50.0f, true, true, true, -1},
        PeakCase{"LastVelocityBinNotSearched", 3, 7, 50.0f, true, false, false, -1},
        // The wrap-around neighbour of bin 0 is bin 7.
        PeakCase{"FirstBinComparedWithLast", 3, 0, 50.0f, true, true, false, 7},
        PeakCase{"FirstRangeBinNever", 0, 4, 50.0f, true, true, false, -1},
        PeakCase{"LastRangeBinNever", 7, 4, 50.0f, true, true, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// With two range bins every row is a first or last row, so no cell is searched and even peaks of
// 50 per channel give nothing.
TEST(DetectionList, NoDetectionsWithTwoRangeBins) {
    Primed primed(MakeConfig(2, 8, 2, 16, 4));
    Map map(primed.c);
    map.Peak(0, 3, 50.0f).Peak(1, 5, 50.0f);
    EXPECT_TRUE(primed.Detect(map).empty());
}

struct RampCase {
    const char* name;
    int g1;
    int g2;
    int row;
    // Expected multiplier of `row`; the peak is planted just above and just below 2 * NrChn *
    // multiplier.
    double multiplier;
};

void PrintTo(const RampCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionListRamp : public ::testing::TestWithParam<RampCase> {};

// The multiplier of a row shows as the threshold: a peak just above 2 * NrChn * m passes, one
// just below does not.
TEST_P(DetectionListRamp, ThresholdFollowsTheRampInsideTheMap) {
    const RampCase& p = GetParam();
    DetectionListConfig c = MakeConfig(16, 8, 2, 16, 4);
    // mult applies up to range1Bin and mult2 from range2Bin on. For g1 2 and g2 10 the cases
    // expect 2.0 at row 2, 2.6 at row 5, 3.4 at row 9 and 4.0 from row 10, a growth of 0.2 per
    // row.
    c.mult = 2.0;
    c.mult2 = 4.0;
    // g1 and g2 both 0 leave mult in force everywhere: NoRamp expects 2.0 at row 9.
    c.range1Bin = p.g1;
    c.range2Bin = p.g2;
    Primed primed(c);
    const float m = static_cast<float>(p.multiplier);
    Map above(c);
    // The summed magnitude 2 * perChannel = 4 * m * 1.001 is tested against 2 * NrChn * m = 4 * m,
    // so it clears by 0.1 percent. The 0.999 map below misses by the same margin.
    above.Peak(p.row, 4, 2.0f * m * 1.001f);
    EXPECT_EQ(primed.Detect(above).size(), 1u);
    Map below(c);
    below.Peak(p.row, 4, 2.0f * m * 0.999f);
    EXPECT_EQ(primed.Detect(below).size(), 0u);
}

// The clipped cases take the row's distance from g1 times 2 / 40. Row 1 with g1 -4 gives 2 + 5 * 2
// / 40 = 2.25, and row 14 gives 2 + 18 * 2 / 40 = 2.9. A ramp ending at -2 leaves the whole map at
// mult2 = 4.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionListRamp,
    ::testing::Values(RampCase{"BeforeRamp", 2, 10, 1, 2.0}, RampCase{"RampStart", 2, 10, 2, 2.0},
                      RampCase{"RampMiddle", 2, 10, 5, 2.6}, RampCase{"RampEnd", 2, 10, 9, 3.4},
                      RampCase{"AfterRamp", 2, 10, 10, 4.0}, RampCase{"Last", 2, 10, 14, 4.0},
                      RampCase{"NoRamp", 0, 0, 9, 2.0},
                      // Bins outside the map: the ramp is clipped, its values keep their place.
                      RampCase{"StartBelowMap", -4, 40, 1, 2.0 + 5 * 2.0 / 40},
                      RampCase{"EndBeyondMap", -4, 40, 14, 2.0 + 18 * 2.0 / 40},
                      RampCase{"EndBelowMap", -9, -2, 6, 4.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SelectionCase {
    const char* name;
    bool sortAsc;
    std::vector<int> rows;  // expected range bins in output order
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionListSelection : public ::testing::TestWithParam<SelectionCase> {};

// Six peaks, four records: ascending keeps the nearest, descending the farthest first; every
// output record carries the channel values of its own cell.
TEST_P(DetectionListSelection, KeepsTheNearestOrFarthest) {
    DetectionListConfig c = MakeConfig(16, 8, 2, 16, 4);
    c.sortAsc = GetParam().sortAsc;
    Primed primed(c);
    Map map(c);
    // Peaks sit in rows 2 to 12 in steps of 2, in velocity bins 3, 5, 2, 4, 1, 3 (1 + r % 5), with
    // 12 to 22 per channel, all above the per-channel threshold of 4. With four records, two of
    // the six have to be dropped.
    for (int r = 2; r <= 12; r += 2)
        map.Peak(r, 1 + r % 5, 10.0f + r, 0.0);
    std::vector<uint8_t> frame(primed.frameSize);
    // Compute runs detection, selection and record writing in one go. ReadDetections then parses
    // the frame with the same record count, channel count and stride.
    ASSERT_TRUE(primed.dl.Compute(map.data(), frame.data()));
    std::vector<Detection> dets;
    DetectionList::ReadDetections(frame.data(), static_cast<int32_t>(frame.size()), dets, 4, 2,
                                  static_cast<int32_t>(DetectionList::GetRecordSize(2)));
    ASSERT_EQ(dets.size(), GetParam().rows.size());
    for (size_t i = 0; i < dets.size(); ++i) {
        const int r = GetParam().rows[i];
        // Range is rangeFirst + r * rangeStep, so row 2 reads 1 + 2 * 0.5 = 2.0.
        EXPECT_EQ(dets[i].range, static_cast<float>(c.rangeFirst + r * c.rangeStep));
        ASSERT_EQ(dets[i].channelValues.size(), 2u);
        // Each record's values match its own cell, so selection and ordering carry the channel
        // values along with their detection.
        EXPECT_EQ(dets[i].channelValues[0], map.At(0, r, 1 + r % 5));
        EXPECT_EQ(dets[i].channelValues[1], map.At(1, r, 1 + r % 5));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectionListSelection,
                         ::testing::Values(SelectionCase{"Ascending", true, {2, 4, 6, 8}},
                                           SelectionCase{"Descending", false, {12, 10, 8, 6}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AngleCase {
    const char* name;
    double j;  // phase step across channels in angle bins
    bool interpolate;
    bool flip;
    // Expected angle in radians, checked within tolerance.
    double expected;
    double tolerance;
    // Unless a case says otherwise, a 32-point angle FFT over 8 channels.
    int angNfft = 32;
    int nrChn = 8;
};

void PrintTo(const AngleCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectionListAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(DetectionListAngle, AngleFromTheChannelSpectrum) {
    const AngleCase& p = GetParam();
    DetectionListConfig c = MakeConfig(8, 8, p.nrChn, p.angNfft, 4);
    c.interpolateAng = p.interpolate;
    c.flipAng = p.flip;
    Primed primed(c);
    Map map(c);
    // A single peak at row 3, bin 4, 20 per channel, whose phase step j sets the angle.
    map.Peak(3, 4, 20.0f, p.j);
    const std::vector<Detection> dets = primed.Detect(map);
    ASSERT_EQ(dets.size(), 1u);
    const Detection& d = dets[0];
    EXPECT_NEAR(d.angle, p.expected, p.tolerance);
    // x and y are range * sin and range * cos of the angle, so angle 0 puts a detection on the y
    // axis at its range.
    EXPECT_FLOAT_EQ(d.x, d.range * std::sin(d.angle));
    EXPECT_FLOAT_EQ(d.y, d.range * std::cos(d.angle));
}

// On a bin the angle is asin(2 j / NFFT): j 3 of 32 gives asin(6 / 32), j -5 gives asin(-10 / 32),
// and flip negates it. j -16 reaches -1, hence -pi/2. In the 63-point case, 2 * 9.45 / 63 = 0.3.
// ThreePoints has j 1 of 3, giving asin(2 / 3), and OddLastBin's j -1 flipped gives asin(2 / 7).
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionListAngle,
    ::testing::Values(
        AngleCase{"StraightAhead", 0.0, false, false, 0.0, 0.0},
        AngleCase{"OnBin", 3.0, false, false, std::asin(6.0 / 32), 1e-6},
        AngleCase{"OnBinFlipped", 3.0, false, true, -std::asin(6.0 / 32), 1e-6},
        AngleCase{"NegativeBin", -5.0, false, false, std::asin(-10.0 / 32), 1e-6},
        // Between two bins: the bin nearer the peak without, close to the truth with
        // interpolation.
        AngleCase{"BetweenBins", 3.4, false, false, std::asin(6.0 / 32), 1e-6},
        AngleCase{"BetweenBinsInterpolated", 3.4, true, false, std::asin(6.8 / 32), 0.01},
        // Column 0 holds bin Ang_NFFT / 2: no neighbour on the left, so no interpolation.
        AngleCase{"FirstColumnNotInterpolated", -16.0, true, false, -M_PI / 2, 1e-6},
        // An odd length, as numpy's fftshift orders it: straight ahead at column 3 of 7, column
        // 0 bin 4 (three below), column 6 bin 3 (three above), neither interpolated; bin 6 (one
        // below) in column 2.
        AngleCase{"OddStraightAhead", 0.0, true, false, 0.0, 0.0, 7, 4},
        AngleCase{"OddFirstColumn", -3.0, true, false, std::asin(-6.0 / 7), 1e-6, 7, 4},
        AngleCase{"OddLastColumn", 3.0, true, false, std::asin(6.0 / 7), 1e-6, 7, 4},
        AngleCase{"OddLastBin", -1.0, false, true, std::asin(2.0 / 7), 1e-6, 7, 4},
        AngleCase{"OddBetweenBinsInterpolated", 9.45, true, false, std::asin(0.3), 1e-4, 63, 4},
        AngleCase{"ThreePoints", 1.0, false, false, std::asin(2.0 / 3), 1e-6, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// One channel carries no angle: whatever its phase, interpolation and flip, a detection lies
// straight ahead (angle and x +0, never -0; y the range), in memory, in the frame and read back.
TEST(DetectionList, OneChannelLiesStraightAhead) {
    // All four combinations of interpolation and flip must give the same straight-ahead result.
    for (const bool interpolate : {false, true}) {
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(std::string(interpolate ? "interpolated" : "") + (flip ? " flipped" : ""));
            DetectionListConfig c = MakeConfig(8, 8, 1, 32, 4);
            c.interpolateAng = interpolate;
            c.flipAng = flip;
            Primed primed(c);
            Map map(c);
            // Two single-channel cells with unrelated phases, 20 and 30 over the unit floor. The
            // one-channel threshold is 2 * 1 * 2 = 4, so both are detected.
            map.At(0, 3, 4) = std::polar(20.0f, 1.3f);
            map.At(0, 5, 2) = std::polar(30.0f, -2.0f);
            // Detect and then Compute are two successive frames of the same map. The unchanging
            // clutter map gives both the same two detections.
            std::vector<Detection> dets = primed.Detect(map);
            std::vector<uint8_t> frame(primed.frameSize);
            ASSERT_TRUE(primed.dl.Compute(map.data(), frame.data()));
            std::vector<Detection> back;
            DetectionList::ReadDetections(frame.data(), static_cast<int32_t>(frame.size()), back,
                                          c.NumDetections, 1,
                                          static_cast<int32_t>(DetectionList::GetRecordSize(1)));
            ASSERT_EQ(dets.size(), 2u);
            ASSERT_EQ(back.size(), 2u);
            for (const std::vector<Detection>* list : {&dets, &back}) {
                for (const Detection& d : *list) {
                    EXPECT_GT(d.range, 0.0f);
                    // -0 compares equal to 0, so signbit is what tells +0 from -0.
                    EXPECT_TRUE(d.angle == 0.0f && !std::signbit(d.angle)) << d.angle;
                    EXPECT_TRUE(d.x == 0.0f && !std::signbit(d.x)) << d.x;
                    EXPECT_EQ(d.y, d.range);
                }
            }
        }
    }
}

// Detections own their channel values: refilling the store or the next frame leaves them intact.
TEST(DetectionList, DetectionsKeepTheirChannelValues) {
    const DetectionListConfig c = MakeConfig(8, 8, 2, 16, 4);
    Primed primed(c);
    Map map(c);
    // j 2 gives the two channels different phases, so values swapped between channels would show.
    map.Peak(3, 4, 30.0f, 2.0);
    std::vector<Complex> store(primed.dl.GetStoreBytes() / sizeof(Complex));
    std::vector<Detection> dets;
    primed.dl.ComputeDetections(map.data(), dets, store.data(),
                                static_cast<int32_t>(primed.dl.GetStoreBytes()));
    ASSERT_EQ(dets.size(), 1u);
    const ChannelValues want = {map.At(0, 3, 4), map.At(1, 3, 4)};
    EXPECT_EQ(dets[0].channelValues, want);
    // Overwriting the store and running another frame through it would alter any values still held
    // in it. dets[0] has to keep its cell's values regardless.
    std::fill(store.begin(), store.end(), Complex(-7.0f, 7.0f));
    Map other(c);
    other.Peak(5, 2, 40.0f);
    std::vector<Detection> next;
    primed.dl.ComputeDetections(other.data(), next, store.data(),
                                static_cast<int32_t>(primed.dl.GetStoreBytes()));
    EXPECT_EQ(dets[0].channelValues, want);
}

// The store is one byte short of GetStoreBytes. The detection is still reported, but without
// channel values.
TEST(DetectionList, TooSmallStoreGivesNoChannelValues) {
    const DetectionListConfig c = MakeConfig(8, 8, 2, 16, 4);
    Primed primed(c);
    Map map(c);
    map.Peak(3, 4, 30.0f, 2.0);
    std::vector<Complex> store(primed.dl.GetStoreBytes() / sizeof(Complex));
    std::vector<Detection> dets;
    primed.dl.ComputeDetections(map.data(), dets, store.data(),
                                static_cast<int32_t>(primed.dl.GetStoreBytes()) - 1);
    ASSERT_EQ(dets.size(), 1u);
    EXPECT_TRUE(dets[0].channelValues.empty());
    EXPECT_EQ(dets[0].angle, static_cast<float>(-M_PI / 2));  // an all-zero angle spectrum
}

// Builds a detection with angle 0.25, mean level base / 2, track 7 and channel values (base + ch)
// - (base + ch)j. For base above 0 every field is nonzero.
Detection ListedDetection(float range, float velocity, int nrChn, float base) {
    Detection d;
    d.range = range;
    d.radialVelocity = velocity;
    d.magnitude = base;
    d.angle = 0.25f;
    d.meanLevel = base / 2;
    d.trackId = 7;
    for (int ch = 0; ch < nrChn; ++ch)
        d.channelValues.emplace_back(base + ch, -base - ch);
    return d;
}

TEST(DetectionListFrame, WriteThenReadGivesTheSameDetections) {
    const int nrChn = 3;
    const int32_t stride = static_cast<int32_t>(DetectionList::GetRecordSize(nrChn));
    const std::vector<Detection> dets = {ListedDetection(5.0f, -1.0f, nrChn, 2.0f),
                                         ListedDetection(7.5f, 2.0f, nrChn, 3.0f)};
    // Room for four records, filled with 0xAB. Two detections are written, and the two unused
    // records have to come back all zero.
    std::vector<uint8_t> frame(4 * stride, 0xAB);
    DetectionList::WriteDetections(dets, frame.data(), static_cast<int32_t>(frame.size()), 4, nrChn,
                                   stride);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 2 * stride, frame.end()),
              std::vector<uint8_t>(2 * stride, 0));
    // back starts with a stale entry: ReadDetections replaces the vector's contents rather than
    // appending to them.
    std::vector<Detection> back = {ListedDetection(1, 1, 1, 1)};
    DetectionList::ReadDetections(frame.data(), static_cast<int32_t>(frame.size()), back, 4, nrChn,
                                  stride);
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].range, dets[i].range);
        EXPECT_EQ(back[i].radialVelocity, dets[i].radialVelocity);
        EXPECT_EQ(back[i].magnitude, dets[i].magnitude);
        EXPECT_EQ(back[i].angle, dets[i].angle);
        EXPECT_EQ(back[i].meanLevel, dets[i].meanLevel);
        EXPECT_EQ(back[i].channelValues, dets[i].channelValues);
        EXPECT_EQ(back[i].x, dets[i].range * std::sin(dets[i].angle));
        EXPECT_EQ(back[i].y, dets[i].range * std::cos(dets[i].angle));
        // rangeBin 0 and kNoTrack show that neither the bin nor the track id 7 survives a trip
        // through a record.
        EXPECT_EQ(back[i].rangeBin, 0);
        EXPECT_EQ(back[i].trackId, Detection::kNoTrack);
    }
    // The values are copies: the frame may be refilled at once.
    std::fill(frame.begin(), frame.end(), 0x11);
    EXPECT_EQ(back[1].channelValues, dets[1].channelValues);
}

// Detections without channel values leave their value area zero; none can be read back.
TEST(DetectionListFrame, DetectionsWithoutValuesAndRecordsWithoutChannels) {
    // The record has room for two channels, but the detection has none. Bytes 20 to 35, the value
    // area, are cleared. Reading with zero channels returns no values but still the range from the
    // head.
    std::vector<Detection> dets = {ListedDetection(5.0f, 1.0f, 0, 2.0f)};
    const int32_t stride = static_cast<int32_t>(DetectionList::GetRecordSize(2));
    std::vector<uint8_t> frame(stride, 0xAB);
    DetectionList::WriteDetections(dets, frame.data(), stride, 1, 2, stride);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 20, frame.end()), std::vector<uint8_t>(16, 0));
    std::vector<Detection> back;
    DetectionList::ReadDetections(frame.data(), stride, back, 1, 0, stride);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].channelValues.empty());
    EXPECT_EQ(back[0].range, 5.0f);
}

TEST(DetectionListFrame, WriteKeepsInsideTheOutput) {
    const int nrChn = 2;
    const int32_t stride = static_cast<int32_t>(DetectionList::GetRecordSize(nrChn));
    const std::vector<Detection> dets(3, ListedDetection(5.0f, 1.0f, nrChn, 2.0f));
    // Room for one and a half records, inside a larger buffer whose tail must stay untouched.
    std::vector<uint8_t> buffer(3 * stride, 0xAB);
    // The output is 36 + 18 = 54 bytes, while three 36-byte records are offered. One full record
    // fits and reads back, the 18 bytes of the partial record are zeroed, and bytes 54 to 107 stay
    // 0xAB.
    DetectionList::WriteDetections(dets, buffer.data(), stride + stride / 2, 3, nrChn, stride);
    std::vector<Detection> back;
    DetectionList::ReadDetections(buffer.data(), stride, back, 1, nrChn, stride);
    EXPECT_EQ(back.size(), 1u);
    for (int32_t i = stride; i < stride + stride / 2; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    for (size_t i = stride + stride / 2; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xAB) << i;
}

TEST(DetectionListFrame, ReadStopsAtTheFirstZeroRecord) {
    const int nrChn = 1;
    const int32_t stride = static_cast<int32_t>(DetectionList::GetRecordSize(nrChn));
    // The middle record has range, velocity, magnitude and angle all zero. Reading stops there, so
    // the third record is never returned.
    std::vector<Detection> dets = {ListedDetection(5.0f, 1.0f, nrChn, 2.0f),
                                   ListedDetection(0.0f, 0.0f, nrChn, 0.0f),
                                   ListedDetection(6.0f, 1.0f, nrChn, 2.0f)};
    dets[1].angle = 0.0f;
    dets[1].meanLevel = 3.0f;  // the mean level does not count
    std::vector<uint8_t> frame(3 * stride);
    DetectionList::WriteDetections(dets, frame.data(), static_cast<int32_t>(frame.size()), 3, nrChn,
                                   stride);
    std::vector<Detection> back;
    DetectionList::ReadDetections(frame.data(), static_cast<int32_t>(frame.size()), back, 3, nrChn,
                                  stride);
    EXPECT_EQ(back.size(), 1u);

    // A NaN is not zero.
    dets[1].range = std::numeric_limits<float>::quiet_NaN();
    DetectionList::WriteDetections(dets, frame.data(), static_cast<int32_t>(frame.size()), 3, nrChn,
                                   stride);
    DetectionList::ReadDetections(frame.data(), static_cast<int32_t>(frame.size()), back, 3, nrChn,
                                  stride);
    // With a NaN range the middle record no longer ends the list, and all three records come back.
    EXPECT_EQ(back.size(), 3u);
}

struct ReadRefusal {
    const char* name;
    int32_t frameBytes;
    int32_t maxCount;
    int32_t nrChn;
    int32_t stride;
};

void PrintTo(const ReadRefusal& c, std::ostream* os) {
    *os << c.name;
}

class DetectionListReadRefusal : public ::testing::TestWithParam<ReadRefusal> {};

// Each case has to leave back empty, even though the frame holds four valid two-channel records of
// 36 bytes and back starts with an entry.
TEST_P(DetectionListReadRefusal, ReadsNothing) {
    const ReadRefusal& p = GetParam();
    const int32_t stride = static_cast<int32_t>(DetectionList::GetRecordSize(2));
    std::vector<uint8_t> frame(4 * stride);
    const std::vector<Detection> dets(4, ListedDetection(5.0f, 1.0f, 2, 2.0f));
    DetectionList::WriteDetections(dets, frame.data(), static_cast<int32_t>(frame.size()), 4, 2,
                                   stride);
    std::vector<Detection> back = {ListedDetection(1, 1, 1, 1)};
    DetectionList::ReadDetections(frame.data(), p.frameBytes, back, p.maxCount, p.nrChn, p.stride);
    EXPECT_TRUE(back.empty());
}

// MoreRecordsThanTheFrame needs 5 * 36 = 180 bytes from a 144-byte frame. A stride of 28 is under
// the 36 bytes a two-channel record takes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionListReadRefusal,
    ::testing::Values(ReadRefusal{"MoreRecordsThanTheFrame", 4 * 36, 5, 2, 36},
                      ReadRefusal{"NoRecords", 4 * 36, 0, 2, 36},
                      // 119304648 * 36 wraps to 32 in 32 bits: sizes are taken in 64 bits.
                      ReadRefusal{"CountTimesStrideWraps", 4 * 36, 119304648, 2, 36},
                      ReadRefusal{"NegativeStride", 4 * 36, 2, 2, -36},
                      ReadRefusal{"StrideShorterThanARecord", 4 * 36, 2, 2, 28}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectionListFrame, ClusteredSlotsCarryTheTrackId) {
    const int nrChn = 2;
    // A slot for two channels is 6 + 2 * 2 = 10 words.
    const int32_t strideWords = static_cast<int32_t>(DetectionList::GetClusterSlotWords(nrChn));
    std::vector<Detection> dets = {ListedDetection(5.0f, 1.0f, nrChn, 2.0f),
                                   ListedDetection(6.0f, -1.0f, nrChn, 3.0f),
                                   ListedDetection(7.0f, 0.5f, nrChn, 4.0f)};
    dets[1].trackId = 42;
    std::vector<uint32_t> section(3 * strideWords, 0xABABABAB);
    // The size is given in bytes, section.size() * 4, but the stride in 32-bit words. Only two
    // slots are filled, from the first two detections.
    DetectionList::WriteClusteredDetections(
        dets, section.data(), static_cast<int32_t>(section.size() * 4), 2, nrChn, strideWords);
    const uint32_t* slot = section.data() + strideWords;
    // The first five words are floats: range, velocity, magnitude, angle and mean level (3 / 2 =
    // 1.5). memcpy reads them without reinterpreting the word array. Word 5 holds the track id as
    // an integer, and from word 6 the channel values follow as real and imaginary pairs.
    float head[5];
    std::memcpy(head, slot, sizeof(head));
    EXPECT_EQ(head[0], 6.0f);
    EXPECT_EQ(head[1], -1.0f);
    EXPECT_EQ(head[2], 3.0f);
    EXPECT_EQ(head[3], 0.25f);
    EXPECT_EQ(head[4], 1.5f);
    EXPECT_EQ(slot[5], 42u);
    float values[4];
    std::memcpy(values, slot + 6, sizeof(values));
    EXPECT_EQ(Complex(values[0], values[1]), dets[1].channelValues[0]);
    EXPECT_EQ(Complex(values[2], values[3]), dets[1].channelValues[1]);
    // Only two slots were asked for: the third is cleared.
    for (int w = 2 * strideWords; w < 3 * strideWords; ++w)
        EXPECT_EQ(section[w], 0u);
}

}  // namespace
