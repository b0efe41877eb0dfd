#include "recording/edit/HdfJournal.h"

#include "platform/Descriptor.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "recording/guard/HdfFileBytes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace HdfJournal {

namespace {

// A journal: a header, then per range its offset, its length and the recording's bytes there
// before the edit, then a checksum over all of that. Integers are 64-bit little-endian words.
constexpr char kMagic[8] = {'K', 'o', 'r', 'v', 'J', 'r', 'n', 'l'};
constexpr uint64_t kVersion = 1;
constexpr size_t kVersionAt = 8;
constexpr size_t kOldSizeAt = 16;
constexpr size_t kFingerprintAt = 24;
constexpr size_t kRangesAt = 32;
constexpr size_t kOldBytesAt = 40;
constexpr size_t kHeaderBytes = 48;
constexpr size_t kRangeBytes = 16;
constexpr size_t kChecksumBytes = 8;
// The most a journal of ours holds: an edit's kept bytes in runs that never touch.
constexpr uint64_t kMaxJournalBytes = kHeaderBytes + HdfWrittenBytes::kMaxBytes +
                                      (HdfWrittenBytes::kMaxBytes / 2 + 1) * kRangeBytes +
                                      kChecksumBytes;
// The bytes of the recording that tell it from another file of its name: windows spread over
// it, outside the ranges an edit changes.
constexpr uint64_t kWindows = 16;
constexpr uint64_t kWindowBytes = 256;

std::mutex g_hook;
std::function<int()> g_beforeStep;  // guarded by g_hook

struct Range {
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t at = 0;  // where its old bytes lie in the journal's bytes
};

struct Journal {
    uint64_t oldSize = 0;
    uint64_t fingerprint = 0;
    std::vector<Range> ranges;
    std::vector<uint8_t> bytes;  // as on disk
};

// FNV-1a, 64 bits: a cut or torn journal is told from a whole one.
uint64_t Mix(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}
constexpr uint64_t kMixStart = 1469598103934665603ull;

void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t Get(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

// Each step that changes or syncs the disk first asks the test seam; false with errno set when
// it failed.
bool Step() {
    std::function<int()> step;
    {
        std::lock_guard<std::mutex> lock(g_hook);
        step = g_beforeStep;
    }
    const int injected = step ? step() : 0;
    if (injected != 0) {
        errno = injected;
        return false;
    }
    return true;
}

bool WriteAt(int descriptor, const uint8_t* data, uint64_t size, uint64_t at) {
    if (!Step()) {
        return false;
    }
    while (size > 0) {
        const ssize_t wrote = ::pwrite(descriptor, data, size, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = EIO;
            }
            return false;
        }
        data += wrote;
        size -= static_cast<uint64_t>(wrote);
        at += static_cast<uint64_t>(wrote);
    }
    return true;
}

bool Sync(int descriptor) {
    return Step() && ::fsync(descriptor) == 0;
}

bool Resize(int descriptor, uint64_t size) {
    return Step() && ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

// The folder a recording lies in, and its journal's name there.
class Place {
public:
    // Found by the name the kernel has for the recording now, which must name the very file.
    Place(int descriptor, const struct stat& recording) {
        char link[PATH_MAX + 1];
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        const ssize_t length = ::readlink(self.c_str(), link, PATH_MAX);
        if (length <= 0 || length >= PATH_MAX || link[0] != '/') {
            return;
        }
        const std::string path(link, static_cast<size_t>(length));
        const size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        m_journal = name + kSuffix;
        if (name.empty() || m_journal.size() > NAME_MAX) {
            return;
        }
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat there {};
        if (m_folder >= 0 && (::fstatat(m_folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                              !S_ISREG(there.st_mode) || there.st_dev != recording.st_dev ||
                              there.st_ino != recording.st_ino)) {
            ::close(m_folder);
            m_folder = -1;
        }
    }
    ~Place() {
        if (m_folder >= 0) {
            ::close(m_folder);
        }
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    bool Found() const { return m_folder >= 0; }
    int Folder() const { return m_folder; }
    const char* Journal() const { return m_journal.c_str(); }

    // The folder's entries reach the disk.
    bool SyncFolder() const {
        const Descriptor listing(::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return listing.IsOpen() && Sync(listing.Get());
    }
    bool RemoveJournal() const {
        return Step() && ::unlinkat(m_folder, m_journal.c_str(), 0) == 0 && SyncFolder();
    }

private:
    int m_folder = -1;
    std::string m_journal;
};

// Commits and recoveries of one recording in this process, one at a time.
class Turn {
public:
    explicit Turn(const struct stat& recording) : m_file(recording.st_dev, recording.st_ino) {
        std::unique_lock<std::mutex> lock(Mutex());
        Ended().wait(lock, [this] { return Busy().count(m_file) == 0; });
        Busy().insert(m_file);
    }
    ~Turn() {
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Busy().erase(m_file);
        }
        Ended().notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::condition_variable& Ended() {
        static std::condition_variable ended;
        return ended;
    }
    // guarded by Mutex()
    static std::set<std::pair<dev_t, ino_t>>& Busy() {
        static std::set<std::pair<dev_t, ino_t>> busy;
        return busy;
    }

    std::pair<dev_t, ino_t> m_file;
};

// An exclusive flock on the recording for one scope.
class Lock {
public:
    explicit Lock(int descriptor) : m_descriptor(descriptor) {
        m_held = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        m_busy = !m_held && errno == EWOULDBLOCK;
        // No flock where the file system has none: the turns in this process still hold.
        m_held = m_held || errno == ENOSYS || errno == ENOLCK;
    }
    ~Lock() {
        if (m_held) {
            ::flock(m_descriptor, LOCK_UN);
        }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return m_held; }
    bool Busy() const { return m_busy; }

private:
    int m_descriptor;
    bool m_held = false;
    bool m_busy = false;
};

// Whether the byte at `at` lies in one of the ranges (sorted, apart).
bool InRanges(const std::vector<Range>& ranges, uint64_t at) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), at,
                                  [](uint64_t a, const Range& r) { return a < r.offset; });
    return after != ranges.begin() && at < std::prev(after)->offset + std::prev(after)->length;
}

// The recording's bytes below `size` that no range covers, sampled; false when unreadable.
bool Fingerprint(int descriptor, uint64_t size, const std::vector<Range>& ranges,
                 uint64_t& fingerprint) {
    fingerprint = Mix(kMixStart, reinterpret_cast<const uint8_t*>(&size), sizeof size);
    uint8_t window[kWindowBytes];
    for (uint64_t k = 0; k < kWindows && size > 0; ++k) {
        const uint64_t at = size / kWindows * k;
        const uint64_t length = std::min<uint64_t>(kWindowBytes, size - at);
        if (!HdfReadAt(descriptor, at, length, window)) {
            return false;
        }
        for (uint64_t i = 0; i < length; ++i) {
            if (!InRanges(ranges, at + i)) {
                fingerprint = Mix(fingerprint, window + i, 1);
            }
        }
    }
    return true;
}

// The journal of an edit of the recording readable through `descriptor`, `size` bytes long:
// every run's part below that size with the bytes it replaces.
bool Make(int descriptor, uint64_t size, const HdfWrittenBytes& written, Journal& journal) {
    journal.oldSize = size;
    size_t bytes = kHeaderBytes;
    for (const auto& [offset, run] : written.Runs()) {
        if (offset < size) {
            const uint64_t length = std::min<uint64_t>(run.size(), size - offset);
            journal.ranges.push_back({offset, length, bytes + kRangeBytes});
            bytes += kRangeBytes + length;
        }
    }
    journal.bytes.assign(bytes + kChecksumBytes, 0);
    std::memcpy(journal.bytes.data(), kMagic, sizeof kMagic);
    Put(journal.bytes, kVersionAt, kVersion);
    Put(journal.bytes, kOldSizeAt, size);
    Put(journal.bytes, kRangesAt, journal.ranges.size());
    uint64_t old = 0;
    for (const Range& range : journal.ranges) {
        Put(journal.bytes, range.at - kRangeBytes, range.offset);
        Put(journal.bytes, range.at - 8, range.length);
        if (!HdfReadAt(descriptor, range.offset, range.length, journal.bytes.data() + range.at)) {
            return false;
        }
        old += range.length;
    }
    Put(journal.bytes, kOldBytesAt, old);
    if (!Fingerprint(descriptor, size, journal.ranges, journal.fingerprint)) {
        return false;
    }
    Put(journal.bytes, kFingerprintAt, journal.fingerprint);
    const size_t sealed = journal.bytes.size() - kChecksumBytes;
    Put(journal.bytes, sealed, Mix(kMixStart, journal.bytes.data(), sealed));
    return true;
}

enum class Found {
    kForeign,  // no journal of ours: left alone
    kCut,      // ours, cut while it was written: the recording was not touched yet
    kWhole,
};

Found Read(std::vector<uint8_t> bytes, Journal& journal) {
    if (!bytes.empty() &&
        std::memcmp(bytes.data(), kMagic, std::min(bytes.size(), sizeof kMagic)) != 0) {
        return Found::kForeign;
    }
    if (bytes.size() < kHeaderBytes + kChecksumBytes) {
        return Found::kCut;
    }
    if (Get(bytes, kVersionAt) != kVersion) {
        return Found::kForeign;
    }
    const size_t sealed = bytes.size() - kChecksumBytes;
    if (Get(bytes, sealed) != Mix(kMixStart, bytes.data(), sealed)) {
        return Found::kCut;
    }
    // Whole as written: it must hold what a commit writes, or it is not ours.
    journal.oldSize = Get(bytes, kOldSizeAt);
    journal.fingerprint = Get(bytes, kFingerprintAt);
    const uint64_t count = Get(bytes, kRangesAt);
    uint64_t old = 0;
    size_t at = kHeaderBytes;
    for (uint64_t i = 0; i < count; ++i) {
        if (sealed - at < kRangeBytes) {
            return Found::kForeign;
        }
        const Range range{Get(bytes, at), Get(bytes, at + 8), at + kRangeBytes};
        const uint64_t from = journal.ranges.empty()
                                  ? 0
                                  : journal.ranges.back().offset + journal.ranges.back().length;
        if (range.length == 0 || range.length > sealed - range.at || range.offset < from ||
            range.offset > journal.oldSize || range.length > journal.oldSize - range.offset) {
            return Found::kForeign;
        }
        journal.ranges.push_back(range);
        old += range.length;
        at = range.at + range.length;
    }
    if (at != sealed || old != Get(bytes, kOldBytesAt)) {
        return Found::kForeign;
    }
    journal.bytes = std::move(bytes);
    return Found::kWhole;
}

// The recording as it was before the edit, then the journal gone; false leaves the journal.
bool RollBack(int descriptor, const Place& place, const Journal& journal) {
    for (const Range& range : journal.ranges) {
        if (!WriteAt(descriptor, journal.bytes.data() + range.at, range.length, range.offset)) {
            return false;
        }
    }
    return Resize(descriptor, journal.oldSize) && Sync(descriptor) && place.RemoveJournal();
}

Outcome Failed(Outcome::Kind kind = Outcome::Kind::kFailed, const std::string& why = "") {
    Outcome outcome;
    outcome.kind = kind;
    outcome.why = kind == Outcome::Kind::kFailed && why.empty() ? std::strerror(errno) : why;
    return outcome;
}

}  // namespace

bool Recover(int descriptor, std::string* why) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0 || !S_ISREG(recording.st_mode)) {
        return true;  // the open fails on its own
    }
    const Turn turn(recording);
    const Place place(descriptor, recording);
    struct stat found {};
    if (!place.Found() ||
        ::fstatat(place.Folder(), place.Journal(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(found.st_mode)) {
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const Descriptor writable(::open(self.c_str(), O_RDWR | flags));
    const Descriptor readable(writable.IsOpen() ? -1 : ::open(self.c_str(), O_RDONLY | flags));
    const int file = writable.IsOpen() ? writable.Get() : readable.Get();
    if (file < 0) {
        return true;
    }
    const Lock lock(file);
    if (!lock.Held()) {
        if (why != nullptr) {
            *why = lock.Busy() ? kBeingSaved : kNotRolledBack;
        }
        return false;
    }
    const Descriptor kept(::openat(place.Folder(), place.Journal(), O_RDONLY | O_NOFOLLOW | flags));
    struct stat journalFile {};
    if (!kept.IsOpen() || ::fstat(kept.Get(), &journalFile) != 0 || !S_ISREG(journalFile.st_mode) ||
        static_cast<uint64_t>(journalFile.st_size) > kMaxJournalBytes) {
        return true;
    }
    std::vector<uint8_t> bytes;
    Journal journal;
    try {
        bytes.resize(static_cast<size_t>(journalFile.st_size));
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (!HdfReadAt(kept.Get(), 0, bytes.size(), bytes.data())) {
        return true;
    }
    switch (Read(std::move(bytes), journal)) {
        case Found::kForeign:
            return true;
        case Found::kCut:
            place.RemoveJournal();
            return true;
        case Found::kWhole:
            break;
    }
    // A journal left by a recording of this name that is gone belongs to no file here.
    uint64_t fingerprint = 0;
    if (::fstat(file, &recording) != 0 ||
        static_cast<uint64_t>(recording.st_size) < journal.oldSize ||
        !Fingerprint(file, journal.oldSize, journal.ranges, fingerprint) ||
        fingerprint != journal.fingerprint) {
        place.RemoveJournal();
        return true;
    }
    if (writable.IsOpen() && RollBack(writable.Get(), place, journal)) {
        return true;
    }
    if (why != nullptr) {
        *why = kNotRolledBack;
    }
    return false;
}

Outcome Commit(int descriptor, const HdfWrittenBytes& written, uint64_t end, const Judge& judge) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0) {
        return Failed();
    }
    const Turn turn(recording);
    const Lock lock(descriptor);
    if (!lock.Held()) {
        return lock.Busy() ? Failed(Outcome::Kind::kInUse) : Failed();
    }
    if (::fstat(descriptor, &recording) != 0) {
        return Failed();
    }
    const uint64_t size = static_cast<uint64_t>(recording.st_size);
    const auto& runs = written.Runs();
    const uint64_t writtenEnd =
        runs.empty() ? 0 : runs.rbegin()->first + runs.rbegin()->second.size();
    const uint64_t grown = std::max({size, writtenEnd, end});
    if (runs.empty() && grown == size) {
        return Outcome{Outcome::Kind::kSaved, ""};
    }
    Journal journal;
    try {
        if (!Make(descriptor, size, written, journal)) {
            return Failed();
        }
    } catch (const std::bad_alloc&) {
        return Failed(Outcome::Kind::kFailed, std::strerror(ENOMEM));
    }
    const Place place(descriptor, recording);
    if (!place.Found()) {
        return Failed(Outcome::Kind::kFailed, "no journal can be kept beside it");
    }

    // The journal, whole on disk before the recording is touched.
    {
        if (!Step()) {
            return Failed();
        }
        const Descriptor kept(::openat(place.Folder(), place.Journal(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       recording.st_mode & 0666));
        if (!kept.IsOpen()) {
            return errno == EEXIST ? Failed(Outcome::Kind::kFailed,
                                            std::string(place.Journal()) + " is in the way")
                                   : Failed();
        }
        // Piece by piece as a commit cut short may leave it: header, ranges, checksum.
        std::vector<std::pair<size_t, size_t>> pieces = {{0, kHeaderBytes}};
        for (const Range& range : journal.ranges) {
            pieces.emplace_back(range.at - kRangeBytes, kRangeBytes + range.length);
        }
        pieces.emplace_back(journal.bytes.size() - kChecksumBytes, kChecksumBytes);
        for (const auto& [at, length] : pieces) {
            if (!WriteAt(kept.Get(), journal.bytes.data() + at, length, at)) {
                const Outcome failed = Failed();
                place.RemoveJournal();
                return failed;
            }
        }
        if (!Sync(kept.Get()) || !place.SyncFolder()) {
            const Outcome failed = Failed();
            place.RemoveJournal();
            return failed;
        }
    }

    // The recording, then the verdict on it; the journal's removal commits the edit.
    Outcome outcome{Outcome::Kind::kSaved, ""};
    bool whole = true;
    for (const auto& [offset, run] : runs) {
        whole = whole && WriteAt(descriptor, run.data(), run.size(), offset);
    }
    whole = whole && (grown == std::max(size, writtenEnd) || Resize(descriptor, grown)) &&
            Sync(descriptor);
    if (!whole) {
        outcome = Failed();
    } else if (judge) {
        const std::string verdict = judge(descriptor);
        if (!verdict.empty()) {
            outcome = Failed(Outcome::Kind::kRefused, verdict);
        }
    }
    if (outcome.kind == Outcome::Kind::kSaved) {
        if (!Step() || ::unlinkat(place.Folder(), place.Journal(), 0) != 0) {
            outcome = Failed();
        } else {
            // Should this sync fail, a power cut right now could still bring the journal back
            // and roll the edit back: the recording would be whole as before.
            place.SyncFolder();
            return outcome;
        }
    }
    // Left hot where this fails: the next open rolls the recording back.
    RollBack(descriptor, place, journal);
    return outcome;
}

void SetBeforeStep(std::function<int()> step) {
    std::lock_guard<std::mutex> lock(g_hook);
    g_beforeStep = std::move(step);
}

}  // namespace HdfJournal
