// The datatype message (HdfMessages.h): decoded whole, checked against what no valid type holds,
// and named as a reason names it.
#include "recording/guard/HdfMessages.h"

#include "recording/guard/HdfFileBytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace HdfMessages {

namespace {

// Names and types of the oldest encodings take whole 8-byte words.
uint64_t EightBytes(uint64_t bytes) {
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

// The compound's member offsets in the newest encoding: the bytes that hold its size.
unsigned OffsetBytes(uint64_t size) {
    return HdfLog2(size) / 8 + 1;
}

// A member of a compound in the oldest encoding has at most this many dimensions.
constexpr uint64_t kMaxMemberDimensions = 4;

// The bytes of a value of variable length as a file holds it: its length, then the global
// heap's address and the object's index there. The library takes this size, whatever the type
// says.
constexpr uint64_t kVariableBytes = 4 + 8 + 4;
// References as a file holds them: to an object its address, to a region also an index.
constexpr uint64_t kObjectReferenceBytes = 8;
constexpr uint64_t kRegionReferenceBytes = 8 + 4;

// The first fault found in a datatype: what it is (a reason of kType...), where it is asked for,
// and whether it is the newer version.
struct Faults {
    Reason* words = nullptr;
    bool found = false;
    bool newer = false;
};

template <ReasonId fault>
bool Fault(Faults* why, bool newer = false) {
    if (why != nullptr && !why->found) {
        why->found = true;
        why->newer = newer;
        if (why->words != nullptr) {
            *why->words = Reason::Of<fault>();
        }
    }
    return false;
}

// The bits [at, at + count) lie within `bits`.
bool Within(uint64_t at, uint64_t count, uint64_t bits) {
    return at <= bits && count <= bits - at;
}

// The bits [a, a + aCount) and [b, b + bCount) share none.
bool Apart(uint64_t a, uint64_t aCount, uint64_t b, uint64_t bCount) {
    return aCount == 0 || bCount == 0 || a + aCount <= b || b + bCount <= a;
}

// Where the value of a number lies in its element: a conversion of the library reads (and
// rounds into) every bit its fields name, past the element where they reach beyond it.
bool FieldsInside(const Datatype& type, Faults* why) {
    const uint64_t bits = type.size * 8;
    bool inside = Within(type.offset, type.precision, bits);
    if (type.typeClass == TypeClass::kFloatingPoint) {
        // Its mantissa's normalisation: none, the leading bit set, or implied (3 the format
        // reserves, and the library refuses to decode).
        if (((type.flags >> 4) & 0x03u) == 3) {
            return Fault<ReasonId::kTypeNormalisation>(why);
        }
        const uint64_t sign = (type.flags >> 8) & 0xFFu;
        inside = inside && Within(sign, 1, bits) &&
                 Within(type.exponentAt, type.exponentBits, bits) &&
                 Within(type.mantissaAt, type.mantissaBits, bits);
        if (inside &&
            !(Apart(sign, 1, type.exponentAt, type.exponentBits) &&
              Apart(sign, 1, type.mantissaAt, type.mantissaBits) &&
              Apart(type.exponentAt, type.exponentBits, type.mantissaAt, type.mantissaBits))) {
            return Fault<ReasonId::kTypeFieldsOverlap>(why);
        }
    }
    return inside || Fault<ReasonId::kTypeFieldOutside>(why);
}

bool Type(const uint8_t* data, size_t at, size_t limit, unsigned depth, Datatype& type,
          Faults* why);

// Fixed point, bit field, floating point and time: where the value's bits lie, read from `p` on.
bool NumberFields(HdfBytes& bytes, size_t& p, Datatype& type, Faults* why) {
    switch (type.typeClass) {
        case TypeClass::kFixedPoint:
        case TypeClass::kBitField:
            type.offset = static_cast<uint16_t>(bytes.Get(p, 2));
            type.precision = static_cast<uint16_t>(bytes.Get(p + 2, 2));
            p += 4;
            break;
        case TypeClass::kFloatingPoint:
            type.offset = static_cast<uint16_t>(bytes.Get(p, 2));
            type.precision = static_cast<uint16_t>(bytes.Get(p + 2, 2));
            type.exponentAt = static_cast<uint8_t>(bytes.Get(p + 4, 1));
            type.exponentBits = static_cast<uint8_t>(bytes.Get(p + 5, 1));
            type.mantissaAt = static_cast<uint8_t>(bytes.Get(p + 6, 1));
            type.mantissaBits = static_cast<uint8_t>(bytes.Get(p + 7, 1));
            type.bias = static_cast<uint32_t>(bytes.Get(p + 8, 4));
            p += 12;
            break;
        default:  // a time
            type.precision = static_cast<uint16_t>(bytes.Get(p, 2));
            p += 2;
            break;
    }
    // Fields cut off by the end are refused as the type's end is.
    return !bytes.Ok() || FieldsInside(type, why);
}

// A reference to an object (kind 0) or a region (kind 1): copies and conversions take the kind's
// size.
bool ReferenceSize(Datatype& type, Faults* why) {
    const unsigned kind = type.flags & 0x0Fu;
    type.heapValues = true;
    if ((kind != 0 || type.size != kObjectReferenceBytes) &&
        (kind != 1 || type.size != kRegionReferenceBytes)) {
        return Fault<ReasonId::kTypeReferenceSize>(why);
    }
    return true;
}

// An array's rank and dimensions from `p` on (version 2: rank, 3 reserved bytes, dimensions,
// their permutation; 3: rank, dimensions), its elements counted.
bool ArrayDimensions(HdfBytes& bytes, size_t& p, Datatype& type) {
    type.rank = static_cast<unsigned>(bytes.Get(p, 1));
    if (!bytes.Ok() || type.version < 2 || type.rank > kMaxRank) {
        return false;
    }
    const size_t dimensionsAt = p + (type.version == 2 ? 4 : 1);
    type.elements = 1;
    for (unsigned d = 0; d < type.rank; ++d) {
        const uint64_t dim = bytes.Get(dimensionsAt + 4 * d, 4);
        type.elements = dim == 0 || type.elements == 0     ? 0
                        : type.elements > UINT64_MAX / dim ? UINT64_MAX
                                                           : type.elements * dim;
    }
    p = dimensionsAt + 4 * type.rank * (type.version == 2 ? 2 : 1);
    return true;
}

// Sizes the library's copies and encodings rely on: they size one buffer by the type's size and
// copy into it by its base's (an enumeration's values), or size an element by its base and
// count (an array), or by its own fixed layout (a value of variable length).
bool DerivedSizes(const Datatype& type, Faults* why) {
    const Datatype& base = *type.base;
    if (type.typeClass == TypeClass::kArray &&
        (type.elements == 0 || base.size > UINT64_MAX / type.elements ||
         type.size != type.elements * base.size)) {
        return Fault<ReasonId::kTypeArraySize>(why);
    }
    if (type.typeClass == TypeClass::kVariableLength && type.size != kVariableBytes) {
        return Fault<ReasonId::kTypeVariableSize>(why);
    }
    // The library converts an enumeration's values as integers: another base is read past.
    if (type.typeClass == TypeClass::kEnumerated && base.typeClass != TypeClass::kFixedPoint) {
        return Fault<ReasonId::kTypeEnumerationBase>(why);
    }
    if (type.typeClass == TypeClass::kEnumerated && type.size != base.size) {
        return Fault<ReasonId::kTypeEnumerationSize>(why);
    }
    return true;
}

// An enumeration's members from `p` on: their names, then their values of the base type.
bool EnumerationMembers(const uint8_t* data, size_t limit, size_t& p, const Datatype& type) {
    const uint64_t members = type.flags & 0xFFFFu;
    for (uint64_t m = 0; m < members; ++m) {
        const uint64_t name = NameBytes(data, p, limit);
        if (name == 0) {
            return false;
        }
        p += type.version < 3 ? EightBytes(name) : name;
    }
    const uint64_t base = type.base->size;
    if (p > limit || base > (limit - p) / (members == 0 ? 1 : members)) {
        return false;
    }
    p += members * base;
    return true;
}

// A variable-length type, an array or an enumeration from `p` on: its base type and what follows
// it.
bool Derived(const uint8_t* data, size_t& p, size_t limit, unsigned depth, Datatype& type,
             Faults* why) {
    HdfBytes bytes(data, limit);
    if (type.typeClass == TypeClass::kArray && !ArrayDimensions(bytes, p, type)) {
        return false;
    }
    type.base.reset(new Datatype);
    if (p > limit || !Type(data, p, limit, depth + 1, *type.base, why)) {
        return false;
    }
    p += type.base->bytes;
    type.heapValues = type.typeClass == TypeClass::kVariableLength || type.base->heapValues;
    if (!DerivedSizes(type, why)) {
        return false;
    }
    return type.typeClass != TypeClass::kEnumerated || EnumerationMembers(data, limit, p, type);
}

// Whether any two of the byte ranges (offset, length; none empty) share a byte; sorts them.
bool Overlap(std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first - ranges[i - 1].first < ranges[i - 1].second) {
            return true;
        }
    }
    return false;
}

