#pragma once
// The table of the 59 known computation parameters (name, typed default, description) and the
// four per-level lists. Built once before main and never written, so any thread reads it
// without a lock.
#include "public/ConfigData.h"

#include <cstdint>
#include <string>

// One row of the parameter table.
struct ConfigParameter {
    std::string name;
    ConfigData value;  // type code and default value only
    std::string description;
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

    // The level lists, in list order (kRangeProfileCount ... kTargetTrackerCount rows).
    static const ConfigParameter* const* RangeProfileList();
    static const ConfigParameter* const* RangeDopplerList();
    static const ConfigParameter* const* DetectionListList();
    static const ConfigParameter* const* TargetTrackerList();
};
