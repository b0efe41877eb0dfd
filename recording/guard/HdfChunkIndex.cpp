#include "recording/guard/HdfChunkIndex.h"

#include "recording/guard/HdfBTree1.h"
#include "recording/guard/HdfBTree2.h"
#include "recording/guard/HdfMessages.h"

#include <algorithm>


namespace HdfChunkIndex {

namespace {

using HdfMessages::ChunkIndex;
using HdfObjectHeader::Message;

constexpr uint64_t kUndefined = HdfFileBytes::kUndefined;
constexpr unsigned kMaxRank = HdfMessages::kMaxRank;
constexpr unsigned kMaxArrayBits = 48;

// What a dataset's header says about its chunks.
struct Chunked {
    HdfMessages::Dataspace space;
    HdfMessages::Layout layout;
    unsigned rank = 0;
    uint64_t maximum[kMaxRank] = {};  // an unlimited dimension: its current extent
    unsigned ndims = 0;               // rank + 1: the last is the element's size
    uint64_t chunkBytes = 1;
    uint64_t chunks = 0;     // chunks the extent holds
    uint64_t allChunks = 0;  // chunks the maximum extent holds
    bool filtered = false;
    unsigned sizeBytes = 0;  // of a filtered chunk's size in the newest indexes
    uint64_t address = kUndefined;
};

// Chunks of `chunk` that cover `extent` in every dimension, at most UINT64_MAX.
uint64_t ChunksIn(const uint64_t* extent, const uint64_t* chunk, unsigned rank) {
    uint64_t total = 1;
    for (unsigned d = 0; d < rank; ++d) {
        if (extent[d] == 0) {
            return 0;
        }
        const uint64_t along = extent[d] / chunk[d] + (extent[d] % chunk[d] != 0 ? 1 : 0);
        total = total > UINT64_MAX / along ? UINT64_MAX : total * along;
    }
    return total;
}

const Message* Find(const std::vector<Message>& messages, uint16_t type) {
    for (const Message& message : messages) {
        if (message.type == type) {
            return &message;
        }
    }
    return nullptr;
}

class Walker {
public:
    Walker(HdfWalk& walk, const Chunked& c, unsigned storageK) : m_walk(walk), m_c(c), m_k(storageK) {}

    bool Walk();

private:
    struct Key {
        uint64_t size = 0;
        uint64_t offsets[kMaxRank + 1] = {};
    };
    // Whether key a comes before key b (their offsets compared dimension by dimension).
    bool Before(const Key& a, const Key& b) const {
        return std::lexicographical_compare(a.offsets, a.offsets + m_c.ndims, b.offsets,
                                            b.offsets + m_c.ndims);
    }

    template <ReasonId found>
    bool Refuse() {
        return m_walk.Refuse<found>();
    }
    // One more chunk of `stored` bytes at address (an element of an index).
    bool Chunk(uint64_t address, uint64_t stored);
    // Chunks at [address, address + bytes), inside the file.
    bool Data(uint64_t address, uint64_t bytes);
    bool Element(HdfBytes element);
    bool Node(uint64_t address, int level, const Key* lower, const Key* upper);
    bool SingleChunk();
    bool FixedArray();
    bool ExtensibleArray();
    bool DataBlock(uint64_t address, uint64_t header, uint64_t elements, uint64_t offset,
                   const uint8_t* pages);
    bool ChunkRecord(HdfBytes record);
    // The array structure at address of `size` bytes: visited once, with its signature,
    // version 0, this index's client and a checksum of all before its last 4 bytes.
    bool Structure(uint64_t address, uint64_t size, const char* signature,
                   std::vector<uint8_t>& raw);
    uint64_t ElementBytes() const { return 8 + (m_c.filtered ? m_c.sizeBytes + 4 : 0); }

