#include "recording/guard/HdfObjectHeader.h"

#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfRecordingDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

namespace HdfObjectHeader {

namespace {

using HdfDataSet::Refusal;

// Message types the library decodes when it opens a dataset.
constexpr uint16_t kOldFillValue = 0x4;
constexpr uint16_t kFillValue = 0x5;
constexpr uint16_t kSharedFlag = 0x02;
// Headers are small: a few blocks of a few messages (a group's attributes take more).
constexpr size_t kMaxBlocks = 1024;
constexpr size_t kMaxMessages = 16384;
constexpr uint64_t kMaxBlockBytes = 1u << 20;
constexpr uint64_t kUndefined = HdfFileBytes::kUndefined;

using Bytes = HdfBytes;

// The bytes of the file the library reads through `file`, bounded by its superblock's end and
// the file's size.
bool FileOf(hid_t file, HdfFileBytes& bytes) {
    // What the library reads of a checked file: the bytes our walk checked.
    const HdfCheckedFile* checked = HdfRecordingDriver::Of(file);
    if (checked == nullptr) {
        return false;
    }
    if (!checked->PassThrough()) {
        bytes = checked->Bytes();
        return true;
    }
    struct stat info {};
    const hid_t list = H5Fget_create_plist(file);
    hsize_t userBlock = 0;
    size_t offsets = 0;
    size_t lengths = 0;
    const bool described = list >= 0 && H5Pget_userblock(list, &userBlock) >= 0 &&
                           H5Pget_sizes(list, &offsets, &lengths) >= 0;
    if (list >= 0) {
        H5Pclose(list);
    }
    H5F_info2_t fileInfo{};
    // Addresses and lengths of 8 bytes, as every writer of recordings stores them.
    const int descriptor = HdfRecordingDriver::DescriptorOf(file);
    if (!described || offsets != 8 || lengths != 8 || H5Fget_info2(file, &fileInfo) < 0 ||
        descriptor < 0) {
        return false;
    }
    if (::fstat(descriptor, &info) != 0 || static_cast<uint64_t>(info.st_size) < userBlock) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size) - userBlock;
    bytes = HdfFileBytes(descriptor, userBlock, fileInfo.super.super_size, size, size);
    return true;
}

struct Block {
    uint64_t address;
    uint64_t length;
};

// The messages of one block: from `at` to `end` of its bytes, each with a prefix of `prefix`
// bytes (version 1: type 2, size 2, flags 1, 3 reserved; version 2: type 1, size 2, flags 1 and
// the creation order 2 when the header tracks it).
bool ReadMessages(Bytes bytes, size_t at, size_t end, int version, size_t prefix,
                  std::vector<Message>& messages, std::vector<Block>& blocks) {
    while (at + prefix <= end) {
        const uint16_t type =
            static_cast<uint16_t>(version == 1 ? bytes.Get(at, 2) : bytes.Get(at, 1));
        const size_t size = static_cast<size_t>(bytes.Get(at + (version == 1 ? 2 : 1), 2));
        const uint8_t flags = static_cast<uint8_t>(bytes.Get(at + (version == 1 ? 4 : 3), 1));
        at += prefix;
        if (!bytes.Ok() || size > end - at || messages.size() >= kMaxMessages) {
            return false;
        }
        Message message;
        message.type = type;
        message.flags = flags;
        message.data.assign(bytes.Data() + at, bytes.Data() + at + size);
        if (type == kContinuation) {
            Bytes data(message.data);
            const Block block{data.Get(0, 8), data.Get(8, 8)};
            if (!data.Ok() || blocks.size() >= kMaxBlocks) {
                return false;
            }
            blocks.push_back(block);
        }
        messages.push_back(std::move(message));
        at += size;
    }
    // Version 1 blocks end on a whole message; version 2 blocks may end in a gap.
    return version == 2 || at == end;
}

}  // namespace

