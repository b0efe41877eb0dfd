/*
 * Builds the parameter table on first use as a function-local static array of rows made by small
 * helpers. It serves that table by row number, as a whole, or by a linear search on name. Each
 * level list is an array of pointers into one consecutive run of rows, built once per template
 * instantiation. The other methods check a value against its row's ParameterRule: OfRowType brings
 * a given value to the row's type, Refusal passes it by type to RefusalOfWhole or RefusalOfNumber,
 * and Rule and CountRule state each rule as text.
 */
#include "computation/ParameterTable.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

using Kind = ParameterRule::Kind;

// Default-constructed: kind kAny, least 0, perChannel false, so a row with this rule takes every
// value of its type.
constexpr ParameterRule kAny{};
// The fixed rules all start with perChannel false; only ArrayRow sets it, on a copy.
constexpr ParameterRule kFinite{Kind::kFinite, 0, false};
constexpr ParameterRule kNotZero{Kind::kNotZero, 0, false};
constexpr ParameterRule kSingle{Kind::kSingle, 0, false};
constexpr ParameterRule kUnit{Kind::kUnit, 0, false};

// The bound applies only to whole numbers, through RefusalOfWhole; AtLeast(1) refuses 0, and
// AtLeast(0) refuses any negative value.
constexpr ParameterRule AtLeast(int32_t least) {
    return ParameterRule{Kind::kAtLeast, least, false};
}

// An integer row without an explicit rule takes every int.
ConfigParameter IntRow(const char* name, int32_t value, const char* description,
                       ParameterRule rule = kAny) {
    return ConfigParameter{name, ConfigData::Int(value), description, rule};
}

// A double row defaults to kFinite, so NaN and infinities are refused unless a row passes kAny, as
// Thres_Range1 and Thres_Range2 do.
ConfigParameter DoubleRow(const char* name, double value, const char* description,
                          ParameterRule rule = kFinite) {
    return ConfigParameter{name, ConfigData::Double(value), description, rule};
}

// Array rows carry no default elements, only the array type code, and their elements must fit a
// float under kSingle.
ConfigParameter ArrayRow(const char* name, const char* description, bool perChannel) {
    ConfigData value;
    value.type = ConfigData::kTypeDoubleArray;
    ParameterRule rule = kSingle;
    // Decides whether CountRule and RefusalOfCount demand one element per channel: true for CalRe
    // and CalIm, false for TT_Areas.
    rule.perChannel = perChannel;
    return ConfigParameter{name, value, description, rule};
}

using Table = std::array<ConfigParameter, ParameterTable::kRowCount>;

