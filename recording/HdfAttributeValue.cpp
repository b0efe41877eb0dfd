#include "recording/HdfAttributeValue.h"

#include "public/ServerReasonText.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfMessages.h"
#include "recording/guard/HdfRecordingDriver.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace HdfAttributeValue {

namespace {

using HdfMessages::ElementKind;

using HdfObjectAttributes::Kind;

// The attribute's name, empty where it cannot be had.
std::string NameOf(hid_t attribute) {
    const ssize_t length = H5Aget_name(attribute, 0, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string name(static_cast<size_t>(length) + 1, '\0');
    if (H5Aget_name(attribute, name.size(), &name[0]) != length) {
        return std::string();
    }
    name.resize(static_cast<size_t>(length));
    return name;
}

// A type our own writer wrote in this editing open (the image does not hold it), as the library
// encodes it (2 bytes of its own, then the datatype as a file holds it), decoded; false where
// that fails.
bool WrittenHere(hid_t attribute, Kind& kind) {
    constexpr size_t kEncodingHeader = 2;
    const hid_t fileType = H5Aget_type(attribute);
    if (fileType < 0) {
        return false;
    }
    size_t size = 0;
    HdfMessages::Datatype type;
    std::vector<uint8_t> encoded;
    bool decoded = H5Tencode(fileType, nullptr, &size) >= 0 && size > kEncodingHeader;
    if (decoded) {
        encoded.resize(size);
        decoded = H5Tencode(fileType, encoded.data(), &size) >= 0 && size == encoded.size() &&
                  HdfMessages::DecodeDatatype(encoded.data() + kEncodingHeader,
                                              size - kEncodingHeader, type);
    }
    H5Tclose(fileType);
    kind = decoded ? Kind::Of(type) : Kind();
    return decoded;
}

// What the attribute holds, as the walk decodes its datatype message from the bytes the library
// reads (HdfObjectAttributes), never as the library decodes it: no type outside the readers'
// table reaches the library. An editing open also reads what our writer wrote in it, which the
// image does not hold: only those types are asked of the library. False where the kind cannot be
// told.
bool KindOf(hid_t attribute, Kind& kind) {
    H5O_info_t owner{};
    const std::string name = NameOf(attribute);
    const hid_t file = H5Iget_file_id(attribute);
    if (file < 0) {
        return false;
    }
    unsigned intent = 0;
    HdfFileBytes bytes;
    const HdfCheckedFile* checked = HdfRecordingDriver::Of(file);
    const bool located = !name.empty() && checked != nullptr &&
                         H5Oget_info2(attribute, &owner, H5O_INFO_BASIC) >= 0 &&
                         H5Fget_intent(file, &intent) >= 0 &&
                         HdfRecordingDriver::BytesOf(file, bytes);
    H5Fclose(file);
    if (!located) {
        return false;
    }
    const auto kinds = checked->AttributeKinds(bytes, owner.addr);
    const auto found = kinds ? kinds->find(name) : HdfObjectAttributes::Kinds::const_iterator();
    if (kinds && found != kinds->end()) {
        kind = found->second;
        return true;
    }
    return kinds && (intent & H5F_ACC_RDWR) != 0 && WrittenHere(attribute, kind);
}

// Hands the attribute's kind to `use` (ElementKind::kNone where it cannot be told); false where
// `use` fails or memory runs short.
template <typename Use>
bool WithType(hid_t attribute, Use use) {
    try {
        Kind kind;
        if (!KindOf(attribute, kind)) {
            kind = Kind();
        }
        return use(kind);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads an array's elements as memoryType, `size` bytes each, straight into the value's byte
// string; an empty array or one whose count does not fit the value is not read.
bool ReadArray(hid_t attribute, hid_t memoryType, uint64_t count, size_t size, int32_t type,
               ConfigData& value) {
    if (count == 0 || count > UINT32_MAX || H5Tget_size(memoryType) != size) {
        return false;
    }
    value.type = type;
    value.count = static_cast<uint32_t>(count);
    value.data.resize(static_cast<size_t>(count) * size);
    return H5Aread(attribute, memoryType, &value.data[0]) >= 0;
}

// One-byte text read as it is stored: into a memory type of one byte, of the file's sign (a
// number of other sign would be clipped) or string padding (another would be converted).
bool ReadText(hid_t attribute, ElementKind kind, const Kind& type, uint64_t count,
              std::string& text) {
    text.clear();
    if (count == 0) {
        return true;
    }
    hid_t memoryType = kind == ElementKind::kSignedText ? H5T_NATIVE_SCHAR : H5T_NATIVE_UCHAR;
    hid_t own = -1;
    if (kind == ElementKind::kStringText) {
        own = H5Tcopy(H5T_C_S1);
        if (own < 0 || H5Tset_size(own, 1) < 0 ||
            H5Tset_strpad(own, static_cast<H5T_str_t>(type.padding)) < 0 ||
            H5Tset_cset(own, static_cast<H5T_cset_t>(type.characterSet)) < 0) {
            if (own >= 0) {
                H5Tclose(own);
            }
            return false;
        }
        memoryType = own;
    }
    bool read = false;
    if (H5Tget_size(memoryType) == 1 && count <= SIZE_MAX) {
        text.resize(static_cast<size_t>(count));
        read = H5Aread(attribute, memoryType, &text[0]) >= 0;
    }
    if (own >= 0) {
        H5Tclose(own);
    }
    return read;
}

using Integer = ConfigData::Integer;

// The integer type of whole numbers of `kind`, and the native memory type of its size and sign
// they are read into; kNone for a kind that holds none.
Integer IntegerOf(ElementKind kind, hid_t& memoryType) {
    switch (kind) {
        case ElementKind::kSignedText:
            memoryType = H5T_NATIVE_INT8;
            return Integer::kInt8;
        case ElementKind::kUnsignedText:
            memoryType = H5T_NATIVE_UINT8;
            return Integer::kUInt8;
        case ElementKind::kInt16:
            memoryType = H5T_NATIVE_INT16;
            return Integer::kInt16;
        case ElementKind::kUInt16:
            memoryType = H5T_NATIVE_UINT16;
            return Integer::kUInt16;
        case ElementKind::kInt32:
            memoryType = H5T_NATIVE_INT32;
            return Integer::kInt32;
        case ElementKind::kUInt32:
            memoryType = H5T_NATIVE_UINT32;
            return Integer::kUInt32;
        case ElementKind::kInt64:
            memoryType = H5T_NATIVE_INT64;
            return Integer::kInt64;
        case ElementKind::kUInt64:
            memoryType = H5T_NATIVE_UINT64;
            return Integer::kUInt64;
        default:
            return Integer::kNone;
    }
}

// One whole number of `kind` as itself (type 7): read into a memory type of its own size and
// sign, then widened with its sign. Type 0 for a kind that holds none.
bool ReadWhole(hid_t attribute, ElementKind kind, bool scalar, ConfigData& value) {
    hid_t memoryType = -1;
    const Integer integer = IntegerOf(kind, memoryType);
    const uint32_t size = ConfigData::IntegerSize(integer);
    if (size == 0) {
        return true;
    }
    alignas(8) unsigned char bytes[8] = {};
    if (H5Tget_size(memoryType) != size || H5Aread(attribute, memoryType, bytes) < 0) {
        return false;
    }
    ConfigData read = ConfigData::WholeArray(integer, std::string(bytes, bytes + size), 1);
    value = ConfigData::Whole(integer, read.WholeAt(0), scalar);
    return true;
}

bool ReadDouble(hid_t attribute, ConfigData& value) {
    double real = 0.0;
    const bool read = H5Aread(attribute, H5T_NATIVE_DOUBLE, &real) >= 0;
    value = ConfigData::Double(real);
    return read;
}

// The value of elements of `kind`, `count` of them; false when it cannot be read, type 0 for
// elements that hold no value.
bool ReadKind(hid_t attribute, ElementKind kind, const Kind& type, uint64_t count,
              ConfigData& value) {
    static_assert(sizeof(double) == 8, "IEEE 64-bit doubles");
    switch (kind) {
        case ElementKind::kInt32:
            if (count == 1) {
                int32_t integer = 0;
                const bool read = H5Aread(attribute, H5T_NATIVE_INT32, &integer) >= 0;
                value = ConfigData::Int(integer);
                return read;
            }
            return ReadArray(attribute, H5T_NATIVE_INT32, count, 4, ConfigData::kTypeIntArray,
                             value);
        case ElementKind::kInt64:
            // Our writer's array of doubles, whatever its length: the bits as stored.
            return ReadArray(attribute, H5T_NATIVE_INT64, count, 8, ConfigData::kTypeDoubleArray,
                             value);
        case ElementKind::kDouble:
            if (count != 1) {
                return ReadArray(attribute, H5T_NATIVE_DOUBLE, count, 8,
                                 ConfigData::kTypeDoubleArray, value);
            }
            return ReadDouble(attribute, value);
        case ElementKind::kUInt64:
            if (count == 1) {
                uint64_t number = 0;
                const bool read = H5Aread(attribute, H5T_NATIVE_UINT64, &number) >= 0;
                value = ConfigData::UInt64(number);
                return read;
            }
            [[fallthrough]];
        case ElementKind::kInt16:
        case ElementKind::kUInt16:
        case ElementKind::kUInt32: {
            if (count == 1) {
                return ReadWhole(attribute, kind, false, value);
            }
            hid_t memoryType = -1;
            const Integer integer = IntegerOf(kind, memoryType);
            if (!ReadArray(attribute, memoryType, count, ConfigData::IntegerSize(integer),
                           ConfigData::kTypeWholeArray, value)) {
                return false;
            }
            value.integer = integer;
            return true;
        }
        case ElementKind::kSignedText:
        case ElementKind::kUnsignedText:
        case ElementKind::kStringText: {
            std::string text;
            if (!ReadText(attribute, kind, type, count, text)) {
                return false;
            }
            value = FromText(text);
            return true;
        }
        case ElementKind::kNone:
            break;
    }
    return true;
}

bool IsText(ElementKind kind) {
    return kind == ElementKind::kSignedText || kind == ElementKind::kUnsignedText ||
           kind == ElementKind::kStringText;
}

// Hands the kind and count of a one-dimensional attribute's elements to `take`, whose outcome
// is returned; true without it for another dataspace, false when the attribute's dataspace or
// type cannot be had. An attribute without dimensions (an HDF5 scalar) goes to `scalar` with its
// kind, where one is given.
template <typename Take, typename Scalar>
bool Elements(hid_t attribute, Take take, Scalar scalar) {
    const hid_t space = H5Aget_space(attribute);
    if (space < 0) {
        return false;
    }
    const H5S_class_t shape = H5Sget_simple_extent_type(space);
    const int rank = H5Sget_simple_extent_ndims(space);
    hsize_t dims[1] = {0};
    if (rank == 1) {
        H5Sget_simple_extent_dims(space, dims, nullptr);
    }
    H5Sclose(space);
    if (shape == H5S_SCALAR) {
        return WithType(attribute, [&](const Kind& type) { return scalar(type.element); });
    }
    return rank != 1 || WithType(attribute, [&](const Kind& type) {
               return take(type.element, type, static_cast<uint64_t>(dims[0]));
           });
}

template <typename Take>
bool Elements(hid_t attribute, Take take) {
    return Elements(attribute, take, [](ElementKind /*kind*/) { return true; });
}

// Opens the named root attribute for `use`; false when it is missing or `use` fails.
template <typename Use>
bool WithAttribute(hid_t file, const std::string& name, Use use) {
    if (H5Aexists_by_name(file, "/", name.c_str(), H5P_DEFAULT) <= 0) {
        return false;
    }
    const hid_t attribute = H5Aopen_by_name(file, "/", name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        return false;
    }
    const bool used = use(attribute);
    H5Aclose(attribute);
    return used;
}

}  // namespace

ConfigData FromText(const std::string& text) {
    char formatted[512];
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long integer = std::strtol(begin, &end, 10);
    if (end != begin && errno != ERANGE && integer >= INT_MIN && integer <= INT_MAX) {
        std::snprintf(formatted, sizeof formatted, "%d", static_cast<int>(integer));
        if (text == formatted) {
            return ConfigData::Int(static_cast<int32_t>(integer));
        }
    }
    end = nullptr;
    const double real = std::strtod(begin, &end);
    if (end != begin) {
        std::snprintf(formatted, sizeof formatted, "%f", real);
        if (text == formatted) {
            return ConfigData::Double(real);
        }
    }
    return ConfigData::Text(text);
}

bool Read(hid_t attribute, ConfigData& value) {
    value = ConfigData();
    const bool read = Elements(
        attribute,
        [&](ElementKind kind, const Kind& type, uint64_t count) {
            return ReadKind(attribute, kind, type, count, value);
        },
        [&](ElementKind kind) { return ReadWhole(attribute, kind, true, value); });
    if (!read) {
        value = ConfigData();
    }
    return read;
}

bool Describe(hid_t attribute, Shape& shape) {
    shape = Shape();
    const hid_t space = H5Aget_space(attribute);
    if (space < 0) {
        return false;
    }
    const H5S_class_t kind = H5Sget_simple_extent_type(space);
    const int rank = kind == H5S_NULL ? -1 : H5Sget_simple_extent_ndims(space);
    const hssize_t points = H5Sget_simple_extent_npoints(space);
    H5Sclose(space);
    if (kind == H5S_NO_CLASS || rank < -1 || points < 0) {
        return false;
    }
    shape.rank = rank;
    shape.count = static_cast<uint64_t>(points);
    return rank < 0 || WithType(attribute, [&](const Kind& type) {
               shape.kind = type.element;
               shape.variableText = type.variableText;
               shape.fixedText = type.fixedText;
               return true;
           });
}

bool HoldsHeapValues(hid_t attribute) {
    bool held = true;
    WithType(attribute, [&](const Kind& type) {
        held = type.heapValues;
        return true;
    });
    return held;
}

bool ReadByName(hid_t file, const std::string& name, ConfigData& value) {
    return WithAttribute(file, name, [&](hid_t attribute) { return Read(attribute, value); });
}

bool ReadTextByName(hid_t file, const std::string& name, std::string& text) {
    text.clear();
    bool isText = false;
    const bool read = WithAttribute(file, name, [&](hid_t attribute) {
        return Elements(attribute, [&](ElementKind kind, const Kind& type, uint64_t count) {
            isText = IsText(kind);
            return !isText || ReadText(attribute, kind, type, count, text);
        });
    });
    return read && isText;
}

bool ReadUInt64ByName(hid_t file, const std::string& name, uint64_t& value) {
    value = 0;
    bool one = false;
    const bool read = WithAttribute(file, name, [&](hid_t attribute) {
        return Elements(attribute, [&](ElementKind kind, const Kind& /*type*/, uint64_t count) {
            one = kind == ElementKind::kUInt64 && count == 1;
            return !one || H5Aread(attribute, H5T_NATIVE_UINT64, &value) >= 0;
        });
    });
    return read && one;
}

bool ReadCount(hid_t file, const std::string& name, uint32_t& count, Reason& why) {
    const std::string named = ServerReasonText::Name(name);
    why = Reason::Of<ReasonId::kGeometryMissing>(named);
    if (H5Aexists_by_name(file, "/", name.c_str(), H5P_DEFAULT) <= 0) {
        return false;
    }
    why = Reason::Of<ReasonId::kGeometryType>(named);
    ConfigData value;
    Shape shape;
    const bool one = WithAttribute(file, name, [&](hid_t attribute) {
        return Describe(attribute, shape) && shape.rank == 1 && shape.count == 1 &&
               shape.kind == ElementKind::kInt32 && Read(attribute, value);
    });
    if (!one || value.type != ConfigData::kTypeInt) {
        return false;
    }
    if (value.intValue < 1) {
        why = Reason::Of<ReasonId::kGeometryValue>(named, value.intValue);
        return false;
    }
    count = static_cast<uint32_t>(value.intValue);
    return true;
}

}  // namespace HdfAttributeValue
