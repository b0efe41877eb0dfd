#pragma once
// Root attributes of every datatype class the format allows, as another tool may write them:
// integers of 1 to 16 bytes in both orders and signs and with odd bit fields, floating-point
// numbers of 1 to 16 bytes (among them a 1-byte float: sign at bit 7, exponent bits 3-6,
// mantissa bits 0-2, bias 7), bit fields, opaque data, compounds, enumerations, arrays, times and
// fixed-length strings; each of rank 1 with several counts (1, 6, 40, 48), named plainly and as
// a stored result's attribute ("Extension_..."), which a replay's open reads. Beside them the
// types whose values lie in the file's global heap (variable-length and reference types), each
// in a recording of its own, and types no valid file holds (written with a legal type whose
// encoding is then changed in the file). What a reader gives for each is stated here: the value
// as our writers' types hold it, whole numbers of another integer type as that type, or no value
// (type 0). Header-only; written with the HDF5
// library directly, with nothing else using it meanwhile.
#include "public/ConfigData.h"

#include <hdf5.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace AttributeTypes {

const uint32_t kCounts[] = {1, 6, 40, 48};
const char* const kExtensionPrefix = "Extension_";

// How the readers take an element type.
enum class Reads { kNoValue, kInt32, kInt64, kUInt64, kDouble, kText, kWhole };

struct Element {
    std::string name;
    std::function<hid_t()> make;  // a new type, closed by the caller
    Reads reads;
    ConfigData::Integer integer = ConfigData::Integer::kNone;  // kWhole and kUInt64: its type
};

inline hid_t Integer(size_t size, bool bigEndian, bool isSigned, size_t precision = 0,
                     size_t offset = 0) {
    const hid_t type = H5Tcopy(H5T_STD_I8LE);
    H5Tset_size(type, size);
    H5Tset_precision(type, precision == 0 ? 8 * size : precision);
    H5Tset_offset(type, offset);
    H5Tset_order(type, bigEndian ? H5T_ORDER_BE : H5T_ORDER_LE);
    H5Tset_sign(type, isSigned ? H5T_SGN_2 : H5T_SGN_NONE);
    return type;
}

// A floating-point type of `size` bytes: sign bit, exponent and mantissa fields, exponent bias.
inline hid_t Float(size_t size, size_t sign, size_t exponentAt, size_t exponentBits,
                   size_t mantissaBits, size_t bias) {
    const hid_t type = H5Tcopy(size > 8 ? H5T_IEEE_F64LE : H5T_IEEE_F32LE);
    if (size > H5Tget_size(type)) {
        H5Tset_size(type, size);
        H5Tset_precision(type, 8 * size);
        H5Tset_fields(type, sign, exponentAt, exponentBits, 0, mantissaBits);
    } else {
        H5Tset_fields(type, sign, exponentAt, exponentBits, 0, mantissaBits);
        H5Tset_precision(type, 8 * size);
        H5Tset_size(type, size);
    }
    H5Tset_ebias(type, bias);
    return type;
}

inline hid_t Copy(hid_t type, size_t size = 0) {
    const hid_t copy = H5Tcopy(type);
    if (size != 0) {
        H5Tset_size(copy, size);
        H5Tset_precision(copy, 8 * size);
    }
    return copy;
}

inline hid_t Opaque(size_t size) {
    const hid_t type = H5Tcreate(H5T_OPAQUE, size);
    H5Tset_tag(type, "bytes");
    return type;
}

// A compound of the given members, packed one after the other.
inline hid_t Compound(const std::vector<hid_t>& members) {
    size_t size = 0;
    for (const hid_t member : members) {
        size += H5Tget_size(member);
    }
    const hid_t type = H5Tcreate(H5T_COMPOUND, size);
    size_t at = 0;
    for (size_t m = 0; m < members.size(); ++m) {
        H5Tinsert(type, ("m" + std::to_string(m)).c_str(), at, members[m]);
        at += H5Tget_size(members[m]);
    }
    return type;
}

