#pragma once
// The messages of an object header that the guard reads before the HDF5 library decodes them,
// each decoded by one function here: datatype (HdfDatatype.cpp), dataspace, layout, pipeline and
// fill value. The
// walk's attribute check, the chunk index walk and the dataset gate all take a message from
// these; what each of them then asks of it, it asks of what a decoder gave.
// A decoder takes a message whole or not at all: it fails for one the library could not decode
// within its bytes, and for one that says what no writer writes, as stated at each function.
// What a reader of an attribute takes its elements as is decided here too (ElementKind).
// Stateless: thread-safe.
#include "public/Reason.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HdfMessages {

// More dimensions than this the library keeps in no dataspace, chunk or array.
constexpr unsigned kMaxRank = 32;
// Types inside types: far more than any writer nests.
constexpr unsigned kMaxTypeDepth = 8;
constexpr uint64_t kUndefined = UINT64_MAX;

// Datatype classes as the format numbers them.
enum class TypeClass : uint8_t {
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

// What a reader takes an attribute's elements as: the types our writers write (a 32-bit signed
// integer, a 64-bit integer, the IEEE 64-bit double, and 1-byte text as signed or unsigned
// 8-bit integers or 1-byte strings) and the other whole integers of 2 and 4 bytes, each read
// into a memory type of that size and sign. kNone: any other element type holds no value a
// reader reads.
enum class ElementKind {
    kNone,
    kInt32,
    kInt64,  // signed: the bits of doubles
    kUInt64,
    kDouble,
    kSignedText,
    kUnsignedText,
    kStringText,
    kInt16,
    kUInt16,
    kUInt32,
};

struct Datatype {
    TypeClass typeClass = TypeClass::kFixedPoint;
    unsigned version = 0;
    uint32_t flags = 0;  // the class's 24 bits
    uint64_t size = 0;   // of one element
    size_t bytes = 0;    // of the encoding
    // Fixed-point, bit field and floating point: where the value's bits lie.
    uint16_t offset = 0;
    uint16_t precision = 0;
    // Floating point: its fields and exponent bias.
    uint8_t exponentAt = 0;
    uint8_t exponentBits = 0;
    uint8_t mantissaAt = 0;
    uint8_t mantissaBits = 0;
    uint32_t bias = 0;
    // Array: its rank and elements (the product of its dimensions, 0 with one of 0, at most
    // UINT64_MAX); array, enumeration and variable length: the type of their elements.
    unsigned rank = 0;
    uint64_t elements = 1;
    std::unique_ptr<Datatype> base;
    // A variable-length type or a reference anywhere in it: values read from the file's global
    // heap, which no reader reads.
    bool heapValues = false;

