// A parameter's rule (ParameterTable) is the one its level refuses by: every value that breaks
// a row's rule is refused by the level's parse, in the words the rule gives it, and the window's
// fields state and apply the same rule. FuSca 0 is refused with its own reason.
#include "computation/ConfigurationBase.h"
#include "computation/ParameterTable.h"
#include "public/Levels.h"
#include "public/ServerReasonText.h"
#include "support/FakeConfigReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRulesN = 256;
constexpr int32_t kRulesNrChn = 4;
constexpr int32_t kRulesMult = 4;

using Kind = ParameterRule::Kind;

// A value of the row's type that breaks its rule.
ConfigData Breaking(const ConfigParameter& row) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (row.rule.kind) {
        case Kind::kAtLeast:
            return ConfigData::Int(row.rule.least - 1);
        case Kind::kNotZero:
            return ConfigData::Double(0.0);
        case Kind::kFinite:
            return ConfigData::Double(nan);
        case Kind::kSingle:
            // An array holds it first, in as many elements as its level reads (areas in sixes).
            return row.value.type == ConfigData::kTypeDoubleArray
                       ? ConfigData::DoubleArray({1e300, 1, 1, 1, 1, 1})
                       : ConfigData::Double(1e300);
        case Kind::kUnit:
            return ConfigData::Double(1.5);
        case Kind::kAny:
            break;
    }
    return ConfigData();
}

// The level's lead for a refused value of its parameters.
Reason Invalid(uint32_t level, const Reason& why) {
    switch (level) {
        case Levels::kRangeProfile:
            return Reason::Of<ReasonId::kInvalidRangeProfile>(why);
        case Levels::kRangeDoppler:
            return Reason::Of<ReasonId::kInvalidRangeDoppler>(why);
        case Levels::kDetectionList:
            return Reason::Of<ReasonId::kInvalidDetectionList>(why);
        default:
            return Reason::Of<ReasonId::kInvalidTargetTracker>(why);
    }
}

TEST(ParameterRulesTest, EveryRowsRuleIsTheOneItsLevelRefusesBy) {
    const struct {
        uint32_t level;
        const ConfigParameter* const* rows;
        uint32_t count;
    } levels[] = {
        {Levels::kRangeProfile, ParameterTable::RangeProfileList(),
         ParameterTable::kRangeProfileCount},
        {Levels::kRangeDoppler, ParameterTable::RangeDopplerList(),
         ParameterTable::kRangeDopplerCount},
        {Levels::kDetectionList, ParameterTable::DetectionListList(),
         ParameterTable::kDetectionListCount},
        {Levels::kTargetTracker, ParameterTable::TargetTrackerList(),
         ParameterTable::kTargetTrackerCount},
    };
    int ruled = 0;
    for (const auto& level : levels) {
        for (uint32_t i = 0; i < level.count; ++i) {
            const ConfigParameter& row = *level.rows[i];
            if (row.rule.kind == Kind::kAny) {
                continue;
            }
            ++ruled;
            SCOPED_TRACE(row.name);
            const ConfigData breaking = Breaking(row);
            const Reason refused = ParameterTable::Refusal(row, breaking);
            ASSERT_FALSE(refused.Empty());
            FakeConfigReader reader;
            FillTypicalParameters(reader, kRulesNrChn);
            reader.Set(row.name, breaking);
            ConfigurationBase config;
            const uint32_t parsed = config.ParseLevels(reader, Levels::kTargetTracker, kRulesN,
                                                       kRulesNrChn, kRulesMult);
            if (row.rule.kind == Kind::kUnit) {
                // Not refused: the level takes its default instead.
                EXPECT_EQ(parsed, Levels::kTargetTracker);
                EXPECT_EQ(config.GetDetectionListConfig().oldMult, row.value.doubleValue);
                continue;
            }
            EXPECT_EQ(parsed, level.level - 1);
            const std::string said = ServerReasonText::Fill(config.GetErrorReason());
            EXPECT_NE(said.find(row.name), std::string::npos) << said;
            // Range_IniN and RP_Mult have rules beside the row's that name them too.
            if (row.name != "Range_IniN" && row.name != "RP_Mult") {
                EXPECT_EQ(said, ServerReasonText::Fill(Invalid(level.level, refused)));
            }
        }
    }
    EXPECT_EQ(ruled, 40);
}

