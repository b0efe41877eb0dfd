#pragma once
// The core reports an activity as a type, a sub-type and a data type; the activity tree and its
// panel work with entry kinds, owner kinds and data sources (ActivityDockWidget::Activity
// values). This is the one place that maps the first onto the second, and that names the item
// roles in which an entry carries its values.
#include <Qt>
#include <cstdint>

namespace ActivityTranslation {

// Column 1 of an activity entry holds these roles.
constexpr int kColumn = 1;
constexpr int kParentIdRole = Qt::UserRole;       // int64: the owning entry's id
constexpr int kIdRole = Qt::UserRole + 1;         // int64: the core's key of this entry
constexpr int kKindRole = Qt::UserRole + 2;       // int: entry kind
constexpr int kOwnerKindRole = Qt::UserRole + 3;  // int: 3 replay, 4 recording, 5 data port, 0
constexpr int kSourceRole = Qt::UserRole + 4;     // int: data source

// Report types of the core.
constexpr uint32_t kTypeLog = 0;
constexpr uint32_t kTypeRangeProfile = 8;
constexpr uint32_t kTypeTargetTracker = 11;

// Data types of the core.
constexpr uint32_t kDataReplay = 3;
constexpr uint32_t kDataRecording = 4;
constexpr uint32_t kDataPort = 5;
constexpr uint32_t kDataRangeProfile = 8;
constexpr uint32_t kDataTargetTracker = 11;
constexpr uint32_t kDataReplayRaw = 13;

// Entry kind from the report type: 1..12 give 1, 2, 3, 4, 5, 6, 5, 7, 8, 9, 10, 11; others 0.
uint32_t KindFromType(uint32_t type);
// Owner kind from the sub-type: 3, 4, 5, 7 give 3, 4, 5, 5; others 0.
uint32_t OwnerKindFromSubtype(uint32_t subtype);
// Data source from the data type (and the type, for replayed levels).
uint32_t SourceFromDataType(uint32_t type, uint32_t dataType);
// Whether a new entry of this kind queues an automatic visualisation request.
bool RequestsVisualization(uint32_t kind);

}  // namespace ActivityTranslation