// A compound's members from `p` on, each inside the compound and apart from the others (the
// library refuses one that begins inside another; no writer overlaps them at all).
bool Compound(const uint8_t* data, size_t& p, size_t limit, unsigned depth, Datatype& type,
              Faults* why) {
    HdfBytes bytes(data, limit);
    const uint64_t members = type.flags & 0xFFFFu;
    if (members == 0) {
        return Fault<ReasonId::kTypeNoMembers>(why);  // the library fails to decode it
    }
    std::vector<std::pair<uint64_t, uint64_t>> taken;  // each member's bytes
    Datatype member;
    for (uint64_t m = 0; m < members; ++m) {
        const uint64_t name = NameBytes(data, p, limit);
        if (name == 0) {
            return false;
        }
        // The member's offset in the compound, then (the oldest encoding) its dimensionality, 3
        // reserved bytes, a permutation, 4 reserved bytes and 4 dimensions: a member of
        // dimensions is an array of them.
        const size_t offsetAt = p + (type.version < 3 ? EightBytes(name) : name);
        const unsigned offsetBytes = type.version < 3 ? 4 : OffsetBytes(type.size);
        const uint64_t offset = bytes.Get(offsetAt, offsetBytes);
        p = offsetAt + offsetBytes;
        uint64_t count = 1;
        if (type.version == 1) {
            const uint64_t dimensions = bytes.Get(p, 1);
            if (dimensions > kMaxMemberDimensions) {
                return false;
            }
            for (uint64_t d = 0; d < dimensions; ++d) {
                const uint64_t dim = bytes.Get(p + 12 + 4 * d, 4);
                count = dim != 0 && count > UINT64_MAX / dim ? UINT64_MAX : count * dim;
            }
            p += 28;
        }
        member = Datatype();
        if (!bytes.Ok() || p > limit || !Type(data, p, limit, depth + 1, member, why)) {
            return false;
        }
        p += member.bytes;
        // The library copies each member from its offset, as many bytes as it takes.
        if (count > UINT64_MAX / member.size || !Within(offset, count * member.size, type.size)) {
            return Fault<ReasonId::kTypeMemberOutside>(why);
        }
        if (count != 0) {
            taken.emplace_back(offset, count * member.size);
        }
        type.heapValues = type.heapValues || member.heapValues;
    }
    return bytes.Ok() && (!Overlap(taken) || Fault<ReasonId::kTypeMembersOverlap>(why));
}

