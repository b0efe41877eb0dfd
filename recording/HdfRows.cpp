#include "recording/HdfRows.h"

namespace HdfRows {

bool IsIntegerTable(hid_t set, hid_t space, uint64_t columns, uint64_t& rows) {
    const hid_t type = H5Dget_type(set);
    if (type < 0) {
        return false;
    }
    const bool integer = H5Tget_class(type) == H5T_INTEGER;
    H5Tclose(type);
    hsize_t dims[2] = {0, 0};
    if (!integer || H5Sget_simple_extent_ndims(space) != 2 ||
        H5Sget_simple_extent_dims(space, dims, nullptr) != 2 || dims[1] != columns) {
        return false;
    }
    rows = dims[0];
    return true;
}

bool ReadRows(hid_t set, hid_t space, uint64_t first, uint64_t rows, uint64_t columns,
              int16_t* out) {
    const hsize_t start[2] = {first, 0};
    const hsize_t count[2] = {rows, columns};
    if (H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) {
        return false;
    }
    const hid_t memory = H5Screate_simple(2, count, nullptr);
    if (memory < 0) {
        return false;
    }
    const bool read = H5Dread(set, H5T_NATIVE_INT16, memory, space, H5P_DEFAULT, out) >= 0;
    H5Sclose(memory);
    return read;
}

}  // namespace HdfRows
