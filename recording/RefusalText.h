#pragma once
// The server's English words for why a recording is not opened (public/RecordingRefusal.h): the
// reason after "File <path> couldn't be opened: ", short and saying what a user can check, with
// sizes as a user reads them. The window words the same reasons in its own language from the
// same figures.
#include "public/RecordingRefusal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RefusalText {

// A size as it is shown: value with `decimals` decimals, then the unit ("bytes", "kB", "MB",
// "GB"; for bounds "KiB", "MiB", "GiB").
struct Size {
    double value = 0;
    int decimals = 0;
    const char* unit = "bytes";
};
// Two sizes of files, each in its own decimal unit with one decimal, more (up to three) where
// they would read the same, in bytes where even three decimals do not tell them apart.
void Sizes(uint64_t a, uint64_t b, Size& first, Size& second);
// A bound: a whole number of the largest binary unit that divides it ("1 MiB", "64 KiB").
Size Bound(uint64_t bytes);
std::string Words(const Size& size);

// `form` ("… %1 …") with its "%1" to "%9" filled in order.
std::string Fill(const char* form, const std::vector<std::string>& parts);

// A name from a file (an attribute's, a dataset's) as a reason shows it: one line of plain ASCII,
// of a length a line holds.
std::string Name(const std::string& name);

// The forms of the reasons that say what a recording holds where a file holds something else, by
// their refusal's `first`: "%1" the attribute or dataset, then the other figures in order.
extern const char* const kVersionForms[2];
extern const char* const kGeometryForms[5];
extern const char* const kElementForms[3];
extern const char* const kDatasetForms[6];

// The reason, a clause ending in "." ("it is not an HDF5 file."); empty for none. An attribute
// beyond a bound is named where the refusal's text holds its name.
std::string Reason(const RecordingRefusal& refusal);
// "File <path> couldn't be opened: <reason>", or "File <path> couldn't be opened." without one.
std::string CouldNotOpen(const std::string& path, const RecordingRefusal& refusal);

}  // namespace RefusalText
