/*
 * Decodes four object-header messages (dataspace, data layout, filter pipeline and fill value)
 * from raw bytes into the structures HdfMessages.h declares. Each decoder first resets its output
 * and reads through an HdfBytes whose Ok() turns false after any read past the end. Each refuses
 * versions, flags and counts outside the accepted ranges. The dataspace and layout decoders also
 * record in `bytes` how much of the message they used. The decoders share no state and can be
 * called in any order.
 */
#include "recording/guard/HdfMessages.h"

#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfObjectHeader.h"

#include <cstring>

namespace HdfMessages {

namespace {

// Filters the library applies at most.
constexpr uint64_t kMaxFilters = 32;
// Filters numbered below this are the library's own and carry no name in the newest encoding.
constexpr uint64_t kFirstNamedFilter = 256;
// The fields of a version 4 layout's chunk index, by kind: a single chunk behind a filter (its
// stored bytes and filter mask), a fixed array (its page bits), an extensible array (maximum bits,
// index elements, minimum pointers, minimum elements, page bits), a version-2 B-tree (node bytes,
// split and merge percentages). Implicit indexes and unfiltered single chunks have none.
constexpr size_t kFilteredChunkFields = 12;
// These are byte counts, not field counts: DecodeLayout adds them to its position to step over
// parameters it does not keep.
constexpr size_t kFixedArrayFields = 1;
constexpr size_t kExtensibleArrayFields = 5;
constexpr size_t kBTree2Fields = 6;

// Rounds up to a multiple of 8: 5 becomes 8, while 8 and 0 stay as they are.
uint64_t Padded(uint64_t bytes) {
    return (bytes + 7) / 8 * 8;
}

}  // namespace

bool DecodeDataspace(const uint8_t* data, size_t size, Dataspace& space) {
    space = Dataspace();
    HdfBytes bytes(data, size);
    space.version = static_cast<unsigned>(bytes.Get(0, 1));
    const uint64_t rank = bytes.Get(1, 1);
    const uint64_t flags = bytes.Get(2, 1);
    // Version 1 has simple dataspaces only (rank 0: scalar); version 2 says which.
    const uint64_t kind = space.version == 2 ? bytes.Get(3, 1) : (rank == 0 ? 0 : 1);
    const bool maximum = (flags & 0x01u) != 0;
    if (!bytes.Ok() || (space.version != 1 && space.version != 2) || rank > kMaxRank ||
        (flags & ~0x01u) != 0 || kind > 2 || (kind != 1 && rank != 0)) {
        return false;
    }
    space.kind = kind == 0 ? Dataspace::kScalar : kind == 1 ? Dataspace::kSimple : Dataspace::kNull;
    space.rank = static_cast<unsigned>(rank);
    // Version 1 has 8 bytes before the dimensions, version 2 has 4.
    const size_t at = space.version == 1 ? 8 : 4;
    // Starting the count at 1 gives a scalar one element and a simple space the product of its
    // dimensions; a null space has none.
    space.elements = space.kind == Dataspace::kNull ? 0 : 1;
    for (unsigned d = 0; d < space.rank; ++d) {
        const uint64_t dim = bytes.Get(at + 8 * d, 8);
        const uint64_t most = maximum ? bytes.Get(at + 8 * (space.rank + d), 8) : dim;
        // A dimension may not exceed its maximum unless that maximum is kUndefined, and the
        // product must fit 64 bits. Dimensions 3 and 4 give 12 elements.
        if ((most != kUndefined && dim > most) || (dim != 0 && space.elements > UINT64_MAX / dim)) {
            return false;
        }
        space.dims[d] = dim;
        space.maximum[d] = most;
        space.elements *= dim;
    }
    // For example, version 2 with rank 2 and maxima uses 4 + 8 * 2 * 2 = 36 bytes.
    space.bytes = at + 8 * space.rank * (maximum ? 2 : 1);
    return bytes.Ok() && space.bytes <= size;
}

bool DecodeLayout(const uint8_t* data, size_t size, Layout& layout) {
    layout = Layout();
    HdfBytes bytes(data, size);
    layout.version = static_cast<unsigned>(bytes.Get(0, 1));
    const uint64_t layoutClass = bytes.Get(1, 1);
    // Only versions 3 and 4 are decoded, and classes above kVirtual are refused.
    if (!bytes.Ok() || layout.version < 3 || layout.version > 4 ||
        layoutClass > static_cast<uint64_t>(LayoutClass::kVirtual)) {
        return false;
    }
    layout.layoutClass = static_cast<LayoutClass>(layoutClass);
    size_t at = 2;
    switch (layout.layoutClass) {
        case LayoutClass::kCompact:
            // The data's bytes, then the data.
            at += 2 + static_cast<size_t>(bytes.Get(2, 2));
            break;
        case LayoutClass::kContiguous:
            layout.address = bytes.Get(2, 8);
            at += 16;  // the address and the bytes of the data
            break;
        case LayoutClass::kVirtual:
            // Its data lies in other files: what else it says is never followed.
            layout.bytes = 2;
            return true;
        case LayoutClass::kChunked: {
            // Byte width of each chunk dimension: fixed at 4 in version 3, read from the message
            // in version 4.
            size_t width = 4;
            if (layout.version == 4) {
                layout.flags = static_cast<uint8_t>(bytes.Get(at++, 1));
            }
            layout.dimensions = static_cast<unsigned>(bytes.Get(at++, 1));
            if (layout.version == 3) {
                layout.address = bytes.Get(at, 8);
                at += 8;
            } else {
                width = static_cast<size_t>(bytes.Get(at++, 1));
            }
            // Only flag bits 0 and 1 are accepted. The dimension count may be one more than a
            // dataspace's largest rank.
            if (!bytes.Ok() || (layout.flags & ~0x03u) != 0 || layout.dimensions > kMaxRank + 1 ||
                width < 1 || width > 8) {
                return false;
            }
            for (unsigned d = 0; d < layout.dimensions; ++d) {
                layout.chunk[d] = bytes.Get(at, width);
                at += width;
                // A zero dimension is refused, and the running product in chunkBytes must stay
                // within 32 bits. Dimensions 100, 100 and 4 give 40000.
                if (layout.chunk[d] == 0 || layout.chunkBytes > UINT32_MAX / layout.chunk[d]) {
                    return false;
                }
                layout.chunkBytes *= layout.chunk[d];
            }
            // Version 3 ends with the address read above; version 4 goes on to its index type.
            if (layout.version == 3) {
                break;
            }
            const uint64_t index = bytes.Get(at++, 1);
            size_t fields = 0;
            switch (index) {
                case static_cast<uint64_t>(ChunkIndex::kSingleChunk):
                    // Flag bit 1 marks the single chunk as filtered. Its stored size is kept, and
                    // both the size and the filter mask are then skipped.
                    if ((layout.flags & 0x02u) != 0) {
                        layout.filteredBytes = bytes.Get(at, 8);
                        fields = kFilteredChunkFields;
                    }
                    break;
                case static_cast<uint64_t>(ChunkIndex::kImplicit):
                    break;
                case static_cast<uint64_t>(ChunkIndex::kFixedArray):
                    fields = kFixedArrayFields;
                    break;
                case static_cast<uint64_t>(ChunkIndex::kExtensibleArray):
                    fields = kExtensibleArrayFields;
                    break;
                case static_cast<uint64_t>(ChunkIndex::kBTree2):
                    fields = kBTree2Fields;
                    break;
                default:
                    return false;
            }
            layout.index = static_cast<ChunkIndex>(index);
            // Steps over the index parameters, after which the index address follows.
            at += fields;
            layout.address = bytes.Get(at, 8);
            at += 8;
            break;
        }
    }
    // A compact layout's data is stepped over rather than read, so only the at <= size test shows
    // that it fits.
    layout.bytes = at;
    return bytes.Ok() && at <= size;
}

bool DecodePipeline(const uint8_t* data, size_t size, std::vector<uint16_t>& filters) {
    filters.clear();
    HdfBytes bytes(data, size);
    const uint64_t version = bytes.Get(0, 1);
    const uint64_t count = bytes.Get(1, 1);
    if (!bytes.Ok() || (version != 1 && version != 2) || count > kMaxFilters) {
        return false;
    }
    // Version 1: names padded to 8 bytes and an even count of values; version 2: names only for
    // filters numbered from 256.
    size_t at = version == 1 ? 8 : 2;
    for (uint64_t f = 0; f < count; ++f) {
        const uint64_t id = bytes.Get(at, 2);
        size_t nameLength = 0;
        at += 2;
        // Version 1 always stores a name length; version 2 stores one only for filters numbered
        // from kFirstNamedFilter.
        if (version == 1 || id >= kFirstNamedFilter) {
            nameLength = static_cast<size_t>(bytes.Get(at, 2));
            at += 2;
        }
        at += 2;  // flags
        const uint64_t values = bytes.Get(at, 2);
        at += 2;
        if (version == 1) {
            nameLength = static_cast<size_t>(Padded(nameLength));
        }
        // Values take 4 bytes each, and version 1 pads an odd count with 4 more. A version 1
        // filter with a 5-byte name and 3 values adds 8 name bytes, 12 value bytes and 4 padding
        // bytes.
        at += nameLength + 4 * values + (version == 1 && values % 2 == 1 ? 4 : 0);
        // Checked after each filter, so that the whole entry, name and values included, lies
        // inside the message before its number is kept.
        if (!bytes.Ok() || !bytes.Has(0, at)) {
            return false;
        }
        filters.push_back(static_cast<uint16_t>(id));
    }
    return true;
}

bool DecodeFillValue(uint16_t messageType, const uint8_t* data, size_t size, FillValue& fill) {
    fill = FillValue();
    HdfBytes bytes(data, size);
    size_t sizeAt = 0;
    fill.defined = true;
    // Only the newer fill value message carries a version. Any other type is read as a 4-byte size
    // followed by the value.
    if (messageType == HdfObjectHeader::kFillValue) {
        const uint64_t version = bytes.Get(0, 1);
        if (version == 1 || version == 2) {
            const uint64_t allocation = bytes.Get(1, 1);
            const uint64_t writing = bytes.Get(2, 1);
            const uint64_t defined = bytes.Get(3, 1);
            // Accepted: allocation time 1 to 3, write time 0 to 2, and a defined flag of 0 or 1.
            // Version 1 always counts as defined.
            if (allocation < 1 || allocation > 3 || writing > 2 || defined > 1) {
                return false;
            }
            fill.defined = version == 1 || defined == 1;
            sizeAt = 4;
        } else if (version == 3) {
            // Bits 0-1 the allocation time, 2-3 the write time, 4 undefined, 5 defined.
            const uint64_t flags = bytes.Get(1, 1);
            // Refused: bits above 5, an allocation time of 0, a write time of 3, or both the
            // undefined and defined bits set.
            if ((flags & ~0x3Fu) != 0 || (flags & 0x03u) == 0 || ((flags >> 2) & 0x03u) > 2 ||
                (flags & 0x30u) == 0x30u) {
                return false;
            }
            fill.defined = (flags & 0x20u) != 0;
            sizeAt = 2;
        } else {
            return false;
        }
    }
    // An undefined value has no size field to read.
    if (!fill.defined) {
        return bytes.Ok() && size >= sizeAt;
    }
    fill.size = bytes.Get(sizeAt, 4);
    // The value must fit in the bytes that follow its 4-byte size.
    return bytes.Ok() && size - (sizeAt + 4) >= fill.size;
}

}  // namespace HdfMessages