// The rows, in table order; the descriptions are the texts users see, spacing included. Built on
// first use (at the latest by the first parse), so no other static initialiser can see it empty.
const Table& TableRows() {
    // The initialiser order must match the Row enum, because Get indexes by Row and MakeList takes
    // consecutive runs. Too many initialisers fail to compile, while too few leave
    // value-initialised rows at the end.
    static const Table table = {{
        DoubleRow("FuSca", 0.0, "", kNotZero),
        DoubleRow("fStrt", 0.0, ""),
        DoubleRow("fStop", 0.0, ""),
        DoubleRow("TRampUp", 0.0, "", kNotZero),
        DoubleRow("fs", 0.0, ""),
        ArrayRow("CalRe", "array of <NrChn> elements", true),
        ArrayRow("CalIm", "array of <NrChn> elements", true),
        IntRow("Range_NFFT", 0, "NFFT of range profile", AtLeast(1)),
        IntRow("Range_IniN", 0, "[optional]", AtLeast(0)),
        IntRow("Range_WinType", 0, "[optional] 0=HANNING"),
        IntRow("RP_Mult", 0, "[optional] how many frames to compute at once", AtLeast(0)),
        DoubleRow("Range_RMin", 0.0, "[optional] minimum range"),
        DoubleRow("Range_RMax", 100000.0, "[optional] maximum range"),
        IntRow("RP_SortOutput", 0, "[optional] 0 = keep frame order, 1 = sort by channel"),
        DoubleRow("Tp", 0.0, "", kNotZero),
        IntRow("Np", 0, "", AtLeast(1)),
        IntRow("Vel_NFFT", 0, "", AtLeast(1)),
        IntRow("Vel_WinType", 0, ""),
        IntRow("RD_BufSiz", 2, "[optional]", AtLeast(1)),
        IntRow("Range_SubtractMean", 0, "[optional] 0 = no subtraction, 1 = subtract mean"),
        IntRow("Ang_NFFT", 512, "[optional] default = 512", AtLeast(1)),
        DoubleRow("Thres_Old", 0.95, "[optional] default = 0.95", kUnit),
        DoubleRow("Thres_Mult", 2.0, "[optional] default = 2"),
        DoubleRow("Thres_VelMin", -1000.0, "[optional] default = min"),
        DoubleRow("Thres_VelMax", 1000.0, "[optional] default = max"),
        IntRow("Thres_UseVel", 1, "[optional] default = true"),
        IntRow("DL_NumDetections", 100, "[optional] number of sent targets, default = 100",
               AtLeast(1)),
        IntRow("DL_SortAsc", 0,
               "[optional] sort targets in ascending order of range? default = false"),
        IntRow("DL_BufSiz", 2, "[optional] default = 2", AtLeast(1)),
        IntRow("DL_Mode", 0, "[optional] ignored, as currently only one mode is available"),
        IntRow("Ang_Interpolate", 0, "[optional] 0 = no interpolation, 1 = interpolate angles"),
        IntRow("Ang_Flip", 0, "[optional] 0 = no flip, 1 = flip angles"),
        // Taken from 0 up to the range axis's end, else left at that end: never refused.
        DoubleRow("Thres_Range1", 0.0, "[optional] ", kAny),
        DoubleRow("Thres_Range2", 0.0, "[optional] ", kAny),
        DoubleRow("Thres_Mult2", 0.0, "[optional] "),
        DoubleRow("Track_SigmaX", 0.05, "[optional] default = 0.05", kSingle),
        DoubleRow("Track_SigmaY", 0.05, "[optional] default = 0.05", kSingle),
        DoubleRow("Track_dT", 0.1, "[optional] default = 0.1", kSingle),
        DoubleRow("Track_VarX", 0.05, "[optional] default = 0.05", kSingle),
        DoubleRow("Track_VarY", 0.05, "[optional] default = 0.05", kSingle),
        DoubleRow("Track_VarVel", 0.02, "[optional] default = 0.02", kSingle),
        IntRow("TT_MaxHist", 0,
               "[optional] max number of history entries for each track, default = TT_HistLen",
               AtLeast(0)),
        IntRow("TT_NumDetections", 100,
               "[optional] number of history entries for each track, default = 100", AtLeast(0)),
        IntRow("TT_NumTracks", 10, "[optional] number of sent tracks, default = 10", AtLeast(0)),
        IntRow("TT_HistLen", 100,
               "[optional] number of history entries for each track, default = 100", AtLeast(0)),
        IntRow("TT_ExcludeVel", 0, "[optional] exclude targets based on velocity? default = false"),
        IntRow("TT_Vel_UseRange", 1,
               "[optional] used when excludeVelocity = true; true: use targets within the given "
               "velocity range; false: exlude targets within the range, default = false"),
        DoubleRow("TT_Vel_Min", -1000.0,
                  "[optional] used when excludeVelocity = true; min velocity, default = -1000000",
                  kSingle),
        DoubleRow("TT_Vel_Max", 1000.0,
                  "[optional] used when excludeVelocity = true; max velocity, default =  1000000",
                  kSingle),
        IntRow("TT_BufSiz", 2, "[optional] default = 2", AtLeast(1)),
        ArrayRow("TT_Areas",
                 "[optional] area for targets given as minX, maxX, minY, maxY, minVel and maxVel",
                 false),
        IntRow("TT_NumAreas", 0, "[optional] number of defined areas"),
        IntRow("TT_UseAreas", 0,
               "[optional] exclude (false) or include (true) targets within the given areas (if no "
               "areas are given, all targets, except for those filtered by the velocity settings, "
               "are included, default = false"),
        IntRow("Track_HasMinVar", 0, ""),
        DoubleRow("Track_MinVarX", 0.0, "", kSingle),
        DoubleRow("Track_MinVarY", 0.0, "", kSingle),
        IntRow("TT_RemCnt", 15, ""),
        IntRow("TT_OutputCluster", 0, "[optional] output the currently clustered detections"),
        IntRow("TT_ClusterSize", 10, "", AtLeast(0)),
    }};
    return table;
}

