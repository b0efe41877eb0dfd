#include "recording/edit/HdfJournal.h"

#include "platform/Descriptor.h"
#include "platform/FileLock.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/UserName.h"
#include "recording/edit/HdfJournalContents.h"
#include "recording/edit/HdfJournalFinding.h"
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
#include <tuple>
#include <utility>
#include <vector>

namespace HdfJournal {

namespace {

using File = Disk::File;

// How often an open that holds the recording's shared lock settles a journal found under it
// before it gives up: each round needs another program's save to die in the moment the lock
// was let go.
constexpr int kSharedRounds = 4;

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

// What to say of the place's folder where its file system refused a sync: said the first time
// this process meets that folder so, none after.
Reason FolderNote(const JournalLocation& place) {
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, std::string>> said;  // guarded by mutex
    if (!place.CannotSync()) {
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex);
    const struct stat& folder = place.FolderStatus();
    return said.emplace(folder.st_dev, folder.st_ino, place.FolderPath()).second
               ? Reason::Of<ReasonId::kFolderNotSynced>(place.FolderPath())
               : Reason{};
}

// ----- Writing and undoing an edit.

// The marked range's version byte set to the mark [9].
bool Mark(Disk& disk, int descriptor, const Range& marked) {
    return disk.Write(File::kRecording, descriptor, &kMarkByte, 1, marked.offset + kMarkAt);
}

// `bytes` written over the range; a marked range's first bytes, its version byte among them,
// last and at once, so that the mark goes with the last write [9].
bool WriteRange(Disk& disk, int descriptor, const Range& range, const uint8_t* bytes) {
    if (!range.marked) {
        return disk.Write(File::kRecording, descriptor, bytes, range.length, range.offset);
    }
    const uint64_t head = kMarkAt + 1;
    return disk.Write(File::kRecording, descriptor, bytes + head, range.length - head,
                      range.offset + head) &&
           disk.Write(File::kRecording, descriptor, bytes, head, range.offset);
}

// The edit into the recording [6][9]: what no structure of it reaches yet first, then its new
// end, then (the superblock marked meanwhile, where it is) what it reaches; synced.
bool WriteRecording(Disk& disk, int descriptor, const Contents& contents) {
    const uint8_t* body = contents.body.data();
    const Range* marked = contents.Marked();
    uint64_t end = contents.oldSize;
    bool grown = false;
    for (const Range* range : contents.WriteOrder()) {
        if (!range->fresh && !grown) {
            if (contents.newSize > end &&
                !disk.Resize(File::kRecording, descriptor, contents.newSize)) {
                return false;
            }
            if (marked != nullptr && !Mark(disk, descriptor, *marked)) {
                return false;
            }
            grown = true;
        }
        if (!WriteRange(disk, descriptor, *range, body + range->after)) {
            return false;
        }
        end = std::max(end, range->offset + range->length);
    }
    if (!grown && contents.newSize > end &&
        !disk.Resize(File::kRecording, descriptor, contents.newSize)) {
        return false;
    }
    return disk.Sync(File::kRecording, descriptor);
}

// The recording as it was before the edit [6][7][9]: the ranges inside it in the save's order
// backwards (a marked superblock marked first and given back its bytes once the ranges it
// reaches are), then its old size; synced; then the journal (writable through `journal`) cut
// and gone [8]. False (errno set) leaves the journal whole.
bool RollBack(Disk& disk, int descriptor, const JournalLocation& place, const Contents& contents,
              int journal) {
    const uint8_t* body = contents.body.data();
    const std::vector<const Range*> order = contents.WriteOrder();
    const Range* marked = contents.Marked();
    if (marked != nullptr && !Mark(disk, descriptor, *marked)) {
        return false;
    }
    bool unmarked = marked == nullptr;
    for (auto range = order.rbegin(); range != order.rend(); ++range) {
        if (*range == marked) {
            continue;
        }
        if ((*range)->fresh && !unmarked) {
            if (!WriteRange(disk, descriptor, *marked, body + marked->before)) {
                return false;
            }
            unmarked = true;
        }
        if (contents.BelowOldEnd(**range) &&
            !WriteRange(disk, descriptor, **range, body + (*range)->before)) {
            return false;
        }
    }
    if (!unmarked && !WriteRange(disk, descriptor, *marked, body + marked->before)) {
        return false;
    }
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0) {
        return false;
    }
    // Rolled back and synced, the recording is as before whether the cut reaches the disk or the
    // whole journal comes back.
    return (static_cast<uint64_t>(recording.st_size) == contents.oldSize ||
            disk.Resize(File::kRecording, descriptor, contents.oldSize)) &&
           disk.Sync(File::kRecording, descriptor) &&
           place.RemoveJournal(disk, journal) != JournalLocation::Ended::kWhole;
}

// ----- Writing a journal [1][2][5].

// Why a save cannot make its journal where a file of its name stands: whose it is where only that
// user may remove it [4].
Reason InTheWay(const JournalLocation& place, const struct stat& recording) {
    struct stat found {};
    if (place.Exists(&found) && Strangers(found, recording, place.FolderStatus())) {
        return Reason::Of<ReasonId::kOthersJournalSticky>(place.Name(), UserName(found.st_uid));
    }
    return Reason::Of<ReasonId::kInTheWay>(place.Name());
}

// Why the journal just made would not be trusted by its own next open [2].
Reason NotKept(const JournalLocation& place, const struct stat& journal, const Distrust& distrust) {
    if (distrust.why == Distrust::Why::kOthersSticky) {
        return Reason::Of<ReasonId::kNotKeptSticky>(place.Name(), distrust.other);
    }
    if (distrust.why == Distrust::Why::kMoreNames) {
        const std::string other = place.OtherName(journal);
        return other.empty() ? Reason::Of<ReasonId::kLinkedAsMadeElsewhere>(place.Name())
                             : Reason::Of<ReasonId::kLinkedAsMade>(place.Name(), other);
    }
    return Reason::Of<ReasonId::kNotKept>(place.Name());
}

// The system's words of `error` as a reason.
Reason SystemWords(int error) {
    return Reason::Of<ReasonId::kSystemWords>(std::strerror(error));
}

// Why the recording could not be read to judge its journal.
Reason NotJudged(const JournalLocation& place, int error) {
    return Reason::Of<ReasonId::kNotJudged>(place.Name(), std::strerror(error));
}

// The journal of `contents` on disk beside the recording, header last, open as `journal` for
// its end [8]; no reason when it is, else why not (the journal cut and removed again).
Reason WriteJournal(Disk& disk, const JournalLocation& place, const struct stat& recording,
                    const Contents& contents, Descriptor& journal) {
    journal = Descriptor(disk.Create(place.Folder(), place.Name()));
    if (!journal.IsOpen()) {
        return errno == EEXIST ? InTheWay(place, recording) : SystemWords(errno);
    }
    Reason failed;
    // Nobody but its owner may read or write it [2], whatever the folder's default ACL or the
    // recording's permissions say; root's is the recording owner's, so that the owner's next
    // open trusts it.
    struct stat status {};
    if (!OwnerOnlyFile::Make(journal.Get()) ||
        (::geteuid() == 0 && recording.st_uid != 0 &&
         ::fchown(journal.Get(), recording.st_uid, recording.st_gid) != 0) ||
        ::fstat(journal.Get(), &status) != 0) {
        failed = SystemWords(errno);
    } else if (const Distrust distrust =
                   Untrusted(journal.Get(), status, recording, place.FolderStatus());
               !distrust.Trusted()) {
        // Its own next open would refuse it: the recording stays as it is.
        failed = NotKept(place, status, distrust);
    } else {
        const std::vector<uint8_t> header = HeaderOf(contents);
        const bool written =
            disk.Write(File::kJournal, journal.Get(), contents.body.data(), contents.body.size(),
                       kHeaderBytes) &&
            disk.Sync(File::kJournal, journal.Get()) &&
            disk.Write(File::kJournal, journal.Get(), header.data(), header.size(), 0) &&
            disk.Sync(File::kJournal, journal.Get()) && place.SyncFolder(disk);
        if (written) {
            return {};
        }
        failed = SystemWords(errno);
    }
    place.RemoveJournal(disk, journal.Get());
    return failed;
}

Outcome Result(Outcome::Kind kind, const Reason& why = {}) {
    return Outcome{kind, why, {}};
}

Outcome FailedBy(int error) {
    return Result(Outcome::Kind::kFailed, SystemWords(error));
}

// Step 1 of a save, under the recording's lock: the recording is still the one the edit was made
// from and has one name, and `contents` is its journal. An outcome to give at once (refused, or
// saved with nothing to write), or none to go on.
// What a save is of.
enum class Saving { kEdit, kCheckpoint };

std::optional<Outcome> Prepare(Disk& disk, int descriptor, const Save& save, Saving saving,
                               struct stat& recording, Contents& contents) {
    const bool checkpoint = saving == Saving::kCheckpoint;
    if (::fstat(descriptor, &recording) != 0) {
        return FailedBy(errno);
    }
    // A recording being written keeps its frames whatever names it was given meanwhile.
    if (recording.st_nlink > 1 && !checkpoint) {
        return Result(Outcome::Kind::kFailed, Reason::Of<ReasonId::kHardLinked>());
    }
    const int same = save.sameAsRead ? save.sameAsRead(descriptor) : 0;
    if (same != 0) {
        return same < 0 ? Result(Outcome::Kind::kChanged, Reason::Of<ReasonId::kChanged>())
                        : FailedBy(same);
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
    plan.marked = checkpoint;
    if (!disk.Identify(File::kRecording, descriptor, plan.recording)) {
        return FailedBy(errno != 0 ? errno : EINVAL);
    }
    try {
        if (!Compose(disk, descriptor, plan, *save.written, contents)) {
            return FailedBy(errno);
        }
    } catch (const std::bad_alloc&) {
        return FailedBy(ENOMEM);
    }
    return std::nullopt;
}

// Step 5 of a save: the journal, cut to nothing and that on the disk, commits the edit [8];
// anything before the cut rolls it back.
Outcome Finish(Disk& disk, int descriptor, const JournalLocation& place, const Contents& contents,
               int journal, Outcome outcome) {
    if (outcome.kind == Outcome::Kind::kSaved) {
        switch (place.RemoveJournal(disk, journal)) {
            case JournalLocation::Ended::kCut:
                return outcome;
            case JournalLocation::Ended::kCutUnsynced:
                return Result(Outcome::Kind::kUnconfirmed, Reason::Of<ReasonId::kCutNotSynced>(
                                                               place.Name(), std::strerror(errno)));
            case JournalLocation::Ended::kWhole:
                outcome = FailedBy(errno);
                break;
        }
    }
    // Left hot where this fails: the next open rolls the recording back.
    outcome.hot = !RollBack(disk, descriptor, place, contents, journal);
    return outcome;
}

// What settling a recording's journal came to: whether the recording may be opened, why not,
// and what was left alone beside it; where it was only judged, whether it must be acted on.
struct Settlement {
    bool mayOpen = true;
    Reason refused;
    Reason left;
    bool act = false;
    bool inert = false;  // what must be acted on never reached the recording, or is saved
};

Settlement Refuse(const Reason& why) {
    return Settlement{false, why, {}, false, false};
}

Settlement Leave(const Reason& what) {
    return Settlement{true, {}, what, false, false};
}

// Judged only: what lies there must be acted on under an exclusive lock; `inert` where it is a
// journal that can never be applied, which only needs removing.
Settlement ToAct(bool inert) {
    return Settlement{true, {}, {}, true, inert};
}

// What a settlement that removed or rolled back a journal says: at most that its folder cannot
// be synced.
Settlement Settled(const JournalLocation& place) {
    return Leave(FolderNote(place));
}

// A file of the journal's name that is none of ours, left with `note` (or the general words).
Settlement LeaveNoneOfOurs(const JournalLocation& place, const Reason& note) {
    return Leave(note.Empty() ? Reason::Of<ReasonId::kNotOurs>(place.Name()) : note);
}

// How a settlement meets the recording: under a lock that keeps saves out, through `file`.
struct Meeting {
    int file = -1;
    bool writable = false;   // `file` may write the recording, under its exclusive lock
    bool judgeOnly = false;  // under a shared lock: nothing is changed, only said (act)
};

// A journal that is there, judged under the recording's lock so that no save runs meanwhile:
// rolled back where it is this recording's own, else refused, left or removed [2]-[5].
Settlement Undo(Disk& disk, const Meeting& meeting, const struct stat& recording,
                const JournalLocation& place) {
    const int file = meeting.file;
    Contents contents;
    Descriptor journal;
    Reason doubt;
    const Finding finding = ReadJournal(disk, place, recording, contents, journal, doubt);
    int error = 0;
    switch (finding) {
        case Finding::kNothing:
            return Settlement{};
        case Finding::kUnwritten:
            if (meeting.judgeOnly) {
                return ToAct(true);
            }
            place.RemoveInert(disk);  // the recording was never touched [5], or is saved [8]
            return Settled(place);
        case Finding::kTorn:
            switch (Untouched(disk, file, contents, error)) {
                case Match::kThis:
                    if (meeting.judgeOnly) {
                        return ToAct(true);
                    }
                    place.RemoveInert(disk);  // [5]
                    return Settled(place);
                case Match::kOther:
                    return Refuse(Reason::Of<ReasonId::kChecksum>(place.Name()));
                case Match::kUnreadable:
                    return Refuse(NotJudged(place, error));
            }
            break;
        case Finding::kNotOurs:
            return LeaveNoneOfOurs(place, doubt);
        case Finding::kDoubtful:
            return Refuse(doubt);
        case Finding::kWhole:
            break;
    }
    switch (MatchRecording(disk, file, contents, error)) {
        case Match::kOther:
            return Leave(Reason::Of<ReasonId::kOtherRecordings>(place.Name()));
        case Match::kUnreadable:
            return Refuse(NotJudged(place, error));
        case Match::kThis:
            break;
    }
    if (meeting.judgeOnly) {
        return ToAct(false);
    }
    // The journal is cut through an open of the very file it was read by [8].
    const Descriptor cuttable(meeting.writable ? OpenToCut(place, journal.Get()) : -1);
    if (!cuttable.IsOpen()) {
        return Refuse(Reason::Of<ReasonId::kNotRolledBack>());
    }
    if (!RollBack(disk, file, place, contents, cuttable.Get())) {
        return Refuse(Reason::Of<ReasonId::kUndoFailed>(std::strerror(errno)));
    }
    return Settled(place);
}

// How a settlement takes the recording's lock.
enum class Lock {
    kOwn,      // an exclusive one, on an open of its own, waited for a moment
    kHeld,     // its caller's exclusive one (`held`)
    kShared,   // its caller's shared one, through the descriptor: judged only
    kWriting,  // the recording's own writer's, through the descriptor, which may write it
};

// The journal of the recording of status `recording` behind `descriptor` settled, its lock taken
// as `how` says; the recording's turn taken by the caller.
Settlement SettleInTurn(Disk& disk, int descriptor, const struct stat& recording, Lock how,
                        const FileLock::Policy& locks, const FileLock* held) {
    const JournalLocation place(descriptor, recording);
    if (!place.Problem().Empty()) {
        return Refuse(place.Problem());
    }
    if (!place.Usable()) {
        return Settlement{};  // no journal can lie beside it
    }
    struct stat found {};
    if (!place.Exists(&found)) {
        return errno == ENOENT
                   ? Settlement{}
                   : Refuse(Reason::Of<ReasonId::kNotLookedAt>(place.Name(), std::strerror(errno)));
    }
    // What is certainly none of ours is left without waiting for the recording's lock.
    if (Reason note; NoneOfOurs(place, recording, found, note)) {
        return LeaveNoneOfOurs(place, note);
    }
    if (how == Lock::kHeld) {
        const int flags = ::fcntl(held->Descriptor(), F_GETFL);
        return Undo(disk, {held->Descriptor(), flags >= 0 && (flags & O_ACCMODE) == O_RDWR, false},
                    recording, place);
    }
    if (how == Lock::kShared) {
        return Undo(disk, {descriptor, false, true}, recording, place);
    }
    if (how == Lock::kWriting) {
        return Undo(disk, {descriptor, true, false}, recording, place);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const Descriptor writable(::open(self.c_str(), O_RDWR | flags));
    const Descriptor readable(writable.IsOpen() ? -1 : ::open(self.c_str(), O_RDONLY | flags));
    const int file = writable.IsOpen() ? writable.Get() : readable.Get();
    if (file < 0) {
        return Refuse(Reason::Of<ReasonId::kNotOpenedToUndo>(place.Name(), std::strerror(errno)));
    }
    // Another program's save holds the lock for a moment: waited out.
    const FileLock lock(file, FileLock::Kind::kExclusive, FileLock::Wait::kBounded, locks);
    if (lock.Status() == FileLock::State::kBusy) {
        return Refuse(Reason::Of<ReasonId::kLocked>());
    }
    if (!lock.Held()) {
        return Refuse(lock.Status() == FileLock::State::kUnsupported
                          ? Reason::Of<ReasonId::kNoLocks>(place.Name())
                          : Reason::Of<ReasonId::kNotLocked>(place.Name(), lock.Why()));
    }
    return Undo(disk, {file, writable.IsOpen(), false}, recording, place);
}

// The journal of the recording behind `descriptor` settled, its lock taken as `how` says.
Settlement SettleJournal(Disk& disk, int descriptor, Lock how, const FileLock::Policy& locks,
                         const FileLock* held = nullptr) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0 || !S_ISREG(recording.st_mode)) {
        return Settlement{};  // the open fails on its own
    }
    if (recording.st_nlink == 0) {
        return Settlement{};  // a file of no name has no journal beside it
    }
    const RecordingTurn turn(recording);
    return SettleInTurn(disk, descriptor, recording, how, locks, held);
}

// The settlement handed to the caller: whether the recording may be opened, with why not and
// what was left alone.
bool ReturnSettlement(const Settlement& settled, Reason* why, Reason* note) {
    if (why != nullptr) {
        *why = settled.refused;
    }
    if (note != nullptr) {
        *note = settled.left;
    }
    return settled.mayOpen;
}

// Steps 1 to 5 of a save through `descriptor`, under the recording's turn: an edit's, or a
// checkpoint's [9].
Outcome SaveInTurn(Disk& disk, int descriptor, struct stat& recording, const Save& save,
                   Saving saving) {
    // 1. Still the recording the edit was made from, of one name; the journal of the edit.
    Contents contents;
    if (const std::optional<Outcome> early =
            Prepare(disk, descriptor, save, saving, recording, contents)) {
        return *early;
    }
    const JournalLocation place(descriptor, recording);
    if (!place.Usable()) {
        return Result(Outcome::Kind::kFailed, Reason::Of<ReasonId::kNoJournalPlace>());
    }
    // 2. The journal, whole on disk with its name before the recording is touched [1][2][5].
    Descriptor journal;
    if (const Reason unjournaled = WriteJournal(disk, place, recording, contents, journal);
        !unjournaled.Empty()) {
        Outcome refused = Result(Outcome::Kind::kFailed, unjournaled);
        refused.note = FolderNote(place);
        return refused;
    }
    // 3. The recording [6]; 4. judged.
    Outcome outcome = Result(Outcome::Kind::kSaved);
    if (!WriteRecording(disk, descriptor, contents)) {
        outcome = FailedBy(errno);
    } else if (const Reason verdict = save.judge ? save.judge(descriptor) : Reason{};
               !verdict.Empty()) {
        outcome = Result(Outcome::Kind::kRefused, verdict);
    }
    // 5. Committed, or rolled back [6][7][8].
    outcome = Finish(disk, descriptor, place, contents, journal.Get(), outcome);
    outcome.note = FolderNote(place);
    return outcome;
}

}  // namespace

