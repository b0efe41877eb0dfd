#pragma once
// What a replay tells its user, in the Server Log, of the computation parameters its recording
// holds in a form the levels do not take as they are stored: a scalar where our writers write a
// 1-element array (h5py's f.attrs["Thres_Mult"] = 3.0), another type than the parameter's (an
// int64 where a double is read), and whole numbers stored as the 64-bit integers in which a
// recording keeps the bits of an array of doubles (read as tiny doubles). The stored format
// stays as it is; these lines only say how the file was taken.
// The caller holds the HDF5 lock.
#include "public/ConfigData.h"

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace HdfParameterNotes {

// One line ("<path>: Thres_Mult is a scalar, not the 1-element array a recording holds; the
// default 2 is used.") per parameter of the levels up to `level` (1 range profile, 2
// range-Doppler, 3 detection list, 4 tracks) that the root of `file` holds in such a form.
// taken: the value a level took in place of a parameter it did not take.
std::vector<std::string> Of(hid_t file, const std::string& path, uint32_t level,
                            const ParameterMap& taken);

}  // namespace HdfParameterNotes
