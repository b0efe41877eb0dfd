#include "recording/HdfAttributeValue.h"

#include "recording/guard/HdfMessages.h"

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

// The kind of the elements of fileType, from the library's encoding of it: 2 bytes of its own,
// then the datatype as a file holds it.
ElementKind KindOf(hid_t fileType, HdfMessages::Datatype& type) {
    constexpr size_t kEncodingHeader = 2;
    size_t size = 0;
    if (H5Tencode(fileType, nullptr, &size) < 0 || size <= kEncodingHeader) {
        return ElementKind::kNone;
    }
    std::vector<uint8_t> encoded(size);
    if (H5Tencode(fileType, encoded.data(), &size) < 0 || size != encoded.size() ||
        !HdfMessages::DecodeDatatype(encoded.data() + kEncodingHeader, size - kEncodingHeader,
                                     type)) {
        return ElementKind::kNone;
    }
    return type.Kind();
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
bool ReadText(hid_t attribute, ElementKind kind, const HdfMessages::Datatype& type,
              uint64_t count, std::string& text) {
    text.clear();
    if (count == 0) {
        return true;
    }
    hid_t memoryType = kind == ElementKind::kSignedText ? H5T_NATIVE_SCHAR : H5T_NATIVE_UCHAR;
    hid_t own = -1;
    if (kind == ElementKind::kStringText) {
        own = H5Tcopy(H5T_C_S1);
        if (own < 0 || H5Tset_size(own, 1) < 0 ||
            H5Tset_strpad(own, static_cast<H5T_str_t>(type.StringPadding())) < 0 ||
            H5Tset_cset(own, static_cast<H5T_cset_t>(type.CharacterSet())) < 0) {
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

bool ReadDouble(hid_t attribute, ConfigData& value) {
    double real = 0.0;
    const bool read = H5Aread(attribute, H5T_NATIVE_DOUBLE, &real) >= 0;
    value = ConfigData::Double(real);
    return read;
}

// The value of elements of `kind`, `count` of them; false when it cannot be read, type 0 for
// elements that hold no value.
bool ReadKind(hid_t attribute, ElementKind kind, const HdfMessages::Datatype& type,
              uint64_t count, ConfigData& value) {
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
            // One (a time in milliseconds): the double nearest it. Our writers write no more.
            return count != 1 || ReadDouble(attribute, value);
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
    const hid_t space = H5Aget_space(attribute);
    if (space < 0) {
        return false;
    }
    const int rank = H5Sget_simple_extent_ndims(space);
    hsize_t dims[1] = {0};
    if (rank == 1) {
        H5Sget_simple_extent_dims(space, dims, nullptr);
    }
    H5Sclose(space);
    if (rank != 1) {
        return true;  // type 0, no value
    }
    const hid_t fileType = H5Aget_type(attribute);
    if (fileType < 0) {
        return false;
    }
    bool read = false;
    try {
        HdfMessages::Datatype type;
        const ElementKind kind = KindOf(fileType, type);
        read = ReadKind(attribute, kind, type, dims[0], value);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    H5Tclose(fileType);
    if (!read) {
        value = ConfigData();
    }
    return read;
}

bool ReadByName(hid_t file, const std::string& name, ConfigData& value) {
    if (H5Aexists_by_name(file, "/", name.c_str(), H5P_DEFAULT) <= 0) {
        return false;
    }
    const hid_t attribute = H5Aopen_by_name(file, "/", name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        return false;
    }
    const bool read = Read(attribute, value);
    H5Aclose(attribute);
    return read;
}

}  // namespace HdfAttributeValue