// The datatype at `at` of data, to end at or before `limit`: its header, then the properties of
// its class.
bool Type(const uint8_t* data, size_t at, size_t limit, unsigned depth, Datatype& type,
          Faults* why) {
    HdfBytes bytes(data, limit);
    const uint64_t classAndVersion = bytes.Get(at, 1);
    type.flags = static_cast<uint32_t>(bytes.Get(at + 1, 3));
    type.size = bytes.Get(at + 4, 4);
    type.version = static_cast<unsigned>(classAndVersion >> 4);
    const unsigned typeClass = static_cast<unsigned>(classAndVersion & 0x0Fu);
    if (bytes.Ok() && type.version == 4) {
        return Fault<ReasonId::kTypeNewerVersion>(why, true);
    }
    if (!bytes.Ok() || depth > kMaxTypeDepth || type.version < 1 || type.version > 3 ||
        type.size == 0 || typeClass > static_cast<unsigned>(TypeClass::kArray)) {
        return false;
    }
    type.typeClass = static_cast<TypeClass>(typeClass);
    size_t p = at + 8;
    bool whole = true;
    switch (type.typeClass) {
        case TypeClass::kFixedPoint:
        case TypeClass::kBitField:
        case TypeClass::kFloatingPoint:
        case TypeClass::kTime:
            whole = NumberFields(bytes, p, type, why);
            break;
        case TypeClass::kString:
            break;
        case TypeClass::kReference:
            whole = ReferenceSize(type, why);
            break;
        case TypeClass::kOpaque:
            p += type.flags & 0xFFu;  // the tag, padded
            break;
        case TypeClass::kVariableLength:
        case TypeClass::kArray:
        case TypeClass::kEnumerated:
            whole = Derived(data, p, limit, depth, type, why);
            break;
        case TypeClass::kCompound:
            whole = Compound(data, p, limit, depth, type, why);
            break;
    }
    type.bytes = p - at;
    return whole && bytes.Ok() && p <= limit;
}

}  // namespace

