#include "computation/ParameterTable.h"

#include <array>

namespace {

ConfigParameter IntRow(const char* name, int32_t value, const char* description) {
    return ConfigParameter{name, ConfigData::Int(value), description};
}

ConfigParameter DoubleRow(const char* name, double value, const char* description) {
    return ConfigParameter{name, ConfigData::Double(value), description};
}

ConfigParameter ArrayRow(const char* name, const char* description) {
    ConfigData value;
    value.type = ConfigData::kTypeDoubleArray;
    return ConfigParameter{name, value, description};
}

using Table = std::array<ConfigParameter, ParameterTable::kRowCount>;

// The rows, in table order; the descriptions are the texts users see, spacing included. Built on
// first use (at the latest by the first parse), so no other static initialiser can see it empty.
const Table& TableRows() {
    static const Table table = {{
        DoubleRow("FuSca", 0.0, ""),
        DoubleRow("fStrt", 0.0, ""),
        DoubleRow("fStop", 0.0, ""),
        DoubleRow("TRampUp", 0.0, ""),
        DoubleRow("fs", 0.0, ""),
        ArrayRow("CalRe", "array of <NrChn> elements"),
        ArrayRow("CalIm", "array of <NrChn> elements"),
        IntRow("Range_NFFT", 0, "NFFT of range profile"),
        IntRow("Range_IniN", 0, "[optional]"),
        IntRow("Range_WinType", 0, "[optional] 0=HANNING"),
        IntRow("RP_Mult", 0, "[optional] how many frames to compute at once"),
        DoubleRow("Range_RMin", 0.0, "[optional] minimum range"),
        DoubleRow("Range_RMax", 100000.0, "[optional] maximum range"),
        IntRow("RP_SortOutput", 0, "[optional] 0 = keep frame order, 1 = sort by channel"),
        DoubleRow("Tp", 0.0, ""),
        IntRow("Np", 0, ""),
        IntRow("Vel_NFFT", 0, ""),
        IntRow("Vel_WinType", 0, ""),
        IntRow("RD_BufSiz", 2, "[optional]"),
        IntRow("Range_SubtractMean", 0, "[optional] 0 = no subtraction, 1 = subtract mean"),
        IntRow("Ang_NFFT", 512, "[optional] default = 512"),
        DoubleRow("Thres_Old", 0.95, "[optional] default = 0.95"),
        DoubleRow("Thres_Mult", 2.0, "[optional] default = 2"),
        DoubleRow("Thres_VelMin", -1000.0, "[optional] default = min"),
        DoubleRow("Thres_VelMax", 1000.0, "[optional] default = max"),
        IntRow("Thres_UseVel", 1, "[optional] default = true"),
        IntRow("DL_NumDetections", 100, "[optional] number of sent targets, default = 100"),
        IntRow("DL_SortAsc", 0,
               "[optional] sort targets in ascending order of range? default = false"),
        IntRow("DL_BufSiz", 2, "[optional] default = 2"),
        IntRow("DL_Mode", 0, "[optional] ignored, as currently only one mode is available"),
        IntRow("Ang_Interpolate", 0, "[optional] 0 = no interpolation, 1 = interpolate angles"),
        IntRow("Ang_Flip", 0, "[optional] 0 = no flip, 1 = flip angles"),
        DoubleRow("Thres_Range1", 0.0, "[optional] "),
        DoubleRow("Thres_Range2", 0.0, "[optional] "),
        DoubleRow("Thres_Mult2", 0.0, "[optional] "),
        DoubleRow("Track_SigmaX", 0.05, "[optional] default = 0.05"),
        DoubleRow("Track_SigmaY", 0.05, "[optional] default = 0.05"),
        DoubleRow("Track_dT", 0.1, "[optional] default = 0.1"),
        DoubleRow("Track_VarX", 0.05, "[optional] default = 0.05"),
        DoubleRow("Track_VarY", 0.05, "[optional] default = 0.05"),
        DoubleRow("Track_VarVel", 0.02, "[optional] default = 0.02"),
        IntRow("TT_MaxHist", 0,
               "[optional] max number of history entries for each track, default = TT_HistLen"),
        IntRow("TT_NumDetections", 100,
               "[optional] number of history entries for each track, default = 100"),
        IntRow("TT_NumTracks", 10, "[optional] number of sent tracks, default = 10"),
        IntRow("TT_HistLen", 100,
               "[optional] number of history entries for each track, default = 100"),
        IntRow("TT_ExcludeVel", 0, "[optional] exclude targets based on velocity? default = false"),
        IntRow("TT_Vel_UseRange", 1,
               "[optional] used when excludeVelocity = true; true: use targets within the given "
               "velocity range; false: exlude targets within the range, default = false"),
        DoubleRow("TT_Vel_Min", -1000.0,
                  "[optional] used when excludeVelocity = true; min velocity, default = -1000000"),
        DoubleRow("TT_Vel_Max", 1000.0,
                  "[optional] used when excludeVelocity = true; max velocity, default =  1000000"),
        IntRow("TT_BufSiz", 2, "[optional] default = 2"),
        ArrayRow("TT_Areas",
                 "[optional] area for targets given as minX, maxX, minY, maxY, minVel and maxVel"),
        IntRow("TT_NumAreas", 0, "[optional] number of defined areas"),
        IntRow("TT_UseAreas", 0,
               "[optional] exclude (false) or include (true) targets within the given areas (if no "
               "areas are given, all targets, except for those filtered by the velocity settings, "
               "are included, default = false"),
        IntRow("Track_HasMinVar", 0, ""),
        DoubleRow("Track_MinVarX", 0.0, ""),
        DoubleRow("Track_MinVarY", 0.0, ""),
        IntRow("TT_RemCnt", 15, ""),
        IntRow("TT_OutputCluster", 0, "[optional] output the currently clustered detections"),
        IntRow("TT_ClusterSize", 10, ""),
    }};
    return table;
}

// Level lists: consecutive runs of the table.
template <uint32_t kFirst, uint32_t kCount>
const ConfigParameter* const* MakeList() {
    static const std::array<const ConfigParameter*, kCount> list = [] {
        std::array<const ConfigParameter*, kCount> rows{};
        for (uint32_t i = 0; i < kCount; ++i) {
            rows[i] = &TableRows()[kFirst + i];
        }
        return rows;
    }();
    return list.data();
}

}  // namespace

const ConfigParameter& ParameterTable::Get(Row row) {
    return TableRows()[row];
}

const ConfigParameter* ParameterTable::Rows() {
    return TableRows().data();
}

const ConfigParameter* ParameterTable::Find(const std::string& name) {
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
