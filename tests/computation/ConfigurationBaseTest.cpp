/*
 * Exercises ConfigurationBase on a FakeConfigReader filled by FillTypicalParameters and then
 * changed per case. The levels parse as a chain: range profile, range Doppler, detection list and
 * target tracker, each refusing while the one before is unset. ParseLevels returns the deepest
 * level reached, and GetError and GetErrorReason tell why it stopped. Each level that parses hands
 * the reader one map of the optional parameters it took defaults for, read back through
 * DefaultCalls, which the tests count to see which levels ran. Later tests cover the result
 * holders built from the parsed axes, AllocateFrameBuffers, and the static Read helpers that give
 * clients axes and sizes without a parse.
 */
#include "computation/ConfigurationBase.h"

#include "computation/DetectionListData.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/RawData.h"
#include "computation/TargetTrackerData.h"
#include "public/Levels.h"
#include "public/ServerReasonText.h"
#include "support/FakeConfigReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr int32_t kN = 256;
constexpr int32_t kNrChn = 4;
constexpr int32_t kMult = 4;

// The levels' chain down to `deepest` with this file's N, NrChn and Mult.
uint32_t ParseDownTo(ConfigurationBase& config, FakeConfigReader& reader, uint32_t deepest) {
    // Returns the deepest level ParseLevels reached, which is Levels::kRawData when the range
    // profile already refuses.
    return config.ParseLevels(reader, deepest, kN, kNrChn, kMult);
}

// One refused configuration. change edits the typical reader; N, NrChn and Mult go to ParseLevels;
// code is the expected GetError value and message the expected filled reason text.
struct BadCase {
    const char* name;
    // The deepest level that takes the values, as public/Levels.h counts them: 1 (raw data) where
    // the range profile refuses ... 4 (detection list) where the target tracker does.
    uint32_t parsed;
    std::function<void(FakeConfigReader&)> change;
    int32_t N, NrChn, Mult;
    // -2 marks missing parameters, whose text is checked by its own test. Every out-of-range,
    // non-finite or oversized value in this table expects -14.
    int32_t code;
    const char* message;
};

// This is the reason text of code -2; the missing names follow it, joined by ", " and closed by a
// full stop.
const char* const kMissingPrefix =
    "Not enough Parameters for Range Profile Computation. Missing parameter(s) is/are: ";

