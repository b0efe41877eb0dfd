#pragma once
// Names a recording file carries, shared by the writer, the readers and the updater, which
// must agree on them byte for byte; and the chunk filter the writers store their rows with.
#include <cstdint>
#include <string>

namespace HdfNames {

inline constexpr const char* kFilenameAttribute = "Korvante_Filename";
inline constexpr const char* kTimeAttribute = "Korvante_Time";
inline constexpr const char* kVersionAttribute = "Korvante_Version";
inline constexpr const char* kNAttribute = "Korvante_N";
inline constexpr const char* kNrChnAttribute = "Korvante_NrChn";
inline constexpr const char* kMultAttribute = "Korvante_Mult";
inline constexpr const char* kMeasurementStartAttribute = "Korvante_MeasurementStart_ms";
inline constexpr const char* kExtensionPrefix = "Extension_";
inline constexpr const char* kCameraTimeSuffix = "Time_ms";
// A camera stream S is described by the root attributes "S_Cols" ... "S_Rate", in this order.
inline constexpr const char* kCameraAttributeSuffixes[] = {"_Cols", "_Rows", "_Channels", "_Type",
                                                           "_Rate"};
// A computation level's settings are stored beside its rows, "<dataset>_Param".
inline constexpr const char* kParamSuffix = "_Param";

// Rows are written as raw chunks through a deflate filter of level 0; bit 0 of a chunk's filter
// mask says that the filter was not applied to it.
inline constexpr unsigned kDeflateLevel = 0;
inline constexpr uint32_t kDeflateSkipped = 1;

inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace HdfNames
