/*
 * Checks the fixed table of configuration parameters and the per-level listings built from it. The
 * first test pins every row by position, name, type code, default and description, and also checks
 * that lookup by name reaches each row while an unknown name gives null. The level lists are
 * checked as four slices of the table: 14 + 6 + 15 + 22 = 57 rows, which leaves TT_OutputCluster
 * and TT_ClusterSize outside all of them. The GetFileParams tests show that each call replaces the
 * output map with exactly its level's entries, keeps given values of the right type, falls back to
 * row defaults otherwise, and derives some zero defaults from other values.
 */
#include "computation/ConfigurationBase.h"
#include "computation/ParameterTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Collects the name of each of the first count entries; every pointer in that range is
// dereferenced, so count must not exceed the list and no entry may be null.
std::vector<std::string> Names(const ConfigParameter* const* list, uint32_t count) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(list[i]->name);
    return names;
}

TEST(ParameterTable, HoldsTheFiftyNineRowsInOrder) {
    // An assertion rather than an expectation, so the rows[58] access and the fixed-size loops
    // below never run on a shorter table.
    ASSERT_EQ(ParameterTable::kRowCount, 59u);
    const ConfigParameter* rows = ParameterTable::Rows();
    EXPECT_EQ(rows[0].name, "FuSca");
    EXPECT_EQ(rows[58].name, "TT_ClusterSize");
    // Inserting all names into a set and getting 59 back proves that no two rows share a name,
    // which lookup by name relies on.
    std::set<std::string> unique;
    for (uint32_t i = 0; i < ParameterTable::kRowCount; ++i)
        unique.insert(rows[i].name);
    EXPECT_EQ(unique.size(), 59u);

    // Type codes 1 and 3 carry a scalar default in value; for code 5 the value column is 0 and is
    // never compared.
    struct Row {
        const char* name;
        int32_t type;
        double value;
        const char* description;
    } expected[] = {
        {"FuSca", 3, 0.0, ""},
        {"fStrt", 3, 0.0, ""},
        {"fStop", 3, 0.0, ""},
        {"TRampUp", 3, 0.0, ""},
        {"fs", 3, 0.0, ""},
        {"CalRe", 5, 0, "array of <NrChn> elements"},
        {"CalIm", 5, 0, "array of <NrChn> elements"},
        {"Range_NFFT", 1, 0, "NFFT of range profile"},
        {"Range_IniN", 1, 0, "[optional]"},
        {"Range_WinType", 1, 0, "[optional] 0=HANNING"},
        {"RP_Mult", 1, 0, "[optional] how many frames to compute at once"},
        {"Range_RMin", 3, 0.0, "[optional] minimum range"},
        {"Range_RMax", 3, 100000.0, "[optional] maximum range"},
        {"RP_SortOutput", 1, 0, "[optional] 0 = keep frame order, 1 = sort by channel"},
        {"Tp", 3, 0.0, ""},
        {"Np", 1, 0, ""},
        {"Vel_NFFT", 1, 0, ""},
        {"Vel_WinType", 1, 0, ""},
        {"RD_BufSiz", 1, 2, "[optional]"},
        {"Range_SubtractMean", 1, 0, "[optional] 0 = no subtraction, 1 = subtract mean"},
        {"Ang_NFFT", 1, 512, "[optional] default = 512"},
        {"Thres_Old", 3, 0.95, "[optional] default = 0.95"},
        {"Thres_Mult", 3, 2.0, "[optional] default = 2"},
        {"Thres_VelMin", 3, -1000.0, "[optional] default = min"},
        {"Thres_VelMax", 3, 1000.0, "[optional] default = max"},
        {"Thres_UseVel", 1, 1, "[optional] default = true"},
        {"DL_NumDetections", 1, 100, "[optional] number of sent targets, default = 100"},
        {"DL_SortAsc", 1, 0,
         "[optional] sort targets in ascending order of range? default = false"},
        {"DL_BufSiz", 1, 2, "[optional] default = 2"},
        {"DL_Mode", 1, 0, "[optional] ignored, as currently only one mode is available"},
        {"Ang_Interpolate", 1, 0, "[optional] 0 = no interpolation, 1 = interpolate angles"},
        {"Ang_Flip", 1, 0, "[optional] 0 = no flip, 1 = flip angles"},
        {"Thres_Range1", 3, 0.0, "[optional] "},
        {"Thres_Range2", 3, 0.0, "[optional] "},
        {"Thres_Mult2", 3, 0.0, "[optional] "},
        {"Track_SigmaX", 3, 0.05, "[optional] default = 0.05"},
        {"Track_SigmaY", 3, 0.05, "[optional] default = 0.05"},
        {"Track_dT", 3, 0.1, "[optional] default = 0.1"},
        {"Track_VarX", 3, 0.05, "[optional] default = 0.05"},
        {"Track_VarY", 3, 0.05, "[optional] default = 0.05"},
        {"Track_VarVel", 3, 0.02, "[optional] default = 0.02"},
        {"TT_MaxHist", 1, 0,
         "[optional] max number of history entries for each track, default = TT_HistLen"},
        {"TT_NumDetections", 1, 100,
         "[optional] number of history entries for each track, default = 100"},
        {"TT_NumTracks", 1, 10, "[optional] number of sent tracks, default = 10"},
        {"TT_HistLen", 1, 100,
         "[optional] number of history entries for each track, default = 100"},
        {"TT_ExcludeVel", 1, 0, "[optional] exclude targets based on velocity? default = false"},
        {"TT_Vel_UseRange", 1, 1,
         "[optional] used when excludeVelocity = true; true: use targets within the given "
         "velocity range; false: exlude targets within the range, default = false"},
        {"TT_Vel_Min", 3, -1000.0,
         "[optional] used when excludeVelocity = true; min velocity, default = -1000000"},
        {"TT_Vel_Max", 3, 1000.0,
         "[optional] used when excludeVelocity = true; max velocity, default =  1000000"},
        {"TT_BufSiz", 1, 2, "[optional] default = 2"},
        {"TT_Areas", 5, 0,
         "[optional] area for targets given as minX, maxX, minY, maxY, minVel and maxVel"},
        {"TT_NumAreas", 1, 0, "[optional] number of defined areas"},
        {"TT_UseAreas", 1, 0,
         "[optional] exclude (false) or include (true) targets within the given areas (if no "
         "areas are given, all targets, except for those filtered by the velocity settings, are "
         "included, default = false"},
        {"Track_HasMinVar", 1, 0, ""},
        {"Track_MinVarX", 3, 0.0, ""},
        {"Track_MinVarY", 3, 0.0, ""},
        {"TT_RemCnt", 1, 15, ""},
        {"TT_OutputCluster", 1, 0, "[optional] output the currently clustered detections"},
        {"TT_ClusterSize", 1, 10, ""},
    };
    // Every row, in table order, byte for byte.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), 59u);
    // Names are matched by index, but every other field is read through Find, so one pass checks
    // both the order and the lookup; the message reports the 1-based row number.
    for (uint32_t i = 0; i < ParameterTable::kRowCount; ++i) {
        const Row& row = expected[i];
        EXPECT_EQ(rows[i].name, row.name) << "row " << i + 1;
        const ConfigParameter* found = ParameterTable::Find(row.name);
        // Stops this test before a null result would be dereferenced on the next line.
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->value.type, row.type) << row.name;
        if (row.type == 1) {
            // Integer defaults are held as double here and cast back, so e.g. -1000.0 and 100
            // compare exactly.
            EXPECT_EQ(found->value.intValue, static_cast<int32_t>(row.value));
        } else if (row.type == 3) {
            EXPECT_DOUBLE_EQ(found->value.doubleValue, row.value);
        }
        // Every table row, including the array-typed ones, starts with no array data, a zero count
        // and no display text.
        EXPECT_TRUE(found->value.data.empty());
        EXPECT_EQ(found->value.count, 0u);
        EXPECT_TRUE(found->value.displayText.empty());
        EXPECT_EQ(found->description, row.description) << row.name;
    }
    EXPECT_EQ(ParameterTable::Find("NoSuchName"), nullptr);
}

