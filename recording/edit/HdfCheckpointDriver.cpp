#include "recording/edit/HdfCheckpointDriver.h"

#include "platform/Descriptor.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "recording/edit/HdfJournal.h"
#include "recording/edit/HdfJournalContents.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "recording/guard/HdfDriverClass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace HdfCheckpointDriver {

struct Writing::State {
    State(int descriptor, HdfJournal::Disk& steps)
        : file(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)), disk(&steps) {}

    Descriptor file;
    FileLock lock;
    HdfJournal::Disk* disk;

    std::mutex mutex;
    // Guarded by mutex: what the library wrote that the file does not hold yet, and where the
    // structures of the file's last checkpoint end (its superblock's end-of-file address).
    HdfWrittenBytes kept;
    uint64_t checkpointEnd = 0;
    haddr_t eoa = 0;
    haddr_t eof = 0;
    bool broken = false;
    // The chunks written one after another whose writing the disk was not yet set to.
    uint64_t unstartedFrom = 0;
    uint64_t unstartedEnd = 0;
};

namespace {

constexpr const char* kName = "korvante-writing";
using HdfDriverClass::kMaxAddress;
// A checkpoint's superblock, whose version byte it marks: what it saves always begins with it.
constexpr uint64_t kSuperblockHead = HdfJournal::kMarkAt + 1;
// What the disk is set to write at once of the chunks written.
constexpr uint64_t kWritingStart = uint64_t{8} << 20;

using State = Writing::State;

// Carried by file access lists (copied with them).
struct Info {
    std::shared_ptr<State> state;
};

// The library's part first, as it expects of every driver's file.
struct File {
    H5FD_t pub;
    std::shared_ptr<State> state;
};
static_assert(std::is_standard_layout_v<File>, "the library's part lies at the file's start");

File* Own(H5FD_t* file) {
    return reinterpret_cast<File*>(file);
}

const File* Own(const H5FD_t* file) {
    return reinterpret_cast<const File*>(file);
}

void* GetInfo(H5FD_t* file) {
    return new (std::nothrow) Info{Own(file)->state};
}

bool Fits(haddr_t address, size_t size) {
    return address != HADDR_UNDEF && address <= kMaxAddress && size <= kMaxAddress - address;
}

H5FD_t* Open(const char* /*name*/, unsigned flags, hid_t access, haddr_t maxaddr) {
    // Only the new recording it was set for, opened to be written.
    if ((flags & H5F_ACC_RDWR) == 0 || maxaddr == 0 || maxaddr == HADDR_UNDEF ||
        maxaddr > kMaxAddress) {
        return nullptr;
    }
    const auto* info = static_cast<const Info*>(H5Pget_driver_info(access));
    if (info == nullptr || !info->state || !info->state->file.IsOpen()) {
        return nullptr;
    }
    auto* file = new (std::nothrow) File{};
    if (file == nullptr) {
        return nullptr;
    }
    file->state = info->state;
    return &file->pub;
}

// The writer saves what is left after the library's close (Writing::Checkpoint).
herr_t Close(H5FD_t* file) {
    delete Own(file);
    return 0;
}

int Compare(const H5FD_t* a, const H5FD_t* b) {
    const State* first = Own(a)->state.get();
    const State* second = Own(b)->state.get();
    return first < second ? -1 : second < first ? 1 : 0;
}

herr_t Query(const H5FD_t* /*file*/, unsigned long* flags) {
    // Allocated as through the library's own driver; its writes are merged here, not by it.
    *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_AGGREGATE_SMALLDATA;
    return 0;
}

haddr_t GetEoa(const H5FD_t* file, H5FD_mem_t /*type*/) {
    State& state = *Own(file)->state;
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.eoa;
}

herr_t SetEoa(H5FD_t* file, H5FD_mem_t /*type*/, haddr_t address) {
    State& state = *Own(file)->state;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.eoa = address;
    return 0;
}

haddr_t GetEof(const H5FD_t* file, H5FD_mem_t /*type*/) {
    State& state = *Own(file)->state;
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.eof;
}

herr_t GetHandle(H5FD_t* file, hid_t /*access*/, void** handle) {
    *handle = Own(file);
    return 0;
}

// What the library wrote, as the file will hold it: the file's bytes (zeros past its end, as
// the library's own driver reads), under what is kept.
herr_t Read(H5FD_t* file, H5FD_mem_t /*type*/, hid_t /*transfer*/, haddr_t address, size_t size,
            void* buffer) {
    State& state = *Own(file)->state;
    if (!Fits(address, size)) {
        return -1;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.kept.Covers(address, size)) {
        uint64_t done = 0;
        errno = 0;
        if (!FileIo::ReadAll(state.file.Get(), address, size, out, &done) && errno != 0) {
            return -1;
        }
        std::memset(out + done, 0, size - done);
    }
    state.kept.Patch(address, size, out);
    return 0;
}

// The disk is set to work on the chunks written, a few MiB at a time: the next checkpoint's sync
// then waits only for the last of them, instead of holding up the frames behind it for all of
// them. Caller holds the state's mutex.
void StartWriting(State& state, uint64_t address, uint64_t size) {
    if (state.unstartedEnd != address || state.unstartedEnd == 0) {
        state.unstartedFrom = address;
    }
    state.unstartedEnd = address + size;
    if (state.unstartedEnd - state.unstartedFrom >= kWritingStart) {
        ::sync_file_range(state.file.Get(), static_cast<off64_t>(state.unstartedFrom),
                          static_cast<off64_t>(state.unstartedEnd - state.unstartedFrom),
                          SYNC_FILE_RANGE_WRITE);
        state.unstartedFrom = state.unstartedEnd;
    }
}

// Chunks past the last checkpoint's end go to the file; the rest is kept for the next
// checkpoint. More kept than one checkpoint may save breaks the file: it keeps its last one, and
// what the library writes after that is dropped (a write that failed as it closes the file would
// leave it half let go of).
herr_t Write(H5FD_t* file, H5FD_mem_t type, hid_t /*transfer*/, haddr_t address, size_t size,
             const void* buffer) {
    State& state = *Own(file)->state;
    if (!Fits(address, size)) {
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.broken) {
        return 0;
    }
    if (type == H5FD_MEM_DRAW && address >= state.checkpointEnd &&
        !state.kept.Touches(address, size)) {
        if (!state.disk->Write(HdfJournal::Disk::File::kRecording, state.file.Get(), bytes, size,
                               address)) {
            return -1;
        }
        StartWriting(state, address, size);
    } else if (!state.kept.Keep(address, size, bytes)) {
        state.broken = true;
        return 0;
    }
    state.eof = std::max<haddr_t>(state.eof, address + size);
    return 0;
}

herr_t Flush(H5FD_t* file, hid_t /*transfer*/, hbool_t closing) {
    State& state = *Own(file)->state;
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.broken && !closing ? -1 : 0;
}

// The file is to end where its allocated space ends: grown there by the next checkpoint; a
// file longer than that keeps its tail, which no structure reaches.
herr_t Truncate(H5FD_t* file, hid_t /*transfer*/, hbool_t /*closing*/) {
    State& state = *Own(file)->state;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.eof = std::max(state.eof, state.eoa);
    return 0;
}

// Held since the driver was set, for the whole recording.
herr_t Lock(H5FD_t* file, hbool_t /*write*/) {
    const State& state = *Own(file)->state;
    return state.lock.Held() || state.lock.Status() == FileLock::State::kUnsupported ? 0 : -1;
}

herr_t Unlock(H5FD_t* /*file*/) {
    return 0;
}

const H5FD_class_t kClass = HdfDriverClass::Table<Info>(
    kName, {GetInfo, Open, Close, Compare, Query, GetEoa, SetEoa, GetEof, GetHandle, Read, Write,
            Flush, Truncate, Lock, Unlock});

// Registered once, with the HDF5 lock held.
hid_t Driver() {
    static hid_t driver = -1;
    if (driver < 0) {
        driver = H5FDregister(&kClass);
    }
    return driver;
}

}  // namespace

