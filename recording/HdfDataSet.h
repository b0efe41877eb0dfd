#pragma once
// Opens the datasets of a recording for reading: every reader of recordings (channels, stored
// results, cameras, timestamp tables, the description of the file) opens its datasets here.
// A dataset whose data lives outside the recording (external storage, a virtual layout, a link
// into another file) is refused before any byte of it is read, and so is one whose data passes
// through a filter this build lacks. The caller holds the HDF5 lock around every call.
#include <hdf5.h>

#include <cstdint>
#include <string>

namespace HdfDataSet {

// Why a dataset is not opened.
enum class Refusal {
    kNone,     // opened
    kAbsent,   // no such link, or no dataset behind it
    kOutside,  // its data lives outside the recording
    kFilter,   // its data needs a filter this build does not have
};

struct Opened {
    hid_t set = -1;
    Refusal refusal = Refusal::kAbsent;
    int filter = -1;  // the missing filter with kFilter
};

// Opens the root link `name` of an open recording as a dataset. With describeOnly a dataset
// behind a missing filter is opened too (for its shape; its data is never read then).
Opened Open(hid_t file, const std::string& name, bool describeOnly = false);

// The chunks holding the first `rows` rows of a one- or two-dimensional dataset (all of their
// columns) are stored in the file. Sizes in a recording's attributes are trusted with
// allocations and computations only where the data they describe is there: a dataset declared
// large but never written reads as fill values and holds nothing.
bool StoresFirstRows(hid_t set, hid_t space, uint64_t rows);

// "File <path> couldn't be opened: ..." for a dataset refused for a missing filter.
std::string FilterText(const std::string& path, int filter);

}  // namespace HdfDataSet