    HdfWalk& m_walk;
    const Chunked& m_c;
    unsigned m_k;
    uint64_t m_found = 0;
    HdfLevels m_levels;
    // Extensible array: its geometry.
    unsigned m_offsetBytes = 0;
    uint64_t m_pageElements = 0;
};

bool Walker::Chunk(uint64_t address, uint64_t stored) {
    if (address == kUndefined) {
        return true;
    }
    if (++m_found > m_c.chunks) {
        return Refuse<ReasonId::kWalkMoreChunks>();
    }
    // Without a filter the library reads a whole chunk's bytes, whatever the index says.
    const uint64_t bytes = m_c.filtered ? stored : m_c.chunkBytes;
    if (bytes == 0 || !m_walk.File().Inside(address, bytes)) {
        return Refuse<ReasonId::kWalkChunkOutside>();
    }
    return Data(address, bytes);
}

bool Walker::Data(uint64_t address, uint64_t bytes) {
    // Known once the structures are: data on one would hand its bytes on as samples.
    if (!m_walk.Settled()) {
        return true;
    }
    if (m_walk.Claimed(address, bytes)) {
        return Refuse<ReasonId::kWalkChunkOnStructure>();
    }
    // The only bytes of the file the library reads again: the chunks the index names.
    return m_walk.Data(address, bytes);
}

bool Walker::Element(HdfBytes element) {
    const uint64_t address = element.Get(0, 8);
    const uint64_t stored = m_c.filtered ? element.Get(8, m_c.sizeBytes) : 0;
    return element.Ok() ? Chunk(address, stored) : Refuse<ReasonId::kWalkShortElement>();
}

bool Walker::Walk() {
    if (m_c.layout.version == 3) {
        return m_c.address == kUndefined ||
               (Node(m_c.address, -1, nullptr, nullptr) &&
                (m_levels.Neighbours() || Refuse<ReasonId::kWalkIndexSiblings>()));
    }
    if (m_c.address == kUndefined) {
        return true;
    }
    switch (m_c.layout.index) {
        case ChunkIndex::kSingleChunk:
            return SingleChunk();
        case ChunkIndex::kImplicit:
            // Implicit: every chunk of the maximum extent, one after the other.
            if (m_c.allChunks > UINT64_MAX / m_c.chunkBytes ||
                !m_walk.File().Inside(m_c.address, m_c.allChunks * m_c.chunkBytes)) {
                return Refuse<ReasonId::kWalkChunksOutside>();
            }
            return Data(m_c.address, m_c.allChunks * m_c.chunkBytes);
        case ChunkIndex::kFixedArray:
            return FixedArray();
        case ChunkIndex::kExtensibleArray:
            return ExtensibleArray();
        default:
            return HdfBTree2::Walk(m_walk, m_c.address,
                                   m_c.filtered ? HdfBTree2::kFilteredChunks : HdfBTree2::kChunks,
                                   [this](HdfBytes record) { return ChunkRecord(record); });
    }
}

bool Walker::Node(uint64_t address, int level, const Key* lower, const Key* upper) {
    const uint64_t keyBytes = 8 + 8 * static_cast<uint64_t>(m_c.ndims);
    std::vector<uint8_t> raw;
    if (!m_walk.Take<ReasonId::kWalkChunkIndexNode>(address, HdfBTree1::NodeBytes(keyBytes, m_k),
                                                    raw)) {
        return false;
    }
    HdfBytes node(raw);
    HdfBTree1::Node header;
    if (!HdfBTree1::ReadHeader(node, HdfBTree1::NodeType::kChunks, level, m_k, header)) {
        return Refuse<ReasonId::kWalkIndexNodeParent>();
    }
    const int own = static_cast<int>(header.level);
    const uint64_t entries = header.entries;
    m_levels.Add(own, address, header.left, header.right);
    std::vector<Key> keys(entries + 1);
    std::vector<uint64_t> children(entries);
    size_t at = HdfBTree1::kHeaderBytes;
    for (uint64_t i = 0; i <= entries; ++i) {
        keys[i].size = node.Get(at, 4);
        for (unsigned d = 0; d < m_c.ndims; ++d) {
            keys[i].offsets[d] = node.Get(at + 8 + 8 * d, 8);
        }
        at += keyBytes;
        if (i < entries) {
            children[i] = node.Get(at, 8);
            at += 8;
        }
        // Keys rise, within the parent's keys of this node.
        if ((i > 0 && !Before(keys[i - 1], keys[i])) ||
            (i == 0 && lower != nullptr && Before(keys[i], *lower)) ||
            (i == entries && upper != nullptr && Before(*upper, keys[i]))) {
            return Refuse<ReasonId::kWalkIndexKeys>();
        }
    }
    // A leaf whose first chunk is a node of this kind is a node above the leaves that claims
    // to be one: its chunks would be the nodes below.
    std::vector<uint8_t> first;
    if (own == 0 && entries > 0 && m_walk.File().Inside(children[0], 5) &&
        m_walk.File().Peek(children[0], 5, first) &&
        HdfBytes(first).Signature(0, "TREE") && first[4] == 1) {
        return Refuse<ReasonId::kWalkLeafOfNodes>();
    }
    for (uint64_t i = 0; i < entries; ++i) {
        if (own > 0) {
            if (!Node(children[i], own - 1, &keys[i], &keys[i + 1])) {
                return false;
            }
            continue;
        }
        // A chunk on the grid, inside the extent; its element offset is 0.
        for (unsigned d = 0; d < m_c.rank; ++d) {
            if (keys[i].offsets[d] % m_c.layout.chunk[d] != 0 ||
                keys[i].offsets[d] >= m_c.space.dims[d]) {
                return Refuse<ReasonId::kWalkChunkOffGrid>();
            }
        }
        if (keys[i].offsets[m_c.rank] != 0 || !Chunk(children[i], keys[i].size)) {
            return Refuse<ReasonId::kWalkChunkOffGrid>();
        }
        // Without a filter a chunk is stored whole: a chunk of another size was written on
        // another grid than the header says.
        if (!m_c.filtered && keys[i].size != m_c.chunkBytes) {
            return Refuse<ReasonId::kWalkChunkSize>();
        }
    }
    return node.Ok() || Refuse<ReasonId::kWalkShortIndexNode>();
}

bool Walker::SingleChunk() {
    const bool filtered = (m_c.layout.flags & 0x02u) != 0;
    return (filtered == m_c.filtered && m_c.chunks <= 1 &&
            Chunk(m_c.address, m_c.layout.filteredBytes)) ||
           Refuse<ReasonId::kWalkSingleChunk>();
}

bool Walker::ChunkRecord(HdfBytes record) {
    const size_t scaledAt = 8 + (m_c.filtered ? m_c.sizeBytes + 4 : 0);
    if (record.Size() != scaledAt + 8 * static_cast<size_t>(m_c.rank)) {
        return Refuse<ReasonId::kWalkRecordSize>();
    }
    for (unsigned d = 0; d < m_c.rank; ++d) {
        const uint64_t scaled = record.Get(scaledAt + 8 * d, 8);
        const uint64_t along = m_c.layout.chunk[d];
        if (scaled > UINT64_MAX / along || scaled * along >= m_c.space.dims[d]) {
            return Refuse<ReasonId::kWalkChunkOffGrid>();
        }
    }
    return Element(record);
}

bool Walker::Structure(uint64_t address, uint64_t size, const char* signature,
                       std::vector<uint8_t>& raw) {
    if (size < 10 || !m_walk.Take(address, size, signature, raw)) {
        return Refuse<ReasonId::kWalkBlockOutside>();
    }
    HdfBytes bytes(raw);
    return (bytes.Signature(0, signature) && bytes.Get(4, 1) == 0 &&
            bytes.Get(5, 1) == (m_c.filtered ? 1u : 0u) && HdfChecksumHolds(raw, size - 4)) ||
           Refuse<ReasonId::kWalkBlockPlace>();
}

// Elements of a block or page: each names a chunk (or none).
bool Walker::DataBlock(uint64_t address, uint64_t header, uint64_t elements, uint64_t offset,
                       const uint8_t* pages) {
    const uint64_t es = ElementBytes();
    std::vector<uint8_t> raw;
    const bool paged = elements > m_pageElements;
    const uint64_t size = header + 4 + (paged ? 0 : elements * es);
    if (elements > HdfFileBytes::kMaxRead / es || !Structure(address, size, "EADB", raw)) {
        return false;
    }
    HdfBytes block(raw);
    if (block.Get(6, 8) != m_c.address || block.Get(14, m_offsetBytes) != offset) {
        return Refuse<ReasonId::kWalkBlockPlace>();
    }
    if (!paged) {
        for (uint64_t e = 0; e < elements; ++e) {
            if (!Element(HdfBytes(raw.data() + header + e * es, es))) {
                return false;
            }
        }
        return true;
    }
    // Pages follow the block; only those marked as written are read.
    const uint64_t pageBytes = m_pageElements * es + 4;
    for (uint64_t p = 0; p < elements / m_pageElements; ++p) {
        if (pages == nullptr || (pages[p / 8] & (0x80u >> (p % 8))) == 0) {
            continue;
        }
        if (!m_walk.File().Read(address + size + p * pageBytes, pageBytes, raw) ||
            !HdfChecksumHolds(raw, pageBytes - 4)) {
            return Refuse<ReasonId::kWalkPageOutside>();
        }
        m_walk.Claim(address + size + p * pageBytes, pageBytes);
        for (uint64_t e = 0; e < m_pageElements; ++e) {
            if (!Element(HdfBytes(raw.data() + e * es, es))) {
                return false;
            }
        }
    }
    return true;
}

bool Walker::ExtensibleArray() {
    const uint64_t es = ElementBytes();
    std::vector<uint8_t> raw;
    if (!Structure(m_c.address, 72, "EAHD", raw)) {
        return false;
    }
    HdfBytes header(raw);
    const unsigned maxBits = static_cast<unsigned>(header.Get(7, 1));
    const uint64_t indexElements = header.Get(8, 1);
    const uint64_t minElements = header.Get(9, 1);
    const uint64_t minPointers = header.Get(10, 1);
    const unsigned pageBits = static_cast<unsigned>(header.Get(11, 1));
    const uint64_t indexBlock = header.Get(60, 8);
    if (header.Get(6, 1) != es || maxBits == 0 || maxBits > kMaxArrayBits ||
        !HdfPowerOfTwo(minElements) || !HdfPowerOfTwo(minPointers) || minPointers < 2 ||
        HdfLog2(minElements) > maxBits || pageBits > maxBits) {
        return Refuse<ReasonId::kWalkArrayHeader>();
    }
    const unsigned superBlocks = 1 + maxBits - HdfLog2(minElements);
    const unsigned inIndex = 2 * HdfLog2(minPointers);
    if (inIndex > superBlocks) {
        return Refuse<ReasonId::kWalkArrayHeader>();
    }
    m_offsetBytes = (maxBits + 7) / 8;
    m_pageElements = uint64_t{1} << pageBits;
    // Super block s: 2^(s/2) data blocks of minElements * 2^((s+1)/2) elements each.
    std::vector<uint64_t> blocks(superBlocks);
    std::vector<uint64_t> elements(superBlocks);
    std::vector<uint64_t> start(superBlocks);
    uint64_t next = 0;
    for (unsigned s = 0; s < superBlocks; ++s) {
        blocks[s] = uint64_t{1} << (s / 2);
        elements[s] = minElements << ((s + 1) / 2);
        start[s] = next;
        next += blocks[s] * elements[s];
    }
    if (indexBlock == kUndefined) {
        return true;
    }
    const uint64_t directBlocks = 2 * (minPointers - 1);
    const uint64_t superAddresses = superBlocks - inIndex;
    const uint64_t size = 14 + indexElements * es + (directBlocks + superAddresses) * 8 + 4;
    if (!Structure(indexBlock, size, "EAIB", raw)) {
        return false;
    }
    HdfBytes index(raw);
    if (index.Get(6, 8) != m_c.address) {
        return Refuse<ReasonId::kWalkIndexBlockPlace>();
    }
    for (uint64_t e = 0; e < indexElements; ++e) {
        if (!Element(HdfBytes(raw.data() + 14 + e * es, es))) {
            return false;
        }
    }
    const uint64_t blockHeader = 14 + m_offsetBytes;
    size_t at = static_cast<size_t>(14 + indexElements * es);
    uint64_t d = 0;
    for (unsigned s = 0; s < inIndex; ++s) {
        for (uint64_t b = 0; b < blocks[s]; ++b, ++d) {
            const uint64_t address = index.Get(at + 8 * d, 8);
            if (d >= directBlocks || elements[s] > m_pageElements) {
                return Refuse<ReasonId::kWalkIndexBlock>();
            }
            // The library numbers these blocks by their place in the index block.
            if (address != kUndefined &&
                !DataBlock(address, blockHeader, elements[s], start[s] + d * elements[s],
                           nullptr)) {
                return false;
            }
        }
    }
    at += static_cast<size_t>(8 * directBlocks);
    for (unsigned s = inIndex; s < superBlocks; ++s) {
        const uint64_t address = index.Get(at + 8 * (s - inIndex), 8);
        if (address == kUndefined) {
            continue;
        }
        const bool paged = elements[s] > m_pageElements;
        const uint64_t bitmap = paged ? (elements[s] / m_pageElements + 7) / 8 : 0;
        const uint64_t superSize = 14 + m_offsetBytes + blocks[s] * (bitmap + 8) + 4;
        std::vector<uint8_t> super;
        if (!Structure(address, superSize, "EASB", super)) {
            return false;
        }
        HdfBytes bytes(super);
        if (bytes.Get(6, 8) != m_c.address || bytes.Get(14, m_offsetBytes) != start[s]) {
            return Refuse<ReasonId::kWalkSuperBlockPlace>();
        }
        const size_t addresses = static_cast<size_t>(14 + m_offsetBytes + blocks[s] * bitmap);
        for (uint64_t b = 0; b < blocks[s]; ++b) {
            const uint64_t block = bytes.Get(addresses + 8 * b, 8);
            const uint8_t* pages = paged ? super.data() + 14 + m_offsetBytes + b * bitmap : nullptr;
            if (block != kUndefined && !DataBlock(block, blockHeader,
                                                  elements[s], start[s] + b * elements[s], pages)) {
                return false;
            }
        }
    }
    return index.Ok() || Refuse<ReasonId::kWalkShortIndexBlock>();
}

bool Walker::FixedArray() {
    const uint64_t es = ElementBytes();
    std::vector<uint8_t> raw;
    if (!Structure(m_c.address, 28, "FAHD", raw)) {
        return false;
    }
    HdfBytes header(raw);
    const unsigned pageBits = static_cast<unsigned>(header.Get(7, 1));
    const uint64_t entries = header.Get(8, 8);
    const uint64_t block = header.Get(16, 8);
    if (header.Get(6, 1) != es || pageBits > 32 || entries > m_c.allChunks) {
        return Refuse<ReasonId::kWalkArrayHeader>();
    }
    if (block == kUndefined) {
        return true;
    }
    const uint64_t pageElements = uint64_t{1} << pageBits;
    const bool paged = entries > pageElements;
    const uint64_t pages = paged ? (entries + pageElements - 1) / pageElements : 0;
    const uint64_t bitmap = (pages + 7) / 8;
    const uint64_t prefix = 14 + bitmap;
    if ((!paged && entries > HdfFileBytes::kMaxRead / es) ||
        !Structure(block, prefix + (paged ? 0 : entries * es) + 4, "FADB", raw)) {
        return false;
    }
    HdfBytes bytes(raw);
    if (bytes.Get(6, 8) != m_c.address) {
        return Refuse<ReasonId::kWalkArrayBlockPlace>();
    }
    if (!paged) {
        for (uint64_t e = 0; e < entries; ++e) {
            if (!Element(HdfBytes(raw.data() + prefix + e * es, es))) {
                return false;
            }
        }
        return true;
    }
    const std::vector<uint8_t> bits(raw.begin() + 14, raw.begin() + 14 + bitmap);
    const uint64_t pageBytes = pageElements * es + 4;
    for (uint64_t p = 0; p < pages; ++p) {
        if ((bits[p / 8] & (0x80u >> (p % 8))) == 0) {
            continue;
        }
        const uint64_t count = p + 1 == pages && entries % pageElements != 0
                                   ? entries % pageElements
                                   : pageElements;
        if (!m_walk.File().Read(block + prefix + 4 + p * pageBytes, count * es + 4, raw) ||
            !HdfChecksumHolds(raw, count * es)) {
            return Refuse<ReasonId::kWalkPageOutside>();
        }
        m_walk.Claim(block + prefix + 4 + p * pageBytes, count * es + 4);
        for (uint64_t e = 0; e < count; ++e) {
            if (!Element(HdfBytes(raw.data() + e * es, es))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool Walk(HdfWalk& walk, const std::vector<Message>& messages, unsigned storageK) {
    const Message* layout = Find(messages, HdfObjectHeader::kLayout);
    if (layout == nullptr) {
        return true;
    }
    const Message* space = Find(messages, HdfObjectHeader::kDataspace);
    const Message* pipeline = Find(messages, HdfObjectHeader::kPipeline);
    Chunked c;
    if (space == nullptr ||
        !HdfMessages::DecodeDataspace(space->data.data(), space->data.size(), c.space) ||
        !HdfMessages::DecodeLayout(layout->data.data(), layout->data.size(), c.layout)) {
        return walk.Refuse<ReasonId::kWalkLayout>();
    }
    if (c.layout.layoutClass != HdfMessages::LayoutClass::kChunked) {
        return true;
    }
    c.rank = c.space.rank;
    c.ndims = c.layout.dimensions;
    if (c.ndims != c.rank + 1) {
        return walk.Refuse<ReasonId::kWalkLayout>();
    }
    std::vector<uint16_t> filters;
    if (pipeline != nullptr &&
        !HdfMessages::DecodePipeline(pipeline->data.data(), pipeline->data.size(), filters)) {
        return walk.Refuse<ReasonId::kWalkFilters>();
    }
    c.chunkBytes = c.layout.chunkBytes;
    c.address = c.layout.address;
    c.filtered = !filters.empty();
    c.sizeBytes = 1 + (HdfLog2(c.chunkBytes) + 8) / 8;
    if (c.sizeBytes > 8) {
        c.sizeBytes = 8;
    }
    c.chunks = ChunksIn(c.space.dims, c.layout.chunk, c.rank);
    for (unsigned d = 0; d < c.rank; ++d) {
        c.maximum[d] =
            c.space.maximum[d] == kUndefined ? c.space.dims[d] : c.space.maximum[d];
    }
    c.allChunks = ChunksIn(c.maximum, c.layout.chunk, c.rank);
    if (storageK == 0 || storageK > 0x7FFF) {
        return walk.Refuse<ReasonId::kWalkStorageK>();
    }
    Walker walker(walk, c, storageK);
    return walker.Walk();
}

}  // namespace HdfChunkIndex
