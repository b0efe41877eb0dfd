#pragma once
// Opens the datasets of a recording for reading: every reader of recordings (channels, stored
// results, cameras, timestamp tables, the description of the file) opens its datasets here.
// A dataset whose data lives outside the recording (external storage, a virtual layout, a link
// into another file) is refused before any byte of it is read, and so is one whose data passes
// through a filter this build lacks.
//
// A dataset opened to be read is taken for one kind (Kind): its header must say what the writers
// of that kind write, or the library would size its reads from a header that lies (a wider
// element or a larger chunk than the bytes stored): the exact element type, the rank and the
// width of a row, a chunked layout whose chunks hold whole rows and stay within the dataset's
// maximum, and a pipeline that at most deflates. A chunk holds at most a few frames of its kind
// (or 1 MiB), so that delivering a frame never reads or inflates much more than the frame, and
// before rows are read each chunk they lie in must be stored with exactly the bytes of a chunk,
// or inflate to exactly that (Intact). A deflated chunk is inflated once, here, and kept for the
// rows that follow; the library never inflates it.
// A dataset whose opening failed in the library is not opened again while its file stays as it
// was: the library keeps memory of every failed open of a damaged header.
// The caller holds the HDF5 lock around every call.
#include "public/Reason.h"

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace HdfDataSet {

// Why a dataset is not opened.
enum class Refusal {
    kNone,     // opened
    kAbsent,   // no such link, no dataset behind it, or the library could not open it
    kOutside,  // its data lives outside the recording
    kFilter,   // its data needs a filter this build does not have
    kForeign,  // not a dataset of the kind asked for (type class, rank, row width, layout)
    kDamaged,  // of the kind asked for, but its header says what no writer of it writes
};

// A dataset kind as the recordings' writers write it: rank 2 for rows of `columns` values
// (channels, stored results, camera images), rank 1 for tables of entries of `values` values
// (an integer, or an array of that many integers; timestamps, channels and cameras of the
// older formats). `element` is the native type of one value; recordings hold it as written.
// `frameRows`: the rows (entries) one frame of the kind takes, which bounds its chunks.
struct Kind {
    hid_t element = -1;
    int rank = 2;
    uint64_t columns = 1;
    uint32_t values = 1;
    uint64_t frameRows = 1;
};
Kind Rows(hid_t element, uint64_t columns, uint64_t frameRows = 1);
Kind Table(hid_t element, uint32_t values);

// Whether a chunk of `chunkRows` rows of `rowBytes` each fits the kind: at most kChunkFrames
// frames, or kChunkFloor bytes for kinds of small frames.
constexpr uint64_t kChunkFrames = 4;
constexpr uint64_t kChunkFloor = 1u << 20;
bool ChunkFits(const Kind& kind, uint64_t chunkRows, uint64_t rowBytes);

// The chunks of an open dataset, as Intact checks them, with the chunk inflated last.
struct Chunks {
    uint64_t total = 0;    // rows (entries) of the dataset when it was opened
    uint64_t rows = 0;     // rows (entries) of one chunk
    uint64_t bytes = 0;    // bytes of one whole chunk
    int rank = 1;          // of the dataset
    uint64_t columns = 1;  // values of a row (rank 2)
    bool deflate = false;
    uint64_t checked = UINT64_MAX;  // index of the chunk found intact last
    std::vector<uint8_t> inflated;  // with deflate: the bytes of chunk `checked`
};

struct Opened {
    hid_t set = -1;
    Refusal refusal = Refusal::kAbsent;
    int filter = -1;  // the missing filter with kFilter
    // With kDamaged: why, naming the dataset, to follow "couldn't be opened: " ("its dataset
    // Chn1 holds a chunk index with a chunk outside the file."); with kForeign where the dataset
    // is of the kind but not in its chunks ("Chn1 is not stored in chunks."), else none.
    Reason why;
    // With kForeign or kDamaged, opened for a kind: the dataset's element type where it is not
    // the kind's ("float32"; HdfMessages::Describe), for its reader to say what it holds instead;
    // empty otherwise.
    ReasonArgument element;
    Chunks chunks;
};

// Opens the root link `name` of an open recording as a dataset of `kind`.
Opened Open(hid_t file, const std::string& name, const Kind& kind);

// Whether an Opened's element is refused for flag bits that the format reserves: its reader
// then says to leave them unset, not which type to hold.
bool ReservedFlags(const ReasonArgument& element);

// Opens it for its shape alone: a dataset behind a missing filter is opened too, and no kind is
// asked for; its data is never read through this.
Opened Describe(hid_t file, const std::string& name);

// The chunks holding rows [first, first + rows) of a dataset opened with Open (rows beyond its
// size at opening left out) are stored, each with the bytes of a whole chunk or, deflated,
// inflating to exactly that; never more chunks than a few thousand. Called before rows are read,
// and when a dataset is opened for its first rows: sizes in a recording's attributes are trusted
// with allocations and computations only where the data they describe is there (a dataset
// declared large but never written reads as fill values and holds nothing).
bool Intact(hid_t set, Chunks& chunks, uint64_t first, uint64_t rows);

// Reads rows [first, first + rows) of a dataset opened with Open into out, as memoryType (the
// kind's element, or an array of them for tables) once Intact holds for them: deflated chunks
// from the chunk kept inflated, others straight from the file.
bool ReadRows(hid_t set, hid_t space, Chunks& chunks, uint64_t first, uint64_t rows,
              hid_t memoryType, void* out);

}  // namespace HdfDataSet
