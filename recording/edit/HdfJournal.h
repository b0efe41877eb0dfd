#pragma once
// Makes an edit of a recording one unit on disk, with a rollback journal beside it
// ("<name>-journal"). A commit first writes the bytes the edit overwrites and the recording's
// size to the journal and syncs it and its folder; then it writes the edit into the recording,
// syncs it and has it judged; then it removes the journal: that removal is the commit point.
// Every open of a recording begins with Recover: a whole journal found there rolls the recording
// back first, a journal cut while it was written (the recording not touched yet) is removed. So a
// kill, a power cut or a failed write at any point leaves the recording as it was before the
// edit or as it is after it. The recording never gets shorter: only bytes the journal holds are
// ever changed.
// Commit and recovery hold an exclusive flock on the recording, so that no open of another
// process rolls back an edit in progress; in this process they take turns per recording.
// Threading: any thread.
#include <cstdint>
#include <functional>
#include <string>

class HdfWrittenBytes;

namespace HdfJournal {

// Appended to the recording's file name.
constexpr const char* kSuffix = "-journal";
// Why an open was refused, said after "couldn't be opened: ".
constexpr const char* kNotRolledBack =
    "an edit of it was cut short, and undoing it needs write access to it and its folder.";
constexpr const char* kBeingSaved = "another program is saving an edit of it.";

// Rolls back an edit of the recording behind `descriptor` (a path descriptor will do) that was
// cut short; true when the recording may be opened, else false with the reason in `why`.
// Nothing to do (no journal) costs a readlink and an lstat.
bool Recover(int descriptor, std::string* why = nullptr);

// What the judge of a commit says of the written recording (readable through `descriptor`): ""
// keeps it, any other text is why it is rolled back.
using Judge = std::function<std::string(int descriptor)>;

struct Outcome {
    enum class Kind {
        kSaved,
        kInUse,    // another open holds the recording: nothing written
        kFailed,   // a write or sync failed: the recording is as before (or is at its next open)
        kRefused,  // the judge refused it: rolled back
    };
    Kind kind = Kind::kFailed;
    std::string why;  // kFailed: the system's error text; kRefused: the judge's
};

// Saves `written` into the recording writable through `descriptor`, which then has at least
// `end` bytes, as one unit.
Outcome Commit(int descriptor, const HdfWrittenBytes& written, uint64_t end, const Judge& judge);

// Tests: runs before every step of a commit or a rollback that writes, cuts, syncs or removes
// something; a result other than 0 fails that step with that errno.
void SetBeforeStep(std::function<int()> step);

}  // namespace HdfJournal
