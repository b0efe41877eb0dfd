#include "recording/guard/HdfDatasetGate.h"

#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfMessages.h"
#include "recording/guard/HdfObjectHeader.h"
#include "recording/guard/HdfRecordingDriver.h"

#include <vector>

namespace HdfDatasetGate {

namespace {

using HdfDataSet::Refusal;
using HdfMessages::ChunkIndex;
using HdfMessages::Datatype;
using HdfMessages::TypeClass;
using HdfObjectHeader::Message;

constexpr uint64_t kUndefined = HdfFileBytes::kUndefined;
// Arrays of integers as the older recordings' tables hold them: at most this many dimensions.
constexpr unsigned kMaxArrayRank = 4;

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

// An integer of whole bytes: no padding bits, offset 0, precision of the whole size, and
// little-endian, as recordings are written.
bool Integer(const Datatype& type, Shape& shape) {
    const uint64_t size = type.size;
    if ((type.flags & ~0x09u) != 0 || (size != 1 && size != 2 && size != 4 && size != 8) ||
        type.offset != 0 || type.precision != size * 8) {
        return false;
    }
    shape.valueBytes = size;
    shape.isSigned = type.Signed();
    return type.LittleEndian();
}

// An integer, or an array of integers of 1 to kMaxArrayRank dimensions.
Refusal ReadType(const Datatype& type, Shape& shape) {
    shape.entryBytes = type.size;
    if (type.typeClass == TypeClass::kFixedPoint) {
        shape.values = 1;
        return Integer(type, shape) ? Refusal::kNone : Refusal::kDamaged;
    }
    if (type.typeClass != TypeClass::kArray) {
        return Refusal::kForeign;
    }
    if (type.rank < 1 || type.rank > kMaxArrayRank || type.elements == 0 ||
        type.elements > UINT32_MAX) {
        return Refusal::kDamaged;
    }
    shape.isArray = true;
    shape.values = type.elements;
    if (type.base->typeClass != TypeClass::kFixedPoint) {
        return Refusal::kForeign;
    }
    return Integer(*type.base, shape) && type.size == shape.values * shape.valueBytes
               ? Refusal::kNone
               : Refusal::kDamaged;
}

// Whether a type refused for a kind is one a reason names as what the dataset holds: of another
// class, or an integer of a size integers take (one of 255 bytes is a header that lies).
bool Nameable(const Datatype& type) {
    const Datatype& element = type.typeClass == TypeClass::kArray && type.base ? *type.base : type;
    const uint64_t size = element.size;
    return element.typeClass != TypeClass::kFixedPoint || size == 1 || size == 2 || size == 4 ||
           size == 8;
}

// What the elements of a dataset are, as a reason names them: an array's by its base.
ReasonArgument ElementOf(const Datatype& type) {
    return type.typeClass == TypeClass::kArray && type.base ? HdfMessages::Describe(*type.base)
                                                            : HdfMessages::Describe(type);
}

// A simple dataspace within its maximum; a rank other than 1 or 2 is foreign to every kind.
Refusal ReadSpace(const Message& message, Shape& shape) {
    HdfMessages::Dataspace space;
    // The newest encoding names a scalar or null dataspace outright: no writer of rows writes
    // one (in the oldest, rank 0 is scalar: foreign below).
    if (!HdfMessages::DecodeDataspace(message.data.data(), message.data.size(), space) ||
        (space.version == 2 && space.kind != HdfMessages::Dataspace::kSimple)) {
        return Refusal::kDamaged;
    }
    for (unsigned i = 0; i < space.rank && i < 2; ++i) {
        shape.dims[i] = space.dims[i];
        shape.maximum[i] = space.maximum[i];
    }
    shape.rank = static_cast<int>(space.rank);
    return shape.rank == 1 || shape.rank == 2 ? Refusal::kNone : Refusal::kForeign;
}

// A fill value of the element's size, or none.
bool ReadFill(const Message& message, const Shape& shape) {
    HdfMessages::FillValue fill;
    return HdfMessages::DecodeFillValue(message.type, message.data.data(), message.data.size(),
                                        fill) &&
           (!fill.defined || fill.size == 0 || fill.size == shape.entryBytes);
}

// The chunk index of a version 4 layout is the one the library chose for the dataspace: one
// chunk of the whole fixed size, none (implicit) or a fixed array for fixed sizes, an
// extensible array for one unlimited dimension, a version-2 B-tree for more. Another fails its
// open and leaves objects of the library behind.
bool IndexFits(ChunkIndex index, const Shape& shape, const uint64_t* chunk) {
    int unlimited = 0;
    bool whole = true;
    for (int i = 0; i < shape.rank; ++i) {
        unlimited += shape.maximum[i] == kUndefined ? 1 : 0;
        whole = whole && shape.maximum[i] == shape.dims[i] && chunk[i] == shape.dims[i];
    }
    switch (index) {
        case ChunkIndex::kSingleChunk:
            return unlimited == 0 && whole;
        case ChunkIndex::kImplicit:
        case ChunkIndex::kFixedArray:
            return unlimited == 0;
        case ChunkIndex::kExtensibleArray:
            return unlimited == 1;
        default:
            return unlimited > 1;
    }
}

// A chunked layout whose last dimension is the element's size; chunk receives the chunk's
// dimensions. Contiguous and compact layouts are told apart as foreign, a virtual one as data
// outside the file.
Refusal ReadLayout(const Message& message, const Shape& shape, uint64_t* chunk) {
    HdfMessages::Layout layout;
    if (!HdfMessages::DecodeLayout(message.data.data(), message.data.size(), layout)) {
        return Refusal::kDamaged;
    }
    switch (layout.layoutClass) {
        case HdfMessages::LayoutClass::kVirtual:
            return Refusal::kOutside;
        case HdfMessages::LayoutClass::kChunked:
            break;
        default:
            return Refusal::kForeign;
    }
    const unsigned rank = static_cast<unsigned>(shape.rank);
    if (layout.dimensions != rank + 1 || layout.chunk[rank] != shape.entryBytes) {
        return Refusal::kDamaged;
    }
    for (unsigned i = 0; i < rank; ++i) {
        chunk[i] = layout.chunk[i];
    }
    return layout.version == 3 || IndexFits(layout.index, shape, chunk) ? Refusal::kNone
                                                                        : Refusal::kDamaged;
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
              bool& filtered, Cause& cause, ReasonArgument& element) {
    cause = Cause::kNone;
    element = {};
    HdfFileBytes bytes;
    std::vector<Message> messages;
    if (!HdfRecordingDriver::BytesOf(file, bytes) ||
        !HdfObjectHeader::Read(bytes, address, messages)) {
        return Refusal::kDamaged;
    }
    bool twice = false;
    const Message* space = Only(messages, HdfObjectHeader::kDataspace, twice);
    const Message* type = Only(messages, HdfObjectHeader::kDatatype, twice);
    const Message* layout = Only(messages, HdfObjectHeader::kLayout, twice);
    const Message* pipeline = Only(messages, HdfObjectHeader::kPipeline, twice);
    const Message* fill = Only(messages, HdfObjectHeader::kFillValue, twice);
    const Message* oldFill = Only(messages, HdfObjectHeader::kOldFillValue, twice);
    if (Only(messages, HdfObjectHeader::kExternalFiles, twice) != nullptr) {
        return Refusal::kOutside;
    }
    if (space == nullptr && type == nullptr && layout == nullptr) {
        return Refusal::kAbsent;  // not a dataset: a group, for one
    }
    if (space == nullptr || type == nullptr || layout == nullptr || twice) {
        return Refusal::kDamaged;
    }
    for (const Message* message : {space, type, layout, pipeline, fill, oldFill}) {
        if (message != nullptr && (message->flags & HdfObjectHeader::kShared) != 0) {
            return Refusal::kDamaged;
        }
    }
    Shape shape;
    Datatype decoded;
    bool newer = false;
    if (!HdfMessages::DecodeDatatype(type->data.data(), type->data.size(), decoded, nullptr,
                                     &newer)) {
        cause = newer ? Cause::kNewerDatatype : Cause::kNone;
        return Refusal::kDamaged;
    }
    const Refusal typed = ReadType(decoded, shape);
    if (typed != Refusal::kNone) {
        if (kind != nullptr && Nameable(decoded)) {
            element = ElementOf(decoded);
        }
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
    std::vector<uint16_t> filters;
    if (pipeline != nullptr &&
        !HdfMessages::DecodePipeline(pipeline->data.data(), pipeline->data.size(), filters)) {
        return Refusal::kDamaged;
    }
    bool deflateOnly = true;
    int missing = -1;
    for (const uint16_t id : filters) {
        deflateOnly = deflateOnly && id == H5Z_FILTER_DEFLATE;
        if (missing < 0 && H5Zfilter_avail(static_cast<H5Z_filter_t>(id)) <= 0) {
            missing = static_cast<int>(id);
        }
    }
    filtered = !filters.empty();
    // Data behind a filter this build lacks is refused naming it; described, it is listed.
    if (missing >= 0 && kind != nullptr) {
        filter = missing;
        return Refusal::kFilter;
    }
    uint64_t chunk[2] = {0, 0};
    const Refusal laid = ReadLayout(*layout, shape, chunk);
    // The kind's own: the same class and shape (else foreign).
    const bool kindsShape = kind != nullptr && shape.rank == kind->rank &&
                            (kind->rank != 2 || shape.dims[1] == kind->columns) &&
                            shape.values == kind->values && (!shape.isArray || kind->rank == 1);
    // Of the kind's shape but not in chunks (contiguous, compact): no chunk to read.
    if (laid == Refusal::kForeign && kindsShape) {
        cause = Cause::kNotInChunks;
    }
    if (laid != Refusal::kNone || kind == nullptr) {
        // Described only: contiguous and compact data is listed too.
        return laid == Refusal::kForeign && kind == nullptr ? Refusal::kNone : laid;
    }
    // Exactly the kind's type, whole rows in each chunk, deflate alone.
    if (!kindsShape) {
        return Refusal::kForeign;
    }
    const bool exact = shape.valueBytes == H5Tget_size(kind->element) &&
                       shape.isSigned == (H5Tget_sign(kind->element) == H5T_SGN_2);
    const uint64_t rowBytes = shape.entryBytes * (kind->rank == 2 ? kind->columns : 1);
    if (!exact) {
        element = ElementOf(decoded);
    } else if (kind->rank == 2 && chunk[1] != kind->columns) {
        cause = Cause::kNotInRows;
    } else if (!HdfDataSet::ChunkFits(*kind, chunk[0], rowBytes)) {
        cause = Cause::kChunksTooLarge;
    }
    if (!exact || cause != Cause::kNone || filters.size() > 1 || !deflateOnly) {
        return Refusal::kDamaged;
    }
    return Refusal::kNone;
}

}  // namespace HdfDatasetGate