TEST(ParameterTable, LevelListsSplitTheTable) {
    const auto rp = Names(ParameterTable::RangeProfileList(), ParameterTable::kRangeProfileCount);
    const auto rd = Names(ParameterTable::RangeDopplerList(), ParameterTable::kRangeDopplerCount);
    const auto dl = Names(ParameterTable::DetectionListList(), ParameterTable::kDetectionListCount);
    const auto tt = Names(ParameterTable::TargetTrackerList(), ParameterTable::kTargetTrackerCount);
    // The range-profile list is rows 1 to 14 of the table, from FuSca through RP_SortOutput.
    EXPECT_EQ(rp.size(), 14u);
    EXPECT_EQ(rp.front(), "FuSca");
    EXPECT_EQ(rp.back(), "RP_SortOutput");
    // The range-Doppler list is compared in full: rows 15 to 20, in table order.
    EXPECT_EQ(rd, (std::vector<std::string>{"Tp", "Np", "Vel_NFFT", "Vel_WinType", "RD_BufSiz",
                                            "Range_SubtractMean"}));
    // Rows 21 to 35 form the detection list, and rows 36 to 57 the tracker list checked just
    // below.
    EXPECT_EQ(dl.size(), 15u);
    EXPECT_EQ(dl.front(), "Ang_NFFT");
    EXPECT_EQ(dl.back(), "Thres_Mult2");
    EXPECT_EQ(tt.size(), 22u);
    EXPECT_EQ(tt.front(), "Track_SigmaX");
    EXPECT_EQ(tt.back(), "TT_RemCnt");
}