inline hid_t Enumeration(hid_t base) {
    const hid_t type = H5Tenum_create(base);
    for (int64_t value = 0; value < 3; ++value) {
        // The value in the base's own type and size.
        int64_t native = value;
        H5Tconvert(H5T_NATIVE_INT64, base, 1, &native, nullptr, H5P_DEFAULT);
        H5Tenum_insert(type, ("v" + std::to_string(value)).c_str(), &native);
    }
    return type;
}

inline hid_t Array(hid_t base, hsize_t count) {
    return H5Tarray_create2(base, 1, &count);
}

inline hid_t String(size_t size, H5T_str_t padding, H5T_cset_t set = H5T_CSET_ASCII) {
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, size);
    H5Tset_strpad(type, padding);
    H5Tset_cset(type, set);
    return type;
}

inline std::vector<Element> Elements() {
    std::vector<Element> elements;
    for (size_t size = 1; size <= 16; ++size) {
        for (const bool big : {false, true}) {
            for (const bool isSigned : {true, false}) {
                using Type = ConfigData::Integer;
                Reads reads = Reads::kNoValue;
                Type integer = Type::kNone;
                if (size == 1) {
                    reads = Reads::kText;
                } else if (size == 2) {
                    reads = Reads::kWhole;
                    integer = isSigned ? Type::kInt16 : Type::kUInt16;
                } else if (size == 4) {
                    reads = isSigned ? Reads::kInt32 : Reads::kWhole;
                    integer = isSigned ? Type::kNone : Type::kUInt32;
                } else if (size == 8) {
                    reads = isSigned ? Reads::kInt64 : Reads::kUInt64;
                    integer = isSigned ? Type::kNone : Type::kUInt64;
                }
                elements.push_back(
                    {std::string(isSigned ? "i" : "u") + std::to_string(size) + (big ? "be" : "le"),
                     [=] { return Integer(size, big, isSigned); }, reads, integer});
            }
        }
    }
    const hid_t int8 = H5T_STD_I8LE;
    const hid_t int32 = H5T_STD_I32LE;
    const hid_t float64 = H5T_IEEE_F64LE;
    std::vector<Element> others = {
        // Integers whose value does not fill their bytes.
        {"i1p7", [] { return Integer(1, false, true, 7); }, Reads::kNoValue},
        {"i2p12", [] { return Integer(2, false, true, 12); }, Reads::kNoValue},
        {"i4p24o8", [] { return Integer(4, false, true, 24, 8); }, Reads::kNoValue},
        {"i8p63", [] { return Integer(8, false, true, 63); }, Reads::kNoValue},
        {"f1", [] { return Float(1, 7, 3, 4, 3, 7); }, Reads::kNoValue},
        {"f2", [] { return Float(2, 15, 10, 5, 10, 15); }, Reads::kNoValue},
        {"f3", [] { return Float(3, 23, 16, 7, 16, 63); }, Reads::kNoValue},
        {"f4le", [] { return Copy(H5T_IEEE_F32LE); }, Reads::kNoValue},
        {"f4be", [] { return Copy(H5T_IEEE_F32BE); }, Reads::kNoValue},
        {"f8le", [] { return Copy(H5T_IEEE_F64LE); }, Reads::kDouble},
        {"f8be", [] { return Copy(H5T_IEEE_F64BE); }, Reads::kDouble},
        {"f8vax", [] { return Copy(H5T_VAX_F64); }, Reads::kNoValue},
        {"f8bias", [] { return Float(8, 63, 52, 11, 52, 1000); }, Reads::kNoValue},
        {"f8msb",
         [] {
             const hid_t type = Copy(H5T_IEEE_F64LE);
             H5Tset_norm(type, H5T_NORM_MSBSET);
             return type;
         },
         Reads::kNoValue},
        {"f16ld", [] { return Copy(H5T_NATIVE_LDOUBLE); }, Reads::kNoValue},
        {"f16quad", [] { return Float(16, 127, 112, 15, 112, 16383); }, Reads::kNoValue},
        {"b1", [] { return Copy(H5T_STD_B8LE); }, Reads::kNoValue},
        {"b2", [] { return Copy(H5T_STD_B16BE); }, Reads::kNoValue},
        {"b4", [] { return Copy(H5T_STD_B32LE); }, Reads::kNoValue},
        {"b8", [] { return Copy(H5T_STD_B64LE); }, Reads::kNoValue},
        {"b16", [] { return Copy(H5T_STD_B64LE, 16); }, Reads::kNoValue},
        {"o1", [] { return Opaque(1); }, Reads::kNoValue},
        {"o4", [] { return Opaque(4); }, Reads::kNoValue},
        {"o8", [] { return Opaque(8); }, Reads::kNoValue},
        {"o16", [] { return Opaque(16); }, Reads::kNoValue},
        {"c1", [=] { return Compound({int8}); }, Reads::kNoValue},
        {"c4", [=] { return Compound({int32}); }, Reads::kNoValue},
        {"c8", [=] { return Compound({float64}); }, Reads::kNoValue},
        {"c12", [=] { return Compound({int32, float64}); }, Reads::kNoValue},
        {"e1", [=] { return Enumeration(int8); }, Reads::kNoValue},
        {"e4", [=] { return Enumeration(int32); }, Reads::kNoValue},
        {"e8", [] { return Enumeration(H5T_STD_I64LE); }, Reads::kNoValue},
        {"a1", [=] { return Array(int8, 1); }, Reads::kNoValue},
        {"a4", [=] { return Array(int32, 1); }, Reads::kNoValue},
        {"a8", [=] { return Array(float64, 1); }, Reads::kNoValue},
        {"a16", [=] { return Array(float64, 2); }, Reads::kNoValue},
        {"t4", [] { return Copy(H5T_UNIX_D32LE); }, Reads::kNoValue},
        {"t8", [] { return Copy(H5T_UNIX_D64LE); }, Reads::kNoValue},
        {"s1term", [] { return String(1, H5T_STR_NULLTERM); }, Reads::kText},
        {"s1pad", [] { return String(1, H5T_STR_NULLPAD); }, Reads::kText},
        {"s1space", [] { return String(1, H5T_STR_SPACEPAD); }, Reads::kText},
        {"s1utf8", [] { return String(1, H5T_STR_NULLTERM, H5T_CSET_UTF8); }, Reads::kText},
        {"s2", [] { return String(2, H5T_STR_NULLPAD); }, Reads::kNoValue},
        {"s16", [] { return String(16, H5T_STR_NULLTERM); }, Reads::kNoValue},
    };
    elements.insert(elements.end(), others.begin(), others.end());
    return elements;
}

