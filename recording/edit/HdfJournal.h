#pragma once
// Makes an edit of a recording one unit on disk, with a rollback journal beside it
// ("<name>-journal"), and settles an edit cut short before anyone meets the recording.
//
// A save (Commit) runs under its caller's exclusive lock on the recording (a FileLock it holds
// and hands in) and, in this process, the recording's turn. It
//   1. checks that the recording is still the one the edit was made from (its size, the bytes
//      the edit read) and has one name;
//   2. writes the journal: the recording's identity, its size before and after the edit and,
//      for every range the edit writes, the bytes there before and after it. Its body first,
//      synced; then its header (a sector of its own), synced; then its folder;
//   3. writes the recording in the order of [6]; synced;
//   4. has it judged (the server's walk);
//   5. finishes: cuts the journal to nothing and syncs that, which commits the edit, then removes
//      its name and syncs the folder; or, judged unfit or failed on the way, rolls it back.
// Every open of a recording first settles its journal (Settle): one that this very edit wrote
// rolls the recording back; one cut before its header was whole on the disk is removed; one
// proved to be another file's is left alone and said; any other doubt refuses the open and
// keeps it. An open that then waits for the recording's lock looks again once it holds it
// (SettleShared, SettleHeld): a save of another program may have died meanwhile.
// Every step that changes, syncs or reads the disk goes through the Disk handed in.
//
// Invariants, cited where they hold:
//   [1] The recording is written only by a save that holds its lock, and only once its journal,
//       header included, is on disk with its name.
//   [2] A journal is trusted only where the program could have written it for this recording: a
//       regular file, opened without following a link, with one name, owned by the recording's
//       owner or by this process's user (in a sticky folder by the recording's owner alone), and
//       granting nothing to anyone but its owner (no group or other bits, no ACL entry that
//       grants access). A save makes its journal so, and a save by root hands it to the
//       recording's owner, before it writes the recording. Nothing is read from a journal before
//       it is trusted. Its owner opens its own such journal to read and to cut it whatever
//       owner-only mode it has, the rights given for that one open and the mode given back
//       before any step of the disk, so that the journal keeps its mode whatever happens.
//   [3] A journal is applied only to the recording it was written for: the recording's size lies
//       between its sizes before and after the edit, every byte of every range below the old
//       size holds the byte before or the byte after the edit, and past the old end every byte
//       holds the byte after or zero. Where the recording is known to be the very file the
//       journal names (its inode, with a birth time or its file system's own identity that both
//       know and that agree: FileIdentity::KnownSameFile; the device number is no part of it,
//       since the reboot after a power cut may number the device anew), what lies past the old
//       end is not judged: rolling back cuts it off, and after a power cut it may be stale
//       blocks. A copy, with its journal, and a file of which nothing but its inode is known, are
//       judged by their bytes alone.
//   [4] Any doubt refuses the open and keeps the journal. Only a journal proved another file's
//       ([3] fails, or it is none of ours: no regular file, or in a sticky folder, where no save
//       keeps one of anyone else, not the recording owner's) is left alone, and only one cut
//       ([5], [8]) is removed.
//   [5] A journal cut at any point is recognisable: its header is written last, into a sector
//       of its own, so one shorter than a header, whose header is all zeros, or whose header
//       fails its own checksum never reached the recording (torn: removed only once the
//       recording is proved to hold all it held before the edit).
//   [6] A kill between any two writes of a save leaves a recording the HDF5 library reads as it
//       was before or after the edit, wherever the edit changes, below the old end-of-file
//       address, the superblock and at most one other structure (the root's header chunk that
//       holds the changed messages; a chunk only rearranged counts for none). The order:
//       first everything no structure of the recording as it was reaches (at or past its
//       end-of-file address, or past its end), from the lowest up, which no reader of the file
//       as it was meets; then its new end; then the ranges below the old end-of-file address
//       from the lowest up: the superblock first, whose end-of-file address then bounds every
//       structure of both states; or, where the edit lowers that address, the superblock last,
//       once no structure refers past it. A roll-back retraces the same states backwards.
//       Where the edit changes two structures of the recording as it was (a chunk that grows or
//       shrinks in place, messages moved from one chunk to another), no order of whole writes
//       has this property: a reader meets a mixed state until the program's next open rolls it
//       back. So does one after a power cut, when writes reach the disk out of order.
//   [7] A recording never gets shorter than before the edit, and only bytes a journal holds are
//       ever changed.
//   [8] A journal dies with its save: before its name is removed (the edit saved or rolled
//       back), it is cut to nothing through an open of that very file, and that is synced. A
//       copy of it kept under another name (a hard link) is then worthless, however it comes
//       back. An edit is said as saved only once that cut is on the disk; where its sync fails,
//       the name stays, and the next open finds the journal cut (and removes it) or, after a
//       power cut, whole (and rolls the edit back).
//   [9] A checkpoint of a recording being written (Checkpoint) is saved as an edit is, by its
//       writer under its own lock, whatever names the recording has, once the frames written
//       since the last one are synced (a power cut then leaves the recording no shorter than its
//       journal says it was before the checkpoint). Its superblock is written
//       last, and its version byte holds kMarkByte from before the first range inside the
//       recording is written until the superblock is written back in one write, the last; a
//       roll-back marks it first and writes it back last as well. So a kill between any two
//       writes of a checkpoint or its roll-back leaves a file the HDF5 library reads as it was
//       before, as it is after, or not at all ("bad superblock version number") until the next
//       open rolls it back, never one with some structures of each.
// A folder whose file system cannot be synced (FileIo::SyncFolder) is taken as durable as it
// makes its names; that is said once per folder.
// Threading: any thread; saves and settlements of one recording take turns in this process.
#include "platform/FileLock.h"
#include "public/Reason.h"
#include "recording/edit/HdfJournalDisk.h"