std::vector<BadCase> BadCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three doubles make 24 data bytes. count is then raised to 4 so that count and bytes
    // disagree, which the CalRe row expects reported as 4 elements and 24 bytes.
    ConfigData malformed = ConfigData::DoubleArray({1.0, 1.0, 1.0});
    malformed.count = 4;
    // Six doubles make 48 bytes, with count raised to 12 for the TT_Areas row.
    ConfigData malformedAreas = ConfigData::DoubleArray(std::vector<double>(6, 1.0));
    malformedAreas.count = 12;
    // The rows run in level order. frame_overflows asks for 65536 × 64 × 1024 samples of 2 bytes,
    // 8589934592 bytes, with calibration refilled for 64 channels so only the size refuses.
    // Np_negative_multiple uses -4, a multiple of RP_Mult 4, so the at-least-1 check catches it,
    // not the multiple check behind -5. fs_of_wrong_type stores an int where a double is read,
    // which counts as missing.
    return {
        {"fs_and_CalRe_missing", 1,
         [](FakeConfigReader& r) {
             r.Remove("fs");
             r.Remove("CalRe");
         },
         kN, kNrChn, kMult, -2, ""},
        {"CalRe_too_short", 1,
         [](FakeConfigReader& r) {
             // Three calibration values for four channels count as missing, code -2, not as
             // invalid.
             r.SetDoubles("CalRe", {1, 1, 1});
         },
         kN, kNrChn, kMult, -2, ""},
        {"fs_of_wrong_type", 1, [](FakeConfigReader& r) { r.SetInt("fs", 2000000); }, kN, kNrChn,
         kMult, -2, ""},
        {"RP_Mult_differs", 1, [](FakeConfigReader& r) { r.SetInt("RP_Mult", 8); }, kN, kNrChn,
         kMult, -3, "cMult != RP_Mult."},
        {"Np_no_multiple", 2, [](FakeConfigReader& r) { r.SetInt("Np", 30); }, kN, kNrChn, kMult,
         -5, "Np is not a multiple of RP_Mult."},
        {"Tp_missing", 2, [](FakeConfigReader& r) { r.Remove("Tp"); }, kN, kNrChn, kMult, -6,
         "Not enough parameters for Range Doppler computation. Missing parameter(s) is/are: Tp."},
        {"Tp_and_Np_missing", 2,
         [](FakeConfigReader& r) {
             r.Remove("Tp");
             r.SetDouble("Np", 16);  // another type than the row's counts as absent
         },
         kN, kNrChn, kMult, -6,
         "Not enough parameters for Range Doppler computation. Missing parameter(s) is/are: Tp, "
         "Np."},
        {"N_zero", 1, [](FakeConfigReader&) {}, 0, kNrChn, kMult, -14,
         "Invalid parameter for Range Profile computation: N must be at least 1 (is 0)."},
        {"NrChn_negative", 1, [](FakeConfigReader&) {}, kN, -1, kMult, -14,
         "Invalid parameter for Range Profile computation: NrChn must be at least 1 (is -1)."},
        {"Mult_zero", 1, [](FakeConfigReader&) {}, kN, kNrChn, 0, -14,
         "Invalid parameter for Range Profile computation: RP_Mult must be at least 1 (is 0)."},
        {"frame_overflows", 1, [](FakeConfigReader& r) { FillTypicalParameters(r, 64); }, 65536, 64,
         1024, -14,
         "Invalid parameter for Range Profile computation: A raw frame of 8589934592 bytes is "
         "too large."},
        {"CalRe_count_and_bytes_disagree", 1,
         [malformed](FakeConfigReader& r) { r.Set("CalRe", malformed); }, kN, 3, kMult, -14,
         "Invalid parameter for Range Profile computation: CalRe holds 4 elements but 24 data "
         "bytes."},
        {"Range_NFFT_zero", 1, [](FakeConfigReader& r) { r.SetInt("Range_NFFT", 0); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Range Profile computation: Range_NFFT must be at least 1 (is 0)."},
        {"Range_NFFT_negative", 1, [](FakeConfigReader& r) { r.SetInt("Range_NFFT", -512); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Range Profile computation: Range_NFFT must be at least 1 (is "
         "-512)."},
        {"Range_IniN_beyond_chirp", 1, [](FakeConfigReader& r) { r.SetInt("Range_IniN", 300); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Range Profile computation: Range_IniN must lie from 0 to 255 (is "
         "300)."},
        {"Range_IniN_negative", 1, [](FakeConfigReader& r) { r.SetInt("Range_IniN", -1); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Range Profile computation: Range_IniN must lie from 0 to 255 (is "
         "-1)."},
        {"fs_zero", 1, [](FakeConfigReader& r) { r.SetDouble("fs", 0.0); }, kN, kNrChn, kMult, -14,
         "Invalid parameter for Range Profile computation: fs, fStrt, fStop and TRampUp give no "
         "usable range step."},
        {"fs_not_a_number", 1, [nan](FakeConfigReader& r) { r.SetDouble("fs", nan); }, kN, kNrChn,
         kMult, -14, "Invalid parameter for Range Profile computation: fs is not a finite number."},
        {"flat_ramp", 1, [](FakeConfigReader& r) { r.SetDouble("fStop", 76e9); }, kN, kNrChn, kMult,
         -14, "Invalid parameter for Range Profile computation: fStrt and fStop must differ."},
        {"TRampUp_zero", 1, [](FakeConfigReader& r) { r.SetDouble("TRampUp", 0.0); }, kN, kNrChn,
         kMult, -14, "Invalid parameter for Range Profile computation: TRampUp must not be 0."},
        {"Np_zero", 2, [](FakeConfigReader& r) { r.SetInt("Np", 0); }, kN, kNrChn, kMult, -14,
         "Invalid parameter for Range Doppler computation: Np must be at least 1 (is 0)."},
        {"Np_negative_multiple", 2, [](FakeConfigReader& r) { r.SetInt("Np", -4); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Range Doppler computation: Np must be at least 1 (is -4)."},
        {"Vel_NFFT_zero", 2, [](FakeConfigReader& r) { r.SetInt("Vel_NFFT", 0); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Range Doppler computation: Vel_NFFT must be at least 1 (is 0)."},
        {"RD_BufSiz_zero", 2, [](FakeConfigReader& r) { r.SetInt("RD_BufSiz", 0); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Range Doppler computation: RD_BufSiz must be at least 1 (is 0)."},
        {"Tp_zero", 2, [](FakeConfigReader& r) { r.SetDouble("Tp", 0.0); }, kN, kNrChn, kMult, -14,
         "Invalid parameter for Range Doppler computation: Tp must not be 0."},
        {"centre_frequency_zero", 2,
         [](FakeConfigReader& r) {
             // fStrt and fStop average to 0. The range profile still accepts them, as parsed 2
             // shows, and only the velocity step refuses.
             r.SetDouble("fStrt", -77e9);
             r.SetDouble("fStop", 77e9);
         },
         kN, kNrChn, kMult, -14,
         "Invalid parameter for Range Doppler computation: fStrt, fStop and Tp give no usable "
         "velocity step."},
        {"map_overflows", 2, [](FakeConfigReader& r) { r.SetInt("Vel_NFFT", 1 << 20); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Range Doppler computation: A range-Doppler map of 8623489024 "
         "bytes is too large."},
        {"NrChn_above_Ang_NFFT", 3, [](FakeConfigReader& r) { r.SetInt("Ang_NFFT", 2); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Detection List computation: NrChn (4) must not exceed Ang_NFFT "
         "(2)."},
        {"Ang_NFFT_zero", 3, [](FakeConfigReader& r) { r.SetInt("Ang_NFFT", 0); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Detection List computation: Ang_NFFT must be at least 1 (is 0)."},
        {"DL_NumDetections_zero", 3, [](FakeConfigReader& r) { r.SetInt("DL_NumDetections", 0); },
         kN, kNrChn, kMult, -14,
         "Invalid parameter for Detection List computation: DL_NumDetections must be at least 1 "
         "(is 0)."},
        {"DL_BufSiz_negative", 3, [](FakeConfigReader& r) { r.SetInt("DL_BufSiz", -2); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Detection List computation: DL_BufSiz must be at least 1 (is "
         "-2)."},
        {"single_range_bin", 3, [](FakeConfigReader& r) { r.SetInt("Range_NFFT", 1); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Detection List computation: the range axis has fewer than 2 "
         "bins (1)."},
        {"single_velocity_bin", 3, [](FakeConfigReader& r) { r.SetInt("Vel_NFFT", 1); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Detection List computation: the velocity axis has fewer than 2 "
         "bins (1)."},
        {"velocity_window_not_finite", 3,
         [nan](FakeConfigReader& r) { r.SetDouble("Thres_VelMin", nan); }, kN, kNrChn, kMult, -14,
         "Invalid parameter for Detection List computation: Thres_VelMin is not a finite "
         "number."},
        {"velocity_window_off_axis", 3,
         [](FakeConfigReader& r) {
             // A window from 500 down to 0 m/s is refused as off the axis. By contrast,
             // ConfigurationAxesTest's window wholly below the axis still parses.
             r.SetDouble("Thres_VelMin", 500);
             r.SetDouble("Thres_VelMax", 0);
         },
         kN, kNrChn, kMult, -14,
         "Invalid parameter for Detection List computation: the velocity window from "
         "Thres_VelMin to Thres_VelMax lies outside the velocity axis."},
        {"TT_BufSiz_zero", 4, [](FakeConfigReader& r) { r.SetInt("TT_BufSiz", 0); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Target Tracker computation: TT_BufSiz must be at least 1 (is "
         "0)."},
        {"TT_NumTracks_negative", 4, [](FakeConfigReader& r) { r.SetInt("TT_NumTracks", -1); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Target Tracker computation: TT_NumTracks must be at least 0 (is "
         "-1)."},
        {"TT_HistLen_negative", 4, [](FakeConfigReader& r) { r.SetInt("TT_HistLen", -5); }, kN,
         kNrChn, kMult, -14,
         "Invalid parameter for Target Tracker computation: TT_HistLen must be at least 0 (is "
         "-5)."},
        {"TT_Areas_count_and_bytes_disagree", 4,
         [malformedAreas](FakeConfigReader& r) { r.Set("TT_Areas", malformedAreas); }, kN, kNrChn,
         kMult, -14,
         "Invalid parameter for Target Tracker computation: TT_Areas holds 12 elements but 48 "
         "data bytes."},
        {"Track_SigmaX_beyond_float", 4,
         [](FakeConfigReader& r) { r.SetDouble("Track_SigmaX", 1e300); }, kN, kNrChn, kMult, -14,
         "Invalid parameter for Target Tracker computation: Track_SigmaX is outside the "
         "single-precision range."},
        {"tracker_frame_overflows", 4,
         [](FakeConfigReader& r) {
             // Each count is accepted alone; together they make a tracker frame of 80003600812
             // bytes.
             r.SetInt("TT_NumTracks", 100000);
             r.SetInt("TT_HistLen", 100000);
         },
         kN, kNrChn, kMult, -14,
         "Invalid parameter for Target Tracker computation: A target-tracker frame of "
         "80003600812 bytes is too large."},
    };
}

class BadParameters : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadParameters, AreRefusedWithCodeAndText) {
    const BadCase& c = GetParam();
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    c.change(reader);
    ConfigurationBase config;
    // The chain is always asked for the tracker, so parsed shows exactly where each row stops.
    EXPECT_EQ(config.ParseLevels(reader, Levels::kTargetTracker, c.N, c.NrChn, c.Mult), c.parsed);
    EXPECT_EQ(config.GetError(), c.code);
    // For -2 the names depend on what was removed and are checked by
    // MissingParametersAreListedInReadingOrder.
    if (c.code != -2) {
        EXPECT_EQ(ServerReasonText::Fill(config.GetErrorReason()), c.message);
    }
    // Only the levels that parsed reported their defaults.
    EXPECT_EQ(reader.DefaultCalls().size(), size_t{c.parsed - Levels::kRawData});
}

INSTANTIATE_TEST_SUITE_P(Table, BadParameters, ::testing::ValuesIn(BadCases()),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ConfigurationBase, MissingParametersAreListedInReadingOrder) {
    struct Case {
        std::vector<std::string> removed;
        std::string names;
    } cases[] = {
        {{"fs", "CalRe"}, "fs, CalRe"},
        {{"CalIm", "FuSca", "TRampUp"}, "FuSca, TRampUp, CalIm"},
        {{"FuSca", "fStrt", "fStop", "TRampUp", "fs", "CalRe", "CalIm"},
         "FuSca, fStrt, fStop, TRampUp, fs, CalRe, CalIm"},
    };
    // Names follow the order the range profile reads them, not the order they were removed:
    // removing CalIm, FuSca and TRampUp lists FuSca, TRampUp, CalIm.
    for (const Case& c : cases) {
        FakeConfigReader reader;
        FillTypicalParameters(reader, kNrChn);
        for (const std::string& name : c.removed)
            reader.Remove(name);
        ConfigurationBase config;
        EXPECT_FALSE(config.ParseRangeProfileConfig(reader, kN, kNrChn, kMult));
        EXPECT_EQ(config.GetError(), -2);
        EXPECT_EQ(ServerReasonText::Fill(config.GetErrorReason()), kMissingPrefix + c.names + ".");
    }
    // Calibration is filled for three channels while four are asked for, so both CalRe and CalIm
    // are too short and listed as missing.
    FakeConfigReader shortCal;
    FillTypicalParameters(shortCal, kNrChn - 1);
    ConfigurationBase config;
    EXPECT_FALSE(config.ParseRangeProfileConfig(shortCal, kN, kNrChn, kMult));
    EXPECT_EQ(ServerReasonText::Fill(config.GetErrorReason()),
              std::string(kMissingPrefix) + "CalRe, CalIm.");
}

TEST(ConfigurationBase, ErrorTextsOfEveryCode) {
    // 0, 1, -13 and -100 fill to an empty string, and -10 fills to the same text as -5. -2 and -14
    // are absent because their texts carry names or details.
    const std::pair<int32_t, const char*> texts[] = {
        {-1, "No CalData given."},
        {-3, "cMult != RP_Mult."},
        {-4, "Data allocation failed."},
        {-5, "Np is not a multiple of RP_Mult."},
        {-6, "Not enough parameters for Range Doppler computation."},
        {-7, "Parsing Parameters for Detection List Computation failed."},
        {-8, "Initialization of Detection List failed."},
        {-9, "Dataset creation failed."},
        {-10, "Np is not a multiple of RP_Mult."},
        {-11, "Parsing Parameters for Target Tracker failed."},
        {-12, "File couldn't be read."},
        {0, ""},
        {-13, ""},
        {1, ""},
        {-100, ""},
    };
    for (const auto& [code, text] : texts) {
        ConfigurationBase config;
        // SetError alone selects the reason; no parse runs.
        config.SetError(code);
        EXPECT_EQ(ServerReasonText::Fill(config.GetErrorReason()), text) << code;
    }
}

TEST(ConfigurationBase, LevelsNeedTheLevelBefore) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    ConfigurationBase config;
    // With no level before them set, these calls refuse without setting an error or reporting
    // defaults, as the two checks below show.
    EXPECT_FALSE(config.ParseRangeDopplerConfig(reader));
    EXPECT_FALSE(config.ParseDetectionListConfig(reader));
    EXPECT_FALSE(config.ParseTargetTrackerConfig(reader));
    EXPECT_EQ(config.GetError(), 0);
    EXPECT_TRUE(reader.DefaultCalls().empty());
}

// The chain parses no level below the one asked for: a value only the tracker refuses stops
// only a chain that goes down to the tracker.
TEST(ConfigurationBase, ParseLevelsStopsAtTheDeepestLevelAskedFor) {
    for (uint32_t deepest = Levels::kRawData; deepest <= Levels::kTargetTracker; ++deepest) {
        FakeConfigReader reader;
        FillTypicalParameters(reader, kNrChn);
        reader.SetInt("TT_BufSiz", 0);
        ConfigurationBase config;
        // TT_BufSiz 0 refuses only the tracker, so the chain reaches each asked level up to the
        // detection list and stops one short when the tracker is asked for.
        const uint32_t reached = std::min<uint32_t>(deepest, Levels::kDetectionList);
        EXPECT_EQ(ParseDownTo(config, reader, deepest), reached) << deepest;
        // One default map per level reached after raw data.
        EXPECT_EQ(reader.DefaultCalls().size(), size_t{reached - Levels::kRawData}) << deepest;
        EXPECT_EQ(config.GetError(),
                  deepest == Levels::kTargetTracker ? ConfigurationBase::kErrorInvalidParameter : 0)
            << deepest;
    }
}

TEST(ConfigurationBase, FailedReparseLeavesTheLevelUnset) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    ConfigurationBase config;
    // A first parse succeeds and sets the range profile.
    ASSERT_EQ(ParseDownTo(config, reader, Levels::kRangeProfile), Levels::kRangeProfile);
    reader.Remove("fs");
    // The reparse fails on the missing fs and must clear isSet rather than keep the earlier block.
    // The Range Doppler level, which needs it, then refuses too.
    EXPECT_FALSE(config.ParseRangeProfileConfig(reader, kN, kNrChn + 4, kMult));
    EXPECT_FALSE(config.GetRangeProfileConfig().isSet);
    EXPECT_FALSE(config.ParseRangeDopplerConfig(reader));
}

ConfigData IntValue(int32_t v) {
    return ConfigData::Int(v);
}
ConfigData DoubleValue(double v) {
    return ConfigData::Double(v);
}

// Compares a reported default map with the expected one: same size, each name present with the
// same type, ints and doubles by value, and array defaults only by being empty.
void ExpectDefaults(const ParameterMap& reported, const ParameterMap& expected) {
    ASSERT_EQ(reported.size(), expected.size());
    for (const auto& [name, value] : expected) {
        const auto found = reported.find(name);
        ASSERT_NE(found, reported.end()) << name;
        EXPECT_EQ(found->second.type, value.type) << name;
        if (value.type == ConfigData::kTypeInt) {
            EXPECT_EQ(found->second.intValue, value.intValue) << name;
        } else if (value.type == ConfigData::kTypeDouble) {
            EXPECT_DOUBLE_EQ(found->second.doubleValue, value.doubleValue) << name;
        } else {
            EXPECT_EQ(found->second.count, 0u) << name;
        }
    }
}

TEST(ConfigurationBase, AbsentOptionalParametersAreReportedWithTheTakenDefaults) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    // Range_NFFT is removed so it shows among the range-profile defaults with its taken value of 2
    // · N, 512.
    reader.Remove("Range_NFFT");
    ConfigurationBase config;
    ASSERT_EQ(ParseDownTo(config, reader, Levels::kTargetTracker), Levels::kTargetTracker)
        << ServerReasonText::Fill(config.GetErrorReason());
    const std::vector<ParameterMap> calls = reader.DefaultCalls();
    // One map per level from range profile to tracker, in chain order; each must hold exactly the
    // listed names.
    ASSERT_EQ(calls.size(), 4u);
    ExpectDefaults(calls[0], {{"Range_NFFT", IntValue(2 * kN)},
                              {"Range_IniN", IntValue(0)},
                              {"Range_WinType", IntValue(0)},
                              {"RP_Mult", IntValue(kMult)},
                              {"Range_RMin", DoubleValue(0.0)},
                              {"Range_RMax", DoubleValue(100000.0)},
                              {"RP_SortOutput", IntValue(0)}});
    ExpectDefaults(calls[1], {{"Vel_NFFT", IntValue(64)},
                              {"Vel_WinType", IntValue(0)},
                              {"RD_BufSiz", IntValue(2)},
                              {"Range_SubtractMean", IntValue(0)}});
    ExpectDefaults(calls[2], {{"Ang_NFFT", IntValue(512)},
                              {"Thres_Old", DoubleValue(0.95)},
                              {"Thres_Mult", DoubleValue(2.0)},
                              {"Thres_VelMin", DoubleValue(-1000.0)},
                              {"Thres_VelMax", DoubleValue(1000.0)},
                              {"Thres_UseVel", IntValue(1)},
                              {"DL_NumDetections", IntValue(100)},
                              {"DL_SortAsc", IntValue(0)},
                              {"DL_BufSiz", IntValue(2)},
                              {"DL_Mode", IntValue(0)},
                              {"Ang_Interpolate", IntValue(0)},
                              {"Ang_Flip", IntValue(0)},
                              {"Thres_Range1", DoubleValue(0.0)},
                              {"Thres_Range2", DoubleValue(0.0)},
                              {"Thres_Mult2", DoubleValue(0.0)}});
    // TT_Areas is expected as an empty double array.
    ConfigData emptyArray;
    emptyArray.type = ConfigData::kTypeDoubleArray;
    ExpectDefaults(calls[3],
                   {{"Track_SigmaX", DoubleValue(0.05)},  {"Track_SigmaY", DoubleValue(0.05)},
                    {"Track_dT", DoubleValue(0.1)},       {"Track_VarX", DoubleValue(0.05)},
                    {"Track_VarY", DoubleValue(0.05)},    {"Track_VarVel", DoubleValue(0.02)},
                    {"TT_MaxHist", IntValue(0)},          {"TT_NumDetections", IntValue(100)},
                    {"TT_NumTracks", IntValue(10)},       {"TT_HistLen", IntValue(100)},
                    {"TT_ExcludeVel", IntValue(0)},       {"TT_Vel_UseRange", IntValue(1)},
                    {"TT_Vel_Min", DoubleValue(-1000.0)}, {"TT_Vel_Max", DoubleValue(1000.0)},
                    {"Track_MinVarX", DoubleValue(0.0)},  {"Track_MinVarY", DoubleValue(0.0)},
                    {"TT_BufSiz", IntValue(2)},           {"TT_RemCnt", IntValue(15)},
                    {"TT_UseAreas", IntValue(0)},         {"TT_Areas", emptyArray},
                    {"TT_OutputCluster", IntValue(0)},    {"TT_ClusterSize", IntValue(10)}});
    // The parsed blocks carry the same values.
    EXPECT_EQ(config.GetRangeProfileConfig().NFFT, 2 * kN);
    EXPECT_EQ(config.GetRangeDopplerConfig().NFFT, 64);
    const TargetTrackerConfig& tt = config.GetTargetTrackerConfig();
    // maxHist follows the TT_HistLen default and numTargets the TT_NumDetections default. A
    // detection frame is 8 · NrChn + 20, 52 for four channels.
    EXPECT_EQ(tt.maxHist, 100);
    EXPECT_EQ(tt.numTargets, 100);
    EXPECT_EQ(tt.detectionFrameSize, 8 * kNrChn + 20);
    // Two words per detection slot while TT_OutputCluster is 0.
    EXPECT_EQ(tt.wordsPerSlot, 2);
    EXPECT_TRUE(tt.transform.isIdentity());
    EXPECT_FALSE(tt.hasMinVar);
}

TEST(ConfigurationBase, GivenParametersAreNotReported) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    // Every range-profile option is given, so the first default map must be empty.
    reader.SetInt("RP_Mult", kMult);
    reader.SetInt("Range_IniN", 10);
    reader.SetInt("Range_WinType", 3);
    reader.SetDouble("Range_RMin", 1.0);
    reader.SetDouble("Range_RMax", 10.0);
    reader.SetInt("RP_SortOutput", 1);
    ConfigurationBase config;
    ASSERT_TRUE(config.ParseRangeProfileConfig(reader, kN, kNrChn, kMult));
    EXPECT_TRUE(reader.DefaultCalls().at(0).empty());
    const RangeProfileConfig& rp = config.GetRangeProfileConfig();
    EXPECT_EQ(rp.iniN, 10);
    EXPECT_EQ(rp.winType, 0);  // always Hanning
    EXPECT_TRUE(rp.sortOutput);
    EXPECT_EQ(rp.Mult, kMult);
    // The last channel's calibration entry reads 1 + 0i with the typical values.
    ASSERT_NE(rp.cal, nullptr);
    EXPECT_EQ(rp.cal[kNrChn - 1], std::complex<float>(1.0f, 0.0f));
}

TEST(ConfigurationBase, ThresholdOddities) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    // Thres_Old 1.5 is replaced by 0.95 and reported as a default though it was given.
    // Thres_Range1 -1 stays out of the report.
    reader.SetDouble("Thres_Old", 1.5);
    reader.SetDouble("Thres_Range1", -1.0);
    ConfigurationBase config;
    ASSERT_EQ(ParseDownTo(config, reader, Levels::kDetectionList), Levels::kDetectionList);
    const ParameterMap reported = reader.DefaultCalls().at(2);
    EXPECT_DOUBLE_EQ(reported.at("Thres_Old").doubleValue, 0.95);
    EXPECT_EQ(reported.count("Thres_Range1"), 0u);
    const DetectionListConfig& dl = config.GetDetectionListConfig();
    // oneMinusOldMult comes from the replacing 0.95, not from 1.5.
    EXPECT_DOUBLE_EQ(dl.oldMult, 0.95);
    EXPECT_DOUBLE_EQ(dl.oneMinusOldMult, 1.0 - 0.95);
    // range1 kept the last range; snapped to its bin, the last one, it is the larger threshold.
    EXPECT_EQ(dl.range2Bin, dl.rangeCount - 1);
    EXPECT_DOUBLE_EQ(dl.range2, dl.rangeLast);
    EXPECT_EQ(dl.range1Bin, 0);
}

TEST(ConfigurationBase, TrackerAreasAndMinimumVariances) {
    // Areas come in groups of six values. Twelve values make 2 areas, while 7 values or an empty
    // array make none and leave TT_Areas reported as a default.
    struct Case {
        std::vector<double> areas;
        int32_t numAreas;
    } cases[] = {{std::vector<double>(7, 1.0), 0}, {std::vector<double>(12, 2.0), 2}, {{}, 0}};
    for (const Case& c : cases) {
        FakeConfigReader reader;
        FillTypicalParameters(reader, kNrChn);
        reader.SetDoubles("TT_Areas", c.areas);
        reader.SetDouble("Track_MinVarY", 0.3);
        reader.SetInt("TT_HistLen", 50);
        ConfigurationBase config;
        ASSERT_EQ(ParseDownTo(config, reader, Levels::kTargetTracker), Levels::kTargetTracker)
            << ServerReasonText::Fill(config.GetErrorReason());
        const TargetTrackerConfig& tt = config.GetTargetTrackerConfig();
        EXPECT_EQ(tt.numAreas, c.numAreas);
        EXPECT_EQ(tt.areas != nullptr, c.numAreas > 0);
        if (c.numAreas > 0) {
            // Index 11 is the last value of the second area.
            EXPECT_FLOAT_EQ(tt.areas[11], 2.0f);
        }
        EXPECT_EQ(reader.DefaultCalls().at(3).count("TT_Areas"), c.numAreas > 0 ? 0u : 1u);
        EXPECT_TRUE(tt.hasMinVar);
        EXPECT_FLOAT_EQ(tt.minVarY, 0.3f);
        // Only Track_MinVarY is given; hasMinVar is still set and minVarX falls back to varX.
        EXPECT_FLOAT_EQ(tt.minVarX, tt.varX);
        EXPECT_EQ(tt.maxHist, 50);  // TT_HistLen itself, not twice it
    }
}

TEST(ConfigurationBase, OutputClusterWidensDetectionSlots) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    reader.SetInt("TT_OutputCluster", 1);
    reader.SetDouble("Track_MinVarX", 0.2);
    ConfigurationBase config;
    ASSERT_EQ(ParseDownTo(config, reader, Levels::kTargetTracker), Levels::kTargetTracker);
    const TargetTrackerConfig& tt = config.GetTargetTrackerConfig();
    // With TT_OutputCluster set, each slot holds 2 · NrChn + 6 words, 14 for four channels,
    // instead of 2.
    EXPECT_EQ(tt.wordsPerSlot, 2 * kNrChn + 6);
    EXPECT_TRUE(tt.hasMinVar);
    EXPECT_FLOAT_EQ(tt.minVarX, 0.2f);
    EXPECT_FLOAT_EQ(tt.minVarY, tt.varY);
}

TEST(ConfigurationBase, ResultHoldersGetTheLevelAxes) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    reader.SetDouble("Range_RMax", 10.0);
    ConfigurationBase config;
    ASSERT_EQ(ParseDownTo(config, reader, Levels::kTargetTracker), Levels::kTargetTracker);
    // These are the axes from the parse, against which each holder's ranges are compared.
    double rFirst, rLast, vFirst, vLast, mapFirst, mapLast;
    uint32_t rCount, vCount;
    config.GetRangeAxis(rFirst, rLast, rCount);
    config.GetRangeDopplerAxes(mapFirst, mapLast, vFirst, vLast, vCount);

    double min, max;
    uint32_t count;
    // The buffer size is N · NrChn · Mult · 2, 8192 bytes, and the Y range spans the int16 values.
    auto raw = config.CreateRawData(nullptr, nullptr, kN, kNrChn, kMult, kN * kNrChn * kMult * 2);
    ASSERT_TRUE(raw && raw->IsAllocated());
    raw->GetXRange(min, max, count);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, kN - 1.0);
    EXPECT_EQ(count, uint32_t(kN));
    raw->GetYRange(min, max, count);
    EXPECT_EQ(min, -32768.0);
    EXPECT_EQ(max, 32767.0);
    EXPECT_EQ(count, 65536u);

    auto rp = config.CreateRangeProfileData(nullptr, nullptr, kN, kNrChn, kMult, 1024);
    ASSERT_TRUE(rp && rp->IsAllocated());
    EXPECT_EQ(rp->GetType(), 1);
    rp->GetXRange(min, max, count);
    EXPECT_EQ(min, rFirst);
    EXPECT_EQ(max, rLast);
    EXPECT_EQ(count, rCount);
    // A range profile carries no Y axis: both ends and the count are 0.
    rp->GetYRange(min, max, count);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 0.0);
    EXPECT_EQ(count, 0u);

    auto rd = config.CreateRangeDopplerData(nullptr, nullptr, kN, kNrChn, kMult, 1024);
    ASSERT_TRUE(rd);
    // On the map, X is velocity and Y is range.
    rd->GetXRange(min, max, count);
    EXPECT_EQ(min, vFirst);
    EXPECT_EQ(max, vLast);
    EXPECT_EQ(count, vCount);
    rd->GetYRange(min, max, count);
    EXPECT_EQ(min, mapFirst);
    EXPECT_EQ(max, mapLast);
    EXPECT_EQ(count, uint32_t(config.GetRangeDopplerConfig().rangeCount));

    auto dl = config.CreateDetectionListData(nullptr, nullptr, kN, kNrChn, kMult, 1024);
    ASSERT_TRUE(dl);
    // The detection list uses the same axes; only some of their ends are compared here.
    dl->GetXRange(min, max, count);
    EXPECT_EQ(min, vFirst);
    EXPECT_EQ(count, vCount);
    dl->GetYRange(min, max, count);
    EXPECT_EQ(max, rLast);
    EXPECT_EQ(count, rCount);

    auto tt = config.CreateTargetTrackerData(nullptr, nullptr, kN, kNrChn, kMult, 1024);
    ASSERT_TRUE(tt);
    uint32_t n, nrChn, mult, extra, bytes;
    double sizes[3] = {};
    // Three sizes fit: 10 tracks, 100 history entries and 2 words per slot, the tracker defaults.
    // With room for only two, GetFormat returns 0.
    EXPECT_EQ(tt->GetFormat(n, nrChn, mult, extra, bytes, 3, sizes), 3);
    EXPECT_EQ(sizes[0], 10.0);
    EXPECT_EQ(sizes[1], 100.0);
    EXPECT_EQ(sizes[2], 2.0);
    EXPECT_EQ(tt->GetFormat(n, nrChn, mult, extra, bytes, 2, sizes), 0);
    EXPECT_EQ(bytes, 1024u);

    // A new holder replaces the stored one.
    auto again = config.CreateRangeProfileData(nullptr, nullptr, kN, kNrChn, kMult, 1024);
    EXPECT_NE(again, rp);
    EXPECT_EQ(config.GetRangeProfileData(), again);
    // A use_count of 1 shows the config released the old holder, leaving only this test's
    // reference.
    EXPECT_EQ(rp.use_count(), 1);
}

TEST(ConfigurationBase, AllocateFrameBuffersSizesRingAndOutputs) {
    FrameRing ring;
    FrameBuffer output;
    FrameBuffer extra;
    ring.frameSize = 100;
    extra.size = 64;
    // Ring frames are multiple × count, 4 × 2 = 8, and the output holds multiple frames, 4 × 100 =
    // 400 bytes. extra keeps its size of 64 and is allocated because the last argument is true.
    ASSERT_TRUE(ConfigurationBase::AllocateFrameBuffers(4, 2, ring, output, extra, true));
    EXPECT_EQ(ring.frameCount, 8u);
    EXPECT_EQ(ring.multiple, 4u);
    EXPECT_EQ(output.size, 400u);
    EXPECT_TRUE(ring.data && output.data && extra.data);
    EXPECT_EQ(extra.size, 64u);

    FrameBuffer untouched;
    // With false, extra is left unallocated.
    EXPECT_TRUE(ConfigurationBase::AllocateFrameBuffers(1, 1, ring, output, untouched, false));
    EXPECT_FALSE(untouched.data);

    // Refused inputs: any zero, a frame count of 2^16 × 2^16 = 2^32, and frames of 2^31 bytes
    // whose output reaches 2^32. The ring's data stays null in each case.
    struct Case {
        uint32_t multiple, count, frameSize;
    } refused[] = {{0, 2, 100}, {4, 0, 100}, {4, 2, 0}, {1u << 16, 1u << 16, 1}, {2, 2, 1u << 31}};
    for (const Case& c : refused) {
        FrameRing r;
        r.frameSize = c.frameSize;
        EXPECT_FALSE(
            ConfigurationBase::AllocateFrameBuffers(c.multiple, c.count, r, output, extra, true))
            << c.multiple << " " << c.count << " " << c.frameSize;
        EXPECT_FALSE(r.data);
    }
}

TEST(ConfigurationBase, ReadRangeAxisForClients) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    reader.Remove("Range_NFFT");
    // RP_Mult 8 differs from the Mult of 4 the parse below takes; ReadRangeAxis passes it through
    // in mult.
    reader.SetInt("RP_Mult", 8);
    reader.SetInt("RP_SortOutput", 1);
    double first = -1, last = -1;
    uint32_t count = 7, mult = 3;
    bool sorted = false;
    ConfigurationBase::ReadRangeAxis(reader, kN, first, last, count, mult, sorted);
    ConfigurationBase config;
    // RP_Mult is set back to 4 before parsing, since a differing RP_Mult makes the range profile
    // refuse with -3.
    reader.SetInt("RP_Mult", 4);
    ASSERT_TRUE(config.ParseRangeProfileConfig(reader, kN, kNrChn, 4));
    double pFirst, pLast;
    uint32_t pCount;
    config.GetRangeAxis(pFirst, pLast, pCount);
    EXPECT_EQ(first, pFirst);
    EXPECT_EQ(last, pLast);
    EXPECT_EQ(count, pCount);
    // With Range_NFFT removed and defaulting to 2 · N = 512, the axis has N + 1 = 257 bins.
    EXPECT_EQ(count, uint32_t(kN + 1));
    EXPECT_EQ(mult, 8u);
    EXPECT_TRUE(sorted);
    EXPECT_EQ(reader.DefaultCalls().size(), 1u);  // only the parse reported

    FakeConfigReader noFs;
    FillTypicalParameters(noFs, kNrChn);
    noFs.Remove("fs");
    // Without fs, the axis comes back as zeros and sorted as false, while mult still reads 8.
    ConfigurationBase::ReadRangeAxis(noFs, kN, first, last, count, mult, sorted);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(last, 0.0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(mult, 8u);
    EXPECT_FALSE(sorted);

    // Values a client may send that have no axis give zero outputs, never a fault.
    const std::function<void(FakeConfigReader&)> broken[] = {
        [](FakeConfigReader& r) { r.SetDouble("fs", 0.0); },
        [](FakeConfigReader& r) { r.SetDouble("fStop", 76e9); },
        [](FakeConfigReader& r) { r.SetInt("Range_NFFT", -8); },
        [](FakeConfigReader& r) { r.SetDouble("Range_RMin", std::nan("")); },
    };
    for (const auto& change : broken) {
        FakeConfigReader r;
        FillTypicalParameters(r, kNrChn);
        change(r);
        ConfigurationBase::ReadRangeAxis(r, kN, first, last, count, mult, sorted);
        EXPECT_TRUE(std::isfinite(first) && std::isfinite(last));
        // The count stays at most N + 1 whatever the broken value.
        EXPECT_LE(count, uint32_t(kN + 1));
    }
}

TEST(ConfigurationBase, ReadVelocityAxisNumDetectionsAndTrackerSizes) {
    FakeConfigReader reader;
    FillTypicalParameters(reader, kNrChn);
    reader.Remove("Np");
    double first = 0, last = 0;
    uint32_t count = 0;
    // Np is removed and Vel_NFFT is absent, so count is 0.
    ConfigurationBase::ReadVelocityAxis(reader, first, last, count);
    EXPECT_EQ(count, 0u);
    // With Vel_NFFT given, the axis has 64 bins even without Np.
    reader.SetInt("Vel_NFFT", 64);
    ConfigurationBase::ReadVelocityAxis(reader, first, last, count);
    EXPECT_EQ(count, 64u);
    // The ends are -32 and +31 steps of about 0.20416 m/s.
    EXPECT_NEAR(first, -6.532971251985352, 1e-9);
    EXPECT_NEAR(last, 6.3288159003608095, 1e-9);

    uint32_t detections = 0;
    // ReadNumDetections gives 100 while DL_NumDetections is absent, then the given value.
    ConfigurationBase::ReadNumDetections(reader, detections);
    EXPECT_EQ(detections, 100u);
    reader.SetInt("DL_NumDetections", 20);
    ConfigurationBase::ReadNumDetections(reader, detections);
    EXPECT_EQ(detections, 20u);

    uint32_t numDetections, words, tracks, hist;
    // The defaults are 100 detections, 2 words, 10 tracks and 100 history entries. With
    // TT_OutputCluster set, words become 2 · NrChn + 6 = 14.
    ConfigurationBase::ReadTrackerSizes(reader, kNrChn, numDetections, words, tracks, hist);
    EXPECT_EQ(numDetections, 100u);
    EXPECT_EQ(words, 2u);
    EXPECT_EQ(tracks, 10u);
    EXPECT_EQ(hist, 100u);
    reader.SetInt("TT_OutputCluster", 1);
    reader.SetInt("TT_NumTracks", 5);
    reader.SetInt("TT_HistLen", 20);
    reader.SetInt("TT_NumDetections", 30);
    ConfigurationBase::ReadTrackerSizes(reader, kNrChn, numDetections, words, tracks, hist);
    EXPECT_EQ(numDetections, 30u);
    EXPECT_EQ(words, 14u);
    EXPECT_EQ(tracks, 5u);
    EXPECT_EQ(hist, 20u);
    // None of the Read helpers reports defaults to the reader.
    EXPECT_TRUE(reader.DefaultCalls().empty());
}

}  // namespace
