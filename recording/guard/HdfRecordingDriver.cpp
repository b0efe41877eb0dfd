#include "recording/guard/HdfRecordingDriver.h"

#include "platform/Descriptor.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfFileBytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace HdfRecordingDriver {

namespace {

constexpr const char* kName = "korvante-recording";
// Addresses the driver takes: those of an off_t, as the library's own POSIX driver.
constexpr haddr_t kMaxAddress = (haddr_t{1} << (8 * sizeof(off_t) - 1)) - 1;

std::atomic<uint64_t> g_refused{0};

// One open's file and what it was checked as; carried by file access lists (copied with them).
struct Info {
    std::shared_ptr<const HdfCheckedFile> checked;
    std::shared_ptr<const Descriptor> descriptor;
};

// The library's part first, as it expects of every driver's file.
struct File {
    H5FD_t pub;
    Info* info;
    haddr_t eoa;
    haddr_t eof;
    // Where the last structure read ended: the library reads the rest of a structure larger
    // than its first guess right there, at once.
    haddr_t continueAt;
};

File* Own(H5FD_t* file) {
    return reinterpret_cast<File*>(file);
}

const File* Own(const H5FD_t* file) {
    return reinterpret_cast<const File*>(file);
}

void* CopyInfo(const void* info) {
    if (info == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) Info(*static_cast<const Info*>(info));
}

herr_t FreeInfo(void* info) {
    delete static_cast<Info*>(info);
    return 0;
}

void* GetInfo(H5FD_t* file) {
    return CopyInfo(Own(file)->info);
}

H5FD_t* Open(const char* /*name*/, unsigned flags, hid_t access, haddr_t maxaddr) {
    // Read-only: nothing is ever written through it.
    if ((flags & (H5F_ACC_RDWR | H5F_ACC_CREAT | H5F_ACC_TRUNC | H5F_ACC_EXCL)) != 0 ||
        maxaddr == 0 || maxaddr == HADDR_UNDEF || maxaddr > kMaxAddress) {
        return nullptr;
    }
    const auto* info = static_cast<const Info*>(H5Pget_driver_info(access));
    if (info == nullptr || !info->checked || !info->descriptor || !info->descriptor->IsOpen()) {
        return nullptr;
    }
    auto* file = new (std::nothrow) File{};
    if (file == nullptr) {
        return nullptr;
    }
    file->info = static_cast<Info*>(CopyInfo(info));
    if (file->info == nullptr) {
        delete file;
        return nullptr;
    }
    file->eoa = 0;
    file->continueAt = HADDR_UNDEF;
    // The file's end as it was walked: a file that grows or shrinks later does not move it, and
    // the checker's library sees the same end.
    file->eof = static_cast<haddr_t>(info->checked->FileEnd());
    return &file->pub;
}

herr_t Close(H5FD_t* file) {
    // The library has let go of its caches of the file by now: for a large file, their memory
    // goes back.
    const uint64_t kept = Own(file)->info->checked->KeptBytes();
    delete Own(file)->info;
    delete Own(file);
    HdfGiveBackHeap(kept);
    return 0;
}

int Compare(const H5FD_t* a, const H5FD_t* b) {
    // One checked state is one file to the library (whose open files are shared by it).
    const HdfCheckedFile* first = Own(a)->info->checked.get();
    const HdfCheckedFile* second = Own(b)->info->checked.get();
    return first < second ? -1 : first > second ? 1 : 0;
}

herr_t Query(const H5FD_t* /*file*/, unsigned long* flags) {
    // No accumulated or sieved reads: every read is the one the library needs, so each is
    // judged as it is.
    *flags = 0;
    return 0;
}

haddr_t GetEoa(const H5FD_t* file, H5FD_mem_t /*type*/) {
    return Own(file)->eoa;
}

herr_t SetEoa(H5FD_t* file, H5FD_mem_t /*type*/, haddr_t address) {
    Own(file)->eoa = address;
    return 0;
}

haddr_t GetEof(const H5FD_t* file, H5FD_mem_t /*type*/) {
    return Own(file)->eof;
}

herr_t GetHandle(H5FD_t* file, hid_t /*access*/, void** handle) {
    *handle = Own(file);
    return 0;
}

herr_t Read(H5FD_t* file, H5FD_mem_t type, hid_t /*transfer*/, haddr_t address, size_t size,
            void* buffer) {
    const Info& info = *Own(file)->info;
    if (address == HADDR_UNDEF || address > kMaxAddress || size > kMaxAddress - address) {
        return -1;
    }
    const HdfCheckedFile& checked = *info.checked;
    auto* out = static_cast<uint8_t*>(buffer);
    if (checked.PassThrough()) {
        // As the library's own driver reads: zeros past the file's end (where pread leaves
        // errno alone).
        uint64_t done = 0;
        errno = 0;
        if (!HdfReadAt(info.descriptor->Get(), address, size, out, &done) && errno != 0) {
            return -1;
        }
        std::memset(out + done, 0, size - done);
        return 0;
    }
    // Raw data is what the library reads as data: chunks, and also global heaps and a fractal
    // heap's huge objects, which are structures. Only chunks come from the file; a chunk the
    // file held when it was checked and has lost since fails.
    if (type == H5FD_MEM_DRAW && checked.IsData(address, size)) {
        return HdfReadAt(info.descriptor->Get(), address, size, out) ? 0 : -1;
    }
    if (checked.ReadStructure(address, size, out, address == Own(file)->continueAt)) {
        Own(file)->continueAt = address + size;
        return 0;
    }
    ++g_refused;
    return -1;
}

// The library's file locking, as its own POSIX driver takes part in it: a reader shares the
// file with other readers, and a writer of another process cannot open it meanwhile.
herr_t Lock(H5FD_t* file, hbool_t write) {
    if (::flock(Own(file)->info->descriptor->Get(), (write ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ||
        errno == ENOSYS) {
        return 0;
    }
    return -1;
}

herr_t Unlock(H5FD_t* file) {
    return ::flock(Own(file)->info->descriptor->Get(), LOCK_UN) == 0 || errno == ENOSYS ? 0 : -1;
}

herr_t Write(H5FD_t* /*file*/, H5FD_mem_t /*type*/, hid_t /*transfer*/, haddr_t /*address*/,
             size_t /*size*/, const void* /*buffer*/) {
    return -1;
}

const H5FD_class_t kClass = {
    kName,
    kMaxAddress,
    H5F_CLOSE_WEAK,
    nullptr,  // terminate
    nullptr,  // sb_size
    nullptr,  // sb_encode
    nullptr,  // sb_decode
    sizeof(Info),
    GetInfo,
    CopyInfo,
    FreeInfo,
    0,        // dxpl_size
    nullptr,  // dxpl_copy
    nullptr,  // dxpl_free
    Open,
    Close,
    Compare,
    Query,
    nullptr,  // get_type_map
    nullptr,  // alloc
    nullptr,  // free
    GetEoa,
    SetEoa,
    GetEof,
    GetHandle,
    Read,
    Write,
    nullptr,  // flush
    nullptr,  // truncate
    Lock,
    Unlock,
    H5FD_FLMAP_DICHOTOMY,
};

// Registered once, with the HDF5 lock held.
hid_t Driver() {
    static hid_t driver = -1;
    if (driver < 0) {
        driver = H5FDregister(&kClass);
    }
    return driver;
}

const File* OwnOpen(hid_t file) {
    const hid_t driver = Driver();
    const hid_t access = driver >= 0 ? H5Fget_access_plist(file) : -1;
    if (access < 0) {
        return nullptr;
    }
    const bool ours = H5Pget_driver(access) == driver;
    H5Pclose(access);
    void* handle = nullptr;
    if (!ours || H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 || handle == nullptr) {
        return nullptr;
    }
    return static_cast<const File*>(handle);
}

}  // namespace

bool Use(hid_t access, int descriptor, std::shared_ptr<const HdfCheckedFile> checked) {
    const hid_t driver = Driver();
    if (driver < 0 || !checked) {
        return false;
    }
    Info info;
    info.checked = std::move(checked);
    info.descriptor = std::make_shared<const Descriptor>(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    return info.descriptor->IsOpen() && H5Pset_driver(access, driver, &info) >= 0;
}

const HdfCheckedFile* Of(hid_t file) {
    const File* own = OwnOpen(file);
    return own != nullptr ? own->info->checked.get() : nullptr;
}

int DescriptorOf(hid_t file) {
    const File* own = OwnOpen(file);
    return own != nullptr ? own->info->descriptor->Get() : -1;
}

uint64_t RefusedReads() {
    return g_refused;
}

}  // namespace HdfRecordingDriver

