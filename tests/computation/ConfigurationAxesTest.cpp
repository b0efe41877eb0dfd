// Range and velocity axes, detection windows and range thresholds of a table of parameter sets,
// checked against tests/reference/level_axes.py (numpy, computed from the radar relations).
#include "computation/ConfigurationBase.h"
#include "public/Levels.h"
#include "public/ServerReasonText.h"
#include "support/FakeConfigReader.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>
#include <algorithm>
#include <sstream>

namespace {

// One row of the table. Every field but name and edgesOnBins is set on the reader under its
// parameter key, except N, which goes to ParseLevels. The fields up to range2 are also written, in
// this order after the name, as one line of the reference input.
struct AxisCase {
    const char* name;
    double fStrt, fStop, TRampUp, fs;
    int32_t N, NFFT;
    double RMin, RMax, Tp;
    int32_t Np, VelNFFT;
    double velMin, velMax;
    int32_t useVel;
    double range1, range2;
    bool edgesOnBins;  // the velocity window and the range thresholds name bins exactly
};

// Velocity of bin k on the 64-point axis of the 76-77 GHz chirp with Tp 150 us, and range of
// bin k of its 512-point range FFT: edges that lie on bins.
double VelocityOfBin(int k) {
    // Bin 32 is 0 m/s, and each bin adds c / (2 · 76.5e9 · 64 · 150e-6), about 0.204 m/s. 76.5e9
    // lies midway between 76 and 77 GHz, so bin 5 sits 27 steps below zero, near -5.51 m/s.
    return (k - 32) / 64.0 / 150e-6 * ConfigurationBase::kSpeedOfLight / (2 * 76.5e9);
}
double RangeOfBin(int k) {
    // The ramp climbs 1e9 Hz in 128e-6 s and a range bin is 2e6 / 512 Hz wide, so each bin adds c
    // · 2.5e-10, about 0.075 m; bin 10 lies near 0.75 m.
    return k * 2e6 / 512 * ConfigurationBase::kSpeedOfLight / (2 * 1e9 / 128e-6);
}

// The rows are built during static initialisation, so the on-bin rows call the helpers above
// before any test runs. Only those rows pin their edges exactly; the others leave snapping to the
// reference. Every row must still parse down to the detection list, as MatchReference asserts,
// including those with swapped, negative or off-axis windows.
const AxisCase kAxisCases[] = {
    {"typical", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64, -1000, 1000, 1, 0, 0,
     false},
    {"window", 76e9, 77e9, 128e-6, 2e6, 256, 512, 1, 5, 150e-6, 32, 64, -1000, 1000, 1, 2, 10,
     false},
    {"negative_window", 76e9, 77e9, 128e-6, 2e6, 256, 512, -5, -1, 150e-6, 32, 64, -1000, 1000, 1,
     0, 0, false},
    {"swapped_window", 76e9, 77e9, 128e-6, 2e6, 256, 512, 50, 10, 150e-6, 32, 64, -1000, 1000, 1, 0,
     0, false},
    {"window_beyond_axis", 76e9, 77e9, 128e-6, 2e6, 256, 512, 30, 40, 150e-6, 32, 64, -1000, 1000,
     1, 0, 0, false},
    {"odd_range_fft", 76e9, 77e9, 128e-6, 2e6, 256, 511, 0, 100000, 150e-6, 32, 64, -1000, 1000, 1,
     0, 0, false},
    {"short_range_fft", 24e9, 24.25e9, 256e-6, 1e6, 256, 128, 0, 100000, 300e-6, 16, 32, -1000,
     1000, 1, 0, 0, false},
    {"down_chirp", 77e9, 76e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64, -1000, 1000, 1, 0,
     0, false},
    {"velocity_window_below_axis", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 2e-6, 32, 64, -900,
     -800, 1, 0, 0, false},
    {"outside_window_two_segments", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64,
     -2, 2, 0, 0, 0, false},
    {"outside_window_at_start", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64, -1000,
     -3, 0, 0, 0, false},
    {"outside_window_at_top", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64, 3, 1000,
     0, 0, 0, false},
    {"inside_window", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64, -3, 2, 1, 0, 0,
     false},
    {"odd_velocity_fft", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 63, -1000, 1000,
     1, 0, 0, false},
    {"thresholds", 76e9, 77e9, 128e-6, 2e6, 256, 512, 2, 15, 150e-6, 32, 64, -1000, 1000, 1, -1, 5,
     false},
    {"inside_window_on_bins", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64,
     VelocityOfBin(5), VelocityOfBin(40), 1, RangeOfBin(10), RangeOfBin(40), true},
    {"inside_window_to_the_last_bin", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64,
     VelocityOfBin(32), VelocityOfBin(63), 1, RangeOfBin(1), RangeOfBin(255), true},
    {"outside_window_on_bins", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64,
     VelocityOfBin(31), VelocityOfBin(33), 0, RangeOfBin(3), RangeOfBin(7), true},
    {"window_from_the_first_bin", 76e9, 77e9, 128e-6, 2e6, 256, 512, 0, 100000, 150e-6, 32, 64,
     VelocityOfBin(0), VelocityOfBin(1), 1, 0, 0, true},
};

// One record of the reference output after the case name, in the order the stream reads it.
// single, touchesFirst and touchesLast arrive as integers and are compared as booleans by being
// non-zero.
struct Expected {
    double rFirst, rLast;
    int64_t rCount, minBin, maxBin;
    double rStep, vFirst, vLast;
    int64_t vCount;
    double vStep;
    int64_t minVelBin, maxVelBin, single, touchesFirst, touchesLast, s1Start, s1Len, s2Start, s2Len,
        range1Bin, range2Bin;
};

// Runs the reference once for the whole table.
const std::map<std::string, Expected>& Reference() {
    // This is a function-local static, so the script runs once per test binary, on first use.
    // Every parameterised case then looks up its row by name.
    static const std::map<std::string, Expected> expected = [] {
        std::map<std::string, Expected> result;
        const std::string dir = TestPaths::MakeTempDir("korvante-axes");
        const std::string input = dir + "/cases.txt";
        {
            std::ofstream out(input);
            // Seventeen significant digits make each double read back as the same value. The
            // on-bin rows need this so the reference sees edges exactly on their bins.
            out.precision(17);
            for (const AxisCase& c : kAxisCases) {
                out << c.name << ' ' << c.fStrt << ' ' << c.fStop << ' ' << c.TRampUp << ' ' << c.fs
                    << ' ' << c.N << ' ' << c.NFFT << ' ' << c.RMin << ' ' << c.RMax << ' ' << c.Tp
                    << ' ' << c.Np << ' ' << c.VelNFFT << ' ' << c.velMin << ' ' << c.velMax << ' '
                    << c.useVel << ' ' << c.range1 << ' ' << c.range2 << '\n';
            }
        }
        int status = -1;
        const std::string text = TestPaths::RunCapture(
            TestPaths::Python() + " " + TestPaths::SourcePath("tests/reference/level_axes.py") +
                " " + input,
            &status);
        // Both removals come before the status check, so a failed run leaves no files behind. The
        // directory goes after the file because it must be empty to be removed.
        std::remove(input.c_str());
        std::remove(dir.c_str());
        // This is EXPECT rather than ASSERT because the lambda returns a value and gtest's fatal
        // assertions need a void function. A failed run then yields a short map, and each case
        // fails at its lookup.
        EXPECT_EQ(status, 0) << text;
        std::istringstream lines(text);
        std::string name;
        Expected e{};
        // Reading stops at the first token that does not parse as the next field of a name and 21
        // numbers, so later rows get no reference. A repeated name keeps its last record.
        while (lines >> name >> e.rFirst >> e.rLast >> e.rCount >> e.minBin >> e.maxBin >>
               e.rStep >> e.vFirst >> e.vLast >> e.vCount >> e.vStep >> e.minVelBin >>
               e.maxVelBin >> e.single >> e.touchesFirst >> e.touchesLast >> e.s1Start >> e.s1Len >>
               e.s2Start >> e.s2Len >> e.range1Bin >> e.range2Bin) {
            result[name] = e;
        }
        return result;
    }();
    return expected;
}

void ExpectClose(double actual, double expected, const char* what) {
    // The tolerance is 1e-9 relative, with a floor of 1e-9 for magnitudes below 1: an expected 100
    // m allows 1e-7 m, an expected 0 allows 1e-9.
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

class ConfigurationAxes : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ConfigurationAxes, MatchReference) {
    const AxisCase& c = GetParam();
    const auto found = Reference().find(c.name);
    ASSERT_NE(found, Reference().end()) << "no reference for " << c.name;
    const Expected& e = found->second;

