/*
 * Checks a read's column count against the opened chunks before a native 16-bit row read, and
 * sizes a raw frame in 64 bits so that no product wraps.
 */
#include "recording/HdfRows.h"

#include <initializer_list>

namespace HdfRows {

bool ReadRows(hid_t set, hid_t space, HdfDataSet::Chunks& chunks, uint64_t first, uint64_t rows,
              uint64_t columns, int16_t* out) {
    return chunks.columns == columns &&
           HdfDataSet::ReadRows(set, space, chunks, first, rows, H5T_NATIVE_INT16, out);
}

uint32_t RawFrameBytes(uint32_t n, uint32_t nrChn, uint32_t mult) {
    // Two bytes per sample: n 256, nrChn 4 and mult 2 give 2 * 256 * 4 * 2 = 4096 bytes.
    uint64_t bytes = 2;
    for (const uint32_t count : {n, nrChn, mult}) {
        // Checked before each product, so that none wraps.
        if (count == 0 || count > UINT32_MAX / bytes) {
            return 0;
        }
        bytes *= count;
    }
    return static_cast<uint32_t>(bytes);
}

}  // namespace HdfRows
