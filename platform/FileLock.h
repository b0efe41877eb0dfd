#pragma once
// The one rule for locking a file against other processes: flock, exclusive or shared, taken
// at once or, where an open would rather wait out another program's short hold (a save), within
// a short bound (Await). A lock is held by one open of a file (its open file description) and
// goes with it. Anyone who may read a file may lock it: a lock held elsewhere says nothing of
// the file itself. Where the file system cannot lock files (ENOSYS, ENOLCK, EOPNOTSUPP), no lock
// is taken and that is said: whatever must not run beside another process (an edit's save, its
// roll-back) refuses then, and says why; a read may go on without one.
// A FileLock is a lock held: made only by taking it, it names the open it is held through and
// its kind, and a step that must run under its caller's lock is handed one (no step asks the
// system whether a lock is held).
// Threading: any thread; a FileLock belongs to one owner at a time.
#include <cerrno>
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

    // Holds nothing.
    FileLock() = default;
    // Takes the lock through the open `descriptor`; released when it goes (the open stays).
    FileLock(int descriptor, Kind kind, Wait wait = Wait::kNever);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State Got() const { return m_state; }
    bool Held() const { return m_state == State::kHeld; }
    // Held, and of that kind.
    bool HeldAs(Kind kind) const { return Held() && m_kind == kind; }
    // The open the lock is held through (-1 for none).
    int Descriptor() const { return m_descriptor; }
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

    // Tests: every lock from now on fails with this errno (0: locks are taken again).
    static void SetFailure(int error);
    // Tests: Await's bound from now on, in ms (a negative one: kWaitMilliseconds).
    static void SetWaitBound(int milliseconds);

private:
    void Let();  // releases what is held

    int m_descriptor = -1;
    Kind m_kind = Kind::kShared;
    int m_error = EBADF;  // set by the lock taken for m_state: declared first
    State m_state = State::kFailed;
};