    // Four channels and an RP_Mult of 4. Every row's Np of 32 is a multiple of 4, which the Range
    // Doppler level requires.
    const int32_t nrChn = 4;
    const int32_t mult = 4;
    FakeConfigReader reader;
    // This fills the remaining required parameters first; the Set calls below then overwrite the
    // axis inputs with the row's values.
    FillTypicalParameters(reader, nrChn);
    reader.SetDouble("fStrt", c.fStrt);
    reader.SetDouble("fStop", c.fStop);
    reader.SetDouble("TRampUp", c.TRampUp);
    reader.SetDouble("fs", c.fs);
    reader.SetInt("Range_NFFT", c.NFFT);
    reader.SetDouble("Range_RMin", c.RMin);
    reader.SetDouble("Range_RMax", c.RMax);
    reader.SetDouble("Tp", c.Tp);
    reader.SetInt("Np", c.Np);
    reader.SetInt("Vel_NFFT", c.VelNFFT);
    reader.SetDouble("Thres_VelMin", c.velMin);
    reader.SetDouble("Thres_VelMax", c.velMax);
    reader.SetInt("Thres_UseVel", c.useVel);
    reader.SetDouble("Thres_Range1", c.range1);
    reader.SetDouble("Thres_Range2", c.range2);

    ConfigurationBase config;
    // The chain stops at the detection list, the deepest level whose axes and windows this test
    // checks; on failure the filled reason text is printed.
    ASSERT_EQ(config.ParseLevels(reader, Levels::kDetectionList, c.N, nrChn, mult),
              Levels::kDetectionList)
        << ServerReasonText::Fill(config.GetErrorReason());

