#include "recording/edit/HdfJournal.h"

#include "platform/Descriptor.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/UserName.h"
#include "recording/edit/HdfJournalContents.h"
#include "recording/edit/HdfJournalDisk.h"
#include "recording/edit/HdfJournalLocation.h"
#include "recording/edit/HdfWrittenBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace HdfJournal {

namespace {

// ----- Saves and settlements of one recording in this process, one at a time.

class RecordingTurn {
public:
    explicit RecordingTurn(const struct stat& recording)
        : m_file(recording.st_dev, recording.st_ino) {
        std::unique_lock<std::mutex> lock(Mutex());
        Ended().wait(lock, [this] { return Busy().count(m_file) == 0; });
        Busy().insert(m_file);
    }
    ~RecordingTurn() {
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Busy().erase(m_file);
        }
        Ended().notify_all();
    }
    RecordingTurn(const RecordingTurn&) = delete;
    RecordingTurn& operator=(const RecordingTurn&) = delete;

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

// ----- Writing and undoing an edit.

// The edit into the recording [6]: what no structure of it reaches yet first, then its new end,
// then what it reaches; synced.
bool WriteRecording(int descriptor, const Contents& contents) {
    const uint8_t* body = contents.body.data();
    uint64_t end = contents.oldSize;
    bool grown = false;
    for (const Range* range : contents.WriteOrder()) {
        if (!range->fresh && !grown) {
            if (contents.newSize > end &&
                !Resize(DiskStep::File::kRecording, descriptor, contents.newSize)) {
                return false;
            }
            grown = true;
        }
        if (!WriteAt(DiskStep::File::kRecording, descriptor, body + range->after, range->length,
                     range->offset)) {
            return false;
        }
        end = std::max(end, range->offset + range->length);
    }
    if (!grown && contents.newSize > end &&
        !Resize(DiskStep::File::kRecording, descriptor, contents.newSize)) {
        return false;
    }
    return Sync(DiskStep::File::kRecording, descriptor);
}

// The recording as it was before the edit [6][7]: the ranges inside it in the save's order
// backwards, then its old size; synced; then the journal (writable through `journal`) cut and
// gone [8]. False (errno set) leaves the journal as it was.
bool RollBack(int descriptor, const JournalLocation& place, const Contents& contents,
              int journal) {
    const uint8_t* body = contents.body.data();
    const std::vector<const Range*> order = contents.WriteOrder();
    for (auto range = order.rbegin(); range != order.rend(); ++range) {
        if (contents.BelowOldEnd(**range) &&
            !WriteAt(DiskStep::File::kRecording, descriptor, body + (*range)->before,
                     (*range)->length, (*range)->offset)) {
            return false;
        }
    }
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0) {
        return false;
    }
    return (static_cast<uint64_t>(recording.st_size) == contents.oldSize ||
            Resize(DiskStep::File::kRecording, descriptor, contents.oldSize)) &&
           Sync(DiskStep::File::kRecording, descriptor) && place.RemoveJournal(journal);
}

// ----- Reading a journal that is there.

enum class Finding {
    kNothing,    // nothing of its name (any more)
    kUnwritten,  // ours, cut before its header reached the disk [5]: the recording is untouched
    kTorn,       // ours, cut while its header was written [5]: `contents` from its body
    kNotOurs,    // no journal of ours: left alone [4], `why` saying so where it knows whose
    kWhole,      // ours, whole: `contents`
    kDoubtful,   // a doubt: `why` [4]
};

// A file of the journal's name that is certainly none of ours [4]: another user's in a sticky
// folder (the note then says whose), or no regular file. Neither is opened.
bool NoneOfOurs(const JournalLocation& place, const struct stat& recording,
                const struct stat& found, std::string& note) {
    if (Strangers(found, recording, place.FolderStatus())) {
        note = Worded(kStrangersFile, place.Name(), UserName(found.st_uid));
        return true;
    }
    return !S_ISREG(found.st_mode);
}

