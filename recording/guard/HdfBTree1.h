#pragma once
// The node header of a version-1 B-tree ("TREE"), read once here for both walks that meet such
// trees: a group's names (HdfTrees) and a dataset's chunks (HdfChunkIndex). The header is the
// signature, the node's type and level, its entries and its siblings; keys and children follow
// it. Stateless: thread-safe.
#include "recording/guard/HdfFileBytes.h"

#include <cstdint>

namespace HdfBTree1 {

enum class NodeType : uint8_t { kGroup = 0, kChunks = 1 };

// Far more levels than any recording's tree has; the library recurses once per level.
constexpr unsigned kMaxLevel = 32;
constexpr uint64_t kHeaderBytes = 24;

struct Node {
    unsigned level = 0;
    uint64_t entries = 0;
    uint64_t left = HdfFileBytes::kUndefined;
    uint64_t right = HdfFileBytes::kUndefined;
};

// Bytes of a whole node of 2K entries whose keys take keyBytes each: the library reads that
// much, whatever the node says it holds.
uint64_t NodeBytes(uint64_t keyBytes, uint64_t k);

// The header at the start of `node`, of a node of `type` with at most 2K entries. Below a
// parent (level >= 0: the level the parent says) it must be of that level and hold at least
// one entry; a root may be empty and of any level up to kMaxLevel. False for any other.
bool ReadHeader(HdfBytes node, NodeType type, int level, uint64_t k, Node& out);

}  // namespace HdfBTree1
