#pragma once
// What a replay tells its user, in the Server Log, of the computation parameters its recording
// holds in a form the levels do not take as they are stored: a scalar where our writers write a
// 1-element array (h5py's f.attrs["Thres_Mult"] = 3.0), another type than the parameter's (an
// int64 where a double is read), and whole numbers stored as the 64-bit integers in which a
// recording keeps the bits of an array of doubles (read as tiny doubles). The stored format
// stays as it is; these notes only say how the file was taken. A level's parameter dialog says
// the same of its level's parameters, in the window's words of the same phrases.
// The caller holds the HDF5 lock.
#include "public/ConfigData.h"
#include "public/ParameterNote.h"

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace HdfParameterNotes {

// The phrases a note is made of. In a form, "%1" is the parameter's name and "%2", "%3" the
// parts after it; a note other than of whole numbers goes on after "; " with what a replay takes
// instead.
constexpr const char* kScalarOfOne = "%1 is a scalar, not the 1-element array a recording holds";
constexpr const char* kScalarOfArray = "%1 is a scalar, not the array a recording holds";
constexpr const char* kStoredOtherwise = "%1 is %2, where a recording holds %3";
// The name in a form above where the note knows the one number it holds ("%2").
constexpr const char* kNameStored = "%1 (stored: %2)";
constexpr const char* kDefaultUsed = "the default %1 is used.";
constexpr const char* kCountsAsAbsent = "it counts as absent.";
constexpr const char* kWholeNumbers =
    "%1 holds 64-bit integers that look like whole numbers (%2); a recording takes them as the "
    "bits of doubles, %2 as %3.";
// What a parameter holds (kStoredOtherwise's "%2"; "%1" of the first its dimensions).
constexpr const char* kHeldPhrases[] = {"an array of %1 dimensions",
                                        "without a value",
                                        "a 32-bit integer",
                                        "an array of 32-bit integers",
                                        "a 64-bit integer",
                                        "an array of 64-bit integers",
                                        "an unsigned 64-bit integer",
                                        "an array of unsigned 64-bit integers",
                                        "a double",
                                        "an array of doubles",
                                        "a text",
                                        "of a type a recording does not hold"};
// What a recording holds there (kStoredOtherwise's "%3").
constexpr const char* kExpectedPhrases[] = {"one 32-bit integer", "one double",
                                            "doubles as the bits of 64-bit integers"};

// The notes of the parameters of `level` alone (1 range profile, 2 range-Doppler, 3 detection
// list, 4 tracks) that the root of `file` holds in such a form, in the level's row order.
// taken: the value a replay took in place of a parameter it did not take.
std::vector<ParameterNote> OfLevel(hid_t file, uint32_t level, const ParameterMap& taken);

// A note's line in the server's words ("Thres_Mult (stored: 3) is a scalar, not the 1-element
// array a recording holds; the default 2 is used.").
std::string Line(const ParameterNote& note);

// One line ("<path>: " and the note's line) per parameter of the levels up to `level` that the
// root of `file` holds in such a form.
std::vector<std::string> Of(hid_t file, const std::string& path, uint32_t level,
                            const ParameterMap& taken);

// What a replay at `level` takes in place of the parameters it finds absent or in a form it does
// not take, from the recording's `attributes` and its N, NrChn and Mult: the values each level's
// parse reports, up to the first level that refuses (none of that level and above). Needs no
// HDF5 lock.
ParameterMap TakenInstead(const ParameterMap& attributes, uint32_t level, int32_t N,
                          int32_t NrChn, int32_t Mult);

}  // namespace HdfParameterNotes