// The file of the journal's name, opened (into `journal`, read-only) without following a link
// and trusted before anything is read from it [2]; any doubt is one [4].
Finding ReadJournal(const JournalLocation& place, const struct stat& recording, Contents& contents,
                    Descriptor& journal, std::string& why) {
    const std::string& name = place.Name();
    struct stat status {};
    if (place.Exists(&status) && NoneOfOurs(place, recording, status, why)) {
        return Finding::kNotOurs;
    }
    journal = Descriptor(Allowed({DiskStep::Kind::kOpen, DiskStep::File::kJournal})
                             ? ::openat(place.Folder(), name.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                             : -1);
    if (!journal.IsOpen() && errno == ENOENT) {
        return Finding::kNothing;
    }
    if (!journal.IsOpen() && errno == ELOOP) {
        return Finding::kNotOurs;  // made a link since it was looked at
    }
    if (!journal.IsOpen() || ::fstat(journal.Get(), &status) != 0) {
        why = Worded(kUnreadable, name, std::strerror(errno));
        return Finding::kDoubtful;
    }
    if (NoneOfOurs(place, recording, status, why)) {
        return Finding::kNotOurs;  // made so since it was looked at
    }
    // Nothing is read from it before it is trusted [2].
    if (const Distrust distrust = Untrusted(journal.Get(), status, recording, place.FolderStatus());
        distrust.form != nullptr) {
        why = Worded(distrust.form, name, distrust.second);
        return Finding::kDoubtful;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size < kSmallestHeaderBytes) {
        return Finding::kUnwritten;
    }
    const auto unreadable = [&](int error) {
        why = Worded(kUnreadable, name, std::strerror(error != 0 ? error : EIO));
        return Finding::kDoubtful;
    };
    // Past the file's end the header reads as zeros, as a hole does.
    std::vector<uint8_t> header(kHeaderBytes, 0);
    const uint64_t headerBytes = std::min<uint64_t>(size, kHeaderBytes);
    errno = 0;
    if (!Allowed({DiskStep::Kind::kRead, DiskStep::File::kJournal, 0, nullptr, headerBytes}) ||
        !FileIo::ReadAll(journal.Get(), 0, headerBytes, header.data())) {
        return unreadable(errno);
    }
    uint64_t version = 0;
    const HeaderSays said = ReadHeader(header.data(), size, contents, version);
    switch (said) {
        case HeaderSays::kUnwritten:
            return Finding::kUnwritten;
        case HeaderSays::kNotOurs:
            return Finding::kNotOurs;
        case HeaderSays::kOtherVersion:
            why = Worded(kOtherVersion, name, std::to_string(version));
            return Finding::kDoubtful;
        case HeaderSays::kUnfit:
            why = Worded(kUnfit, name);
            return Finding::kDoubtful;
        case HeaderSays::kTorn:
        case HeaderSays::kOurs:
            break;
    }
    try {
        contents.body.resize(BodyBytes(header.data(), contents, size));
    } catch (const std::bad_alloc&) {
        return unreadable(ENOMEM);
    }
    errno = 0;
    if (!Allowed({DiskStep::Kind::kRead, DiskStep::File::kJournal, contents.BodyAt(), nullptr,
                  contents.body.size()}) ||
        !FileIo::ReadAll(journal.Get(), contents.BodyAt(), contents.body.size(),
                         contents.body.data())) {
        return unreadable(errno);
    }
    // A torn header's checksum of the body was cut with it: the body is judged by the
    // recording it must then have left untouched.
    if (said == HeaderSays::kOurs && !DigestHolds(header.data(), contents)) {
        why = Worded(kChecksum, name);
        return Finding::kDoubtful;
    }
    if (!ParseBody(contents)) {
        why = Worded(said == HeaderSays::kTorn ? kChecksum : kNoJournalBody, name);
        return Finding::kDoubtful;
    }
    return said == HeaderSays::kTorn ? Finding::kTorn : Finding::kWhole;
}

// ----- Writing a journal [1][2][5].

// Why a save cannot make its journal where a file of its name stands: whose it is where only that
// user may remove it [4].
std::string InTheWay(const JournalLocation& place, const struct stat& recording) {
    struct stat found {};
    if (place.Exists(&found) && Strangers(found, recording, place.FolderStatus())) {
        return Worded(kOthersJournalSticky, place.Name(), UserName(found.st_uid));
    }
    return place.Name() + " is in the way";
}

// The journal of `contents` on disk beside the recording, header last, open as `journal` for
// its end [8]; "" when it is, else why not (the journal cut and removed again).
std::string WriteJournal(const JournalLocation& place, const struct stat& recording,
                         const Contents& contents, Descriptor& journal) {
    if (!Allowed({DiskStep::Kind::kCreate, DiskStep::File::kJournal})) {
        return std::strerror(errno);
    }
    journal = Descriptor(::openat(place.Folder(), place.Name().c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!journal.IsOpen()) {
        return errno == EEXIST ? InTheWay(place, recording) : std::strerror(errno);
    }
    std::string failed;
    // Nobody but its owner may read or write it [2], whatever the folder's default ACL or the
    // recording's permissions say; root's is the recording owner's, so that the owner's next
    // open trusts it.
    struct stat status {};
    if (!OwnerOnlyFile::Make(journal.Get()) ||
        (::geteuid() == 0 && recording.st_uid != 0 &&
         ::fchown(journal.Get(), recording.st_uid, recording.st_gid) != 0) ||
        ::fstat(journal.Get(), &status) != 0) {
        failed = std::strerror(errno);
    } else if (const Distrust distrust =
                   Untrusted(journal.Get(), status, recording, place.FolderStatus());
               distrust.form != nullptr) {
        // Its own next open would refuse it: the recording stays as it is.
        failed = distrust.form == kOthersJournalSticky
                     ? Worded(kNotKeptSticky, place.Name(), distrust.second)
                     : Worded(kNotKept, place.Name());
    } else {
        const std::vector<uint8_t> header = HeaderOf(contents);
        const bool written =
            WriteAt(DiskStep::File::kJournal, journal.Get(), contents.body.data(),
                    contents.body.size(), kHeaderBytes) &&
            Sync(DiskStep::File::kJournal, journal.Get()) &&
            WriteAt(DiskStep::File::kJournal, journal.Get(), header.data(), header.size(), 0) &&
            Sync(DiskStep::File::kJournal, journal.Get()) && place.SyncFolder();
        if (written) {
            return "";
        }
        failed = std::strerror(errno);
    }
    place.RemoveJournal(journal.Get());
    return failed;
}

Outcome Result(Outcome::Kind kind, const std::string& why = "") {
    return Outcome{kind, why};
}

Outcome FailedBy(int error) {
    return Result(Outcome::Kind::kFailed, std::strerror(error));
}

// Step 1 of a save, under the recording's lock: the recording is still the one the edit was made
// from and has one name, and `contents` is its journal. An outcome to give at once (refused, or
// saved with nothing to write), or none to go on.
std::optional<Outcome> Prepare(int descriptor, const Save& save, struct stat& recording,
                               Contents& contents) {
    if (::fstat(descriptor, &recording) != 0) {
        return FailedBy(errno);
    }
    if (recording.st_nlink > 1) {
        return Result(Outcome::Kind::kFailed, kHardLinked);
    }
    const int same = save.sameAsRead ? save.sameAsRead(descriptor) : 0;
    if (same != 0) {
        return same < 0 ? Result(Outcome::Kind::kChanged, kChanged) : FailedBy(same);
    }
    const uint64_t size = static_cast<uint64_t>(recording.st_size);
    const auto& runs = save.written->Runs();
    const uint64_t writtenEnd =
        runs.empty() ? 0 : runs.rbegin()->first + runs.rbegin()->second.size();
    const uint64_t grown = std::max({size, writtenEnd, save.end});
    if (runs.empty() && grown == size) {
        return Result(Outcome::Kind::kSaved);
    }
    Plan plan;
    plan.oldSize = size;
    plan.newSize = grown;
    plan.reach = save.reach;
    plan.lowered = save.reach != 0 && save.end < save.reach;
    if (!IdentityOf(descriptor, plan.recording)) {
        return FailedBy(errno);
    }
    try {
        if (!Compose(descriptor, plan, *save.written, contents)) {
            return FailedBy(errno);
        }
    } catch (const std::bad_alloc&) {
        return FailedBy(ENOMEM);
    }
    return std::nullopt;
}

// Step 5 of a save: the journal, cut to nothing, commits the edit [8]; anything else rolls it
// back.
Outcome Finish(int descriptor, const JournalLocation& place, const Contents& contents,
               int journal, Outcome outcome) {
    if (outcome.kind == Outcome::Kind::kSaved) {
        if (place.RemoveJournal(journal)) {
            return outcome;
        }
        outcome = FailedBy(errno);
    }
    // Left hot where this fails: the next open rolls the recording back.
    RollBack(descriptor, place, contents, journal);
    return outcome;
}

// What settling a recording's journal came to: whether the recording may be opened, why not,
// and what was left alone beside it.
struct Settlement {
    bool mayOpen = true;
    std::string refused;
    std::string left;
};

Settlement Refuse(const std::string& why) {
    return Settlement{false, why, ""};
}

Settlement Leave(const std::string& what) {
    return Settlement{true, "", what};
}

// A file of the journal's name that is none of ours, left with `note` (or the general words).
Settlement LeaveNoneOfOurs(const JournalLocation& place, const std::string& note) {
    return Leave(note.empty() ? Worded(kNotOurs, place.Name()) : note);
}

// A journal that is there, judged under the recording's lock so that no save runs meanwhile:
// rolled back where it is this recording's own, else refused, left or removed [2]-[5].
Settlement Undo(int descriptor, const struct stat& recording, const JournalLocation& place) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const Descriptor writable(::open(self.c_str(), O_RDWR | flags));
    const Descriptor readable(writable.IsOpen() ? -1 : ::open(self.c_str(), O_RDONLY | flags));
    const int file = writable.IsOpen() ? writable.Get() : readable.Get();
    if (file < 0) {
        return Refuse(Worded(kNotOpenedToUndo, place.Name(), std::strerror(errno)));
    }
    // Another program's save holds the lock for a moment: waited out.
    const FileLock lock(file, FileLock::Kind::kExclusive, FileLock::Wait::kBounded);
    if (lock.Got() == FileLock::State::kBusy) {
        return Refuse(kLocked);
    }
    if (!lock.Held()) {
        return Refuse(lock.Got() == FileLock::State::kUnsupported
                          ? Worded(kNoLocks, place.Name())
                          : Worded(kNotLocked, place.Name(), lock.Why()));
    }
    Contents contents;
    Descriptor journal;
    std::string doubt;
    int error = 0;
    switch (ReadJournal(place, recording, contents, journal, doubt)) {
        case Finding::kNothing:
            return Settlement{};
        case Finding::kUnwritten:
            place.RemoveUnwritten();  // the recording was never touched [5]
            return Settlement{};
        case Finding::kTorn:
            switch (Untouched(file, contents, error)) {
                case Match::kThis:
                    place.RemoveUnwritten();  // [5]
                    return Settlement{};
                case Match::kOther:
                    return Refuse(Worded(kChecksum, place.Name()));
                case Match::kUnreadable:
                    return Refuse(Worded(kNotJudged, place.Name(), std::strerror(error)));
            }
            break;
        case Finding::kNotOurs:
            return LeaveNoneOfOurs(place, doubt);
        case Finding::kDoubtful:
            return Refuse(doubt);
        case Finding::kWhole:
            break;
    }
    switch (MatchRecording(file, contents, error)) {
        case Match::kOther:
            return Leave(Worded(kOtherRecordings, place.Name()));
        case Match::kUnreadable:
            return Refuse(Worded(kNotJudged, place.Name(), std::strerror(error)));
        case Match::kThis:
            break;
    }
    // The journal is cut through the open it was read by, opened again for writing [8].
    const Descriptor cuttable(
        writable.IsOpen()
            ? ::open(("/proc/self/fd/" + std::to_string(journal.Get())).c_str(),
                     O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
            : -1);
    if (!cuttable.IsOpen()) {
        return Refuse(kNotRolledBack);
    }
    if (!RollBack(file, place, contents, cuttable.Get())) {
        return Refuse(Worded(kUndoFailed, std::strerror(errno)));
    }
    return Settlement{};
}

Settlement SettleJournal(int descriptor) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0 || !S_ISREG(recording.st_mode)) {
        return Settlement{};  // the open fails on its own
    }
    if (recording.st_nlink == 0) {
        return Settlement{};  // a file of no name has no journal beside it
    }
    const RecordingTurn turn(recording);
    const JournalLocation place(descriptor, recording);
    if (!place.Problem().empty()) {
        return Refuse(place.Problem());
    }
    if (!place.Usable()) {
        return Settlement{};  // no journal can lie beside it
    }
    struct stat found {};
    if (!place.Exists(&found)) {
        return errno == ENOENT ? Settlement{}
                               : Refuse(Worded(kNotLookedAt, place.Name(), std::strerror(errno)));
    }
    // What is certainly none of ours is left without waiting for the recording's lock.
    if (std::string note; NoneOfOurs(place, recording, found, note)) {
        return LeaveNoneOfOurs(place, note);
    }
    return Undo(descriptor, recording, place);
}

}  // namespace

