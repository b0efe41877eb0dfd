#pragma once
// Row reads of the two-dimensional integer datasets of a recording: raw channels and stored
// results. The caller holds the HDF5 lock.
#include <hdf5.h>

#include <cstdint>

namespace HdfRows {

// A two-dimensional integer dataset of `columns` columns; rows receives its first dimension.
bool IsIntegerTable(hid_t set, hid_t space, uint64_t columns, uint64_t& rows);

// Reads `rows` rows of `columns` values at row `first` of a two-dimensional dataset.
bool ReadRows(hid_t set, hid_t space, uint64_t first, uint64_t rows, uint64_t columns,
              int16_t* out);

}  // namespace HdfRows