    // Fixed point: its byte order and sign.
    bool LittleEndian() const { return (flags & 0x01u) == 0; }
    bool Signed() const { return (flags & 0x08u) != 0; }
    ElementKind Kind() const;
    // String: its padding and character set as the library numbers them.
    unsigned StringPadding() const { return flags & 0x0Fu; }
    unsigned CharacterSet() const { return (flags >> 4) & 0x0Fu; }
};

// What a datatype is, as a reason names it: its class and size in the words of common type names
// ("int16", "uint32", "float32"), an integer's or a floating-point number's with what else it is
// where that is not as common (kElement... of public/Reasons.inc: "int16 (big-endian)", "int32
// whose value lies in bits 0 to 15", "int16 with reserved flag bits set"), another class by its
// name, which the window says in its language (kClass...: "bitfield16", "opaque", "string",
// "compound", "enum", "array", "vlen", "reference", "time").
ReasonArgument Describe(const Datatype& type);

// The datatype encoded at the start of `size` bytes (it may end before them). Refused: a class
// or version the format does not have, an element of 0 bytes, types nested deeper than
// kMaxTypeDepth, arrays of more than kMaxRank dimensions, names (of members) not ending in
// their NUL within the bytes, and what no valid type holds, which the library's conversions
// would follow past an element or which it refuses to decode: a compound member (at any depth)
// outside its compound or overlapping another, an integer's, a floating-point number's or a
// time's bits (offset and precision, sign, exponent, mantissa) outside its element,
// floating-point fields that overlap and a normalisation the format reserves; and sizes that
// disagree, which its copies and encodings rely on: an enumeration of another size than its
// base, an array of another size than its elements', a variable-length type of another size
// than its reference into the heap, a reference of another size than its kind's, a compound
// without members, an enumeration whose base is not an integer. why, when given, receives what
// is wrong (a kType... reason, said after "whose datatype "); newer, when given, whether that
// is the version HDF5 1.12 and newer write under libver='latest' (kTypeNewerVersion).
bool DecodeDatatype(const uint8_t* data, size_t size, Datatype& type, Reason* why = nullptr,
                    bool* newer = nullptr);

struct Dataspace {
    enum Kind { kScalar, kSimple, kNull };
    Kind kind = kScalar;
    unsigned version = 0;
    unsigned rank = 0;
    uint64_t dims[kMaxRank] = {};
    uint64_t maximum[kMaxRank] = {};  // the dimensions without a maximum given
    uint64_t elements = 0;            // 0 for a null dataspace
    size_t bytes = 0;                 // of the encoding
};

// The dataspace encoded at the start of `size` bytes. Refused: versions other than 1 and 2, more
// than kMaxRank dimensions, a flag other than "maximum given", a scalar or null one with
// dimensions, a dimension above its maximum (an unlimited one aside), and more elements than 64
// bits count.
bool DecodeDataspace(const uint8_t* data, size_t size, Dataspace& space);

// Layout classes and the chunk indexes of chunked data: the version-1 B-tree of layout version 3,
// and the kinds layout version 4 names.
enum class LayoutClass : uint8_t { kCompact = 0, kContiguous = 1, kChunked = 2, kVirtual = 3 };
enum class ChunkIndex : uint8_t {
    kBTree1 = 0,
    kSingleChunk = 1,
    kImplicit = 2,
    kFixedArray = 3,
    kExtensibleArray = 4,
    kBTree2 = 5,
};

struct Layout {
    unsigned version = 0;
    LayoutClass layoutClass = LayoutClass::kContiguous;
    // Chunked: the chunk's dimensions (the dataspace's rank + 1: the last is the element's
    // bytes) and its bytes (at most UINT32_MAX), its index and the index's address.
    uint8_t flags = 0;  // version 4: bit 1, a single chunk behind a filter
    unsigned dimensions = 0;
    uint64_t chunk[kMaxRank + 1] = {};
    uint64_t chunkBytes = 1;
    ChunkIndex index = ChunkIndex::kBTree1;
    uint64_t address = kUndefined;
    // A single chunk behind a filter: its stored bytes.
    uint64_t filteredBytes = 0;
    size_t bytes = 0;  // of the encoding
};

// The layout message of `size` bytes. Refused: versions other than 3 and 4 (the oldest come from
// no writer of recordings), an unknown class, compact data or a contiguous extent not within the
// message; chunked: flags other than the two the format has, dimension fields of other than 1 to
// 8 bytes, a chunk dimension of 0 or chunks beyond 32 bits of bytes, an unknown index kind, and
// an index's fields or address not within the message. That the dimensions fit the dataspace is
// the caller's to check.
bool DecodeLayout(const uint8_t* data, size_t size, Layout& layout);

// The filters of a pipeline message of `size` bytes, in order. Refused: versions other than 1
// and 2, more filters than the library applies (32), and descriptions not whole.
bool DecodePipeline(const uint8_t* data, size_t size, std::vector<uint16_t>& filters);

struct FillValue {
    bool defined = false;  // a value follows
    uint64_t size = 0;     // its bytes
};

// The fill-value message of `messageType` (HdfObjectHeader::kOldFillValue or kFillValue) and
// `size` bytes. Refused: versions other than 1 to 3,
// an allocation or write time the format does not have, a value both defined and undefined, and
// a value not within the message.
bool DecodeFillValue(uint16_t messageType, const uint8_t* data, size_t size, FillValue& fill);

}  // namespace HdfMessages