inline std::string Name(const Element& element, uint32_t count, bool extension = false) {
    return (extension ? kExtensionPrefix : "") + element.name + "_" + std::to_string(count);
}

// The bytes an attribute of `count` elements of `size` bytes holds: letters for text, else
// bytes of every value.
inline std::vector<uint8_t> Bytes(const Element& element, size_t size, uint32_t count) {
    std::vector<uint8_t> bytes(size * count);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = element.reads == Reads::kText ? static_cast<uint8_t>('A' + i % 26)
                                                 : static_cast<uint8_t>(i * 37 + 11);
    }
    return bytes;
}

// Elements of `size` bytes as the machine holds them (big-endian ones reversed).
inline std::string Native(std::vector<uint8_t> bytes, size_t size, bool bigEndian) {
    if (bigEndian) {
        for (size_t at = 0; at < bytes.size(); at += size) {
            for (size_t i = 0; i < size / 2; ++i) {
                std::swap(bytes[at + i], bytes[at + size - 1 - i]);
            }
        }
    }
    return std::string(bytes.begin(), bytes.end());
}

// What every reader of the recording gives for the attribute of `count` elements of the type.
inline ConfigData Expected(const Element& element, uint32_t count) {
    ConfigData value;
    const hid_t type = element.make();
    const size_t size = H5Tget_size(type);
    const bool big = H5Tget_order(type) == H5T_ORDER_BE;
    H5Tclose(type);
    const std::string native = Native(Bytes(element, size, count), size, big);
    switch (element.reads) {
        case Reads::kNoValue:
            break;
        case Reads::kText:
            value = ConfigData::Text(native);
            break;
        case Reads::kInt32:
            if (count == 1) {
                int32_t integer = 0;
                std::memcpy(&integer, native.data(), 4);
                value = ConfigData::Int(integer);
            } else {
                value.type = ConfigData::kTypeIntArray;
                value.count = count;
                value.data = native;
            }
            break;
        case Reads::kInt64:
        case Reads::kDouble:
            if (count == 1 && element.reads == Reads::kDouble) {
                double real = 0.0;
                std::memcpy(&real, native.data(), 8);
                value = ConfigData::Double(real);
            } else {
                value.type = ConfigData::kTypeDoubleArray;
                value.count = count;
                value.data = native;
            }
            break;
        case Reads::kUInt64:
        case Reads::kWhole:
            if (count == 1 && element.reads == Reads::kUInt64) {
                uint64_t integer = 0;
                std::memcpy(&integer, native.data(), 8);
                value = ConfigData::UInt64(integer);
            } else if (count == 1) {
                // Its bytes widened with its sign, as the one number of its type.
                value = ConfigData::Whole(
                    element.integer, ConfigData::WholeArray(element.integer, native, 1).WholeAt(0),
                    false);
            } else {
                value = ConfigData::WholeArray(element.integer, native, count);
            }
            break;
    }
    return value;
}

