/*
 * Walks a fractal heap from its header through its doubling table of indirect and direct blocks,
 * and records each direct block's address and size by its heap offset in m_blocks. It also reads
 * the heap's huge-object B-tree into m_huge, reading each huge object once as it goes. Object
 * later resolves a heap ID against those two maps. Open must run first, because it derives the row
 * geometry (m_firstRowBits, m_maxDirectRows, m_offsetBytes, m_lengthBytes) that Indirect,
 * DirectBlock and Object rely on. A structural mismatch ends in walk.Refuse and a failed
 * allocation in walk.OutOfMemory, so a false return stops the walk.
 */
#include "recording/guard/HdfFractalHeap.h"

#include "recording/guard/HdfBTree2.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes read for the header: the fields up to the root row count at bytes 140-141, then a 4-byte
// checksum that HdfChecksumHolds checks over the first kHeaderBytes - 4.
constexpr size_t kHeaderBytes = 146;
// Caps the table width at 2^16 columns, which keeps rows * m_width small in Indirect.
constexpr unsigned kMaxWidthBits = 16;

}  // namespace

bool HdfFractalHeap::Open(HdfWalk& walk, uint64_t address) {
    std::vector<uint8_t> raw;
    if (!walk.Take<ReasonId::kWalkHeapHeader>(address, kHeaderBytes, raw)) {
        return false;
    }
    HdfBytes header(raw);
    m_address = address;
    m_idLength = header.Get(5, 2);
    const uint64_t filters = header.Get(7, 2);
    const uint64_t flags = header.Get(9, 1);
    const uint64_t maxManaged = header.Get(10, 4);
    const uint64_t huge = header.Get(22, 8);
    m_width = header.Get(110, 2);
    m_start = header.Get(112, 8);
    m_maxDirect = header.Get(120, 8);
    m_maxIndex = static_cast<unsigned>(header.Get(128, 2));
    const uint64_t root = header.Get(132, 8);
    const unsigned rows = static_cast<unsigned>(header.Get(140, 2));
    m_checksummed = (flags & 0x02u) != 0;
    // Width, starting block size and maximum direct size must be powers of two, so that every row
    // size is an exact shift of m_start.
    if (!header.Signature(0, "FRHP") || header.Get(4, 1) != 0 || filters != 0 ||
        !HdfChecksumHolds(raw, kHeaderBytes - 4) || !HdfPowerOfTwo(m_width) ||
        HdfLog2(m_width) > kMaxWidthBits || !HdfPowerOfTwo(m_start) || !HdfPowerOfTwo(m_maxDirect) ||
        m_maxDirect < m_start || m_maxDirect > HdfFileBytes::kMaxRead || m_maxIndex > 64 ||
        maxManaged == 0) {
        return walk.Refuse<ReasonId::kWalkHeapHeaderUnknown>();
    }
    // Offset bits spanned by row 0. For example, a start of 512 and a width of 4 give 9 + 2 = 11,
    // so the first row covers 2048 bytes of heap offset.
    m_firstRowBits = HdfLog2(m_start) + HdfLog2(m_width);
    if (m_maxIndex < m_firstRowBits || HdfLog2(m_maxDirect) > m_maxIndex) {
        return walk.Refuse<ReasonId::kWalkHeapHeaderUnknown>();
    }
    // Rows a root indirect block may have. With m_maxIndex 32 and 11 first-row bits, that is 22.
    const unsigned maxRootRows = m_maxIndex - m_firstRowBits + 1;
    // Rows made of direct blocks. The first two rows both hold m_start-sized blocks, hence the +
    // 2. A start of 512 and a maximum direct size of 65536 give 16 - 9 + 2 = 9.
    m_maxDirectRows = HdfLog2(m_maxDirect) - HdfLog2(m_start) + 2;
    // Byte counts of a managed ID's offset and length fields. A max index of 32 gives 4 offset
    // bytes. The length takes the smaller of the bytes a direct block's offsets need (for 65536,
    // 2) and those maxManaged needs (for 4096, 12 / 8 + 1 = 2).
    m_offsetBytes = (m_maxIndex + 7) / 8;
    const unsigned directOffsetBytes = (HdfLog2(m_maxDirect) + 7) / 8;
    const unsigned managedBytes = HdfLog2(maxManaged) / 8 + 1;
    m_lengthBytes = directOffsetBytes < managedBytes ? directOffsetBytes : managedBytes;
    // The ID must hold a type byte plus both fields, or Object would read past it.
    if (rows > maxRootRows || m_idLength < 1u + m_offsetBytes + m_lengthBytes) {
        return walk.Refuse<ReasonId::kWalkHeapHeaderUnknown>();
    }
    // Huge objects: IDs that hold the address and length themselves, or index the tree. The
    // library reads them as if they were data, but they are messages: read and kept here.
    const bool direct = 16 <= m_idLength - 1;
    // IDs with at least 16 bytes after their first byte carry an 8-byte address and an 8-byte
    // length, and key 16-byte records by address. Shorter IDs key 24-byte records by the ID stored
    // at record offset 16.
    const uint64_t recordBytes = direct ? 16 : 24;
    m_hugeDirect = direct;
    std::vector<uint8_t> object;
    if (!HdfBTree2::Walk(walk, huge, direct ? HdfBTree2::kHugeDirect : HdfBTree2::kHugeIndirect,
                         [&](HdfBytes record) {
                             const uint64_t at = record.Get(0, 8);
                             const uint64_t length = record.Get(8, 8);
                             const uint64_t key = direct ? at : record.Get(16, 8);
                             // Every huge object is read whole here, so a later Huge lookup only
                             // names ranges already read once.
                             if (!record.Ok() || record.Size() != recordBytes || length == 0 ||
                                 !walk.Take<ReasonId::kWalkHugeObject>(at, length, object)) {
                                 return false;
                             }
                             try {
                                 // A duplicate key is refused rather than overwritten. The catch
                                 // turns a failed map allocation into OutOfMemory.
                                 return m_huge.emplace(key, Direct{at, length}).second ||
                                        walk.Refuse<ReasonId::kWalkHugeTwice>();
                             } catch (...) {
                                 return walk.OutOfMemory();
                             }
                         })) {
        return false;
    }
    // An undefined root means no managed block exists; huge and tiny IDs still resolve.
    if (root == HdfFileBytes::kUndefined) {
        return true;
    }
    // A root with zero rows is itself one direct block of m_start bytes at heap offset 0.
    return rows == 0 ? DirectBlock(walk, root, 0, m_start) : Indirect(walk, root, 0, rows);
}

