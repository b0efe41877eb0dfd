#pragma once
// Which recordings this process may hand to the HDF5 library. A file of an identity (device,
// inode, size, modification and change time) this process has not opened before is first walked
// by our own bounded walk (HdfTrees), then opened by a short-lived checker: a process forked for
// that file by the checker program ("korvante-hdfcheck", next to the program, started once and
// serving this process), under limits on CPU time, memory and stack. It is handed the very file
// (its descriptor) and runs the readers' open path for every dataset kind the file holds and a
// full walk of every chunk index through the library (HdfCheck). Only a file that passes both is
// opened here; one whose checker dies, exceeds a limit or does not end in time is refused, and
// so is one that changed while it was checked. Verdicts are
// remembered per identity in a bounded table, so no failing path runs twice for an unchanged
// file. A few checkers run at once; a second open of an identity being checked waits for that
// verdict. No HDF5 lock is held here: nobody waits on it while a checker runs.
// Threading: any thread; the table and the number of running checkers are guarded by one mutex,
// the checker program and its socket by another.
#include <sys/types.h>

#include <cstdint>
#include <string>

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

// Whether the library may open `file` in this process; identity receives the file's identity
// as it was vetted. Called without the HDF5 lock.
bool Vet(const RegularFile& file, Identity& identity);

// Whether the library may be given the object whose header is at `address` in the file of this
// identity: the file passed as it is now, and our walk did not find that object damaged (the
// rest of a file still reads when one object is). A file that changed since it was vetted has
// another identity: nothing of it is given to the library until it is vetted again.
bool MayOpen(const Identity& identity, uint64_t address);

// The checker program itself: its parent vetted the file, so it opens without vetting again.
void SetInChecker();
bool InChecker();

// Tests: the longest a checker may take before its file is refused (default 60 s), and
// forgetting every verdict.
void SetCheckerTimeout(int milliseconds);
void ForgetVerdicts();

}  // namespace HdfVetting