bool Settle(int descriptor, Reason* why, Reason* note, Disk& disk,
            const FileLock::Policy& locks) {
    return ReturnSettlement(SettleJournal(disk, descriptor, Lock::kOwn, locks), why, note);
}

bool SettleHeld(const FileLock& lock, Reason* why, Reason* note, Disk& disk) {
    if (!lock.HeldAs(FileLock::Kind::kExclusive)) {
        return ReturnSettlement(Refuse(Reason::Of<ReasonId::kNotLockedToSave>()), why, note);
    }
    return ReturnSettlement(SettleJournal(disk, lock.Descriptor(), Lock::kHeld, {}, &lock), why,
                            note);
}

bool SettleShared(int descriptor, FileLock& shared, Reason* why, Reason* note, Disk& disk,
                  const FileLock::Policy& locks) {
    Reason said;
    bool settledInert = false;
    for (int round = 0; round < kSharedRounds; ++round) {
        Settlement judged = SettleJournal(disk, descriptor, Lock::kShared, locks);
        // A journal that can never be applied, found again once settled (one whose removal
        // this user may not make, or another cut as short), asks nothing of a reader.
        if (!judged.act || (judged.inert && settledInert)) {
            judged = judged.act ? Settlement{} : judged;
            judged.left = judged.left.Empty() ? said : judged.left;
            return ReturnSettlement(judged, why, note);
        }
        // Settled under an exclusive lock of its own, the shared one let go meanwhile; then the
        // shared one is taken again and what lies there looked at once more.
        shared = FileLock();
        const Settlement settled = SettleJournal(disk, descriptor, Lock::kOwn, locks);
        if (!settled.mayOpen) {
            return ReturnSettlement(settled, why, note);
        }
        settledInert = judged.inert;
        said = settled.left.Empty() ? said : settled.left;
        shared = FileLock(descriptor, FileLock::Kind::kShared, FileLock::Wait::kBounded, locks);
        if (shared.Status() == FileLock::State::kBusy) {
            return ReturnSettlement(Refuse(Reason::Of<ReasonId::kLocked>()), why, note);
        }
    }
    // Every look found another edit cut short, each rolled back in turn.
    return ReturnSettlement(Refuse(Reason::Of<ReasonId::kCutShortAgain>(kSharedRounds)), why,
                            note);
}

