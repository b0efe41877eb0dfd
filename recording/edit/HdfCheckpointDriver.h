#pragma once
// The HDF5 file driver a recording is written through (HdfWriter), so that the file always holds
// one whole checkpoint. The chunks the library writes past the end-of-file address the file's
// superblock gives go to the file at once: nothing the file holds reaches them yet. Everything
// else it writes (its structures, and anything inside that address) is kept until the writer
// saves it as the next checkpoint, through the journal, as one unit (HdfJournal [9]). A process
// killed at any write, a power cut or a write that fails leaves the file as of a checkpoint: at
// once, or once the next open has rolled back a checkpoint cut short.
// The file is held under an exclusive lock for as long as it is written (where its file system
// can lock files), as the library's own driver holds it: no other program opens it meanwhile.
// Threading: the library's callbacks run inside HDF5 calls, under the HDF5 lock; Checkpoint runs
// without it, after the library's flush or close. A mutex of the open's guards what both touch.
#include "public/Reason.h"
#include "recording/edit/HdfJournalDisk.h"

#include <hdf5.h>

#include <memory>

namespace HdfCheckpointDriver {

class Writing;

// Sets the driver on the file access list `access` for the creation of the new, empty recording
// writable through `descriptor` (duplicated; the open keeps its own), every step on the disk
// through `disk`. nullptr, with why in `refusal`, where it could not be set (another program holds
// a lock on the file). The caller holds the HDF5 lock.
std::shared_ptr<Writing> Use(hid_t access, int descriptor, HdfJournal::Disk& disk,
                             Reason& refusal);

// What a checkpoint came to.
struct Saved {
    bool saved = false;  // the file holds everything the library wrote so far
    Reason why;          // why not; or, saved, why it is not known to be on the disk
    Reason note;         // for the Server Log: its folder cannot be synced
};

// One recording being written through the driver: what the library wrote and the file does not
// hold yet, and the file's lock. Lives as long as its writer keeps it, beyond the library's close.
class Writing {
public:
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    // Saves what the library wrote since the last checkpoint, after its flush or its close, as one
    // unit. Not saved, it is kept for the next one. The caller does not hold the HDF5 lock.
    Saved Checkpoint();
    // Whether the file takes nothing more: a checkpoint cut short left its journal (the next open
    // rolls it back), or more was written than one checkpoint may save. The file holds its last
    // checkpoint.
    bool Broken() const;
    // Where the structures of the file's last checkpoint end: its end-of-file address.
    uint64_t CheckpointEnd() const;

    struct State;

private:
    friend std::shared_ptr<Writing> Use(hid_t, int, HdfJournal::Disk&, Reason&);
    explicit Writing(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}  // namespace HdfCheckpointDriver