// Level lists: consecutive runs of the table.
template <uint32_t kFirst, uint32_t kCount>
const ConfigParameter* const* MakeList() {
    // Each <kFirst, kCount> pair has its own static array, built once on first call under the
    // language's guarded initialisation of local statics.
    static const std::array<const ConfigParameter*, kCount> list = [] {
        std::array<const ConfigParameter*, kCount> rows{};
        for (uint32_t i = 0; i < kCount; ++i) {
            // kFirst + kCount must not exceed kRowCount, as operator[] does no bounds check. For
            // example, <kFuSca, 14> takes rows 0 to 13, from FuSca to RP_SortOutput.
            rows[i] = &TableRows()[kFirst + i];
        }
        return rows;
    }();
    // The pointer refers to static storage, so it stays valid for the rest of the program.
    return list.data();
}

}  // namespace

const ConfigParameter& ParameterTable::Get(Row row) {
    // No bounds check: row must lie below kRowCount.
    return TableRows()[row];
}

const ConfigParameter* ParameterTable::Rows() {
    return TableRows().data();
}

const ConfigParameter* ParameterTable::Find(const std::string& name) {
    // Exact, case-sensitive comparison that returns the first matching row; unknown names fall
    // through to null.
    for (const ConfigParameter& row : TableRows()) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

const ConfigParameter* const* ParameterTable::RangeProfileList() {
    return MakeList<kFuSca, kRangeProfileCount>();
}

const ConfigParameter* const* ParameterTable::RangeDopplerList() {
    return MakeList<kTp, kRangeDopplerCount>();
}

const ConfigParameter* const* ParameterTable::DetectionListList() {
    return MakeList<kAng_NFFT, kDetectionListCount>();
}

const ConfigParameter* const* ParameterTable::TargetTrackerList() {
    return MakeList<kTrack_SigmaX, kTargetTrackerCount>();
}

bool ParameterTable::OfRowType(const ConfigParameter& row, const ConfigData& given,
                               ConfigData& read) {
    // A value of the row's own type is copied as it is, arrays included.
    if (given.type == row.value.type) {
        read = given;
        return true;
    }
    // The only conversion allowed is an unsigned 64-bit value into a double row. Values above 2^53
    // cannot all be held exactly, so the double may differ from the integer. An unsigned value for
    // an int row is not converted and returns false.
    if (given.type == ConfigData::kTypeUInt64 && row.value.type == ConfigData::kTypeDouble) {
        read = ConfigData::Double(static_cast<double>(given.u64Value));
        return true;
    }
    return false;
}

Reason ParameterTable::Rule(const ConfigParameter& row) {
    // Text of the rule, without a value; Refusal and its helpers add the offending value where
    // they have one.
    switch (row.rule.kind) {
        case Kind::kAtLeast:
            return Reason::Of<ReasonId::kRuleAtLeast>(row.name, row.rule.least);
        case Kind::kFinite:
            return Reason::Of<ReasonId::kRuleFinite>(row.name);
        case Kind::kNotZero:
            return Reason::Of<ReasonId::kRuleNotZero>(row.name);
        case Kind::kSingle:
            return Reason::Of<ReasonId::kRuleSingle>(row.name);
        case Kind::kUnit:
            // kUnit is stated as a range from 0 to 1.
            return Reason::Of<ReasonId::kRuleFromTo>(row.name, 0, 1);
        case Kind::kAny:
            // kAny has no rule to state, so an empty Reason comes back.
            break;
    }
    return Reason{};
}

Reason ParameterTable::RefusalOfWhole(const ConfigParameter& row, int64_t value) {
    // Only kAtLeast limits whole numbers. The value is 64-bit, so an input beyond the int32 range
    // still compares correctly: Range_NFFT (least 1) given 0 yields a refusal carrying 1 and 0.
    if (row.rule.kind == Kind::kAtLeast && value < row.rule.least) {
        return Reason::Of<ReasonId::kAtLeast>(row.name, row.rule.least, value);
    }
    return Reason{};
}

Reason ParameterTable::RefusalOfNumber(const ConfigParameter& row, double value, bool zero) {
    switch (row.rule.kind) {
        case Kind::kFinite:
        case Kind::kNotZero:
            // The finiteness test comes first, so a NaN in a kNotZero row is refused as not finite
            // rather than as zero.
            if (!std::isfinite(value)) {
                return Reason::Of<ReasonId::kNotFinite>(row.name);
            }
            // With zero false this check is skipped. Because -0.0 == 0.0 holds, a negative zero is
            // refused too.
            if (zero && row.rule.kind == Kind::kNotZero && value == 0.0) {
                return Reason::Of<ReasonId::kNotZero>(row.name);
            }
            break;
        case Kind::kSingle:
            // Single precision tops out near 3.4e38: 3e38 passes, while 1e39 or an infinity is
            // refused.
            if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
                return Reason::Of<ReasonId::kOutsideSingle>(row.name);
            }
            break;
        case Kind::kUnit:
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused too; the reply is the rule text, not a value-carrying refusal.
            if (!(value >= 0.0 && value <= 1.0)) {
                return Rule(row);
            }
            break;
        // kAtLeast limits only whole numbers, so a double in such a row passes here.
        case Kind::kAtLeast:
        case Kind::kAny:
            break;
    }
    return Reason{};
}

