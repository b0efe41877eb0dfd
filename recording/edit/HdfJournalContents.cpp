#include "recording/edit/HdfJournalContents.h"

#include "platform/Sha256.h"
#include "recording/edit/HdfWrittenBytes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace HdfJournal {

namespace {

constexpr char kMagic[8] = {'K', 'o', 'r', 'v', 'J', 'r', 'n', 'l'};
constexpr uint64_t kVersion = 4;
// A header without the identity of the recording's file system: its checksum where that lies.
constexpr uint64_t kNoSystemVersion = 3;
// A header of 48 bytes without the recording's identity, ranges without flags.
constexpr uint64_t kSmallHeaderVersion = 2;
constexpr size_t kVersionAt = 8;
constexpr size_t kOldSizeAt = 16;
constexpr size_t kNewSizeAt = 24;
constexpr size_t kBodyBytesAt = 32;
constexpr size_t kDigestAt = 40;
constexpr size_t kDeviceAt = 48;
constexpr size_t kInodeAt = 56;
constexpr size_t kBornSecondsAt = 64;
constexpr size_t kBornNanosecondsAt = 72;
constexpr size_t kIdentityFlagsAt = 80;
constexpr size_t kSystemAt = 88;
constexpr size_t kHeaderDigestAt = 96;
constexpr size_t kNoSystemHeaderDigestAt = 88;
// Identity flags: a birth time, a file system's identity.
constexpr uint64_t kBorn = 1;
constexpr uint64_t kSystemKnown = 2;
// Range flags.
constexpr uint64_t kFresh = 1;
constexpr uint64_t kLast = 2;
constexpr uint64_t kMarked = 4;
// The words that open a body: the sizes (this version) and the number of ranges.
constexpr size_t kBodyOpening = 24;
constexpr size_t kSmallHeaderBodyOpening = 8;
constexpr size_t kRangeBytes = 24;
constexpr size_t kSmallHeaderRangeBytes = 16;
constexpr int64_t kNanoseconds = 1000000000;
// The birth times a header holds: seconds whose nanoseconds an int64 holds.
constexpr int64_t kMostBirthSeconds = INT64_MAX / kNanoseconds - 1;
// The most an edit grows a recording by: what it writes past the end, and the library's room
// after it.
constexpr uint64_t kMaxGrowth = 2 * HdfWrittenBytes::kMaxBytes;
// The largest body of ours: an edit's bytes twice (before and after), in runs that never touch,
// each cut at most twice (at the old size and at the old end-of-file address).
constexpr uint64_t kMaxBodyBytes = kBodyOpening + (HdfWrittenBytes::kMaxBytes / 2 + 3) * kRangeBytes +
                                   2 * HdfWrittenBytes::kMaxBytes;
// What a comparison with the recording reads at once.
constexpr uint64_t kCompareBytes = uint64_t{1} << 20;

void Put(uint8_t* bytes, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t Get(const uint8_t* bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

uint64_t DigestWord(const uint8_t* bytes, size_t size) {
    return Get(Sha256::Of(bytes, size).data());
}

bool Zeros(const uint8_t* bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t byte) { return byte == 0; });
}

bool SizesFit(uint64_t oldSize, uint64_t newSize) {
    return newSize >= oldSize && newSize - oldSize <= kMaxGrowth;
}

// Whether each byte of [offset, offset + length) of the recording is the one `before` or `after`
// has there (either may be absent), or zero where `zero` allows it, or `also` (0-255) where
// given.
Match BytesAre(Disk& disk, int descriptor, uint64_t offset, uint64_t length, const uint8_t* before,
               const uint8_t* after, bool zero, int& error, int also = -1) {
    std::vector<uint8_t> there;
    for (uint64_t done = 0; done < length;) {
        const uint64_t count = std::min(kCompareBytes, length - done);
        there.resize(count);
        errno = 0;
        if (!disk.Read(Disk::File::kRecording, descriptor, offset + done, count, there.data())) {
            error = errno != 0 ? errno : EIO;
            return Match::kUnreadable;
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t byte = there[i];
            if (!(zero && byte == 0) && byte != also &&
                (before == nullptr || byte != before[done + i]) &&
                (after == nullptr || byte != after[done + i])) {
                return Match::kOther;
            }
        }
        done += count;
    }
    return Match::kThis;
}

Match SizeOf(int descriptor, uint64_t& size, int& error) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0) {
        error = errno;
        return Match::kUnreadable;
    }
    size = static_cast<uint64_t>(recording.st_size);
    return Match::kThis;
}

}  // namespace

