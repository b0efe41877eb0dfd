/*
 * Turns the core's report type, sub-type and data type into the activity tree's entry kind, owner
 * kind and data source, using a fixed table, a switch and number ranges.
 */
#include "gui/ActivityTranslation.h"

namespace ActivityTranslation {

uint32_t KindFromType(uint32_t type) {
    // Types 5 and 7 both give kind 5, so every type after 6 maps one below itself; for example,
    // type 12 gives kind 11.
    static constexpr uint32_t kKinds[] = {1, 2, 3, 4, 5, 6, 5, 7, 8, 9, 10, 11};
    if (type >= 1 && type <= 12) {
        return kKinds[type - 1];
    }
    return 0;
}

uint32_t OwnerKindFromSubtype(uint32_t subtype) {
    switch (subtype) {
        case 3:
            return 3;
        case 4:
            return 4;
        case 5:
        case 7:
            return 5;
        default:
            return 0;
    }
}

uint32_t SourceFromDataType(uint32_t type, uint32_t dataType) {
    if (dataType == kDataReplay) {
        // A replayed computation level is a source of its own (13 to 16).
        if (type >= kTypeRangeProfile && type <= kTypeTargetTracker) {
            return 13 + (type - kTypeRangeProfile);
        }
        return 12;
    }
    // A recording (4) and a data port (5) pass through as source numbers equal to their data
    // types.
    if (dataType == kDataRecording || dataType == kDataPort) {
        return dataType;
    }
    if (dataType >= kDataRangeProfile && dataType <= kDataTargetTracker) {
        // Computation levels 8 to 11 become sources 7 to 10; for example, data type 10 gives
        // source 9.
        return 7 + (dataType - kDataRangeProfile);
    }
    if (dataType == kDataReplayRaw) {
        return 12;
    }
    return 0;
}

bool RequestsVisualization(uint32_t kind) {
    return kind == 3 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 10);
}

}  // namespace ActivityTranslation
