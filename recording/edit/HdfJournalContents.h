#pragma once
// What a journal holds, as bytes and as read back, and whether a recording is the one it was
// written for (HdfJournal.h [3], [5]). Internal to the journal.
//
// A journal is a header of one sector, then its body; integers are 64-bit little-endian words.
// Header: magic, version, the recording's size before the edit, its size after, the body's
// bytes, the first word of the body's SHA-256. Body: the number of ranges, then per range its
// offset and length, the recording's bytes there before the edit (for a range below the old
// size) and the bytes the edit writes there. Ranges rise, lie apart, and each lies wholly below
// the old size or wholly past it.
// Threading: one scope's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HdfWrittenBytes;

namespace HdfJournal {

constexpr size_t kHeaderBytes = 48;

struct Range {
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t before =
        0;  // where the bytes before the edit lie in the body (a range below the old size)
    size_t after = 0;  // where the bytes after it lie
};

struct Contents {
    uint64_t oldSize = 0;
    uint64_t newSize = 0;
    std::vector<Range> ranges;
    std::vector<uint8_t> body;

    bool BelowOldEnd(const Range& range) const { return range.offset < oldSize; }
};

// The journal of the edit `written`, which takes the recording readable through `descriptor`
// from `oldSize` bytes (now) to `newSize`: the bytes before it read now. False with errno when
// they could not be read or `newSize` is beyond any edit's.
bool Compose(int descriptor, uint64_t oldSize, uint64_t newSize, const HdfWrittenBytes& written,
             Contents& contents);
std::vector<uint8_t> HeaderOf(const Contents& contents);

// What a header says, read from a file of `fileSize` bytes at the journal's name.
enum class HeaderSays {
    kUnwritten,     // all zeros: cut before its header reached the disk
    kNotOurs,       // no journal this program writes
    kOtherVersion,  // of another version (`version`)
    kUnfit,         // its sizes do not fit one another or the file
    kOurs,          // `contents` holds its sizes; its body is still to be read (BodyBytes)
};
HeaderSays ReadHeader(const uint8_t* header, uint64_t fileSize, Contents& contents,
                      uint64_t& version);
uint64_t BodyBytes(const uint8_t* header);
// Whether the body read into `contents` is the one the header was written for, and holds what a
// body of ours holds (its ranges parsed into `contents`).
bool DigestHolds(const uint8_t* header, const Contents& contents);
bool ParseBody(Contents& contents);

// Whether the recording readable through `descriptor` is the one the journal was written for.
enum class Match { kThis, kOther, kUnreadable };
Match MatchRecording(int descriptor, const Contents& contents, int& error);

}  // namespace HdfJournal