TEST(ParameterRulesTest, TheRuleAsAFieldStatesIt) {
    const struct {
        ParameterTable::Row row;
        ConfigData taken;
        ConfigData refused;
        const char* rule;
        const char* refusal;
    } cases[] = {
        {ParameterTable::kRange_NFFT, ConfigData::Int(1), ConfigData::Int(0),
         "Range_NFFT must be at least 1", "Range_NFFT must be at least 1 (is 0)"},
        {ParameterTable::kVel_NFFT, ConfigData::Int(1), ConfigData::Int(-5),
         "Vel_NFFT must be at least 1", "Vel_NFFT must be at least 1 (is -5)"},
        {ParameterTable::kTT_MaxHist, ConfigData::Int(0), ConfigData::Int(-5),
         "TT_MaxHist must be at least 0", "TT_MaxHist must be at least 0 (is -5)"},
        {ParameterTable::kFuSca, ConfigData::Double(1e-300), ConfigData::Double(0.0),
         "FuSca must be a finite number other than 0", "FuSca must not be 0"},
        {ParameterTable::kFuSca, ConfigData::Double(-1.0),
         ConfigData::Double(std::numeric_limits<double>::infinity()),
         "FuSca must be a finite number other than 0", "FuSca is not a finite number"},
        {ParameterTable::kThres_Old, ConfigData::Double(1.0),
         ConfigData::Double(std::numeric_limits<double>::quiet_NaN()),
         "Thres_Old must lie from 0 to 1", "Thres_Old must lie from 0 to 1"},
        {ParameterTable::kCalRe, ConfigData::DoubleArray({3e38, -3e38}),
         ConfigData::DoubleArray({1.0, 4e38}),
         "CalRe must be a finite number within the single-precision range",
         "CalRe is outside the single-precision range"},
    };
    for (const auto& c : cases) {
        const ConfigParameter& row = ParameterTable::Get(c.row);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ServerReasonText::Fill(ParameterTable::Rule(row)), c.rule);
        EXPECT_TRUE(ParameterTable::Refusal(row, c.taken).Empty());
        EXPECT_EQ(ServerReasonText::Fill(ParameterTable::Refusal(row, c.refused)), c.refusal);
        // A value of another type is no value of the row: its lookup counts it as absent.
        EXPECT_TRUE(ParameterTable::Refusal(row, ConfigData::Text("0")).Empty());
    }
    EXPECT_TRUE(ParameterTable::Rule(ParameterTable::Get(ParameterTable::kAng_Flip)).Empty());
}

// An array row's rule on its count is the one its level refuses by: the range profile misses a
// calibration array of fewer elements than channels (none too) and takes one of as many or more,
// and the field's refusal says so; an array row without one takes any count (TT_Areas: none is
// no areas).
TEST(ParameterRulesTest, AnArrayRowsCountIsJudgedAsItsLevelJudgesIt) {
    for (const ParameterTable::Row r : {ParameterTable::kCalRe, ParameterTable::kCalIm}) {
        const ConfigParameter& row = ParameterTable::Get(r);
        EXPECT_EQ(ServerReasonText::Fill(ParameterTable::CountRule(row, kRulesNrChn)),
                  row.name + " must hold at least 4 elements, one per channel");
        for (const uint32_t count : {0u, 1u, 3u, 4u, 6u}) {
            SCOPED_TRACE(row.name + " of " + std::to_string(count));
            FakeConfigReader reader;
            FillTypicalParameters(reader, kRulesNrChn);
            reader.Set(row.name, ConfigData::DoubleArray(std::vector<double>(count, 1.0)));
            ConfigurationBase config;
            const bool taken = config.ParseLevels(reader, Levels::kRangeProfile, kRulesN,
                                                  kRulesNrChn, kRulesMult) == Levels::kRangeProfile;
            const Reason refused = ParameterTable::RefusalOfCount(row, count, kRulesNrChn);
            EXPECT_EQ(taken, count >= 4u);
            EXPECT_EQ(refused.Empty(), taken);
            if (!taken) {
                EXPECT_EQ(ServerReasonText::Fill(refused),
                          row.name + " must hold at least 4 elements, one per channel (holds " +
                              std::to_string(count) + ")");
                EXPECT_EQ(ServerReasonText::Fill(config.GetErrorReason()),
                          "Not enough Parameters for Range Profile Computation. Missing "
                          "parameter(s) is/are: " +
                              row.name + ".");
            }
        }
    }
    const ConfigParameter& areas = ParameterTable::Get(ParameterTable::kTT_Areas);
    EXPECT_TRUE(ParameterTable::CountRule(areas, kRulesNrChn).Empty());
    EXPECT_TRUE(ParameterTable::RefusalOfCount(areas, 0, kRulesNrChn).Empty());
}

// A recording's one unsigned 64-bit integer in a row of doubles is read as the double nearest
// it, as the readers took it; in a row of integers it counts as absent.
TEST(ParameterRulesTest, OneUnsignedIntegerIsADoubleRowsValue) {
    ConfigData read;
    EXPECT_TRUE(ParameterTable::OfRowType(ParameterTable::Get(ParameterTable::kfs),
                                          ConfigData::UInt64(2000000), read));
    EXPECT_EQ(read.type, ConfigData::kTypeDouble);
    EXPECT_EQ(read.doubleValue, 2e6);
    EXPECT_FALSE(ParameterTable::OfRowType(ParameterTable::Get(ParameterTable::kNp),
                                           ConfigData::UInt64(16), read));
    EXPECT_FALSE(
        ParameterTable::OfRowType(ParameterTable::Get(ParameterTable::kNp),
                                  ConfigData::Whole(ConfigData::Integer::kInt16, 16, false), read));
    FakeConfigReader reader;
    FillTypicalParameters(reader, kRulesNrChn);
    reader.Set("fs", ConfigData::UInt64(2000000));
    ConfigurationBase config;
    EXPECT_EQ(config.ParseLevels(reader, Levels::kRangeProfile, kRulesN, kRulesNrChn, kRulesMult),
              Levels::kRangeProfile);
    EXPECT_EQ(config.GetRangeProfileConfig().fs, 2e6);
}

}  // namespace