bool HdfFractalHeap::Indirect(HdfWalk& walk, uint64_t address, uint64_t offset, unsigned rows) {
    const uint64_t entries = static_cast<uint64_t>(rows) * m_width;
    // Signature, version, heap address and block offset come before the child addresses; the
    // trailing 4 bytes are the checksum.
    const uint64_t prefix = 4 + 1 + 8 + m_offsetBytes;
    std::vector<uint8_t> raw;
    // Bounding entries first keeps entries * 8 from overflowing and keeps the read within
    // kMaxRead.
    if (entries > HdfFileBytes::kMaxRead / 8 ||
        !walk.Take<ReasonId::kWalkHeapBlock>(address, prefix + entries * 8 + 4, raw)) {
        return walk.Refuse<ReasonId::kWalkHeapBlockBounds>();
    }
    HdfBytes block(raw);
    // Each block must name this heap's header and the offset its parent gives it, so a block read
    // from another place in the table is refused.
    if (!block.Signature(0, "FHIB") || block.Get(4, 1) != 0 || block.Get(5, 8) != m_address ||
        block.Get(13, m_offsetBytes) != offset || !HdfChecksumHolds(raw, raw.size() - 4)) {
        return walk.Refuse<ReasonId::kWalkHeapBlockPlace>();
    }
    for (unsigned row = 0; row < rows; ++row) {
        for (uint64_t column = 0; column < m_width; ++column) {
            const uint64_t child = block.Get(prefix + (row * m_width + column) * 8, 8);
            if (child == HdfFileBytes::kUndefined) {
                continue;
            }
            // With a start of 512 and a width of 4, row 1 column 2 lies at offset + 2048 + 2 * 512
            // = offset + 3072, and row 2's 1024-byte blocks start at offset + 4096.
            const uint64_t childOffset = offset + RowOffset(row) + column * RowSize(row);
            // Rows from m_maxDirectRows on hold indirect blocks, whose row count follows from
            // their span. A 131072-byte entry with 11 first-row bits has 17 - 11 + 1 = 7 rows.
            const bool walked =
                row < m_maxDirectRows
                    ? DirectBlock(walk, child, childOffset, RowSize(row))
                    : Indirect(walk, child, childOffset, HdfLog2(RowSize(row)) - m_firstRowBits + 1);
            if (!walked) {
                return false;
            }
        }
    }
    return true;
}

