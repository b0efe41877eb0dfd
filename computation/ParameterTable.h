#pragma once
// The table of the 59 known computation parameters (name, typed default, description, the rule
// of the values its level takes) and the four per-level lists. Built once before main and never
// written, so any thread reads it without a lock.
#include "public/ConfigData.h"
#include "public/Reason.h"

#include <cstdint>
#include <string>

// What a level takes of a value of its parameter's type. The one statement of it: the level
// parsers refuse by it, and the window's fields refuse what the levels would.
struct ParameterRule {
    enum class Kind : uint8_t {
        kAny,      // every value of the type
        kAtLeast,  // whole numbers of at least `least`
        kFinite,   // finite numbers (every element of an array)
        kNotZero,  // finite numbers other than 0
        kSingle,   // finite numbers within single precision (every element of an array)
        kUnit,     // numbers from 0 to 1; the level takes its default for any other
    };
    Kind kind = Kind::kAny;
    int32_t least = 0;
    // An array row's level needs one element per channel (NrChn) at least; an array row without
    // it takes any number of elements, none too (TT_Areas: none is no areas).
    bool perChannel = false;
};

// One row of the parameter table.
struct ConfigParameter {
    std::string name;
    ConfigData value;  // type code and default value only
    std::string description;
    ParameterRule rule;
};

class ParameterTable {
public:
    // Row numbers (0-based) of the table, in table order.
    enum Row : uint32_t {
        kFuSca,
        kfStrt,
        kfStop,
        kTRampUp,
        kfs,
        kCalRe,
        kCalIm,
        kRange_NFFT,
        kRange_IniN,
        kRange_WinType,
        kRP_Mult,
        kRange_RMin,
        kRange_RMax,
        kRP_SortOutput,
        kTp,
        kNp,
        kVel_NFFT,
        kVel_WinType,
        kRD_BufSiz,
        kRange_SubtractMean,
        kAng_NFFT,
        kThres_Old,
        kThres_Mult,
        kThres_VelMin,
        kThres_VelMax,
        kThres_UseVel,
        kDL_NumDetections,
        kDL_SortAsc,
        kDL_BufSiz,
        kDL_Mode,
        kAng_Interpolate,
        kAng_Flip,
        kThres_Range1,
        kThres_Range2,
        kThres_Mult2,
        kTrack_SigmaX,
        kTrack_SigmaY,
        kTrack_dT,
        kTrack_VarX,
        kTrack_VarY,
        kTrack_VarVel,
        kTT_MaxHist,
        kTT_NumDetections,
        kTT_NumTracks,
        kTT_HistLen,
        kTT_ExcludeVel,
        kTT_Vel_UseRange,
        kTT_Vel_Min,
        kTT_Vel_Max,
        kTT_BufSiz,
        kTT_Areas,
        kTT_NumAreas,
        kTT_UseAreas,
        kTrack_HasMinVar,
        kTrack_MinVarX,
        kTrack_MinVarY,
        kTT_RemCnt,
        kTT_OutputCluster,
        kTT_ClusterSize,
        kRowCount
    };

    static constexpr uint32_t kRangeProfileCount = 14;
    static constexpr uint32_t kRangeDopplerCount = 6;
    static constexpr uint32_t kDetectionListCount = 15;
    static constexpr uint32_t kTargetTrackerCount = 22;

    // The row of that number.
    static const ConfigParameter& Get(Row row);
    // All rows in table order (kRowCount of them).
    static const ConfigParameter* Rows();
    // The row of that name, or null.
    static const ConfigParameter* Find(const std::string& name);

    // The value as its row's level reads it: one of the row's type as it is, and a recording's
    // one unsigned 64-bit integer (type 6) in a row of doubles as the double nearest it; false
    // for any other value, which counts as absent.
    static bool OfRowType(const ConfigParameter& row, const ConfigData& given, ConfigData& read);

    // The rule of the row as a field states it ("Range_NFFT must be at least 1"); empty for a
    // row that takes every value of its type.
    static Reason Rule(const ConfigParameter& row);
    // Why the row's level refuses this value of the row's type, in the level's words ("Range_NFFT
    // must be at least 1 (is 0)"), or does not take it (a Thres_Old outside 0 to 1: the rule);
    // empty when it takes it, and for a value of another type.
    static Reason Refusal(const ConfigParameter& row, const ConfigData& value);
    // The same for one whole number, or one number (an element of an array row); `zero` false
    // leaves out the refusal of 0, which the parsers give later than the others.
    static Reason RefusalOfWhole(const ConfigParameter& row, int64_t value);
    static Reason RefusalOfNumber(const ConfigParameter& row, double value, bool zero = true);
    // The rule of the row on an array's elements in a recording of `channels` channels, as a
    // field states it ("CalRe must hold at least 2 elements, one per channel"), and why its level
    // refuses `count` elements ("... (holds 1)"); empty for a row without one, for fewer than one
    // channel, and where the level takes them.
    static Reason CountRule(const ConfigParameter& row, int32_t channels);
    static Reason RefusalOfCount(const ConfigParameter& row, uint64_t count, int32_t channels);

    // The level lists, in list order (kRangeProfileCount ... kTargetTrackerCount rows).
    static const ConfigParameter* const* RangeProfileList();
    static const ConfigParameter* const* RangeDopplerList();
    static const ConfigParameter* const* DetectionListList();
    static const ConfigParameter* const* TargetTrackerList();
};
