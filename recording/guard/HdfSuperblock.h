#pragma once
// The superblock of a recording and its extension, the first of its structures our walk reads
// (HdfTrees): where the structures lie (the superblock after a user block of 0, 512, 1024, ...
// bytes, its own bytes, and an end-of-file address inside the file: one beyond its end is a
// file cut short), the root group's object header with the tables cached for it, and the K
// values that size the nodes of the group and chunk B-trees. Sizes of 8 bytes only, and no
// driver information or shared messages: no writer of recordings writes others.
// Not thread-safe; one per walk.
#include "recording/guard/HdfFileBytes.h"

#include <cstdint>

class HdfCheckedFile;
class HdfWalk;

class HdfSuperblock {
public:
    // Reads the superblock of the file readable through `descriptor`, keeping its bytes in
    // `checked`; `bytes` becomes the file's structures as the superblock bounds them. False
    // (walk refused) for one no writer of recordings writes.
    bool Read(int descriptor, HdfCheckedFile& checked, HdfWalk& walk, HdfFileBytes& bytes);
    // The extension of a newer superblock, when there is one: its K values.
    bool ReadExtension(HdfWalk& walk);

    uint64_t root = HdfFileBytes::kUndefined;
    // The root group's B-tree and heap, as the oldest superblocks cache them.
    uint64_t cachedTree = HdfFileBytes::kUndefined;
    uint64_t cachedHeap = HdfFileBytes::kUndefined;
    uint64_t extension = HdfFileBytes::kUndefined;
    unsigned leafK = 4;
    unsigned internalK = 16;
    unsigned storageK = 32;
};