std::string Worded(const char* form, const std::string& first, const std::string& second) {
    std::string worded;
    for (const char* at = form; *at != '\0'; ++at) {
        if (at[0] == '%' && (at[1] == '1' || at[1] == '2')) {
            worded += at[1] == '1' ? first : second;
            ++at;
        } else {
            worded += *at;
        }
    }
    return worded;
}

bool Settle(int descriptor, std::string* why, std::string* note) {
    const Settlement settled = SettleJournal(descriptor);
    if (why != nullptr) {
        *why = settled.refused;
    }
    if (note != nullptr) {
        *note = settled.left;
    }
    return settled.mayOpen;
}

Outcome Commit(int descriptor, const Save& save) {
    struct stat recording {};
    if (save.written == nullptr || ::fstat(descriptor, &recording) != 0) {
        return FailedBy(save.written == nullptr ? EINVAL : errno);
    }
    const RecordingTurn turn(recording);
    // [1] The caller's lock: required, neither taken nor released here.
    if (!FileLock::Holds(descriptor, FileLock::Kind::kExclusive)) {
        return Result(Outcome::Kind::kFailed, kNotLockedToSave);
    }
    // 1. Still the recording the edit was made from, of one name; the journal of the edit.
    Contents contents;
    if (const std::optional<Outcome> early = Prepare(descriptor, save, recording, contents)) {
        return *early;
    }
    const JournalLocation place(descriptor, recording);
    if (!place.Usable()) {
        return Result(Outcome::Kind::kFailed, "no journal can be kept beside it");
    }
    // 2. The journal, whole on disk with its name before the recording is touched [1][2][5].
    Descriptor journal;
    if (const std::string unjournaled = WriteJournal(place, recording, contents, journal);
        !unjournaled.empty()) {
        return Result(Outcome::Kind::kFailed, unjournaled);
    }
    // 3. The recording [6]; 4. judged.
    Outcome outcome = Result(Outcome::Kind::kSaved);
    if (!WriteRecording(descriptor, contents)) {
        outcome = FailedBy(errno);
    } else if (const std::string verdict = save.judge ? save.judge(descriptor) : "";
               !verdict.empty()) {
        outcome = Result(Outcome::Kind::kRefused, verdict);
    }
    // 5. Committed, or rolled back [6][7][8].
    return Finish(descriptor, place, contents, journal.Get(), outcome);
}

}  // namespace HdfJournal