Reason ParameterTable::CountRule(const ConfigParameter& row, int32_t channels) {
    // Rows without perChannel, and recordings with fewer than one channel, have no count rule.
    if (!row.rule.perChannel || channels < 1) {
        return Reason{};
    }
    return Reason::Of<ReasonId::kRulePerChannel>(row.name, channels);
}

Reason ParameterTable::RefusalOfCount(const ConfigParameter& row, uint64_t count,
                                      int32_t channels) {
    // At least one element per channel is enough. With 2 channels, 1 element is refused, while 2
    // or 3 are taken.
    if (!row.rule.perChannel || channels < 1 || count >= static_cast<uint64_t>(channels)) {
        return Reason{};
    }
    return Reason::Of<ReasonId::kPerChannel>(row.name, channels, count);
}

Reason ParameterTable::Refusal(const ConfigParameter& row, const ConfigData& value) {
    // A value of another type is not judged here, so a value read through OfRowType is checked in
    // the row's type.
    if (value.type != row.value.type) {
        return Reason{};
    }
    switch (value.type) {
        case ConfigData::kTypeInt:
            // The int is widened to int64 for the comparison with the bound.
            return RefusalOfWhole(row, value.intValue);
        case ConfigData::kTypeDouble:
            // Called with zero left at true, so 0 is refused here for kNotZero rows.
            return RefusalOfNumber(row, value.doubleValue);
        case ConfigData::kTypeDoubleArray:
            // Stops at the first refused element and returns its reason. An empty array passes
            // here; its element count is judged by RefusalOfCount.
            for (double element : value.GetDoubles()) {
                Reason refused = RefusalOfNumber(row, element);
                if (!refused.Empty()) {
                    return refused;
                }
            }
            break;
        // Types with no rule in the table, such as unsigned 64-bit values, get no refusal.
        default:
            break;
    }
    return Reason{};
}