bool Read(const HdfFileBytes& file, uint64_t address, std::vector<Message>& messages,
          std::vector<std::pair<uint64_t, uint64_t>>* extents) {
    messages.clear();
    std::vector<uint8_t> raw;
    if (!file.Read(address, 16, raw)) {
        return false;
    }
    std::vector<Block> blocks;
    int version = 0;
    size_t prefix = 0;
    if (std::memcmp(raw.data(), "OHDR", 4) == 0) {
        version = 2;
        const uint8_t flags = raw[5];
        if (raw[4] != 2 || (flags & 0xC0u) != 0) {
            return false;
        }
        const size_t width = size_t{1} << (flags & 3u);
        const size_t sizeAt = 6 + ((flags & 0x20u) != 0 ? 16 : 0) + ((flags & 0x10u) != 0 ? 4 : 0);
        prefix = (flags & 0x04u) != 0 ? 6 : 4;
        std::vector<uint8_t> head;
        if (!file.Read(address, sizeAt + width, head)) {
            return false;
        }
        Bytes bytes(head);
        const uint64_t size = bytes.Get(sizeAt, width);
        // The first block ends in the checksum of everything before it.
        if (!bytes.Ok() || size > kMaxBlockBytes ||
            !file.Read(address, sizeAt + width + size + 4, raw) ||
            !HdfChecksumHolds(raw, raw.size() - 4)) {
            return false;
        }
        if (!ReadMessages(Bytes(raw.data(), raw.size() - 4), sizeAt + width, raw.size() - 4, 2,
                          prefix, messages, blocks)) {
            return false;
        }
        if (extents != nullptr) {
            extents->emplace_back(address, raw.size());
        }
    } else {
        version = 1;
        prefix = 8;
        Bytes bytes(raw);
        const uint64_t size = bytes.Get(8, 4);
        if (raw[0] != 1 || size > kMaxBlockBytes || !file.Read(address + 16, size, raw) ||
            !ReadMessages(Bytes(raw), 0, raw.size(), 1, prefix, messages, blocks)) {
            return false;
        }
        if (extents != nullptr) {
            extents->emplace_back(address, 16 + size);
        }
    }
    // Each block once, inside the file's structures (never at 0 nor in the superblock).
    std::vector<uint64_t> seen{address};
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block block = blocks[b];  // a copy: reading it may add blocks
        for (const uint64_t other : seen) {
            if (other == block.address) {
                return false;
            }
        }
        seen.push_back(block.address);
        // Version 2 blocks: "OCHK", the messages, a checksum of 4 bytes.
        const bool second = version == 2;
        if (block.length > kMaxBlockBytes || (second && block.length < 8) ||
            !file.Read(block.address, block.length, raw) ||
            (second && (std::memcmp(raw.data(), "OCHK", 4) != 0 ||
                        !HdfChecksumHolds(raw, raw.size() - 4)))) {
            return false;
        }
        if (!ReadMessages(Bytes(raw), second ? 4 : 0, second ? raw.size() - 4 : raw.size(),
                          version, prefix, messages, blocks)) {
            return false;
        }
        if (extents != nullptr) {
            extents->emplace_back(block.address, block.length);
        }
    }
    return true;
}

