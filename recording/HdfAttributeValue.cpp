#include "recording/HdfAttributeValue.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace HdfAttributeValue {

namespace {

// Reads an array's elements as memoryType straight into the value's byte string; an empty array
// or one whose count does not fit the value is not read.
bool ReadArray(hid_t attribute, hid_t memoryType, uint64_t count, size_t size, int32_t type,
               ConfigData& value) {
    if (count == 0 || count > UINT32_MAX) {
        return false;
    }
    value.type = type;
    value.count = static_cast<uint32_t>(count);
    value.data.resize(static_cast<size_t>(count) * size);
    return H5Aread(attribute, memoryType, &value.data[0]) >= 0;
}

bool ReadText(hid_t attribute, hid_t fileType, size_t count, std::string& text) {
    // The file's own one-byte type, in memory form: the bytes come back unchanged.
    const hid_t memoryType = H5Tget_native_type(fileType, H5T_DIR_DEFAULT);
    if (memoryType < 0) {
        return false;
    }
    std::vector<char> bytes(count + 1, 0);
    const bool read = H5Aread(attribute, memoryType, bytes.data()) >= 0;
    H5Tclose(memoryType);
    if (read) {
        text.assign(bytes.data(), count);
    }
    return read;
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
    const size_t size = H5Tget_size(fileType);
    const size_t count = static_cast<size_t>(dims[0]);
    bool read = false;
    try {
        if (size == 1) {
            std::string text;
            read = ReadText(attribute, fileType, count, text);
            if (read) {
                value = FromText(text);
            }
        } else if (count == 1 && size == 4) {
            int32_t integer = 0;
            read = H5Aread(attribute, H5T_NATIVE_INT32, &integer) >= 0;
            value = ConfigData::Int(integer);
        } else if (count == 1) {
            double real = 0.0;
            read = H5Aread(attribute, H5T_NATIVE_DOUBLE, &real) >= 0;
            value = ConfigData::Double(real);
        } else if (size == 4) {
            read = ReadArray(attribute, H5T_NATIVE_INT32, count, 4, ConfigData::kTypeIntArray,
                             value);
        } else {
            static_assert(sizeof(long long) == 8, "64-bit elements");
            read = ReadArray(attribute, H5T_NATIVE_LLONG, count, 8, ConfigData::kTypeDoubleArray,
                             value);
        }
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