bool HdfFractalHeap::DirectBlock(HdfWalk& walk, uint64_t address, uint64_t offset,
                                 uint64_t size) {
    std::vector<uint8_t> raw;
    if (!walk.Take<ReasonId::kWalkHeapBlock>(address, size, raw)) {
        return false;
    }
    HdfBytes block(raw);
    // When present, the checksum follows the offset field. Requiring its 4 bytes also keeps the
    // memset below inside raw.
    const size_t sumAt = 13 + m_offsetBytes;
    if (!block.Signature(0, "FHDB") || block.Get(4, 1) != 0 || block.Get(5, 8) != m_address ||
        block.Get(13, m_offsetBytes) != offset || raw.size() < sumAt + 4) {
        return walk.Refuse<ReasonId::kWalkHeapBlockPlace>();
    }
    if (m_checksummed) {
        // Over the whole block, its checksum field taken as zero.
        const uint64_t stored = block.Get(sumAt, 4);
        std::memset(raw.data() + sumAt, 0, 4);
        if (stored != HdfChecksum(raw.data(), raw.size())) {
            return walk.Refuse<ReasonId::kWalkHeapBlockChecksum>();
        }
    }
    try {
        // Keyed by heap offset so that Object can find the containing block with upper_bound.
        m_blocks[offset] = Direct{address, size};
    } catch (...) {
        return walk.OutOfMemory();
    }
    return true;
}

bool HdfFractalHeap::Huge(HdfWalk& walk, const uint8_t* id, size_t length,
                          std::vector<uint8_t>& object) const {
    // The ID holds the object's address and length, or the key of its record.
    HdfBytes fields(id, length);
    // Direct IDs hold the address at byte 1 and the length at byte 9. Otherwise the key is the
    // ID's bytes after the first, at most 8 of them.
    const uint64_t key = fields.Get(1, m_hugeDirect ? 8 : std::min<size_t>(length - 1, 8));
    const auto found = m_huge.find(key);
    // A direct ID's length must equal the recorded one, so a known address cannot be read with a
    // different extent.
    if (!fields.Ok() || found == m_huge.end() ||
        (m_hugeDirect && fields.Get(9, 8) != found->second.size) ||
        !walk.File().Read(found->second.address, found->second.size, object)) {
        return walk.Refuse<ReasonId::kWalkHeapIdNoHuge>();
    }
    return true;
}

bool HdfFractalHeap::Object(HdfWalk& walk, const uint8_t* id, size_t length,
                            std::vector<uint8_t>& object, bool& huge) const {
    huge = false;
    object.clear();
    // An ID of another length, or with either of the top two bits of its first byte set, is
    // refused. Bits 4-5 then give its type.
    if (length != m_idLength || length == 0 || (id[0] & 0xC0u) != 0) {
        return walk.Refuse<ReasonId::kWalkHeapIdOtherHeap>();
    }
    const unsigned type = (id[0] >> 4) & 0x03u;
    if (type == 1) {
        huge = true;
        return Huge(walk, id, length, object);
    }
    if (type == 2) {
        // Tiny: the object inside the ID, its length in the first byte (or two).
        const bool extended = length > 18;
        const size_t at = extended ? 2 : 1;
        const size_t bytes =
            (extended ? ((static_cast<size_t>(id[0] & 0x0Fu) << 8) | id[1]) : (id[0] & 0x0Fu)) + 1;
        if (at + bytes > length) {
            return walk.Refuse<ReasonId::kWalkHeapIdLong>();
        }
        object.assign(id + at, id + at + bytes);
        return true;
    }
    if (type != 0) {
        return walk.Refuse<ReasonId::kWalkHeapIdOtherHeap>();
    }
    HdfBytes fields(id, length);
    const uint64_t offset = fields.Get(1, m_offsetBytes);
    const uint64_t bytes = fields.Get(1 + m_offsetBytes, m_lengthBytes);
    // upper_bound followed by one step back yields the block with the largest start not above the
    // offset. There is none when the offset precedes every block.
    auto found = m_blocks.upper_bound(offset);
    if (found == m_blocks.begin()) {
        return walk.Refuse<ReasonId::kWalkHeapIdOutside>();
    }
    --found;
    // The block's own header and checksum hold no object, so an offset landing among them is
    // refused.
    const uint64_t header = 13 + m_offsetBytes + (m_checksummed ? 4 : 0);
    const uint64_t within = offset - found->first;
    const Direct& block = found->second;
    // The object must start in the block's data and end inside the block. In a 512-byte block, a
    // within of 100 allows at most 412 bytes.
    if (!fields.Ok() || within < header || within >= block.size || bytes == 0 ||
        bytes > block.size - within ||
        !walk.File().Read(block.address + within, bytes, object)) {
        return walk.Refuse<ReasonId::kWalkHeapIdOutside>();
    }
    return true;
}
