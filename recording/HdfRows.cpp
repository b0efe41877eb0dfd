#include "recording/HdfRows.h"

namespace HdfRows {

bool ReadRows(hid_t set, hid_t space, HdfDataSet::Chunks& chunks, uint64_t first, uint64_t rows,
              uint64_t columns, int16_t* out) {
    if (!HdfDataSet::Intact(set, chunks, first, rows)) {
        return false;
    }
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
