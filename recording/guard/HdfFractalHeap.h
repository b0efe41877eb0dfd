#pragma once
// A bounded walk of a fractal heap (where a group keeps its links and an object its attributes
// once there are many): its header, then every block of its doubling table once, each of the
// size its row gives, at the offset its parent gives, with checksums that hold; and the lookup
// of a heap ID in the blocks found, so that a B-tree's records name objects that lie whole inside
// one block. Filtered heaps are not walked (no writer of recordings writes them).
#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfWalk.h"

#include <cstdint>
#include <map>
#include <vector>

class HdfFractalHeap {
public:
    // Walks the heap whose header is at address.
    bool Open(HdfWalk& walk, uint64_t address);
    // The object an ID names: managed (inside a direct block), tiny (inside the ID) or huge
    // (kept apart, named by the heap's own B-tree that Open walked; `huge` set). False (walk
    // refused) for an ID that names nothing whole.
    bool Object(HdfWalk& walk, const uint8_t* id, size_t length, std::vector<uint8_t>& object,
                bool& huge) const;
    uint64_t IdLength() const { return m_idLength; }

private:
    struct Direct {
        uint64_t address;
        uint64_t size;
    };
    bool Huge(HdfWalk& walk, const uint8_t* id, size_t length, std::vector<uint8_t>& object) const;
    bool Indirect(HdfWalk& walk, uint64_t address, uint64_t offset, unsigned rows);
    bool DirectBlock(HdfWalk& walk, uint64_t address, uint64_t offset, uint64_t size);
    uint64_t RowSize(unsigned row) const { return row == 0 ? m_start : m_start << (row - 1); }
    uint64_t RowOffset(unsigned row) const { return row == 0 ? 0 : (m_start * m_width) << (row - 1); }

    uint64_t m_address = HdfFileBytes::kUndefined;
    uint64_t m_idLength = 0;
    uint64_t m_width = 0;
    uint64_t m_start = 0;
    uint64_t m_maxDirect = 0;
    unsigned m_maxIndex = 0;
    unsigned m_firstRowBits = 0;
    unsigned m_maxDirectRows = 0;
    unsigned m_offsetBytes = 0;
    unsigned m_lengthBytes = 0;
    bool m_checksummed = false;
    std::map<uint64_t, Direct> m_blocks;  // direct blocks by their offset in the heap
    // Huge objects by the key their IDs hold: their address where IDs hold it, else their ID.
    std::map<uint64_t, Direct> m_huge;
    bool m_hugeDirect = false;
};
