#include "recording/guard/HdfAttributes.h"

#include "recording/guard/HdfFileBytes.h"

#include <cstring>

namespace HdfAttributes {

namespace {

// Datatype classes as the file format numbers them.
enum TypeClass : unsigned {
    kFixedPoint = 0,
    kFloatingPoint = 1,
    kTime = 2,
    kString = 3,
    kBitField = 4,
    kOpaque = 5,
    kCompound = 6,
    kReference = 7,
    kEnumerated = 8,
    kVariableLength = 9,
    kArray = 10,
};

// Types inside types: far more than any writer nests.
constexpr int kMaxDepth = 8;
constexpr uint64_t kMaxRank = 32;

uint64_t Padded(uint64_t bytes) {
    return (bytes + 7) / 8 * 8;
}

// A NUL-terminated name at `at` within `limit`: its bytes with the NUL, or 0.
uint64_t NameBytes(const uint8_t* data, size_t at, size_t limit) {
    if (at >= limit) {
        return 0;
    }
    const void* nul = std::memchr(data + at, 0, limit - at);
    return nul == nullptr ? 0 : static_cast<const uint8_t*>(nul) - (data + at) + 1;
}

// Bytes of the encoding of every property of a value of `size` bytes: the compound's member
// offsets in the newest encoding.
unsigned OffsetBytes(uint64_t size) {
    return HdfLog2(size) / 8 + 1;
}

// The datatype encoded at `at`, to end at or before `limit`: where it ends and its element's
// size. False for one the library could not decode within those bytes.
bool Type(const uint8_t* data, size_t at, size_t limit, int depth, size_t& end, uint64_t& size) {
    HdfBytes bytes(data, limit);
    const uint64_t classAndVersion = bytes.Get(at, 1);
    const uint64_t flags = bytes.Get(at + 1, 3);
    size = bytes.Get(at + 4, 4);
    const unsigned version = static_cast<unsigned>(classAndVersion >> 4);
    if (!bytes.Ok() || depth > kMaxDepth || version < 1 || version > 3 || size == 0) {
        return false;
    }
    size_t p = at + 8;
    uint64_t unused = 0;
    switch (static_cast<unsigned>(classAndVersion & 0x0Fu)) {
        case kFixedPoint:
        case kBitField:
            p += 4;
            break;
        case kFloatingPoint:
            p += 12;
            break;
        case kTime:
            p += 2;
            break;
        case kString:
        case kReference:
            break;
        case kOpaque:
            p += flags & 0xFFu;  // the tag, padded
            break;
        case kVariableLength:
            return Type(data, p, limit, depth + 1, end, unused);
        case kArray: {
            const uint64_t rank = bytes.Get(p, 1);
            if (version < 2 || rank > kMaxRank) {
                return false;
            }
            p += (version == 2 ? 4 : 1) + 4 * rank * (version == 2 ? 2 : 1);
            return Type(data, p, limit, depth + 1, end, unused);
        }
        case kEnumerated: {
            const uint64_t members = flags & 0xFFFFu;
            uint64_t base = 0;
            if (!Type(data, p, limit, depth + 1, p, base)) {
                return false;
            }
            for (uint64_t m = 0; m < members; ++m) {
                const uint64_t name = NameBytes(data, p, limit);
                if (name == 0) {
                    return false;
                }
                p += version < 3 ? Padded(name) : name;
            }
            if (p > limit || base > (limit - p) / (members == 0 ? 1 : members)) {
                return false;
            }
            p += members * base;
            break;
        }
        case kCompound: {
            const uint64_t members = flags & 0xFFFFu;
            for (uint64_t m = 0; m < members; ++m) {
                const uint64_t name = NameBytes(data, p, limit);
                if (name == 0) {
                    return false;
                }
                p += version < 3 ? Padded(name) + 4 : name + OffsetBytes(size);
                // The oldest encoding: dimensionality, permutation and dimensions of the member.
                p += version == 1 ? 28 : 0;
                if (p > limit || !Type(data, p, limit, depth + 1, p, unused)) {
                    return false;
                }
            }
            break;
        }
        default:
            return false;
    }
    end = p;
    return p <= limit;
}

// The dataspace encoded at `at`, to end at or before `limit`: its elements.
bool Space(const uint8_t* data, size_t at, size_t limit, uint64_t& elements) {
    HdfBytes bytes(data, limit);
    const uint64_t version = bytes.Get(at, 1);
    const uint64_t rank = bytes.Get(at + 1, 1);
    const uint64_t flags = bytes.Get(at + 2, 1);
    const uint64_t type = version == 2 ? bytes.Get(at + 3, 1) : (rank == 0 ? 0 : 1);
    if (!bytes.Ok() || (version != 1 && version != 2) || rank > kMaxRank || type > 2 ||
        (type != 1 && rank != 0)) {
        return false;
    }
    size_t p = at + (version == 1 ? 8 : 4);
    elements = type == 2 ? 0 : 1;
    for (uint64_t d = 0; d < rank; ++d) {
        const uint64_t dim = bytes.Get(p, 8);
        p += 8;
        if (dim != 0 && elements > UINT64_MAX / dim) {
            return false;
        }
        elements *= dim;
    }
    p += (flags & 0x01u) != 0 ? 8 * rank : 0;
    return bytes.Ok() && p <= limit;
}

}  // namespace

bool Check(const uint8_t* data, size_t size, uint64_t& valueBytes, std::string& why) {
    HdfBytes bytes(data, size);
    const uint64_t version = bytes.Get(0, 1);
    const uint64_t flags = bytes.Get(1, 1);
    const uint64_t nameSize = bytes.Get(2, 2);
    const uint64_t typeSize = bytes.Get(4, 2);
    const uint64_t spaceSize = bytes.Get(6, 2);
    if (!bytes.Ok() || version < 1 || version > 3) {
        why = "of a version no writer writes";
        return false;
    }
    // Kept in the shared-message table or in another object's header: never followed.
    if (version > 1 && (flags & 0x03u) != 0) {
        why = "with a type or space kept elsewhere";
        return false;
    }
    const bool padded = version == 1;
    size_t at = version == 3 ? 9 : 8;
    if (nameSize < 2 || !bytes.Has(at, nameSize) ||
        NameBytes(data, at, at + nameSize) != nameSize) {
        why = "whose name does not end within its size";
        return false;
    }
    at += padded ? Padded(nameSize) : nameSize;
    size_t typeEnd = 0;
    uint64_t elementBytes = 0;
    if (!bytes.Has(at, typeSize) || !Type(data, at, at + typeSize, 0, typeEnd, elementBytes)) {
        why = "whose datatype is not whole within its size";
        return false;
    }
    at += padded ? Padded(typeSize) : typeSize;
    uint64_t elements = 0;
    if (!bytes.Has(at, spaceSize) || !Space(data, at, at + spaceSize, elements)) {
        why = "whose dataspace is not whole within its size";
        return false;
    }
    at += padded ? Padded(spaceSize) : spaceSize;
    if (at > size || (elements != 0 && elementBytes > (size - at) / elements)) {
        why = "whose value is larger than its message";
        return false;
    }
    valueBytes = elements * elementBytes;
    return true;
}

}  // namespace HdfAttributes