uint64_t Contents::BodyAt() const {
    return version == kSmallHeaderVersion ? kSmallestHeaderBytes : kHeaderBytes;
}

std::vector<const Range*> Contents::WriteOrder() const {
    std::vector<const Range*> order;
    for (const Range& range : ranges) {
        if (range.fresh) {
            order.push_back(&range);
        }
    }
    const Range* last = nullptr;
    for (const Range& range : ranges) {
        if (!range.fresh && range.last) {
            last = &range;
        } else if (!range.fresh) {
            order.push_back(&range);
        }
    }
    if (last != nullptr) {
        order.push_back(last);
    }
    return order;
}

const Range* Contents::Marked() const {
    for (const Range& range : ranges) {
        if (range.marked) {
            return &range;
        }
    }
    return nullptr;
}

bool Compose(Disk& disk, int descriptor, const Plan& plan, const HdfWrittenBytes& written,
             Contents& contents) {
    if (!SizesFit(plan.oldSize, plan.newSize)) {
        errno = EFBIG;
        return false;
    }
    contents.version = kVersion;
    contents.oldSize = plan.oldSize;
    contents.newSize = plan.newSize;
    contents.recording = plan.recording;
    contents.identified = true;
    const uint64_t reach = plan.reach == 0 ? plan.oldSize : std::min(plan.reach, plan.oldSize);
    size_t bytes = kBodyOpening;
    for (const auto& [offset, run] : written.Runs()) {
        // Each range lies wholly below the old size or past it, and wholly below the reach of
        // the recording's structures or past it.
        const uint64_t end = offset + run.size();
        for (uint64_t from = offset; from < end;) {
            uint64_t to = end;
            for (const uint64_t cut : {reach, plan.oldSize}) {
                if (cut > from && cut < to) {
                    to = cut;
                }
            }
            Range range{from, to - from, 0, 0, from >= reach, false};
            bytes += kRangeBytes;
            if (range.offset < plan.oldSize) {
                range.before = bytes;
                bytes += range.length;
            }
            range.after = bytes;
            bytes += range.length;
            contents.ranges.push_back(range);
            from = to;
        }
    }
    if (plan.lowered || plan.marked) {
        const auto superblock = std::find_if(contents.ranges.begin(), contents.ranges.end(),
                                             [](const Range& range) { return !range.fresh; });
        if (superblock != contents.ranges.end()) {
            superblock->last = true;
        }
        if (plan.marked && superblock != contents.ranges.end()) {
            // A checkpoint's own superblock, which its writer always saves with what it writes
            // inside the recording.
            if (superblock->offset != 0 || superblock->length <= kMarkAt) {
                errno = EINVAL;
                return false;
            }
            superblock->marked = true;
        }
    }
    contents.body.assign(bytes, 0);
    uint8_t* body = contents.body.data();
    Put(body, contents.oldSize);
    Put(body + 8, contents.newSize);
    Put(body + 16, contents.ranges.size());
    for (const Range& range : contents.ranges) {
        const bool below = contents.BelowOldEnd(range);
        const size_t at = (below ? range.before : range.after) - kRangeBytes;
        Put(body + at, range.offset);
        Put(body + at + 8, range.length);
        Put(body + at + 16, (range.fresh ? kFresh : 0) | (range.last ? kLast : 0) |
                                (range.marked ? kMarked : 0));
        errno = 0;
        if (below && !disk.Read(Disk::File::kRecording, descriptor, range.offset, range.length,
                                body + range.before)) {
            errno = errno != 0 ? errno : EIO;
            return false;
        }
        written.Patch(range.offset, range.length, body + range.after);
    }
    return true;
}

