#pragma once
// What a replay tells its user, in the Server Log, of the computation parameters its recording
// holds in a form the levels do not take as they are stored: a scalar where our writers write a
// 1-element array (h5py's f.attrs["Thres_Mult"] = 3.0), another type than the parameter's (an
// int64 where a double is read), whole numbers stored as the 64-bit integers in which a
// recording keeps the bits of an array of doubles (read as tiny doubles), and a value its level's
// rule refuses (ParameterTable: a TT_MaxHist of -3, a Thres_Old of nan). The stored format
// stays as it is; these notes only say how the file was taken. A level's parameter dialog says
// the same of its level's parameters, in the window's words of the same forms.
// The caller holds the HDF5 lock.
#include "public/ConfigData.h"
#include "public/ParameterNote.h"

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace HdfParameterNotes {

// What a note says. `stored`: the one number the parameter holds, as text (a scalar or one
// element of a number's type our writers write), empty for anything else; `instead`: the text of
// the value a replay takes in its place, empty where it has none (the parameter counts as
// absent).
// A scalar where a recording holds an array (of one element unless `array`).
ParameterNote Scalar(const std::string& name, const std::string& stored, bool array,
                     const std::string& instead);
// Another type or shape than a recording holds: what it holds and what a recording holds there.
ParameterNote StoredOtherwise(const std::string& name, const std::string& stored,
                              const Reason& held, const Reason& expected,
                              const std::string& instead);
// A value of the parameter's type that its level's `rule` refuses: every replay of the level
// refuses it, or, with `instead`, takes that default in its place.
ParameterNote BreaksRule(const std::string& name, const std::string& stored, const Reason& rule,
                         const std::string& instead);
// 64-bit integers that look like whole numbers, the first of them `number`, taken as the bits
// of doubles (that one as `asDouble`).
ParameterNote WholeNumbers(const std::string& name, const std::string& number,
                           const std::string& asDouble);

// The notes of the parameters of `level` alone (1 range profile, 2 range-Doppler, 3 detection
// list, 4 tracks) that the root of `file` holds in such a form, in the level's row order.
// taken: the value a replay took in place of a parameter it did not take; channels: the
// recording's NrChn, which a calibration array must give an element each (0: unknown).
std::vector<ParameterNote> OfLevel(hid_t file, uint32_t level, const ParameterMap& taken,
                                   int32_t channels);

// One line ("<path>: " and the note in the server's words, "Thres_Mult (stored: 3) is a scalar,
// not the 1-element array a recording holds; the default 2 is used.") per parameter of the
// levels up to `level` that the root of `file` holds in such a form.
std::vector<std::string> Of(hid_t file, const std::string& path, uint32_t level,
                            const ParameterMap& taken, int32_t channels);

// What a replay at `level` takes in place of the parameters it finds absent or in a form it does
// not take, from the recording's `attributes` and its N, NrChn and Mult: the values each level's
// parse reports, up to the first level that refuses (none of that level and above). Needs no
// HDF5 lock.
ParameterMap TakenInstead(const ParameterMap& attributes, uint32_t level, int32_t N,
                          int32_t NrChn, int32_t Mult);

}  // namespace HdfParameterNotes