std::shared_ptr<Writing> Use(hid_t access, int descriptor, HdfJournal::Disk& disk,
                             Reason& refusal) {
    const hid_t driver = Driver();
    if (driver < 0) {
        return nullptr;
    }
    std::unique_ptr<State> state;
    try {
        state = std::make_unique<State>(descriptor, disk);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    struct stat status {};
    if (!state->file.IsOpen() || ::fstat(state->file.Get(), &status) != 0) {
        return nullptr;
    }
    state->eof = static_cast<haddr_t>(status.st_size);
    // No other program opens the recording while it is written; where its file system cannot
    // lock files, it is written all the same, as the library's own driver does.
    state->lock = FileLock(state->file.Get(), FileLock::Kind::kExclusive);
    if (state->lock.Status() == FileLock::State::kBusy) {
        refusal = Reason::Of<ReasonId::kLocked>();
        return nullptr;
    }
    std::shared_ptr<Writing> writing(new (std::nothrow) Writing(std::move(state)));
    if (!writing) {
        return nullptr;
    }
    Info info{std::shared_ptr<State>(writing, writing->m_state.get())};
    return H5Pset_driver(access, driver, &info) >= 0 ? writing : nullptr;
}

Writing::Writing(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Writing::~Writing() = default;

Saved Writing::Checkpoint() {
    State& state = *m_state;
    std::lock_guard<std::mutex> lock(state.mutex);
    Saved saved;
    if (state.broken) {
        return saved;
    }
    if (state.kept.Empty()) {
        saved.saved = true;
        return saved;
    }
    // The superblock goes with everything written inside the file, so that it can be marked
    // meanwhile (HdfJournal [9]).
    if (state.checkpointEnd > 0 && !state.kept.Covers(0, kSuperblockHead)) {
        uint8_t head[kSuperblockHead] = {};
        if (!FileIo::ReadAll(state.file.Get(), 0, sizeof head, head)) {
            saved.why = Reason::Of<ReasonId::kReadFailed>(std::strerror(errno != 0 ? errno : EIO));
            return saved;
        }
        state.kept.Patch(0, sizeof head, head);
        if (!state.kept.Keep(0, sizeof head, head)) {
            state.broken = true;
            return saved;
        }
    }
    HdfJournal::Save save;
    save.written = &state.kept;
    save.end = state.eoa;
    save.reach = state.checkpointEnd;
    const HdfJournal::Outcome outcome = HdfJournal::Checkpoint(state.file.Get(), save, *state.disk);
    saved.note = outcome.note;
    switch (outcome.kind) {
        case HdfJournal::Outcome::Kind::kSaved:
        case HdfJournal::Outcome::Kind::kUnconfirmed:
            saved.saved = true;
            saved.why = outcome.why;
            state.kept.Clear();
            state.checkpointEnd = state.eoa;
            return saved;
        default:
            // Kept for the next checkpoint; where the journal stayed, the file takes nothing
            // more until the next open rolls it back.
            state.broken = outcome.hot;
            saved.why = outcome.why;
            return saved;
    }
}

bool Writing::Broken() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->broken;
}

uint64_t Writing::CheckpointEnd() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->checkpointEnd;
}

}  // namespace HdfCheckpointDriver