std::vector<uint8_t> HeaderOf(const Contents& contents) {
    std::vector<uint8_t> header(kHeaderBytes, 0);
    uint8_t* bytes = header.data();
    std::memcpy(bytes, kMagic, sizeof kMagic);
    Put(bytes + kVersionAt, kVersion);
    Put(bytes + kOldSizeAt, contents.oldSize);
    Put(bytes + kNewSizeAt, contents.newSize);
    Put(bytes + kBodyBytesAt, contents.body.size());
    Put(bytes + kDigestAt, DigestWord(contents.body.data(), contents.body.size()));
    const FileIdentity& identity = contents.recording;
    Put(bytes + kDeviceAt, static_cast<uint64_t>(identity.device));
    Put(bytes + kInodeAt, static_cast<uint64_t>(identity.inode));
    if (identity.born) {
        // Seconds rounded down, so that the nanoseconds lie in [0, 1e9).
        const int64_t seconds =
            identity.birth / kNanoseconds - (identity.birth % kNanoseconds < 0 ? 1 : 0);
        Put(bytes + kBornSecondsAt, static_cast<uint64_t>(seconds));
        Put(bytes + kBornNanosecondsAt,
            static_cast<uint64_t>(identity.birth - seconds * kNanoseconds));
    }
    if (identity.systemKnown) {
        Put(bytes + kSystemAt, identity.system);
    }
    Put(bytes + kIdentityFlagsAt,
        (identity.born ? kBorn : 0) | (identity.systemKnown ? kSystemKnown : 0));
    Put(bytes + kHeaderDigestAt, DigestWord(bytes, kHeaderDigestAt));
    return header;
}

HeaderSays ReadHeader(const uint8_t* header, uint64_t fileSize, Contents& contents,
                      uint64_t& version) {
    // The header goes to the disk after the body, synced: before, the journal's start is a hole.
    if (Zeros(header, kSmallestHeaderBytes)) {
        return HeaderSays::kUnwritten;
    }
    // Written into a hole, a header cut while it was written holds its own bytes and zeros.
    bool whole = true;
    for (size_t i = 0; i < sizeof kMagic; ++i) {
        if (header[i] != static_cast<uint8_t>(kMagic[i]) && header[i] != 0) {
            return HeaderSays::kNotOurs;
        }
        whole = whole && header[i] == static_cast<uint8_t>(kMagic[i]);
    }
    version = Get(header + kVersionAt);
    if (whole && version == kSmallHeaderVersion) {
        contents.version = version;
        contents.oldSize = Get(header + kOldSizeAt);
        contents.newSize = Get(header + kNewSizeAt);
        if (fileSize > kSmallestHeaderBytes + kMaxBodyBytes) {
            return HeaderSays::kNotOurs;
        }
        return Get(header + kBodyBytesAt) != fileSize - kSmallestHeaderBytes ||
                       !SizesFit(contents.oldSize, contents.newSize)
                   ? HeaderSays::kUnfit
                   : HeaderSays::kOurs;
    }
    if (whole && version != kVersion && version != kNoSystemVersion && version != 0) {
        return HeaderSays::kOtherVersion;
    }
    contents.version = kVersion;
    const size_t digestAt = version == kNoSystemVersion ? kNoSystemHeaderDigestAt : kHeaderDigestAt;
    if (!whole || version == 0 || Get(header + digestAt) != DigestWord(header, digestAt)) {
        contents.torn = true;
        return HeaderSays::kTorn;
    }
    contents.version = version;
    contents.oldSize = Get(header + kOldSizeAt);
    contents.newSize = Get(header + kNewSizeAt);
    FileIdentity& identity = contents.recording;
    identity.device = static_cast<dev_t>(Get(header + kDeviceAt));
    identity.inode = static_cast<ino_t>(Get(header + kInodeAt));
    const uint64_t flags = Get(header + kIdentityFlagsAt);
    const uint64_t known = version == kNoSystemVersion ? kBorn : kBorn | kSystemKnown;
    identity.born = (flags & kBorn) != 0;
    identity.systemKnown = (flags & kSystemKnown & known) != 0;
    identity.system = identity.systemKnown ? Get(header + kSystemAt) : 0;
    const int64_t seconds = static_cast<int64_t>(Get(header + kBornSecondsAt));
    const uint64_t nanoseconds = Get(header + kBornNanosecondsAt);
    const bool bornFits =
        !identity.born || (seconds >= -kMostBirthSeconds && seconds <= kMostBirthSeconds &&
                           nanoseconds < static_cast<uint64_t>(kNanoseconds));
    if (identity.born && bornFits) {
        identity.birth = seconds * kNanoseconds + static_cast<int64_t>(nanoseconds);
    }
    contents.identified = true;
    return (flags & ~known) != 0 || !bornFits || fileSize < kHeaderBytes ||
                   fileSize - kHeaderBytes > kMaxBodyBytes ||
                   Get(header + kBodyBytesAt) != fileSize - kHeaderBytes ||
                   !SizesFit(contents.oldSize, contents.newSize)
               ? HeaderSays::kUnfit
               : HeaderSays::kOurs;
}

