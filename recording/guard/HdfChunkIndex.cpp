#include "recording/guard/HdfChunkIndex.h"

#include "recording/guard/HdfBTree2.h"

#include <algorithm>


namespace HdfChunkIndex {

namespace {

using HdfObjectHeader::Message;

constexpr uint64_t kUndefined = HdfFileBytes::kUndefined;
constexpr unsigned kMaxRank = 32;
// Far more levels than any recording's index needs; the library recurses once per level.
constexpr unsigned kMaxLevel = 32;
constexpr unsigned kMaxArrayBits = 48;

// What a dataset's header says about its chunks.
struct Chunked {
    unsigned rank = 0;
    uint64_t dims[kMaxRank] = {};
    uint64_t maximum[kMaxRank] = {};
    unsigned ndims = 0;  // rank + 1: the last is the element's size
    uint64_t chunk[kMaxRank + 1] = {};
    uint64_t chunkBytes = 1;
    uint64_t chunks = 0;     // chunks the extent holds
    uint64_t allChunks = 0;  // chunks the maximum extent holds
    bool filtered = false;
    unsigned sizeBytes = 0;  // of a filtered chunk's size in the newest indexes
    unsigned version = 0;
    unsigned index = 0;  // layout version 4: the index kind
    uint64_t flags = 0;
    uint64_t address = kUndefined;
    std::vector<uint8_t> parameters;  // layout version 4: the index's own fields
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

bool ReadSpace(const Message& message, Chunked& c) {
    HdfBytes bytes(message.data);
    const uint64_t version = bytes.Get(0, 1);
    c.rank = static_cast<unsigned>(bytes.Get(1, 1));
    const uint64_t flags = bytes.Get(2, 1);
    if (!bytes.Ok() || (version != 1 && version != 2) || c.rank > kMaxRank) {
        return false;
    }
    const size_t at = version == 1 ? 8 : 4;
    for (unsigned d = 0; d < c.rank; ++d) {
        c.dims[d] = bytes.Get(at + 8 * d, 8);
        c.maximum[d] = (flags & 0x01u) != 0 ? bytes.Get(at + 8 * (c.rank + d), 8) : c.dims[d];
    }
    return bytes.Ok();
}

// A chunked layout (version 3 or 4); false for one that is damaged. chunked: whether it is.
bool ReadLayout(const Message& message, Chunked& c, bool& chunked) {
    HdfBytes bytes(message.data);
    c.version = static_cast<unsigned>(bytes.Get(0, 1));
    const uint64_t kind = bytes.Get(1, 1);
    chunked = bytes.Ok() && kind == 2;
    if (!bytes.Ok() || c.version < 3 || c.version > 4) {
        return false;  // the oldest layouts come from no writer of recordings
    }
    if (!chunked) {
        return kind <= 3;
    }
    size_t at = 2;
    size_t width = 4;
    if (c.version == 4) {
        c.flags = bytes.Get(at++, 1);
    }
    c.ndims = static_cast<unsigned>(bytes.Get(at++, 1));
    if (c.version == 3) {
        c.address = bytes.Get(at, 8);
        at += 8;
    } else {
        width = static_cast<size_t>(bytes.Get(at++, 1));
    }
    if (!bytes.Ok() || c.ndims != c.rank + 1 || width < 1 || width > 8) {
        return false;
    }
    for (unsigned d = 0; d < c.ndims; ++d) {
        c.chunk[d] = bytes.Get(at, width);
        at += width;
        if (c.chunk[d] == 0 || c.chunkBytes > UINT32_MAX / c.chunk[d]) {
            return false;
        }
        c.chunkBytes *= c.chunk[d];
    }
    if (c.version == 4) {
        c.index = static_cast<unsigned>(bytes.Get(at++, 1));
        const size_t fields[] = {0, (c.flags & 0x02u) != 0 ? 12u : 0u, 0, 1, 5, 6};
        if (!bytes.Ok() || c.index < 1 || c.index > 5 || !bytes.Has(at, fields[c.index] + 8)) {
            return false;
        }
        c.parameters.assign(bytes.Data() + at, bytes.Data() + at + fields[c.index]);
        at += fields[c.index];
        c.address = bytes.Get(at, 8);
    }
    return bytes.Ok();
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

    bool Refuse(const char* why) { return m_walk.Refuse(std::string("a chunk index with ") + why); }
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
        return Refuse("more chunks than the extent holds");
    }
    // Without a filter the library reads a whole chunk's bytes, whatever the index says.
    const uint64_t bytes = m_c.filtered ? stored : m_c.chunkBytes;
    if (bytes == 0 || !m_walk.File().Inside(address, bytes)) {
        return Refuse("a chunk outside the file");
    }
    return Data(address, bytes);
}

bool Walker::Data(uint64_t address, uint64_t bytes) {
    // Known once the structures are: data on one would hand its bytes on as samples.
    if (!m_walk.Settled()) {
        return true;
    }
    if (m_walk.Claimed(address, bytes)) {
        return Refuse("a chunk on a structure of the file");
    }
    // The only bytes of the file the library reads again: the chunks the index names.
    return m_walk.Data(address, bytes);
}

bool Walker::Element(HdfBytes element) {
    const uint64_t address = element.Get(0, 8);
    const uint64_t stored = m_c.filtered ? element.Get(8, m_c.sizeBytes) : 0;
    return element.Ok() ? Chunk(address, stored) : Refuse("a short element");
}

bool Walker::Walk() {
    if (m_c.version == 3) {
        return m_c.address == kUndefined ||
               (Node(m_c.address, -1, nullptr, nullptr) &&
                (m_levels.Neighbours() || Refuse("siblings that are not its neighbours")));
    }
    if (m_c.address == kUndefined) {
        return true;
    }
    switch (m_c.index) {
        case 1:
            return SingleChunk();
        case 2:
            // Implicit: every chunk of the maximum extent, one after the other.
            if (m_c.allChunks > UINT64_MAX / m_c.chunkBytes ||
                !m_walk.File().Inside(m_c.address, m_c.allChunks * m_c.chunkBytes)) {
                return Refuse("chunks outside the file");
            }
            return Data(m_c.address, m_c.allChunks * m_c.chunkBytes);
        case 3:
            return FixedArray();
        case 4:
            return ExtensibleArray();
        default:
            return HdfBTree2::Walk(m_walk, m_c.address,
                                   m_c.filtered ? HdfBTree2::kFilteredChunks : HdfBTree2::kChunks,
                                   [this](HdfBytes record) { return ChunkRecord(record); });
    }
}

bool Walker::Node(uint64_t address, int level, const Key* lower, const Key* upper) {
    const uint64_t keyBytes = 8 + 8 * static_cast<uint64_t>(m_c.ndims);
    const uint64_t size = 24 + keyBytes * (2 * m_k + 1) + 8 * 2 * m_k;
    std::vector<uint8_t> raw;
    if (!m_walk.Take(address, size, "a chunk index node", raw)) {
        return false;
    }
    HdfBytes node(raw);
    const int own = static_cast<int>(node.Get(5, 1));
    const uint64_t entries = node.Get(6, 2);
    if (!node.Signature(0, "TREE") || node.Get(4, 1) != 1 || (level >= 0 && own != level) ||
        own > static_cast<int>(kMaxLevel) || entries > 2 * m_k || (entries == 0 && level >= 0)) {
        return Refuse("a node that is not what its parent says");
    }
    m_levels.Add(own, address, node.Get(8, 8), node.Get(16, 8));
    std::vector<Key> keys(entries + 1);
    std::vector<uint64_t> children(entries);
    size_t at = 24;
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
            return Refuse("keys out of order");
        }
    }
    // A leaf whose first chunk is a node of this kind is a node above the leaves that claims
    // to be one: its chunks would be the nodes below.
    std::vector<uint8_t> first;
    if (own == 0 && entries > 0 && m_walk.File().Inside(children[0], 5) &&
        m_walk.File().Peek(children[0], 5, first) &&
        HdfBytes(first).Signature(0, "TREE") && first[4] == 1) {
        return Refuse("a leaf whose chunks are nodes");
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
            if (keys[i].offsets[d] % m_c.chunk[d] != 0 || keys[i].offsets[d] >= m_c.dims[d]) {
                return Refuse("a chunk off the grid");
            }
        }
        if (keys[i].offsets[m_c.rank] != 0 || !Chunk(children[i], keys[i].size)) {
            return Refuse("a chunk off the grid");
        }
        // Without a filter a chunk is stored whole: a chunk of another size was written on
        // another grid than the header says.
        if (!m_c.filtered && keys[i].size != m_c.chunkBytes) {
            return Refuse("a chunk of another size than the header's");
        }
    }
    return node.Ok() || Refuse("a short node");
}