namespace {

// What the header says, as far as the checks need it.
struct Shape {
    int rank = -1;
    uint64_t dims[2] = {};
    uint64_t maximum[2] = {};
    uint64_t valueBytes = 0;  // one integer
    uint64_t entryBytes = 0;  // one element of the dataset
    uint64_t values = 0;      // integers per element
    bool isSigned = false;
    bool isArray = false;
};

// An integer type of whole bytes in the library's encoding: class 0, versions 1 to 3, no padding
// bits, offset 0, precision of the whole size.
bool ReadInteger(Bytes bytes, size_t at, Shape& shape) {
    const uint8_t classAndVersion = static_cast<uint8_t>(bytes.Get(at, 1));
    const uint64_t bits = bytes.Get(at + 1, 3);
    const uint64_t size = bytes.Get(at + 4, 4);
    const uint64_t offset = bytes.Get(at + 8, 2);
    const uint64_t precision = bytes.Get(at + 10, 2);
    const unsigned version = classAndVersion >> 4;
    if (!bytes.Ok() || (classAndVersion & 0x0Fu) != H5T_INTEGER || version < 1 || version > 3 ||
        (bits & ~0x09u) != 0 || (size != 1 && size != 2 && size != 4 && size != 8) || offset != 0 ||
        precision != size * 8) {
        return false;
    }
    shape.valueBytes = size;
    shape.isSigned = (bits & 0x08u) != 0;
    return (bits & 0x01u) == 0;  // little-endian, as recordings are written
}

Refusal ReadType(const Message& message, Shape& shape) {
    Bytes bytes(message.data);
    const uint8_t classAndVersion = static_cast<uint8_t>(bytes.Get(0, 1));
    const uint64_t size = bytes.Get(4, 4);
    if (!bytes.Ok()) {
        return Refusal::kDamaged;
    }
    const unsigned kind = classAndVersion & 0x0Fu;
    if (kind == H5T_INTEGER) {
        shape.values = 1;
        shape.entryBytes = size;
        return ReadInteger(bytes, 0, shape) ? Refusal::kNone : Refusal::kDamaged;
    }
    if (kind != H5T_ARRAY) {
        return Refusal::kForeign;
    }
    // Arrays: version 2 (rank, 3 reserved, dimensions, permutation) or 3 (rank, dimensions).
    const unsigned version = classAndVersion >> 4;
    const uint64_t rank = bytes.Get(8, 1);
    if (!bytes.Ok() || (version != 2 && version != 3) || rank < 1 || rank > 4) {
        return Refusal::kDamaged;
    }
    size_t at = version == 2 ? 12 : 9;
    uint64_t values = 1;
    for (uint64_t i = 0; i < rank; ++i) {
        const uint64_t dim = bytes.Get(at, 4);
        at += 4;
        if (dim == 0 || values > UINT32_MAX / dim) {
            return Refusal::kDamaged;
        }
        values *= dim;
    }
    if (version == 2) {
        at += 4 * rank;
    }
    shape.isArray = true;
    shape.values = values;
    shape.entryBytes = size;
    if (!bytes.Ok() || static_cast<uint8_t>(bytes.Get(at, 1) & 0x0Fu) != H5T_INTEGER) {
        return bytes.Ok() ? Refusal::kForeign : Refusal::kDamaged;
    }
    // The base type's encoding ends the message.
    if (!ReadInteger(bytes, at, shape) || size != values * shape.valueBytes) {
        return Refusal::kDamaged;
    }
    return Refusal::kNone;
}

// A simple dataspace, version 1 (5 reserved bytes) or 2 (its type), within its maximum; a rank
// other than 1 or 2 is foreign to every kind.
Refusal ReadSpace(const Message& message, Shape& shape) {
    Bytes bytes(message.data);
    const uint64_t version = bytes.Get(0, 1);
    const uint64_t rank = bytes.Get(1, 1);
    const uint64_t flags = bytes.Get(2, 1);
    if (!bytes.Ok() || (version != 1 && version != 2) || (flags & ~0x01u) != 0 ||
        (version == 2 && bytes.Get(3, 1) != 1) || rank > H5S_MAX_RANK) {
        return Refusal::kDamaged;
    }
    const size_t at = version == 1 ? 8 : 4;
    const bool maximum = (flags & 0x01u) != 0;
    if (message.data.size() < at + rank * 8 * (maximum ? 2 : 1)) {
        return Refusal::kDamaged;
    }
    for (uint64_t i = 0; i < rank; ++i) {
        const uint64_t dim = bytes.Get(at + 8 * i, 8);
        const uint64_t most = maximum ? bytes.Get(at + 8 * (rank + i), 8) : dim;
        if (most != kUndefined && dim > most) {
            return Refusal::kDamaged;
        }
        if (i < 2) {
            shape.dims[i] = dim;
            shape.maximum[i] = most;
        }
    }
    shape.rank = static_cast<int>(rank);
    return rank == 1 || rank == 2 ? Refusal::kNone : Refusal::kForeign;
}

// A fill value of the element's size, or none; every size within the message.
bool ReadFill(const Message& message, const Shape& shape) {
    Bytes bytes(message.data);
    size_t sizeAt = 0;
    bool present = true;
    if (message.type == kFillValue) {
        const uint64_t version = bytes.Get(0, 1);
        if (version == 1 || version == 2) {
            const uint64_t allocation = bytes.Get(1, 1);
            const uint64_t writing = bytes.Get(2, 1);
            const uint64_t defined = bytes.Get(3, 1);
            if (allocation < 1 || allocation > 3 || writing > 2 || defined > 1) {
                return false;
            }
            present = version == 1 || defined == 1;
            sizeAt = 4;
        } else if (version == 3) {
            const uint64_t flags = bytes.Get(1, 1);
            if ((flags & ~0x3Fu) != 0 || (flags & 0x03u) == 0 || (flags & 0x03u) > 3 ||
                ((flags >> 2) & 0x03u) > 2 || (flags & 0x30u) == 0x30u) {
                return false;
            }
            present = (flags & 0x20u) != 0;
            sizeAt = 2;
        } else {
            return false;
        }
    }
    if (!present) {
        return bytes.Ok() && message.data.size() >= sizeAt;
    }
    const uint64_t size = bytes.Get(sizeAt, 4);
    return bytes.Ok() && (size == 0 || size == shape.entryBytes) &&
           message.data.size() >= sizeAt + 4 + size;
}

// The chunk index of a version 4 layout is the one the library chose for the dataspace: one
// chunk of the whole fixed size (1), none or a fixed array for fixed sizes (2, 3), an extensible
// array for one unlimited dimension (4), a B-tree for more (5). Another fails its open and
// leaves objects of the library behind.
bool IndexFits(uint64_t index, const Shape& shape, const uint64_t* chunk) {
    int unlimited = 0;
    bool whole = true;
    for (int i = 0; i < shape.rank; ++i) {
        unlimited += shape.maximum[i] == kUndefined ? 1 : 0;
        whole = whole && shape.maximum[i] == shape.dims[i] && chunk[i] == shape.dims[i];
    }
    switch (index) {
        case 1:
            return unlimited == 0 && whole;
        case 2:
        case 3:
            return unlimited == 0;
        case 4:
            return unlimited == 1;
        default:
            return unlimited > 1;
    }
}

// A chunked layout, version 3 or 4, whose last dimension is the element's size; chunk receives
// the chunk's dimensions. Contiguous and compact layouts are told apart as foreign.
Refusal ReadLayout(const Message& message, const Shape& shape, uint64_t* chunk) {
    Bytes bytes(message.data);
    const uint64_t version = bytes.Get(0, 1);
    const uint64_t layout = bytes.Get(1, 1);
    if (!bytes.Ok() || (version != 3 && version != 4) || layout > 3) {
        return Refusal::kDamaged;
    }
    if (layout == 3) {
        return Refusal::kOutside;  // a virtual layout
    }
    if (layout == 0) {
        // Compact: the size of the data, then the data.
        const uint64_t size = bytes.Get(2, 2);
        return bytes.Ok() && message.data.size() >= 4 + size ? Refusal::kForeign
                                                             : Refusal::kDamaged;
    }
    if (layout == 1) {
        return message.data.size() >= 18 ? Refusal::kForeign : Refusal::kDamaged;
    }
    size_t at = 2;
    uint64_t flags = 0;
    if (version == 4) {
        flags = bytes.Get(at++, 1);
    }
    const uint64_t dimensions = bytes.Get(at++, 1);
    size_t width = 4;
    if (version == 3) {
        at += 8;  // the chunk index's address
    } else {
        width = static_cast<size_t>(bytes.Get(at++, 1));
    }
    if (!bytes.Ok() || dimensions != static_cast<uint64_t>(shape.rank) + 1 || width < 1 ||
        width > 8 || (flags & ~0x03u) != 0) {
        return Refusal::kDamaged;
    }
    uint64_t bytesOfChunk = 1;
    for (uint64_t i = 0; i < dimensions; ++i) {
        const uint64_t dim = bytes.Get(at, width);
        at += width;
        if (dim == 0 || bytesOfChunk > UINT32_MAX / dim) {
            return Refusal::kDamaged;
        }
        bytesOfChunk *= dim;
        if (i < static_cast<uint64_t>(shape.rank)) {
            chunk[i] = dim;
        } else if (dim != shape.entryBytes) {
            return Refusal::kDamaged;
        }
    }
    if (version == 4) {
        // The chunk index: its type and what that type keeps, then its address.
        const uint64_t index = bytes.Get(at++, 1);
        const size_t indexBytes[] = {0, (flags & 0x02u) != 0 ? 12u : 0u, 0, 1, 5, 6};
        if (!bytes.Ok() || index < 1 || index > 5 || !IndexFits(index, shape, chunk)) {
            return Refusal::kDamaged;
        }
        at += indexBytes[index] + 8;
    }
    return bytes.Ok() && message.data.size() >= at ? Refusal::kNone : Refusal::kDamaged;
}

// A pipeline of whole filter descriptions (version 1: names padded to 8 bytes and an even count
// of values; version 2: names only for filters numbered from 256).
bool ReadPipeline(const Message& message, uint64_t& filters, bool& deflateOnly, int& missing) {
    Bytes bytes(message.data);
    const uint64_t version = bytes.Get(0, 1);
    filters = bytes.Get(1, 1);
    if (!bytes.Ok() || (version != 1 && version != 2) || filters > H5Z_MAX_NFILTERS) {
        return false;
    }
    size_t at = version == 1 ? 8 : 2;
    deflateOnly = true;
    for (uint64_t f = 0; f < filters; ++f) {
        const uint64_t id = bytes.Get(at, 2);
        size_t nameLength = 0;
        at += 2;
        if (version == 1 || id >= 256) {
            nameLength = static_cast<size_t>(bytes.Get(at, 2));
            at += 2;
        }
        at += 2;  // flags
        const uint64_t values = bytes.Get(at, 2);
        at += 2;
        if (version == 1) {
            nameLength = (nameLength + 7) / 8 * 8;
        }
        at += nameLength + 4 * values + (version == 1 && values % 2 == 1 ? 4 : 0);
        if (!bytes.Ok() || !bytes.Has(0, at)) {
            return false;
        }
        deflateOnly = deflateOnly && id == H5Z_FILTER_DEFLATE;
        if (missing < 0 && H5Zfilter_avail(static_cast<H5Z_filter_t>(id)) <= 0) {
            missing = static_cast<int>(id);
        }
    }
    return true;
}

const Message* Only(const std::vector<Message>& messages, uint16_t type, bool& twice) {
    const Message* found = nullptr;
    for (const Message& message : messages) {
        if (message.type == type) {
            twice = twice || found != nullptr;
            found = &message;
        }
    }
    return found;
}

}  // namespace

