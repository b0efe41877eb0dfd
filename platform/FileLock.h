#pragma once
// The one rule for locking a file against other processes: flock, exclusive or shared, taken
// at once or, where an open would rather wait out another program's short hold (a save), within
// a short bound (Await). A lock is held by one open of a file (its open file description) and
// goes with it. Anyone who may read a file may lock it: a lock held elsewhere says nothing of
// the file itself. Where the file system cannot lock files (ENOSYS, ENOLCK, EOPNOTSUPP), no lock
// is taken and that is said: whatever must not run beside another process (an edit's save, its
// roll-back) refuses then, and says why; a read may go on without one.
// Threading: any thread; a FileLock belongs to one scope.
#include <string>

class FileLock {
public:
    enum class Kind { kShared, kExclusive };
    enum class State {
        kHeld,
        kBusy,         // another open of the file holds a lock that conflicts
        kUnsupported,  // its file system cannot lock files
        kFailed,       // any other error (Why())
    };

    // Why a file could not be locked, as a clause.
    static constexpr const char* kBusyText = "another program holds it";
    static constexpr const char* kUnsupportedText = "its file system cannot lock files";

    enum class Wait {
        kNever,    // Take
        kBounded,  // Await
    };

    // Takes the lock for this scope; released when it goes.
    FileLock(int descriptor, Kind kind, Wait wait = Wait::kNever);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State Got() const { return m_state; }
    bool Held() const { return m_state == State::kHeld; }
    // kBusyText, kUnsupportedText or the system's text of the error; "" while held.
    std::string Why() const;

    // The same rule for a lock that outlives a scope (the HDF5 library's own file locking).
    static State Take(int descriptor, Kind kind, int* error = nullptr);
    // Take, retried while another open holds a lock that conflicts, for at most the wait bound;
    // kBusy once that has passed.
    static State Await(int descriptor, Kind kind, int* error = nullptr);
    // How long Await waits at most, in ms.
    static constexpr int kWaitMilliseconds = 500;
    static bool Release(int descriptor);
    // Whether this very open of a file (`descriptor`'s open file description) holds a lock of
    // `kind` now: what a step that must run under its caller's lock requires, without taking or
    // releasing one itself.
    static bool Holds(int descriptor, Kind kind);

    // Tests: every lock from now on fails with this errno (0: locks are taken again).
    static void SetFailure(int error);
    // Tests: Await's bound from now on, in ms (a negative one: kWaitMilliseconds).
    static void SetWaitBound(int milliseconds);

private:
    int m_descriptor;
    int m_error = 0;  // set by the lock taken for m_state: declared first
    State m_state;
};