Outcome Commit(const FileLock& lock, const Save& save, Disk& disk) {
    // [1] The caller's lock: required, neither taken nor released here.
    if (!lock.HeldAs(FileLock::Kind::kExclusive)) {
        return Result(Outcome::Kind::kFailed, Reason::Of<ReasonId::kNotLockedToSave>());
    }
    const int descriptor = lock.Descriptor();
    struct stat recording {};
    if (save.written == nullptr || ::fstat(descriptor, &recording) != 0) {
        return FailedBy(save.written == nullptr ? EINVAL : errno);
    }
    const RecordingTurn turn(recording);
    return SaveInTurn(disk, descriptor, recording, save, Saving::kEdit);
}

Reason Unkeepable(int descriptor) {
    struct stat recording {};
    if (::fstat(descriptor, &recording) != 0) {
        return SystemWords(errno);
    }
    const JournalLocation place(descriptor, recording);
    if (!place.Problem().Empty()) {
        return place.Problem();
    }
    if (!place.Usable()) {
        return Reason::Of<ReasonId::kNoJournalPlace>();
    }
    if (place.Exists()) {
        return InTheWay(place, recording);
    }
    return errno == ENOENT ? Reason{}
                           : Reason::Of<ReasonId::kNotLookedAt>(place.Name(), std::strerror(errno));
}

Outcome Checkpoint(int descriptor, const Save& save, Disk& disk) {
    struct stat recording {};
    if (save.written == nullptr || ::fstat(descriptor, &recording) != 0) {
        return FailedBy(save.written == nullptr ? EINVAL : errno);
    }
    const RecordingTurn turn(recording);
    // What an earlier checkpoint left at the journal's name (a journal cut whose cut was not
    // known to be on the disk) goes first.
    if (recording.st_nlink > 0) {
        const Settlement settled =
            SettleInTurn(disk, descriptor, recording, Lock::kWriting, {}, nullptr);
        if (!settled.mayOpen) {
            return Result(Outcome::Kind::kFailed, settled.refused);
        }
    }
    // The frames written since the last checkpoint are on the disk before its journal: a power
    // cut then leaves the recording at least as long as the journal says it was [3].
    if (!disk.Sync(File::kRecording, descriptor)) {
        return FailedBy(errno);
    }
    return SaveInTurn(disk, descriptor, recording, save, Saving::kCheckpoint);
}

}  // namespace HdfJournal