#include <cstdint>
#include <functional>
#include <string>

class HdfWrittenBytes;

namespace HdfJournal {

// Appended to the recording's file name.
constexpr const char* kSuffix = "-journal";
// Every reason the journal gives (a refusal of an open or a save, what an open left alone, a
// folder that cannot be synced) is a Reason of its own forms (public/Reasons.inc), "%1" the
// journal's name where the form names it. Anyone who may read a recording may lock it: a lock
// held by another program (a save, a replay) is said as such (kLocked) once a short wait did not
// see it let go.

// Settles an edit cut short of the recording behind `descriptor` (a path descriptor will do),
// under an exclusive lock it takes on an open of its own: true when the recording may be opened,
// else false with the reason in `why`. `note`, when given, says what was left alone (a file of
// the journal's name that is another file's), or that the folder cannot be synced. Nothing to do
// (no journal) costs a readlink and an lstat. Its lock is taken as `locks` says.
bool Settle(int descriptor, Reason* why = nullptr, Reason* note = nullptr,
            Disk& disk = RealDisk(), const FileLock::Policy& locks = FileLock::Policy{});
// The same for an open that holds the shared lock `shared` on the recording open for reading as
// `descriptor`: what lies at the journal's name is judged under that lock, and settled (under an
// exclusive lock taken meanwhile) where it must be. True with `shared` held again; false with
// why, `shared` perhaps let go. A journal that can never be applied (cut short before it was
// whole), found again once settled, is read past: it never reached the recording.
bool SettleShared(int descriptor, FileLock& shared, Reason* why = nullptr, Reason* note = nullptr,
                  Disk& disk = RealDisk(), const FileLock::Policy& locks = FileLock::Policy{});
// The same for an edit that holds the recording's exclusive lock `lock` (through an open that
// may read and write it): settled under that lock.
bool SettleHeld(const FileLock& lock, Reason* why = nullptr, Reason* note = nullptr,
                Disk& disk = RealDisk());

// What the judge of a commit says of the written recording (readable through `descriptor`): no
// reason keeps it, any other is why it is rolled back.
using Judge = std::function<Reason(int descriptor)>;

// One edit to save into the recording.
struct Save {
    const HdfWrittenBytes* written = nullptr;  // every byte the edit wrote
    uint64_t end = 0;                          // the end-of-file address the edit left
    // Where the structures of the recording before the edit may lie: below its end-of-file
    // address (absolute); 0 when unknown (the whole file).
    uint64_t reach = 0;
    // Whether the recording (readable through the descriptor) is still the one the edit was made
    // from: 0 when it is, -1 when it changed, an errno when that could not be read.
    std::function<int(int descriptor)> sameAsRead;
    Judge judge;
};

struct Outcome {
    enum class Kind {
        kSaved,
        kChanged,      // the recording is no longer the one the edit was made from: nothing
                       // written
        kFailed,       // refused, or a write or sync failed: the recording is as before (or is
                       // at its next open)
        kRefused,      // the judge refused it: rolled back
        kUnconfirmed,  // written, but its journal's cut is not known to be on the disk (why)
    };
    Kind kind = Kind::kFailed;
    Reason why;   // kChanged, kFailed, kUnconfirmed: why, as a clause; kRefused: the judge's
    Reason note;  // for the Server Log, where a folder cannot be synced; else none
    // A journal was left whole beside the recording, which holds part of the save: the next
    // open rolls it back, and nothing may write the recording meanwhile.
    bool hot = false;
};

// Saves the edit into the recording under the caller's exclusive lock `lock`, through the open
// it is held by (which may write the recording), as one unit. Refused, nothing written, where
// `lock` holds no exclusive lock; it neither takes nor releases one.
Outcome Commit(const FileLock& lock, const Save& save, Disk& disk = RealDisk());
// Why no save could keep a journal beside the recording behind `descriptor` now: something
// stands at the journal's name, or no journal can lie there; none where one can.
Reason Unkeepable(int descriptor);
// Saves a checkpoint of a recording this process writes [9] through `descriptor` (which may write
// it), under its writer's lock where its file system can lock files: as Commit, after what an
// earlier checkpoint left at the journal's name is settled.
Outcome Checkpoint(int descriptor, const Save& save, Disk& disk = RealDisk());

}  // namespace HdfJournal