    double first = 0, last = 0;
    uint32_t count = 0;
    config.GetRangeAxis(first, last, count);
    ExpectClose(first, e.rFirst, "range first");
    ExpectClose(last, e.rLast, "range last");
    EXPECT_EQ(count, e.rCount);
    // The range-profile block must agree with the axis: its bin count, RMin and RMax equal the
    // first and last bin ranges the reference gives, not the requested Range_RMin and Range_RMax.
    const RangeProfileConfig& rp = config.GetRangeProfileConfig();
    EXPECT_EQ(rp.minBin, e.minBin);
    EXPECT_EQ(rp.maxBin, e.maxBin);
    EXPECT_EQ(rp.binCount, e.rCount);
    ExpectClose(rp.rangeStep, e.rStep, "range step");
    ExpectClose(rp.RMin, e.rFirst, "RMin");
    ExpectClose(rp.RMax, e.rLast, "RMax");

    double rdFirst = 0, rdLast = 0, vFirst = 0, vLast = 0;
    uint32_t vCount = 0;
    // The range-Doppler map repeats the range axis and adds the velocity axis.
    config.GetRangeDopplerAxes(rdFirst, rdLast, vFirst, vLast, vCount);
    ExpectClose(rdFirst, e.rFirst, "map range first");
    ExpectClose(rdLast, e.rLast, "map range last");
    ExpectClose(vFirst, e.vFirst, "velocity first");
    ExpectClose(vLast, e.vLast, "velocity last");
    EXPECT_EQ(vCount, e.vCount);
    ExpectClose(config.GetRangeDopplerConfig().velStep, e.vStep, "velocity step");

