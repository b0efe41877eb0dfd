#pragma once
// What a journal holds, as bytes and as read back, in which order a save writes its ranges, and
// whether a recording is the one it was written for (HdfJournal.h [3], [5], [6]). Internal to
// the journal.
//
// A journal is a header that fills a sector of its own (4096 bytes: a torn write of it damages
// nothing else), then its body; integers are 64-bit little-endian words.
// Header: magic, version, the recording's size before the edit, its size after, the body's
// bytes, the first word of the body's SHA-256, the recording's identity (device, inode, birth
// time, flags: whether its file system keeps birth times, whether it has an identity of its own;
// that identity), and the first word of the SHA-256 of all that; zeros to the sector's end.
// Body: the recording's sizes before and after the edit again (a torn header leaves them), the
// number of ranges, then per range its offset, length and flags, the recording's bytes there
// before the edit (for a range below the old size) and the bytes the edit writes there. Ranges
// rise, lie apart, and each lies wholly below the old size or wholly past it.
// A journal of version 3 (no identity of the file system: the header's checksum where that
// lies) and of version 2 (a header of 48 bytes without the recording's identity, a body without
// the sizes, ranges without flags) is read and undone too: released builds wrote them.
// Threading: one scope's.
#include "platform/FileIdentity.h"
#include "recording/edit/HdfJournalDisk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HdfWrittenBytes;

namespace HdfJournal {

constexpr size_t kHeaderBytes = 4096;
// The smallest header of any version this program reads.
constexpr size_t kSmallestHeaderBytes = 48;

struct Range {
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t before = 0;  // where the bytes before the edit lie in the body (below the old size)
    size_t after = 0;   // where the bytes after it lie
    // No structure of the recording as it was reaches it: written before any range one does.
    bool fresh = false;
    // The superblock of an edit that lowers the end-of-file address, or of a checkpoint:
    // written after every other range.
    bool last = false;
    // The superblock of a checkpoint: its version byte (kMarkAt) holds kMarkByte while the other
    // ranges are written or rolled back, so that no reader of the file meets them half written.
    bool marked = false;
};

// Where a marked range holds kMarkByte while a save or its roll-back writes: the superblock's
// version, which a reader checks before anything else, and no version of which is 255.
constexpr uint64_t kMarkAt = 8;
constexpr uint8_t kMarkByte = 0xFF;

struct Contents {
    uint64_t version = 0;
    bool torn = false;  // its header was cut while it was written: its sizes come from its body
    uint64_t oldSize = 0;
    uint64_t newSize = 0;
    // The file it was written for (FileIdentity::KnownSameFile); a journal without it (version
    // 2, a torn header) is judged by its bytes alone.
    FileIdentity recording;
    bool identified = false;
    std::vector<Range> ranges;
    std::vector<uint8_t> body;

    bool BelowOldEnd(const Range& range) const { return range.offset < oldSize; }
    // Where the body begins in the journal.
    uint64_t BodyAt() const;
    // The ranges in the order a save writes them: what no structure of the recording as it was
    // reaches, from the lowest up; then the others from the lowest (the superblock) up, the one
    // to be written last at the end. A roll-back retraces it backwards.
    std::vector<const Range*> WriteOrder() const;
    // The marked range, nullptr for none.
    const Range* Marked() const;
};

// The edit as the journal is composed from it.
struct Plan {
    uint64_t oldSize = 0;  // the recording's size now
    uint64_t newSize = 0;  // its size after the edit (never less)
    // Where the structures of the recording as it is now may lie: below its end-of-file
    // address (0: unknown, the whole file).
    uint64_t reach = 0;
    // The edit lowers the end-of-file address.
    bool lowered = false;
    // A checkpoint: its superblock (the range at offset 0) is marked.
    bool marked = false;
    FileIdentity recording;
};

// The journal of the edit `written` of the recording readable through `descriptor`, as `plan`
// says: the bytes before it read now. False with errno when they could not be read or the new
// size is beyond any edit's.
bool Compose(Disk& disk, int descriptor, const Plan& plan, const HdfWrittenBytes& written,
             Contents& contents);
std::vector<uint8_t> HeaderOf(const Contents& contents);

// What a header says, read from a file of `fileSize` bytes at the journal's name (`header`:
// its first kHeaderBytes bytes, zeros past the file's end).
enum class HeaderSays {
    kUnwritten,     // cut before any of its header reached the disk (zeros)
    kTorn,          // cut while its header was written: the body is to be read (BodyBytes) and
                    // the recording proved untouched (Untouched)
    kNotOurs,       // no journal this program writes
    kOtherVersion,  // of another version (`version`)
    kUnfit,         // its sizes do not fit one another or the file
    kOurs,          // `contents` holds its sizes and identity; its body is to be read (BodyBytes)
};
HeaderSays ReadHeader(const uint8_t* header, uint64_t fileSize, Contents& contents,
                      uint64_t& version);
// The body's bytes after a header that said kOurs or kTorn, in a file of `fileSize` bytes.
uint64_t BodyBytes(const uint8_t* header, const Contents& contents, uint64_t fileSize);
// Whether the body read into `contents` is the one the header was written for, and holds what a
// body of ours holds (its ranges parsed into `contents`).
bool DigestHolds(const uint8_t* header, const Contents& contents);
bool ParseBody(Contents& contents);

// Whether the recording readable through `descriptor` is the one the journal was written for.
enum class Match { kThis, kOther, kUnreadable };
Match MatchRecording(Disk& disk, int descriptor, const Contents& contents, int& error);
// Whether the recording still holds what it held before the edit, all of it: its old size and
// every byte before the edit. kThis when it does.
Match Untouched(Disk& disk, int descriptor, const Contents& contents, int& error);

}  // namespace HdfJournal