bool Walker::SingleChunk() {
    HdfBytes fields(m_c.parameters);
    const bool filtered = (m_c.flags & 0x02u) != 0;
    const uint64_t stored = filtered ? fields.Get(0, 8) : 0;
    return (fields.Ok() && filtered == m_c.filtered && m_c.chunks <= 1 &&
            Chunk(m_c.address, stored)) ||
           Refuse("a single chunk that is not one");
}

bool Walker::ChunkRecord(HdfBytes record) {
    const size_t scaledAt = 8 + (m_c.filtered ? m_c.sizeBytes + 4 : 0);
    if (record.Size() != scaledAt + 8 * static_cast<size_t>(m_c.rank)) {
        return Refuse("records of another size");
    }
    for (unsigned d = 0; d < m_c.rank; ++d) {
        const uint64_t scaled = record.Get(scaledAt + 8 * d, 8);
        if (scaled > UINT64_MAX / m_c.chunk[d] || scaled * m_c.chunk[d] >= m_c.dims[d]) {
            return Refuse("a chunk off the grid");
        }
    }
    return Element(record);
}

bool Walker::Structure(uint64_t address, uint64_t size, const char* signature,
                       std::vector<uint8_t>& raw) {
    if (size < 10 || !m_walk.Take(address, size, signature, raw)) {
        return Refuse("a block outside the file");
    }
    HdfBytes bytes(raw);
    return (bytes.Signature(0, signature) && bytes.Get(4, 1) == 0 &&
            bytes.Get(5, 1) == (m_c.filtered ? 1u : 0u) && HdfChecksumHolds(raw, size - 4)) ||
           Refuse("a block that is not where its index says");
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
        return Refuse("a block that is not where its index says");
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
            return Refuse("a page outside the file");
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
        return Refuse("an array header that no writer writes");
    }
    const unsigned superBlocks = 1 + maxBits - HdfLog2(minElements);
    const unsigned inIndex = 2 * HdfLog2(minPointers);
    if (inIndex > superBlocks) {
        return Refuse("an array header that no writer writes");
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
        return Refuse("an index block that is not where its header says");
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
                return Refuse("an index block that no writer writes");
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
            return Refuse("a super block that is not where its index says");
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
    return index.Ok() || Refuse("a short index block");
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
        return Refuse("an array header that no writer writes");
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
        return Refuse("an array block that is not where its header says");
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
            return Refuse("a page outside the file");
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
    bool chunked = false;
    if (space == nullptr || !ReadSpace(*space, c) || !ReadLayout(*layout, c, chunked)) {
        return walk.Refuse("a dataset whose layout no writer writes");
    }
    if (!chunked) {
        return true;
    }
    c.filtered = pipeline != nullptr && HdfBytes(pipeline->data).Has(1, 1) &&
                 pipeline->data[1] > 0;
    c.sizeBytes = 1 + (HdfLog2(c.chunkBytes) + 8) / 8;
    if (c.sizeBytes > 8) {
        c.sizeBytes = 8;
    }
    c.chunks = ChunksIn(c.dims, c.chunk, c.rank);
    uint64_t maximum[kMaxRank] = {};
    for (unsigned d = 0; d < c.rank; ++d) {
        maximum[d] = c.maximum[d] == kUndefined ? c.dims[d] : c.maximum[d];
    }
    c.allChunks = ChunksIn(maximum, c.chunk, c.rank);
    if (storageK == 0 || storageK > 0x7FFF) {
        return walk.Refuse("a file whose B-tree K no writer writes");
    }
    Walker walker(walk, c, storageK);
    return walker.Walk();
}

}  // namespace HdfChunkIndex