// Writes one attribute of `count` elements of `type` on the root of the open file: the bytes
// given as the type holds them. False when the library refused it.
inline bool WriteAttribute(hid_t file, const std::string& name, hid_t type, hsize_t count,
                           const void* bytes) {
    const hid_t space = H5Screate_simple(1, &count, nullptr);
    const hid_t attribute = H5Acreate2(file, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
    const bool written = attribute >= 0 && H5Awrite(attribute, type, bytes) >= 0;
    if (attribute >= 0) {
        H5Aclose(attribute);
    }
    H5Sclose(space);
    return written;
}

// Adds the table to the root of the recording at path: every element type, every count, under
// its plain name and as a stored result's attribute. Empty when written, else what was not.
inline std::string AddTable(const std::string& path) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (file < 0) {
        return "the recording did not open";
    }
    std::string failed;
    for (const Element& element : Elements()) {
        const hid_t type = element.make();
        const size_t size = type < 0 ? 0 : H5Tget_size(type);
        for (const uint32_t count : kCounts) {
            const std::vector<uint8_t> bytes = Bytes(element, size, count);
            for (const bool extension : {false, true}) {
                const std::string name = Name(element, count, extension);
                if (failed.empty() &&
                    (size == 0 || !WriteAttribute(file, name, type, count, bytes.data()))) {
                    failed = name;
                }
            }
        }
        if (type >= 0) {
            H5Tclose(type);
        }
    }
    H5Fclose(file);
    return failed.empty() ? "" : "the attribute " + failed + " was not written";
}

// Types whose values live in the global heap, each written by `write` as an attribute of the
// root of the open file (one of them of a dataset). No reader reads them.
struct HeapCase {
    const char* name;
    const char* attribute;  // of the root; nullptr for the dataset's
    std::function<bool(hid_t file)> write;
};

inline std::vector<HeapCase> HeapCases() {
    auto text = [](hid_t file, const char* name, bool inCompound) {
        const hid_t string = H5Tcopy(H5T_C_S1);
        H5Tset_size(string, H5T_VARIABLE);
        hid_t type = string;
        if (inCompound) {
            type = H5Tcreate(H5T_COMPOUND, sizeof(char*));
            H5Tinsert(type, "text", 0, string);
        }
        const char* value = "heap";
        const bool written = WriteAttribute(file, name, type, 1, &value);
        if (type != string) {
            H5Tclose(type);
        }
        H5Tclose(string);
        return written;
    };
    return {
        {"vlen_text", "Text", [=](hid_t file) { return text(file, "Text", false); }},
        {"vlen_in_compound", "Record", [=](hid_t file) { return text(file, "Record", true); }},
        {"vlen_on_a_dataset", nullptr,
         [=](hid_t file) {
             const hid_t set = H5Dopen2(file, "ChnTime", H5P_DEFAULT);
             const bool written = set >= 0 && text(set, "Note", false);
             if (set >= 0) {
                 H5Dclose(set);
             }
             return written;
         }},
        {"vlen_sequence", "Sequence",
         [](hid_t file) {
             const hid_t type = H5Tvlen_create(H5T_NATIVE_INT32);
             int32_t values[2] = {1, 2};
             hvl_t sequence{2, values};
             const bool written = WriteAttribute(file, "Sequence", type, 1, &sequence);
             H5Tclose(type);
             return written;
         }},
        {"object_reference", "Reference",
         [](hid_t file) {
             hobj_ref_t reference{};
             return H5Rcreate(&reference, file, "/", H5R_OBJECT, -1) >= 0 &&
                    WriteAttribute(file, "Reference", H5T_STD_REF_OBJ, 1, &reference);
         }},
        {"region_reference", "Region",
         [](hid_t file) {
             hdset_reg_ref_t reference{};
             const hid_t set = H5Dopen2(file, "ChnTime", H5P_DEFAULT);
             const hid_t space = H5Dget_space(set);
             H5Sselect_all(space);
             const bool written =
                 H5Rcreate(&reference, file, "ChnTime", H5R_DATASET_REGION, space) >= 0 &&
                 WriteAttribute(file, "Region", H5T_STD_REF_DSETREG, 1, &reference);
             H5Sclose(space);
             H5Dclose(set);
             return written;
         }},
    };
}