uint64_t BodyBytes(const uint8_t* header, const Contents& contents, uint64_t fileSize) {
    if (contents.torn) {
        // The body is what follows the header's sector.
        return fileSize > kHeaderBytes ? std::min(fileSize - kHeaderBytes, kMaxBodyBytes) : 0;
    }
    return Get(header + kBodyBytesAt);
}

bool DigestHolds(const uint8_t* header, const Contents& contents) {
    return DigestWord(contents.body.data(), contents.body.size()) == Get(header + kDigestAt);
}

bool ParseBody(Contents& contents) {
    const std::vector<uint8_t>& body = contents.body;
    const bool small = contents.version == kSmallHeaderVersion;
    const size_t opening = small ? kSmallHeaderBodyOpening : kBodyOpening;
    const size_t rangeBytes = small ? kSmallHeaderRangeBytes : kRangeBytes;
    if (body.size() < opening) {
        return false;
    }
    if (!small) {
        const uint64_t oldSize = Get(body.data());
        const uint64_t newSize = Get(body.data() + 8);
        // A whole header says the same; a torn one said nothing.
        if (!contents.torn &&
            (oldSize != contents.oldSize || newSize != contents.newSize)) {
            return false;
        }
        if (!SizesFit(oldSize, newSize)) {
            return false;
        }
        contents.oldSize = oldSize;
        contents.newSize = newSize;
    }
    const uint64_t count = Get(body.data() + opening - 8);
    size_t at = opening;
    uint64_t from = 0;
    bool last = false;
    for (uint64_t i = 0; i < count; ++i) {
        if (body.size() - at < rangeBytes) {
            return false;
        }
        Range range{Get(body.data() + at), Get(body.data() + at + 8), 0, 0, false, false};
        const uint64_t flags = small ? 0 : Get(body.data() + at + 16);
        at += rangeBytes;
        const bool below = range.offset < contents.oldSize;
        range.fresh = small ? !below : (flags & kFresh) != 0;
        range.last = (flags & kLast) != 0;
        range.marked = (flags & kMarked) != 0;
        const uint64_t copies = below ? 2 : 1;
        if (range.length == 0 || range.offset < from || range.offset > contents.newSize ||
            range.length > contents.newSize - range.offset ||
            range.length > (body.size() - at) / copies ||
            (below && range.length > contents.oldSize - range.offset) ||
            (flags & ~(kFresh | kLast | kMarked)) != 0 || (!below && !range.fresh) ||
            (range.last && (range.fresh || last)) ||
            (range.marked && (!range.last || range.offset != 0 || range.length <= kMarkAt))) {
            return false;
        }
        last = last || range.last;
        if (below) {
            range.before = at;
            at += range.length;
        }
        range.after = at;
        at += range.length;
        from = range.offset + range.length;
        contents.ranges.push_back(range);
    }
    return at == body.size();
}

