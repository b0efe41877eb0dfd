#pragma once
// Reading a recording's two-dimensional int16 datasets back in tests. Header-only.
#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

// Every row of a two-dimensional int16 dataset, its size in dims; empty when the dataset is
// missing or cannot be read.
inline std::vector<int16_t> ReadRows(hid_t file, const std::string& name, hsize_t dims[2]) {
    std::vector<int16_t> values;
    if (H5Lexists(file, name.c_str(), H5P_DEFAULT) <= 0) {
        return values;
    }
    const hid_t set = H5Dopen2(file, name.c_str(), H5P_DEFAULT);
    if (set < 0) {
        return values;
    }
    const hid_t space = H5Dget_space(set);
    if (H5Sget_simple_extent_ndims(space) == 2) {
        H5Sget_simple_extent_dims(space, dims, nullptr);
        values.resize(static_cast<size_t>(dims[0] * dims[1]));
        if (H5Dread(set, H5T_NATIVE_INT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
            values.clear();
        }
    }
    H5Sclose(space);
    H5Dclose(set);
    return values;
}