// A root dataset "Notes" of one text of variable length in the open file.
inline bool WriteHeapDataset(hid_t file) {
    const hid_t text = H5Tcopy(H5T_C_S1);
    H5Tset_size(text, H5T_VARIABLE);
    const hsize_t one = 1;
    const hid_t space = H5Screate_simple(1, &one, nullptr);
    const hid_t set = H5Dcreate2(file, "Notes", text, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const char* note = "heap";
    const bool written = set >= 0 && H5Dwrite(set, text, H5S_ALL, H5S_ALL, H5P_DEFAULT, &note) >= 0;
    if (set >= 0) {
        H5Dclose(set);
    }
    H5Sclose(space);
    H5Tclose(text);
    return written;
}

// A type no valid file holds, whose fields the library's conversions would follow past an
// element: written with a legal type (`make`) whose encoding the file holds once, then bytes of
// that encoding changed in the file (`change`: offset into the encoding, new byte).
struct BrokenType {
    const char* name;
    std::function<hid_t()> make;
    std::vector<std::pair<size_t, uint8_t>> change;
    const char* refusal;  // what the walk says of it, after "whose datatype "
};

inline std::vector<BrokenType> BrokenTypes() {
    // A floating-point number of 8 or 2 bytes whose mantissa begins at bit 1 (a mark no other
    // type has), changed to begin at bit 0 and to take `bits` bits.
    const auto mantissa = [](size_t size, uint8_t bits) {
        return BrokenType{nullptr,
                          [=] {
                              const bool wide = size == 8;
                              const hid_t type = H5Tcopy(wide ? H5T_IEEE_F64LE : H5T_IEEE_F32LE);
                              if (wide) {
                                  H5Tset_fields(type, 63, 52, 11, 1, 51);
                              } else {
                                  H5Tset_fields(type, 15, 10, 5, 1, 9);
                                  H5Tset_precision(type, 16);
                                  H5Tset_size(type, 2);
                                  H5Tset_ebias(type, 15);
                              }
                              return type;
                          },
                          {{14, 0}, {15, bits}},
                          "has a bit field outside its element"};
    };
    BrokenType wide = mantissa(8, 255);
    wide.name = "mantissa255";
    BrokenType small = mantissa(2, 120);
    small.name = "mantissa120in2bytes";
    // Three int32 members of a 12-byte compound (the oldest encoding: 52 bytes a member after 8
    // of the compound's own), the third's offset changed from 8 to 4000.
    const BrokenType member{"member4000",
                            [] {
                                return Compound({H5T_STD_I32LE, H5T_STD_I32LE, H5T_STD_I32LE});
                            },
                            {{120, 0xA0}, {121, 0x0F}},
                            "has a compound member outside its compound"};
    return {member, wide, small};
}

// Enumerations whose stated size is not their base's (the library copies their values at one
// size into a buffer sized by the other): of 3 members, an int64 one said to take 1 byte, and an
// int8 one said to take 60,000, alone and nested in an array, a compound and a variable-length
// type (the byte changed: the enumeration's size, at its place in the encoding).
inline std::vector<BrokenType> BrokenSizes() {
    const char* const refusal = "has an enumeration whose size is not its base type's";
    const auto int64 = [] { return Enumeration(H5T_STD_I64LE); };
    const auto int8 = [] { return Enumeration(H5T_STD_I8LE); };
    const auto nested = [](std::function<hid_t()> inner, std::function<hid_t(hid_t)> outer) {
        return [=] {
            const hid_t type = inner();
            const hid_t around = outer(type);
            H5Tclose(type);
            return around;
        };
    };
    // An enumeration's size at byte 4 of its encoding; in an array (version 2: 8 bytes of its
    // own, rank and 3 reserved bytes, a dimension and its permutation) at 24; as the member of a
    // compound (8 bytes, a name of 8, an offset of 4 and 28 of dimensions) at 52; in a
    // variable-length type at 12.
    return {
        {"enum_int64_size1", int64, {{4, 1}}, refusal},
        {"enum_int8_size60000", int8, {{4, 0x60}, {5, 0xEA}}, refusal},
        {"enum_in_array", nested(int64, [](hid_t e) { return Array(e, 2); }), {{24, 1}}, refusal},
        {"enum_in_compound",
         nested(int64, [](hid_t e) { return Compound({e}); }),
         {{52, 1}},
         refusal},
        {"enum_in_variable",
         nested(int8, [](hid_t e) { return H5Tvlen_create(e); }),
         {{12, 0x60}, {13, 0xEA}},
         refusal},
    };
}

// Types the library refuses to decode (it fails to list the attributes of their object): a
// compound of three int32 whose third member's offset is made 4 (of 8; the oldest encoding: its
// offset at byte 120), and a double of its own bias (met nowhere else in a recording) whose
// normalisation (bits 4 and 5 of its flags) is made 3, which the format reserves.
inline std::vector<BrokenType> UndecodableTypes() {
    return {
        {"overlap",
         [] {
             return Compound({H5T_STD_I32LE, H5T_STD_I32LE, H5T_STD_I32LE});
         },
         {{120, 0x04}},
         "has a compound whose members overlap"},
        {"normalisation",
         [] { return Float(8, 63, 52, 11, 52, 1000); },
         {{1, 0x30}},
         "has a floating-point number of a normalisation the format reserves"},
    };
}

// Sets the root attribute `name` of the file at path to 3 elements of the broken type (the
// attribute of that name replaced). Why not, else "".
inline std::string WriteBroken(const std::string& path, const std::string& name,
                               const BrokenType& broken) {
    const hid_t type = broken.make();
    size_t size = 0;
    H5Tencode(type, nullptr, &size);
    std::string encoded(size, '\0');
    H5Tencode(type, &encoded[0], &size);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (file < 0) {
        H5Tclose(type);
        return "the recording did not open";
    }
    if (H5Aexists(file, name.c_str()) > 0) {
        H5Adelete(file, name.c_str());
    }
    const std::vector<uint8_t> zeros(3 * H5Tget_size(type), 0);
    const bool written = WriteAttribute(file, name, type, 3, zeros.data());
    H5Tclose(type);
    H5Fclose(file);
    if (!written || size <= 2) {
        return "the attribute was not written";
    }
    // The type as the file holds it: the library's encoding without its own 2 bytes.
    const std::string held = encoded.substr(2);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find(held);
    if (at == std::string::npos || bytes.find(held, at + 1) != std::string::npos) {
        return "the type is not in the file once";
    }
    for (const auto& [offset, value] : broken.change) {
        bytes[at + offset] = static_cast<char>(value);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? "" : "the changed file was not written";
}

// Copies the file at `from` to `to` and has `write` add to the copy; false when it did not.
inline bool CopyWith(const std::string& from, const std::string& to,
                     const std::function<bool(hid_t file)>& write) {
    std::error_code failed;
    if (!std::filesystem::copy_file(from, to, failed)) {
        return false;
    }
    const hid_t file = H5Fopen(to.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const bool written = file >= 0 && write(file);
    if (file >= 0) {
        H5Fclose(file);
    }
    return written;
}

}  // namespace AttributeTypes