    const DetectionListConfig& dl = config.GetDetectionListConfig();
    EXPECT_EQ(dl.minVelBin, e.minVelBin);
    EXPECT_EQ(dl.maxVelBin, e.maxVelBin);
    EXPECT_EQ(dl.singleSegment, e.single != 0);
    EXPECT_EQ(dl.touchesFirst, e.touchesFirst != 0);
    EXPECT_EQ(dl.touchesLast, e.touchesLast != 0);
    EXPECT_EQ(dl.segment1Start, e.s1Start);
    EXPECT_EQ(dl.segment1Length, e.s1Len);
    // The second segment's fields are compared only when the window comes in two pieces.
    if (!dl.singleSegment) {
        EXPECT_EQ(dl.segment2Start, e.s2Start);
        EXPECT_EQ(dl.segment2Length, e.s2Len);
    }
    EXPECT_EQ(dl.range1Bin, e.range1Bin);
    EXPECT_EQ(dl.range2Bin, e.range2Bin);
    // The stored window edges must equal their bins' velocities, first velocity plus bin times
    // step; for bin 5 of the 64-bin axis that is vFirst + 5 · vStep.
    ExpectClose(dl.minVel, e.minVelBin * e.vStep + e.vFirst, "snapped minimum velocity");
    ExpectClose(dl.maxVel, e.maxVelBin * e.vStep + e.vFirst, "snapped maximum velocity");
    // Edges built with VelocityOfBin and RangeOfBin already lie on bins, so snapping must hand
    // them back as given.
    if (c.edgesOnBins) {
        ExpectClose(dl.minVel, c.velMin, "minimum velocity on its bin");
        ExpectClose(dl.maxVel, c.velMax, "maximum velocity on its bin");
        ExpectClose(dl.range1, c.range1, "ramp start on its bin");
        ExpectClose(dl.range2, c.range2, "ramp end on its bin");
    }
}

// The velocity bins the search takes, on the board example's axis (32 bins 1.53 m/s apart, bin
// 16 at 0 m/s): inside, the bins the edges snap to are taken; outside leaves out those, the bin
// beyond each and both ends of the axis.
TEST(SearchedVelocityBins, InsideTakesTheEdgeBinsOutsideLeavesOutTheirNeighboursAndTheEnds) {
    struct Case {
        double velMin, velMax;
        int32_t useVel;
        std::vector<std::pair<int, int>> searched;  // runs of bins, both ends included
        double snappedMin, snappedMax;               // m/s, to 0.01
    };
    // The step is about 1.531 m/s. -4.2 and 4.2 snap to bins 13 and 19, ±3 steps or ±4.59 m/s, so
    // outside drops 12 to 20 plus bins 0 and 31, leaving 1 to 11 and 21 to 30. The full-axis rows
    // snap to bins 0 and 31, -16 and +15 steps.
    const Case cases[] = {
        {0.5, 10, 1, {{16, 23}}, 0.0, 10.72},
        {-4.2, 4.2, 0, {{1, 11}, {21, 30}}, -4.59, 4.59},
        {-1000, 1000, 1, {{0, 31}}, -24.50, 22.97},
        // Outside a window over the whole axis is no window: every bin is searched.
        {-1000, 1000, 0, {{0, 31}}, -24.50, 22.97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velMin << " to " << c.velMax << ", " << c.useVel);
        FakeConfigReader reader;
        FillTypicalParameters(reader, 4);
        // These values give the board example's 32-bin velocity axis; Np 16 is a multiple of the
        // Mult of 16 passed to ParseLevels below.
        reader.SetDouble("TRampUp", 25.6e-6);
        reader.SetDouble("fs", 10e6);
        reader.SetInt("Range_NFFT", 128);
        reader.SetDouble("Tp", 40e-6);
        reader.SetInt("Np", 16);
        reader.SetInt("Vel_NFFT", 32);
        reader.SetDouble("Thres_VelMin", c.velMin);
        reader.SetDouble("Thres_VelMax", c.velMax);
        reader.SetInt("Thres_UseVel", c.useVel);
        ConfigurationBase config;
        ASSERT_EQ(config.ParseLevels(reader, Levels::kDetectionList, 64, 4, 16),
                  Levels::kDetectionList)
            << ServerReasonText::Fill(config.GetErrorReason());
        const DetectionListConfig& dl = config.GetDetectionListConfig();
        EXPECT_NEAR(dl.minVel, c.snappedMin, 0.005);
        EXPECT_NEAR(dl.maxVel, c.snappedMax, 0.005);
        std::vector<uint8_t> searched;
        // searched receives one flag per velocity bin and is compared whole against the 32
        // expected flags.
        ConfigurationBase::MarkSearchedBins(dl, dl.velCount, searched);
        std::vector<uint8_t> expected(32, 0);
        for (const auto& [from, to] : c.searched) {
            // The end is to + 1 because each run includes its last bin.
            std::fill(expected.begin() + from, expected.begin() + to + 1, 1);
        }
        EXPECT_EQ(searched, expected);
    }
}

// Each row's name becomes its test name, so names must be unique and hold only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Table, ConfigurationAxes, ::testing::ValuesIn(kAxisCases),
                         [](const ::testing::TestParamInfo<AxisCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