Refusal Check(hid_t file, haddr_t address, const HdfDataSet::Kind* kind, int& filter,
              bool& filtered) {
    HdfFileBytes bytes;
    std::vector<Message> messages;
    if (!FileOf(file, bytes) || !Read(bytes, address, messages)) {
        return Refusal::kDamaged;
    }
    bool twice = false;
    const Message* space = Only(messages, kDataspace, twice);
    const Message* type = Only(messages, kDatatype, twice);
    const Message* layout = Only(messages, kLayout, twice);
    const Message* pipeline = Only(messages, kPipeline, twice);
    const Message* fill = Only(messages, kFillValue, twice);
    const Message* oldFill = Only(messages, kOldFillValue, twice);
    if (Only(messages, kExternalFiles, twice) != nullptr) {
        return Refusal::kOutside;
    }
    if (space == nullptr && type == nullptr && layout == nullptr) {
        return Refusal::kAbsent;  // not a dataset: a group, for one
    }
    if (space == nullptr || type == nullptr || layout == nullptr || twice) {
        return Refusal::kDamaged;
    }
    for (const Message* message : {space, type, layout, pipeline, fill, oldFill}) {
        if (message != nullptr && (message->flags & kSharedFlag) != 0) {
            return Refusal::kDamaged;
        }
    }
    Shape shape;
    const Refusal typed = ReadType(*type, shape);
    if (typed != Refusal::kNone) {
        return typed;
    }
    const Refusal spaced = ReadSpace(*space, shape);
    if (spaced != Refusal::kNone) {
        return spaced;
    }
    for (const Message* message : {fill, oldFill}) {
        if (message != nullptr && !ReadFill(*message, shape)) {
            return Refusal::kDamaged;
        }
    }
    uint64_t filters = 0;
    bool deflateOnly = true;
    int missing = -1;
    if (pipeline != nullptr && !ReadPipeline(*pipeline, filters, deflateOnly, missing)) {
        return Refusal::kDamaged;
    }
    filtered = filters > 0;
    // Data behind a filter this build lacks is refused naming it; described, it is listed.
    if (missing >= 0 && kind != nullptr) {
        filter = missing;
        return Refusal::kFilter;
    }
    uint64_t chunk[2] = {0, 0};
    const Refusal laid = ReadLayout(*layout, shape, chunk);
    if (laid != Refusal::kNone || kind == nullptr) {
        // Described only: contiguous and compact data is listed too.
        return laid == Refusal::kForeign && kind == nullptr ? Refusal::kNone : laid;
    }
    // The kind's own: the same class and shape (else foreign), exactly its type, whole rows in
    // each chunk, deflate alone.
    const bool arrays = kind->rank == 1 && shape.isArray;
    if (shape.rank != kind->rank || (kind->rank == 2 && shape.dims[1] != kind->columns) ||
        shape.values != kind->values || (shape.isArray && !arrays)) {
        return Refusal::kForeign;
    }
    const bool exact = shape.valueBytes == H5Tget_size(kind->element) &&
                       shape.isSigned == (H5Tget_sign(kind->element) == H5T_SGN_2);
    const uint64_t rowBytes = shape.entryBytes * (kind->rank == 2 ? kind->columns : 1);
    if (!exact || (kind->rank == 2 && chunk[1] != kind->columns) || filters > 1 || !deflateOnly ||
        !HdfDataSet::ChunkFits(*kind, chunk[0], rowBytes)) {
        return Refusal::kDamaged;
    }
    return Refusal::kNone;
}

}  // namespace HdfObjectHeader
