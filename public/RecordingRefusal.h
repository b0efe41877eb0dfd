#pragma once
// Why a recording is not opened, as its user can check it: a kind with its figures, which each
// place that says it words in its own language (the server and its log in English,
// recording/RefusalText; the window in the language chosen), and for two kinds words of their
// own. A client is told "File <path> couldn't be opened: " and the reason.
#include <cstdint>
#include <string>
#include <utility>

struct RecordingRefusal {
    enum class Kind : uint8_t {
        kNone,              // no reason known (no file there): "File <path> couldn't be opened."
        kText,              // `text` is the whole reason, a clause of its own
        kStructure,         // a structure no writer of recordings writes, `text` naming it
        kNotHdf5,           // no HDF5 superblock anywhere it may be
        kCutShort,          // the file ends at `first` bytes, its superblock says `second`
        kAttributeValue,    // one attribute value beyond `first` bytes
        kAttributeValues,   // the attribute values of the root or the file beyond `first` bytes
        kAttributeType,     // one attribute's name, datatype and dataspace beyond `first` bytes
        kAttributeTypes,    // those of the root or the file beyond `first` bytes
        kLinks,             // more than `first` links in one group
        kAttributes,        // more than `first` attributes on one object
        kObjects,           // more than `first` objects
        kStructureBytes,    // structures beyond the `first` bytes one recording may keep
        kLibraryFailed,     // the HDF5 library failed on it in the checker
        kProcessorTime,     // the library took more than `first` s of processor time on it
        kCheckTime,         // its check took longer than `first` s (no verdict)
        kCheckInterrupted,  // its check was ended from outside (no verdict)
        kNoChecker,         // the checker program could not be asked (no verdict)
        kShortOfMemory,     // this process ran short of memory or descriptors (no verdict)
        kOverBudget,        // the checked bytes of the process ran short: `first` MiB (no verdict)
        kChanged,           // the file changed while it was vetted (no verdict)
        kUnreadable,        // the library could not read what passed
        kOutside,           // data of it lives outside the file
        kReadFailed,        // a read of it failed, `text` the system's words (no verdict)
        kLocked,            // another program holds a lock on it (no verdict)
        kForeignLink,       // a link of user `text` in a folder other users may write leads to it
        kHeaderBlock,       // a block of an object header beyond `first` bytes
        // The attribute `text`, which a recording holds as fixed-length text, is text of
        // variable length (`first` 0) or of another type or shape (1).
        kTextAttribute,
        // Korvante_Version holds the text `text`, which is no version this program reads
        // (`first` 0), or is missing where the channels are rows, as of format 2 on (1).
        kVersion,
        // The attribute `text`, which a recording holds as one int32 of at least 1 (the geometry
        // and a stored result's size and split), is missing (`first` 0), of another type or
        // count (1) or holds the value `second` as an int32 (2); or N, NrChn and Mult give a
        // frame beyond 32 bits of bytes (3, `text` empty).
        kGeometry,
        // The dataset `text` holds elements of the type `detail` where a recording holds
        // channels (`first` 0) or stored results (1) as int16, or timestamps (2) as uint64.
        kElementType,
        // The dataset `text` is not what a recording holds there: a channel is missing (`first`
        // 0), it holds no rows of N samples or of its result's columns (1), its rows differ from
        // the first channel's (2), it holds fewer rows than one frame of Mult chirps (3) or than
        // its result counts (4), or its first rows are not stored (5).
        kDataset,
    };

    RecordingRefusal() = default;
    RecordingRefusal(Kind kind_, uint64_t first_ = 0, uint64_t second_ = 0,
                     std::string text_ = std::string())
        : kind(kind_), first(first_), second(second_), text(std::move(text_)) {}

    Kind kind = Kind::kNone;
    uint64_t first = 0;
    uint64_t second = 0;
    std::string text;
    std::string detail;

    bool operator==(const RecordingRefusal& other) const {
        return kind == other.kind && first == other.first && second == other.second &&
               text == other.text && detail == other.detail;
    }
};
