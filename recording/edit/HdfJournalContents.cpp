#include "recording/edit/HdfJournalContents.h"

#include "platform/Sha256.h"
#include "recording/edit/HdfJournalDisk.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "recording/guard/HdfFileBytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace HdfJournal {

namespace {

constexpr char kMagic[8] = {'K', 'o', 'r', 'v', 'J', 'r', 'n', 'l'};
constexpr uint64_t kVersion = 2;
constexpr size_t kVersionAt = 8;
constexpr size_t kOldSizeAt = 16;
constexpr size_t kNewSizeAt = 24;
constexpr size_t kBodyBytesAt = 32;
constexpr size_t kDigestAt = 40;
constexpr size_t kRangeBytes = 16;
// The most an edit grows a recording by: what it writes past the end, and the library's room
// after it.
constexpr uint64_t kMaxGrowth = 2 * HdfWrittenBytes::kMaxBytes;
// The largest body of ours: an edit's bytes twice (before and after), in runs that never touch,
// one of them cut at the old size.
constexpr uint64_t kMaxBodyBytes =
    8 + (HdfWrittenBytes::kMaxBytes / 2 + 2) * kRangeBytes + 2 * HdfWrittenBytes::kMaxBytes;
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

uint64_t DigestWord(const std::vector<uint8_t>& body) {
    return Get(Sha256::Of(body.data(), body.size()).data());
}

// Whether each byte of [offset, offset + length) of the recording is the one `before` or `after`
// has there (either may be absent), or zero where `zero` allows it.
Match Holds(int descriptor, uint64_t offset, uint64_t length, const uint8_t* before,
            const uint8_t* after, bool zero, int& error) {
    std::vector<uint8_t> there;
    for (uint64_t done = 0; done < length;) {
        const uint64_t count = std::min(kCompareBytes, length - done);
        there.resize(count);
        errno = 0;
        if (!Allowed({DiskStep::Kind::kRead, DiskStep::File::kRecording, offset + done, nullptr,
                      count}) ||
            !HdfReadAt(descriptor, offset + done, count, there.data())) {
            error = errno != 0 ? errno : EIO;
            return Match::kUnreadable;
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t byte = there[i];
            if (!(zero && byte == 0) && (before == nullptr || byte != before[done + i]) &&
                (after == nullptr || byte != after[done + i])) {
                return Match::kOther;
            }
        }
        done += count;
    }
    return Match::kThis;
}

}  // namespace

bool Compose(int descriptor, uint64_t oldSize, uint64_t newSize, const HdfWrittenBytes& written,
             Contents& contents) {
    if (newSize < oldSize || newSize - oldSize > kMaxGrowth) {
        errno = EFBIG;
        return false;
    }
    contents.oldSize = oldSize;
    contents.newSize = newSize;
    size_t bytes = 8;
    for (const auto& [offset, run] : written.Runs()) {
        // Each range lies wholly below the old size or wholly past it.
        const uint64_t end = offset + run.size();
        const uint64_t cut = offset < oldSize && end > oldSize ? oldSize : end;
        for (uint64_t from = offset, to = cut; from < end; from = to, to = end) {
            Range range{from, to - from, 0, 0};
            bytes += kRangeBytes;
            if (range.offset < oldSize) {
                range.before = bytes;
                bytes += range.length;
            }
            range.after = bytes;
            bytes += range.length;
            contents.ranges.push_back(range);
        }
    }
    contents.body.assign(bytes, 0);
    uint8_t* body = contents.body.data();
    Put(body, contents.ranges.size());
    for (const Range& range : contents.ranges) {
        const bool below = contents.BelowOldEnd(range);
        const size_t at = (below ? range.before : range.after) - kRangeBytes;
        Put(body + at, range.offset);
        Put(body + at + 8, range.length);
        errno = 0;
        if (below && !HdfReadAt(descriptor, range.offset, range.length, body + range.before)) {
            errno = errno != 0 ? errno : EIO;
            return false;
        }
        written.Patch(range.offset, range.length, body + range.after);
    }
    return true;
}