ElementKind Datatype::Kind() const {
    const bool whole = offset == 0 && precision == size * 8;
    switch (typeClass) {
        case TypeClass::kFixedPoint:
            if (!whole) {
                return ElementKind::kNone;
            }
            if (size == 1) {
                return Signed() ? ElementKind::kSignedText : ElementKind::kUnsignedText;
            }
            if (size == 2) {
                return Signed() ? ElementKind::kInt16 : ElementKind::kUInt16;
            }
            if (size == 4) {
                return Signed() ? ElementKind::kInt32 : ElementKind::kUInt32;
            }
            if (size == 8) {
                return Signed() ? ElementKind::kInt64 : ElementKind::kUInt64;
            }
            return ElementKind::kNone;
        case TypeClass::kFloatingPoint: {
            // IEEE 754 binary64 in either byte order: sign bit 63, no padding, an implied
            // leading mantissa bit.
            const uint32_t layout = flags & ~uint32_t{0x01};
            const uint32_t ieee = (63u << 8) | (2u << 4);
            return size == 8 && whole && layout == ieee && exponentAt == 52 && exponentBits == 11 &&
                           mantissaAt == 0 && mantissaBits == 52 && bias == 1023
                       ? ElementKind::kDouble
                       : ElementKind::kNone;
        }
        case TypeClass::kString:
            // Padded with NULs or blanks or ended by one; ASCII or UTF-8.
            return size == 1 && StringPadding() <= 2 && CharacterSet() <= 1
                       ? ElementKind::kStringText
                       : ElementKind::kNone;
        default:
            return ElementKind::kNone;
    }
}

ReasonArgument Describe(const Datatype& type) {
    const std::string bits = std::to_string(type.size * 8);
    ReasonArgument named;
    switch (type.typeClass) {
        case TypeClass::kFixedPoint:
            named = (type.Signed() ? "int" : "uint") + bits;
            break;
        case TypeClass::kFloatingPoint:
            named = "float" + bits;
            break;
        case TypeClass::kTime:
            return Reason::Of<ReasonId::kClassTime>();
        case TypeClass::kString:
            return Reason::Of<ReasonId::kClassString>();
        case TypeClass::kBitField:
            return Reason::Of<ReasonId::kClassBitField>(type.size * 8);
        case TypeClass::kOpaque:
            return Reason::Of<ReasonId::kClassOpaque>();
        case TypeClass::kCompound:
            return Reason::Of<ReasonId::kClassCompound>();
        case TypeClass::kReference:
            return Reason::Of<ReasonId::kClassReference>();
        case TypeClass::kEnumerated:
            return Reason::Of<ReasonId::kClassEnumeration>();
        case TypeClass::kVariableLength:
            return Reason::Of<ReasonId::kClassVariableLength>();
        case TypeClass::kArray:
            return Reason::Of<ReasonId::kClassArray>();
    }
    if (!type.LittleEndian()) {
        named = Reason::Of<ReasonId::kElementBigEndian>(named);
    }
    if (type.typeClass != TypeClass::kFixedPoint) {
        return named;
    }
    // Where its value lies in its element, unless in all of it; then its flags beyond byte order
    // and sign: padding bits of ones, and bits the format reserves.
    if (type.precision == 0) {
        named = Reason::Of<ReasonId::kElementNoBits>(named);
    } else if (type.offset != 0 || type.precision != type.size * 8) {
        named = Reason::Of<ReasonId::kElementBits>(named, type.offset,
                                                   type.offset + type.precision - 1);
    }
    if ((type.flags & 0x06u) != 0) {
        named = Reason::Of<ReasonId::kElementPaddedWithOnes>(named);
    }
    if ((type.flags & ~0x0Fu) != 0) {
        named = Reason::Of<ReasonId::kElementReservedFlags>(named);
    }
    return named;
}

bool DecodeDatatype(const uint8_t* data, size_t size, Datatype& type, Reason* why, bool* newer) {
    type = Datatype();
    Faults faults{why};
    if (why != nullptr) {
        *why = Reason{};
    }
    const bool decoded = Type(data, 0, size, 0, type, &faults);
    if (!decoded) {
        Fault<ReasonId::kTypeNotWhole>(&faults);
    }
    if (newer != nullptr) {
        *newer = !decoded && faults.newer;
    }
    return decoded;
}

}  // namespace HdfMessages
