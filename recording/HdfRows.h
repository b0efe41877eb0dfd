#pragma once
// Row reads of the two-dimensional 16-bit datasets of a recording: raw channels and stored
// results, opened through HdfDataSet as rows of their column count. The caller holds the HDF5
// lock.
#include "recording/HdfDataSet.h"

#include <hdf5.h>

#include <cstdint>

namespace HdfRows {

// Reads `rows` rows of `columns` values at row `first` of a dataset once the chunks holding them
// are intact.
bool ReadRows(hid_t set, hid_t space, HdfDataSet::Chunks& chunks, uint64_t first, uint64_t rows,
              uint64_t columns, int16_t* out);

}  // namespace HdfRows