Match MatchRecording(Disk& disk, int descriptor, const Contents& contents, int& error) {
    uint64_t size = 0;
    if (SizeOf(descriptor, size, error) != Match::kThis) {
        return Match::kUnreadable;
    }
    if (size < contents.oldSize || size > contents.newSize) {
        return Match::kOther;
    }
    // This very file, whatever number its device has now: what lies past the old end goes when
    // it is rolled back, whatever it is (a power cut may leave stale blocks there). Where that
    // cannot be known (no birth time, no identity of its file system both know), it is judged
    // by its bytes as a copy is: another file system's file of that inode is no proof of it.
    FileIdentity now;
    const bool self = contents.identified &&
                      disk.Identify(Disk::File::kRecording, descriptor, now) &&
                      now.KnownSameFile(contents.recording);
    const uint8_t* body = contents.body.data();
    // Past the old end, a torn extension leaves zeros: between the ranges, and where the bytes
    // of a range did not arrive. Bytes up to `judged` are judged.
    uint64_t judged = contents.oldSize;
    Match match = Match::kThis;
    for (const Range& range : contents.ranges) {
        if (range.marked) {
            // Its version byte may hold the mark: the save or its roll-back was cut meanwhile.
            const uint8_t* before = body + range.before;
            const uint8_t* after = body + range.after;
            match = BytesAre(disk, descriptor, range.offset, kMarkAt, before, after, false, error);
            if (match == Match::kThis) {
                match = BytesAre(disk, descriptor, range.offset + kMarkAt, 1, before + kMarkAt,
                                 after + kMarkAt, false, error, kMarkByte);
            }
            if (match == Match::kThis) {
                match = BytesAre(disk, descriptor, range.offset + kMarkAt + 1,
                                 range.length - kMarkAt - 1, before + kMarkAt + 1,
                                 after + kMarkAt + 1, false, error);
            }
        } else if (contents.BelowOldEnd(range)) {
            match = BytesAre(disk, descriptor, range.offset, range.length, body + range.before,
                             body + range.after, false, error);
        } else if (!self) {
            const uint64_t gapEnd = std::min(range.offset, size);
            const uint64_t end = std::min(range.offset + range.length, size);
            match = BytesAre(disk, descriptor, judged, gapEnd > judged ? gapEnd - judged : 0,
                             nullptr, nullptr, true, error);
            if (match == Match::kThis && end > range.offset) {
                match = BytesAre(disk, descriptor, range.offset, end - range.offset, nullptr,
                                 body + range.after, true, error);
            }
            judged = range.offset + range.length;
        }
        if (match != Match::kThis) {
            return match;
        }
    }
    return self ? Match::kThis
                : BytesAre(disk, descriptor, judged, size > judged ? size - judged : 0, nullptr,
                           nullptr, true, error);
}

Match Untouched(Disk& disk, int descriptor, const Contents& contents, int& error) {
    uint64_t size = 0;
    if (SizeOf(descriptor, size, error) != Match::kThis) {
        return Match::kUnreadable;
    }
    if (size != contents.oldSize) {
        return Match::kOther;
    }
    for (const Range& range : contents.ranges) {
        if (contents.BelowOldEnd(range)) {
            const Match match =
                BytesAre(disk, descriptor, range.offset, range.length,
                         contents.body.data() + range.before, nullptr, false, error);
            if (match != Match::kThis) {
                return match;
            }
        }
    }
    return Match::kThis;
}

}  // namespace HdfJournal
