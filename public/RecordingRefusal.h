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
    };

    RecordingRefusal() = default;
    RecordingRefusal(Kind kind_, uint64_t first_ = 0, uint64_t second_ = 0,
                     std::string text_ = std::string())
        : kind(kind_), first(first_), second(second_), text(std::move(text_)) {}

    Kind kind = Kind::kNone;
    uint64_t first = 0;
    uint64_t second = 0;
    std::string text;

    bool operator==(const RecordingRefusal& other) const {
        return kind == other.kind && first == other.first && second == other.second &&
               text == other.text;
    }
};
