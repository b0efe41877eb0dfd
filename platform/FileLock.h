#pragma once
// The one rule for locking a file against other processes: flock, exclusive or shared, taken
// at once or, where an open would rather wait out another program's short hold (a save), within
// a short bound (Wait::kBounded). A lock is held by one open of a file (its open file
// description) and goes with it. Anyone who may read a file may lock it: a lock held elsewhere
// says nothing of the file itself. Where the file system cannot lock files (ENOSYS, ENOLCK,
// EOPNOTSUPP), no lock is taken and that is said: whatever must not run beside another process
// (an edit's save, its roll-back) refuses then, and says why; a read may go on without one.
// A FileLock is a lock held: made only by taking it, it holds a descriptor of its own of the
// open it locks, so that it lets go of that open alone, whatever becomes of the caller's
// descriptor (closed, its number given to another file). A step that must run under its
// caller's lock is handed one (no step asks the system whether a lock is held).
// How locks are taken (the wait's bound; how a lock is asked of the system, which a test may
// script) is a Policy handed in, the production rule where none is.
// Threading: any thread; a FileLock belongs to one owner at a time.
#include "platform/Descriptor.h"

#include <cerrno>
#include <string>

// How a lock is asked of the system: flock. A test hands in one that answers otherwise (as a
// file system that cannot lock files).
class FileLockCalls {
public:
    virtual ~FileLockCalls() = default;
    // flock(descriptor, operation), tried again when interrupted: 0 once done, else the error.
    virtual int Flock(int descriptor, int operation) const;
    // The system's.
    static const FileLockCalls& System();
};

// How locks are taken.
struct FileLockPolicy {
    // How long a bounded wait lasts at most, in ms, by default.
    static constexpr int kWaitMilliseconds = 500;

    int waitMilliseconds = kWaitMilliseconds;  // the bound of FileLock::Wait::kBounded
    // How locks are asked of the system (not owned: it outlives the policy).
    const FileLockCalls* calls = &FileLockCalls::System();
};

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
        kNever,    // taken at once or not at all
        kBounded,  // tried again while another open holds a lock that conflicts, within the bound
    };
    using Policy = FileLockPolicy;
    static constexpr int kWaitMilliseconds = FileLockPolicy::kWaitMilliseconds;

    // Holds nothing.
    FileLock() = default;
    // Takes the lock on the open `descriptor`; let go when this goes (the open stays).
    FileLock(int descriptor, Kind kind, Wait wait = Wait::kNever, const Policy& policy = Policy{});
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether the lock was taken, and if not why.
    State Status() const { return m_state; }
    bool Held() const { return m_state == State::kHeld; }
    // Held, and of that kind.
    bool HeldAs(Kind kind) const { return Held() && m_kind == kind; }
    // The descriptor of the locked open this holds (-1 for none): it reads and writes as the
    // caller's did.
    int Descriptor() const { return m_open.Get(); }
    // kBusyText, kUnsupportedText or the system's text of the error; "" while held.
    std::string Why() const;

    // The same rule for a lock that lasts as long as the open `descriptor` (the HDF5 library's
    // own file locking): it goes when the last descriptor of that open is closed.
    static State Take(int descriptor, Kind kind, int* error = nullptr,
                      const Policy& policy = Policy{});

private:
    void LetGo();

    ::Descriptor m_open;
    Kind m_kind = Kind::kShared;
    int m_error = EBADF;  // set by the lock taken for m_state: declared first
    State m_state = State::kFailed;
};