TEST(FileParams, RangeProfileListingDerivesNfftAndMult) {
    ParameterMap given;
    given["Range_NFFT"] = ConfigData::Int(0);
    given["fs"] = ConfigData::Double(2e6);
    given["Other"] = ConfigData::Int(5);
    ParameterMap out;
    // A pre-existing entry must vanish, which shows that out is emptied before it is filled.
    out["Stale"] = ConfigData::Int(1);
    EXPECT_TRUE(ConfigurationBase::GetFileParamsRP(given, out, 256, 4));
    EXPECT_EQ(out.size(), 14u);
    EXPECT_EQ(out.count("Stale"), 0u);
    EXPECT_EQ(out.count("Other"), 0u);
    // A given Range_NFFT of 0 is replaced by a derived value; with 256 passed in, the result is
    // 512.
    EXPECT_EQ(out["Range_NFFT"].intValue, 512);
    // RP_Mult's table default is 0, and when no RP_Mult is given the call fills in the 4 passed as
    // its last argument.
    EXPECT_EQ(out["RP_Mult"].intValue, 4);
    EXPECT_DOUBLE_EQ(out["fs"].doubleValue, 2e6);
    // Range_RMax was not given, so its row default of 100000 is used.
    EXPECT_DOUBLE_EQ(out["Range_RMax"].doubleValue, 100000.0);
    EXPECT_EQ(out["CalRe"].type, ConfigData::kTypeDoubleArray);

    // A value of another type is replaced by the row default (and then derived).
    given["Range_NFFT"] = ConfigData::Double(1024.0);
    given["RP_Mult"] = ConfigData::Int(8);
    // The output map from the first call is reused and rebuilt; the return value is not checked
    // here.
    ConfigurationBase::GetFileParamsRP(given, out, 256, 4);
    EXPECT_EQ(out["Range_NFFT"].type, ConfigData::kTypeInt);
    EXPECT_EQ(out["Range_NFFT"].intValue, 512);
    // A given RP_Mult of the right type wins over the 4 passed as an argument.
    EXPECT_EQ(out["RP_Mult"].intValue, 8);
}

TEST(FileParams, RangeDopplerListingWithoutAttributes) {
    ParameterMap out;
    // An empty given map yields all six range-Doppler entries with their row defaults, e.g.
    // RD_BufSiz 2.
    EXPECT_TRUE(ConfigurationBase::GetFileParamsRD(ParameterMap(), out));
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out["Tp"].doubleValue, 0.0);
    EXPECT_EQ(out["Np"].intValue, 0);
    EXPECT_EQ(out["Vel_NFFT"].intValue, 0);
    EXPECT_EQ(out["Vel_WinType"].intValue, 0);
    EXPECT_EQ(out["RD_BufSiz"].intValue, 2);
    EXPECT_EQ(out["Range_SubtractMean"].intValue, 0);

    ParameterMap given{{"Np", ConfigData::Int(32)}};
    ConfigurationBase::GetFileParamsRD(given, out);
    // With Vel_NFFT left at its default of 0, it is derived from Np: Np 32 gives 64, while Np 0
    // above left it at 0.
    EXPECT_EQ(out["Vel_NFFT"].intValue, 64);
}

TEST(FileParams, DetectionListAndTrackerListings) {
    ParameterMap out;
    // One given map serves both calls, so each listing takes only the keys it knows.
    ParameterMap given{{"Thres_Mult2", ConfigData::Double(3.5)},
                       {"TT_HistLen", ConfigData::Int(40)},
                       {"TT_OutputCluster", ConfigData::Int(1)}};
    EXPECT_TRUE(ConfigurationBase::GetFileParamsDL(given, out));
    EXPECT_EQ(out.size(), 15u);
    EXPECT_DOUBLE_EQ(out["Thres_Mult2"].doubleValue, 3.5);
    EXPECT_EQ(out["Ang_NFFT"].intValue, 512);

    EXPECT_TRUE(ConfigurationBase::GetFileParamsTT(given, out));
    // Exactly 22 entries after the tracker call, so the 15 detection entries from the previous
    // call are gone.
    EXPECT_EQ(out.size(), 22u);
    // The two trailing table rows stay out of the tracker listing even when a value for them is
    // given.
    EXPECT_EQ(out.count("TT_OutputCluster"), 0u);
    EXPECT_EQ(out.count("TT_ClusterSize"), 0u);
    EXPECT_EQ(out["TT_MaxHist"].intValue, 80);  // twice TT_HistLen in the listing
    EXPECT_EQ(out["TT_NumAreas"].intValue, 0);
}

}  // namespace
