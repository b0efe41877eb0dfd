#include "recording/HdfRows.h"

namespace HdfRows {

bool ReadRows(hid_t set, hid_t space, HdfDataSet::Chunks& chunks, uint64_t first, uint64_t rows,
              uint64_t columns, int16_t* out) {
    return chunks.columns == columns &&
           HdfDataSet::ReadRows(set, space, chunks, first, rows, H5T_NATIVE_INT16, out);
}

}  // namespace HdfRows