std::vector<uint8_t> HeaderOf(const Contents& contents) {
    std::vector<uint8_t> header(kHeaderBytes);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    Put(header.data() + kVersionAt, kVersion);
    Put(header.data() + kOldSizeAt, contents.oldSize);
    Put(header.data() + kNewSizeAt, contents.newSize);
    Put(header.data() + kBodyBytesAt, contents.body.size());
    Put(header.data() + kDigestAt, DigestWord(contents.body));
    return header;
}

HeaderSays ReadHeader(const uint8_t* header, uint64_t fileSize, Contents& contents,
                      uint64_t& version) {
    if (std::all_of(header, header + kHeaderBytes, [](uint8_t byte) { return byte == 0; })) {
        return HeaderSays::kUnwritten;
    }
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        fileSize > kHeaderBytes + kMaxBodyBytes) {
        return HeaderSays::kNotOurs;
    }
    version = Get(header + kVersionAt);
    if (version != kVersion) {
        return HeaderSays::kOtherVersion;
    }
    contents.oldSize = Get(header + kOldSizeAt);
    contents.newSize = Get(header + kNewSizeAt);
    return BodyBytes(header) != fileSize - kHeaderBytes || contents.newSize < contents.oldSize ||
                   contents.newSize - contents.oldSize > kMaxGrowth
               ? HeaderSays::kUnfit
               : HeaderSays::kOurs;
}

uint64_t BodyBytes(const uint8_t* header) {
    return Get(header + kBodyBytesAt);
}

bool DigestHolds(const uint8_t* header, const Contents& contents) {
    return DigestWord(contents.body) == Get(header + kDigestAt);
}

bool ParseBody(Contents& contents) {
    const std::vector<uint8_t>& body = contents.body;
    if (body.size() < 8) {
        return false;
    }
    const uint64_t count = Get(body.data());
    size_t at = 8;
    uint64_t from = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (body.size() - at < kRangeBytes) {
            return false;
        }
        Range range{Get(body.data() + at), Get(body.data() + at + 8), 0, 0};
        at += kRangeBytes;
        const bool below = range.offset < contents.oldSize;
        const uint64_t copies = below ? 2 : 1;
        if (range.length == 0 || range.offset < from || range.offset > contents.newSize ||
            range.length > contents.newSize - range.offset ||
            range.length > (body.size() - at) / copies ||
            (below && range.length > contents.oldSize - range.offset)) {
            return false;
        }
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

Match MatchRecording(int descriptor, const Contents& contents, int& error) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0) {
        error = errno;
        return Match::kUnreadable;
    }
    const uint64_t size = static_cast<uint64_t>(recording.st_size);
    if (size < contents.oldSize || size > contents.newSize) {
        return Match::kOther;
    }
    const uint8_t* body = contents.body.data();
    // Past the old end, a torn extension leaves zeros: between the ranges, and where the bytes
    // of a range did not arrive. Bytes up to `judged` are judged.
    uint64_t judged = contents.oldSize;
    Match match = Match::kThis;
    for (const Range& range : contents.ranges) {
        if (contents.BelowOldEnd(range)) {
            match = Holds(descriptor, range.offset, range.length, body + range.before,
                          body + range.after, false, error);
        } else {
            const uint64_t gapEnd = std::min(range.offset, size);
            const uint64_t end = std::min(range.offset + range.length, size);
            match = Holds(descriptor, judged, gapEnd > judged ? gapEnd - judged : 0, nullptr,
                          nullptr, true, error);
            if (match == Match::kThis && end > range.offset) {
                match = Holds(descriptor, range.offset, end - range.offset, nullptr,
                              body + range.after, true, error);
            }
            judged = range.offset + range.length;
        }
        if (match != Match::kThis) {
            return match;
        }
    }
    return Holds(descriptor, judged, size > judged ? size - judged : 0, nullptr, nullptr, true,
                 error);
}

}  // namespace HdfJournal
