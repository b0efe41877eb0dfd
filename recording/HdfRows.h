#pragma once
// Row reads of the two-dimensional 16-bit datasets of a recording: raw channels and stored
// results, opened through HdfDataSet as rows of their column count; and the size of the raw
// frame those rows make up. The caller of ReadRows holds the HDF5 lock.
#include "recording/HdfDataSet.h"

#include <hdf5.h>

#include <cstdint>

namespace HdfRows {

// Reads `rows` rows of `columns` values at row `first` of a dataset once the chunks holding them
// are intact.
bool ReadRows(hid_t set, hid_t space, HdfDataSet::Chunks& chunks, uint64_t first, uint64_t rows,
              uint64_t columns, int16_t* out);

// Bytes of one raw frame: Mult chirps of N 16-bit samples in each of NrChn channels. 0 where a
// count is 0 or the frame does not fit 32 bits, the size frames are handed on with; a count
// read as a signed 32-bit number below 1 never fits.
uint32_t RawFrameBytes(uint32_t n, uint32_t nrChn, uint32_t mult);

}  // namespace HdfRows
