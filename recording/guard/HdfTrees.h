#pragma once
// Our own bounded walk of every structure of a recording that the HDF5 library walks after the
// superblock, run on the file's bytes before the library opens it: the superblock (its sizes,
// and an end-of-file address inside the file: one beyond its end is a file cut short), and from
// the root group every object reachable through links: each object header whole (continuation
// blocks inside the file, never at 0 nor in the superblock), each group's symbol table (its
// B-tree, symbol nodes and local heap with its free list) or its links and attributes stored
// densely (their B-trees and fractal heaps), and each dataset's chunk index (HdfChunkIndex).
// The library walks these recursively and without bounds: a node reached twice (a loop) makes it
// recurse until the process dies. Messages kept in another object or a shared table, driver
// information and other files' data are not followed: no writer of recordings writes them.
// Every attribute message is whole as the library decodes it, the values of the attributes and
// their names and datatypes stay within bounds (HdfAttributes), every datatype is one a valid file
// holds and no dataset's holds values the library reads from the global heap (HdfMessages). What
// is wrong with the file as a whole (its superblock, the root group's header and tables, the
// attribute values of all its objects) refuses the file; what is wrong with one object below the
// root (its header, its attributes or its chunk index, or chunks it shares with another dataset)
// refuses that object alone, with why, so the rest of the recording still reads. Everything the
// walk reads is read once and kept (HdfCheckedFile): the library is given those very bytes.
// Thread-safe: every walk has its own state.
#include "public/Reason.h"
#include "recording/guard/HdfVerdict.h"

#include <cstdint>
#include <memory>
#include <vector>

class HdfCheckedFile;
class HdfImageBudget;

namespace HdfTrees {

// Bounds of what the walk accepts, far above what any writer of recordings writes: every
// further link, attribute or object is more work for each reader of the file.
constexpr uint64_t kMaxLinks = 8192;       // in one group
constexpr uint64_t kMaxAttributes = 8192;  // of one object
constexpr uint64_t kMaxObjects = 8192;     // in one file

struct Result {
    // What the walk found that keeps the file from the library (a kWalk... reason, said after
    // "it holds "); none: it may reach the library.
    Reason refusal;
    // The reason as a user can check it, where the walk gave one beside what it found.
    Reason reason;
    // kPassed, kRefused, or no verdict on the file: the process's budget for checked bytes
    // (kOverBudget), or its memory or descriptors (kShortOfMemory), ran short, or a read of the
    // file failed (kReadFailed, the reason saying how).
    HdfVerdict verdict = HdfVerdict::kPassed;
    // What the walk read and found, for the library (sealed), with the object headers it must
    // not be given; none when refused.
    std::shared_ptr<HdfCheckedFile> checked;
};

// Walks the recording readable through `descriptor`, with pread only (its offset is left alone),
// its image charged against `budget` and keeping at most `maxBytes` (HdfCheckedFile).
Result Walk(int descriptor, HdfImageBudget& budget, uint64_t maxBytes);

}  // namespace HdfTrees
