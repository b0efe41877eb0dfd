#pragma once
// The gate before the HDF5 library opens a dataset of a recording: the library takes the
// dataspace, datatype, fill-value, layout and pipeline messages of a dataset as they come when
// it opens it, and some lies in them (a layout without dimensions, a fill value longer than its
// message) stop the process inside that open. So the dataset's header is read from the checked
// bytes (HdfObjectHeader) and each of these messages decoded (HdfMessages) before the open; they
// must say what the recordings' writers write: an integer type (or an array of integers) of
// whole bytes, a simple dataspace within its maximum, a chunked layout (or another that the
// library decodes without reading past it) whose element dimension is the type's size and whose
// chunk index is the one the library chose for the dataspace, a fill value of the type's size,
// and deflate alone as a filter. With a kind, the exact type, rank, row width and chunk of that
// kind. Messages stored elsewhere (shared) are not followed.
// The caller holds the HDF5 lock.
#include "recording/HdfDataSet.h"

#include <hdf5.h>

namespace HdfDatasetGate {

// Why a dataset of a kind is refused where a user can tell it: its data is not kept in chunks
// (as h5py writes a dataset by default), or in chunks that cut its rows (h5py's own choice of
// chunks) or hold more frames than a reader reads at once; or its datatype is of the version
// HDF5 1.12 and newer write under libver='latest'.
enum class Cause { kNone, kNotInChunks, kNotInRows, kChunksTooLarge, kNewerDatatype };

// kNone when the dataset's header at `address` in `file` may be opened by the library (and,
// with a kind, is of that kind); otherwise kAbsent (no dataset), kForeign, kDamaged, kOutside
// (its data is in another file) or, with a kind, kFilter with the missing filter. filtered
// receives whether the dataset's data passes through a filter, cause (for kForeign or kDamaged)
// one of the causes above, or its datatype's newer version, where one is why, else nothing;
// element, with a kind, the dataset's element type (HdfMessages::Describe) where it is not the
// kind's.
HdfDataSet::Refusal Check(hid_t file, haddr_t address, const HdfDataSet::Kind* kind, int& filter,
                          bool& filtered, Cause& cause, ReasonArgument& element);

}  // namespace HdfDatasetGate
