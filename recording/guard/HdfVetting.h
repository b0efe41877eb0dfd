#pragma once
// Which recordings this process may hand to the HDF5 library. A file of an identity (device,
// inode, size, modification and change time) this process has not opened before is first walked
// by our own bounded walk (HdfTrees), then opened by a short-lived checker: a process forked for
// that file by the checker program ("korvante-hdfcheck", next to the program, started once and
// serving this process), under limits on CPU time, memory and stack. It is handed the very file
// (its descriptor) and runs the readers' open path for every dataset kind the file holds and a
// full walk of every chunk index through the library (HdfCheck). Only a file that passes both is
// opened here; one whose checker dies, exceeds a limit or does not end in time is refused, and
// so is one that changed while it was checked. What the walk read is what the library reads of
// the file's structures from then on (HdfCheckedFile, HdfRecordingDriver). Verdicts are
// remembered per identity in a bounded table, so no failing path runs twice for an unchanged
// file, and with them the checked bytes of recent files up to a bound, so a later open of an
// unchanged file costs nothing more. A few checkers run at once; a second open of an identity
// being checked waits for that verdict. No HDF5 lock is held here: nobody waits on it while a
// checker runs.
// Threading: any thread; the table and the number of running checkers are guarded by one mutex,
// the checker program and its socket by another.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

class HdfCheckedFile;
class RegularFile;

namespace HdfVetting {

static constexpr const char* kCheckerProgram = "korvante-hdfcheck";

// One state of one file on disk: a change to it (or another file at its path) is another.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // ns
    int64_t changed = 0;   // ns
    bool operator==(const Identity& other) const;
    bool operator<(const Identity& other) const;
};

bool IdentityOf(int descriptor, Identity& identity);

// A descriptor for reading the very file `file` holds (the caller closes it); -1 when none.
int OpenReadable(const RegularFile& file);

// What the library may read of the file readable through `descriptor` in this process (its
// identity as it was vetted, its checked structures and the objects it must not be given);
// nullptr when it may not open the file. Called without the HDF5 lock.
std::shared_ptr<const HdfCheckedFile> Vet(int descriptor);

// The checker program itself: its parent vetted the file, so it opens without vetting again.
void SetInChecker();
bool InChecker();

// Tests: the longest a checker may take before its file is refused (default 60 s), how many
// verdicts are kept (default 16384; 0: the default), checkers that stop themselves before they
// check (for a test to end them from outside), and forgetting every verdict.
void SetCheckerTimeout(int milliseconds);
void SetStopFirst(bool on);
void SetRemembered(size_t verdicts);
void ForgetVerdicts();

}  // namespace HdfVetting
