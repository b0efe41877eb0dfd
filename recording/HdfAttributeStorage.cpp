/*
 * Maps a ConfigData value to the HDF5 memory type, element count, byte pointer and dataspace form
 * it is written with. From that description it either writes a new root attribute or compares an
 * existing attribute with it. Describe comes first: CreateAttribute and Compare both take its
 * Storage. Storage.bytes points into the value, so the value must outlive both calls. Compare
 * checks shape and type before reading, so it only reads into a buffer of the size the description
 * implies.
 */
#include "recording/HdfAttributeStorage.h"

#include <cstring>

namespace HdfAttributeStorage {

namespace {

// The native memory type of whole numbers of an integer type, as itself; -1 for none.
hid_t IntegerType(ConfigData::Integer integer) {
    using Integer = ConfigData::Integer;
    switch (integer) {
        case Integer::kInt8:
            return H5T_NATIVE_INT8;
        case Integer::kUInt8:
            return H5T_NATIVE_UINT8;
        case Integer::kInt16:
            return H5T_NATIVE_INT16;
        case Integer::kUInt16:
            return H5T_NATIVE_UINT16;
        case Integer::kInt32:
            return H5T_NATIVE_INT32;
        case Integer::kUInt32:
            return H5T_NATIVE_UINT32;
        case Integer::kInt64:
            return H5T_NATIVE_INT64;
        case Integer::kUInt64:
            return H5T_NATIVE_UINT64;
        case Integer::kNone:
            break;
    }
    // kNone, and any value outside the cases, give -1, which Describe reports as failure.
    return -1;
}

}  // namespace

bool Describe(const ConfigData& value, Storage& storage) {
    static_assert(sizeof value.u64Value == 8, "the 8-byte value");
    switch (value.type) {
        case ConfigData::kTypeInt:
            storage = {H5T_NATIVE_INT32, 1, &value.intValue};
            return true;
        case ConfigData::kTypeText:
            // One signed char per byte of data; an empty text gives count 0.
            storage = {H5T_NATIVE_SCHAR, value.data.size(), value.data.data()};
            return true;
        case ConfigData::kTypeDouble:
            storage = {H5T_NATIVE_DOUBLE, 1, &value.doubleValue};
            return true;
        case ConfigData::kTypeIntArray:
        case ConfigData::kTypeDoubleArray:
            // The byte string must hold exactly count elements, or the write would read past it.
            if (!value.IsWellFormedArray()) {
                return false;
            }
            storage = {
                value.type == ConfigData::kTypeIntArray ? H5T_NATIVE_INT32 : H5T_NATIVE_INT64,
                value.count, value.data.data()};
            return true;
        case ConfigData::kTypeUInt64:
            storage = {H5T_NATIVE_UINT64, 1, &value.u64Value};
            return true;
        case ConfigData::kTypeWhole: {
            // The low bytes of the sign-extended bits (the machine is little-endian) are the
            // number in its own type, which holds it: the reader and the form took no other.
            const hid_t type = IntegerType(value.integer);
            // value.scalar decides whether CreateAttribute makes a scalar or a one-element
            // dataspace.
            storage = {type, 1, &value.u64Value, value.scalar};
            // Storage is filled even when type is -1, so callers must check the result before
            // using it.
            return type >= 0;
        }
        case ConfigData::kTypeWholeArray: {
            const hid_t type = IntegerType(value.integer);
            // Both the integer type and the array's byte length must hold; either failing leaves
            // no description.
            if (type < 0 || !value.IsWellFormedArray()) {
                return false;
            }
            storage = {type, value.count, value.data.data()};
            return true;
        }
        default:
            return false;
    }
}

bool CreateAttribute(hid_t file, const std::string& name, const Storage& storage) {
    const hsize_t dims[1] = {storage.count};
    const hid_t space = storage.scalar ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, dims, nullptr);
    if (space < 0) {
        return false;
    }
    const hid_t attribute = H5Acreate_by_name(file, "/", name.c_str(), storage.type, space,
                                              H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // The attribute keeps its own dataspace, so this one is closed whether or not the create
    // worked.
    H5Sclose(space);
    if (attribute < 0) {
        return false;
    }
    // The write result is kept so the attribute is closed even after a failed write, and both must
    // succeed.
    const bool written = H5Awrite(attribute, storage.type, storage.bytes) >= 0;
    return H5Aclose(attribute) >= 0 && written;
}

Against Compare(hid_t attribute, const Storage& storage) {
    const hid_t space = H5Aget_space(attribute);
    if (space < 0) {
        return Against::kUnread;
    }
    hsize_t dims[1] = {0};
    // A scalar description matches only a scalar dataspace, and only for count 1; otherwise the
    // dataspace needs exactly one dimension of count elements, so count 4 against a stored
    // dimension of 5 gives kOther.
    const bool shaped = storage.scalar
                            ? H5Sget_simple_extent_type(space) == H5S_SCALAR && storage.count == 1
                            : H5Sget_simple_extent_type(space) == H5S_SIMPLE &&
                                  H5Sget_simple_extent_ndims(space) == 1 &&
                                  H5Sget_simple_extent_dims(space, dims, nullptr) == 1 &&
                                  dims[0] == storage.count;
    H5Sclose(space);
    const hid_t type = H5Aget_type(attribute);
    if (type < 0) {
        return Against::kUnread;
    }
    const H5T_class_t kind = H5Tget_class(type);
    // Class and size must match, and sign only for integers; byte order is not compared. A stored
    // uint32 against an int32 description differs in sign and gives kOther.
    const bool typed = kind == H5Tget_class(storage.type) &&
                       H5Tget_size(type) == H5Tget_size(storage.type) &&
                       (kind != H5T_INTEGER || H5Tget_sign(type) == H5Tget_sign(storage.type));
    H5Tclose(type);
    if (!shaped || !typed) {
        return Against::kOther;
    }
    // 3 int64 elements give 24 bytes.
    const size_t bytes = static_cast<size_t>(storage.count) * H5Tget_size(storage.type);
    std::string stored(bytes, '\0');
    // The read converts into the description's memory type, so memcmp compares native bytes on
    // both sides; an empty attribute is not read.
    if (bytes > 0 && H5Aread(attribute, storage.type, &stored[0]) < 0) {
        return Against::kUnread;
    }
    // Zero bytes count as the same value.
    return bytes == 0 || std::memcmp(stored.data(), storage.bytes, bytes) == 0 ? Against::kSame
                                                                               : Against::kSameSize;
}

}  // namespace HdfAttributeStorage
