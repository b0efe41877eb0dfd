#pragma once
// A bounded walk of a version-2 B-tree (the names of a group's or an object's attributes stored
// densely, the chunk index of a dataset with more than one unlimited dimension, the huge objects
// of a fractal heap): its header, then every node once, each of the size the header gives, at
// the depth its parent gives, with no more records than fit it, totals that add up and
// checksums that hold. Each record goes to a visitor that checks what it names.
#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfWalk.h"

#include <cstdint>
#include <functional>

namespace HdfBTree2 {

// Record types of the trees recordings may hold.
constexpr uint8_t kHugeIndirect = 1;
constexpr uint8_t kHugeIndirectFiltered = 2;
constexpr uint8_t kHugeDirect = 3;
constexpr uint8_t kHugeDirectFiltered = 4;
constexpr uint8_t kLinkNames = 5;
constexpr uint8_t kLinkOrder = 6;
constexpr uint8_t kAttributeNames = 8;
constexpr uint8_t kAttributeOrder = 9;
constexpr uint8_t kChunks = 10;
constexpr uint8_t kFilteredChunks = 11;

// A record's bytes; false refuses the walk (after walk.Refuse).
using RecordVisitor = std::function<bool(HdfBytes record)>;

// Walks the tree whose header is at `address`, which must hold records of `type`. An undefined
// address is an empty tree.
bool Walk(HdfWalk& walk, uint64_t address, uint8_t type, const RecordVisitor& visit);

}  // namespace HdfBTree2
