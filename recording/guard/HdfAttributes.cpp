/*
 * Reads an HDF5 attribute message from its raw bytes: version at byte 0, flags at 1, and the sizes
 * of name, datatype and dataspace at 2, 4 and 6, the name starting at 9 in version 3 and at 8
 * before. NameOf takes the name alone; Check walks name, datatype and dataspace in turn, decoding
 * the latter two, then makes sure the value fits in what is left, giving the first fault as a
 * Reason.
 */
#include "recording/guard/HdfAttributes.h"

#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfMessages.h"

#include <cstring>
#include <utility>

namespace HdfAttributes {

namespace {

// Version 1 pads each part to a multiple of 8: 5 gives 8, 8 stays 8, 9 gives 16.
uint64_t Padded(uint64_t bytes) {
    return (bytes + 7) / 8 * 8;
}

}  // namespace

std::string NameOf(const uint8_t* data, size_t size) {
    HdfBytes bytes(data, size);
    const uint64_t version = bytes.Get(0, 1);
    const uint64_t nameSize = bytes.Get(2, 2);
    const size_t at = version == 3 ? 9 : 8;
    // The name must end in its only NUL: the first NUL found must be its last byte. A size of 1,
    // the NUL alone, gives "", as does any fault.
    if (!bytes.Ok() || nameSize < 1 || !bytes.Has(at, nameSize) ||
        std::memchr(data + at, 0, nameSize) != data + at + nameSize - 1) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(data + at), nameSize - 1);
}

bool Check(const uint8_t* data, size_t size, Sizes& sizes, Reason& why,
           HdfMessages::Datatype* decoded) {
    HdfBytes bytes(data, size);
    const uint64_t version = bytes.Get(0, 1);
    const uint64_t flags = bytes.Get(1, 1);
    const uint64_t nameSize = bytes.Get(2, 2);
    const uint64_t typeSize = bytes.Get(4, 2);
    const uint64_t spaceSize = bytes.Get(6, 2);
    if (!bytes.Ok() || version < 1 || version > 3) {
        why = Reason::Of<ReasonId::kWalkAttributeVersion>();
        return false;
    }
    // Kept in the shared-message table or in another object's header: never followed.
    if (version > 1 && (flags & 0x03u) != 0) {
        why = Reason::Of<ReasonId::kWalkAttributeElsewhere>();
        return false;
    }
    const bool padded = version == 1;
    size_t at = version == 3 ? 9 : 8;
    // Check also needs at least one character before the NUL.
    if (nameSize < 2 || !bytes.Has(at, nameSize) ||
        std::memchr(data + at, 0, nameSize) != data + at + nameSize - 1) {
        why = Reason::Of<ReasonId::kWalkAttributeName>();
        return false;
    }
    at += padded ? Padded(nameSize) : nameSize;
    HdfMessages::Datatype type;
    Reason fault = Reason::Of<ReasonId::kTypeNotWhole>();
    if (!bytes.Has(at, typeSize) ||
        !HdfMessages::DecodeDatatype(data + at, typeSize, type, &fault)) {
        why = Reason::Of<ReasonId::kWalkAttributeDatatype>(fault);
        return false;
    }
    at += padded ? Padded(typeSize) : typeSize;
    HdfMessages::Dataspace space;
    if (!bytes.Has(at, spaceSize) || !HdfMessages::DecodeDataspace(data + at, spaceSize, space)) {
        why = Reason::Of<ReasonId::kWalkAttributeDataspace>();
        return false;
    }
    at += padded ? Padded(spaceSize) : spaceSize;
    const uint64_t elements = space.elements;
    // After padding, at can pass size even where each part fit. The value, elements × type.size,
    // is checked by division so the product cannot overflow: 10 bytes left and 3 elements allow a
    // type of at most 3 bytes.
    if (at > size || (elements != 0 && type.size > (size - at) / elements)) {
        why = Reason::Of<ReasonId::kWalkAttributeValue>();
        return false;
    }
    sizes.valueBytes = elements * type.size;
    // The parts' sizes as their fields give them, without version 1's padding.
    sizes.typeBytes = nameSize + typeSize + spaceSize;
    if (decoded != nullptr) {
        *decoded = std::move(type);
    }
    return true;
}

}  // namespace HdfAttributes
