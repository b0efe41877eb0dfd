#include "recording/guard/HdfRecordingDriver.h"

#include "platform/Descriptor.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfDriverClass.h"
#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfVetting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace HdfRecordingDriver {

namespace {

constexpr const char* kName = "korvante-recording";
using HdfDriverClass::kMaxAddress;

std::atomic<uint64_t> g_refused{0};

// One open's file and what it was checked as; carried by file access lists (copied with them).
struct Info {
    std::shared_ptr<const HdfCheckedFile> checked;
    std::shared_ptr<const Descriptor> descriptor;
    std::shared_ptr<Edit> edit;  // an editing open's; nullptr for a reading one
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
    // What an editing open did (its info's); nullptr for a read-only one.
    Edit* edit;
};

File* Own(H5FD_t* file) {
    return reinterpret_cast<File*>(file);
}

const File* Own(const H5FD_t* file) {
    return reinterpret_cast<const File*>(file);
}

void* GetInfo(H5FD_t* file) {
    return HdfDriverClass::CopyInfo<Info>(Own(file)->info);
}

H5FD_t* Open(const char* /*name*/, unsigned flags, hid_t access, haddr_t maxaddr) {
    // Only files that exist; written only through an open made for editing.
    const bool editing = (flags & H5F_ACC_RDWR) != 0;
    if ((flags & (H5F_ACC_CREAT | H5F_ACC_TRUNC | H5F_ACC_EXCL)) != 0 || maxaddr == 0 ||
        maxaddr == HADDR_UNDEF || maxaddr > kMaxAddress) {
        return nullptr;
    }
    const auto* info = static_cast<const Info*>(H5Pget_driver_info(access));
    if (info == nullptr || !info->checked || !info->descriptor || !info->descriptor->IsOpen() ||
        (info->edit != nullptr) != editing || (editing && info->edit->closed)) {
        return nullptr;
    }
    struct stat status {};
    if (editing && ::fstat(info->descriptor->Get(), &status) != 0) {
        return nullptr;
    }
    auto* file = new (std::nothrow) File{};
    if (file == nullptr) {
        return nullptr;
    }
    file->info = static_cast<Info*>(HdfDriverClass::CopyInfo<Info>(info));
    if (file->info == nullptr) {
        delete file;
        return nullptr;
    }
    file->eoa = 0;
    file->continueAt = HADDR_UNDEF;
    // The file's end as it was walked: a file that grows or shrinks later does not move it, and
    // the checker's library sees the same end. An edit sees the file's end now, as the
    // library's own driver does, and the end it leaves is kept with it.
    file->eof = editing ? static_cast<haddr_t>(status.st_size)
                        : static_cast<haddr_t>(info->checked->FileEnd());
    file->edit = file->info->edit.get();
    if (editing) {
        file->edit->openedSize = static_cast<uint64_t>(status.st_size);
    }
    return &file->pub;
}

herr_t Close(H5FD_t* file) {
    // The edit is whole now, with what the library wrote as it closed (a newer superblock's
    // open-for-writing mark taken back among it). A close never fails: the library would keep a
    // file it had half let go of.
    if (Edit* edit = Own(file)->edit) {
        edit->end = Own(file)->eof;
        edit->closed = true;
    }
    // The library has let go of its caches of the file by now: for a large file, their memory
    // goes back.
    const uint64_t kept = Own(file)->info->checked->KeptBytes();
    delete Own(file)->info;
    delete Own(file);
    HdfGiveBackHeap(kept);
    return 0;
}

int Compare(const H5FD_t* a, const H5FD_t* b) {
    // One checked state is one file to the library (whose open files are shared by it); an
    // editing open is never shared with a reading one.
    const auto key = [](const H5FD_t* file) {
        return std::make_pair(Own(file)->info->checked.get(), Own(file)->edit != nullptr);
    };
    return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

herr_t Query(const H5FD_t* file, unsigned long* flags) {
    // No accumulated or sieved reads: every read is the one the library needs, so each is
    // judged as it is. An edit allocates as through the library's own driver. (The library
    // also asks the driver without a file.)
    *flags = file != nullptr && Own(file)->edit != nullptr
                 ? H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_AGGREGATE_SMALLDATA
                 : 0;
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

// [address, address + size) joins the ranges an edit read from its image.
void NoteRead(Edit& edit, uint64_t address, uint64_t size) {
    uint64_t begin = address;
    uint64_t end = address + size;
    auto first = edit.read.upper_bound(begin);
    if (first != edit.read.begin() && std::prev(first)->second >= begin) {
        --first;
    }
    auto last = first;
    for (; last != edit.read.end() && last->first <= end; ++last) {
        begin = std::min(begin, last->first);
        end = std::max(end, last->second);
    }
    edit.read.erase(first, last);
    edit.read.emplace(begin, end);
}

// A read as the file was checked: structures from the image, chunks from the file.
bool ReadChecked(File& file, H5FD_mem_t type, haddr_t address, size_t size, uint8_t* out) {
    const Info& info = *file.info;
    const HdfCheckedFile& checked = *info.checked;
    if (checked.PassThrough()) {
        // As the library's own driver reads: zeros past the file's end (where pread leaves
        // errno alone).
        uint64_t done = 0;
        errno = 0;
        if (!FileIo::ReadAll(info.descriptor->Get(), address, size, out, &done) && errno != 0) {
            return false;
        }
        std::memset(out + done, 0, size - done);
        return true;
    }
    // Raw data is what the library reads as data: chunks, and also global heaps and a fractal
    // heap's huge objects, which are structures. Only chunks come from the file; a chunk the
    // file held when it was checked and has lost since fails.
    if (type == H5FD_MEM_DRAW && checked.IsData(address, size)) {
        return FileIo::ReadAll(info.descriptor->Get(), address, size, out);
    }
    if (checked.ReadStructure(address, size, out, address == file.continueAt)) {
        file.continueAt = address + size;
        if (file.edit != nullptr) {
            NoteRead(*file.edit, address, size);
        }
        return true;
    }
    ++g_refused;
    if (file.edit != nullptr) {
        file.edit->unchecked = true;
    }
    return false;
}

herr_t Read(H5FD_t* file, H5FD_mem_t type, hid_t /*transfer*/, haddr_t address, size_t size,
            void* buffer) {
    File& own = *Own(file);
    if (address == HADDR_UNDEF || address > kMaxAddress || size > kMaxAddress - address) {
        return -1;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    // An edit reads what it wrote itself as it wrote it; what it overlaps of the rest is read
    // as checked, never from the file's structures on disk.
    const HdfWrittenBytes* written = own.edit != nullptr ? &own.edit->written : nullptr;
    if (written != nullptr && written->Covers(address, size)) {
        written->Patch(address, size, out);
        return 0;
    }
    if (!ReadChecked(own, type, address, size, out)) {
        if (own.edit != nullptr) {
            own.edit->failed = true;
        }
        return -1;
    }
    if (written != nullptr) {
        written->Patch(address, size, out);
    }
    return 0;
}

// An edit's writes are kept, for its reads and for its owner; one past the bound of what is kept
// fails the edit.
herr_t Write(H5FD_t* file, H5FD_mem_t /*type*/, hid_t /*transfer*/, haddr_t address, size_t size,
             const void* buffer) {
    File& own = *Own(file);
    if (own.edit == nullptr || address == HADDR_UNDEF || address > kMaxAddress ||
        size > kMaxAddress - address) {
        return -1;
    }
    if (own.edit->failed) {
        // Nothing of it will be saved; the library writes on as it closes, and a close that fails
        // would leave it half let go of.
        return 0;
    }
    if (!own.edit->written.Keep(address, size, static_cast<const uint8_t*>(buffer))) {
        own.edit->failed = true;
        return -1;
    }
    own.eof = std::max<haddr_t>(own.eof, address + size);
    return 0;
}

// Nothing reaches the file before the edit's owner saves it: a flush only tells the library
// whether its edit still holds.
herr_t Flush(H5FD_t* file, hid_t /*transfer*/, hbool_t closing) {
    const Edit* edit = Own(file)->edit;
    return edit == nullptr || !edit->failed || closing ? 0 : -1;
}

// As the library's own driver, the file ends where its allocated space ends; the cut is kept
// with the edit (what was written past it is dropped).
herr_t Truncate(H5FD_t* file, hid_t /*transfer*/, hbool_t closing) {
    File& own = *Own(file);
    if (own.edit == nullptr) {
        return 0;
    }
    if (own.edit->failed) {
        return closing ? 0 : -1;
    }
    own.eof = own.eoa;
    own.edit->written.Cut(own.eoa);
    return 0;
}

// The library's file locking, as its own POSIX driver takes part in it: a reader shares the
// file with other readers, and a writer of another process cannot open it meanwhile. A reader
// reads on where the file system cannot lock files; an edit is never made without the lock.
// The checker reads the image its parent vetted and takes no lock: another program's lock must
// not end a check before the library met the image (which would pass it unchecked).
herr_t Lock(H5FD_t* file, hbool_t write) {
    if (HdfVetting::InChecker() && !write) {
        return 0;
    }
    const FileLock::State state =
        FileLock::Take(Own(file)->info->descriptor->Get(),
                       write ? FileLock::Kind::kExclusive : FileLock::Kind::kShared);
    return state == FileLock::State::kHeld ||
                   (state == FileLock::State::kUnsupported && !write && Own(file)->edit == nullptr)
               ? 0
               : -1;
}

// The lock goes with the open it is held through, which an editing writer's own lock shares
// until its save is done: nothing is let go by number here.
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

bool Set(hid_t access, int descriptor, std::shared_ptr<const HdfCheckedFile> checked,
         std::shared_ptr<Edit> edit) {
    const hid_t driver = Driver();
    if (driver < 0 || !checked) {
        return false;
    }
    Info info;
    info.checked = std::move(checked);
    info.descriptor = std::make_shared<const Descriptor>(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    info.edit = std::move(edit);
    return info.descriptor->IsOpen() && H5Pset_driver(access, driver, &info) >= 0;
}

}  // namespace

bool Use(hid_t access, int descriptor, std::shared_ptr<const HdfCheckedFile> checked) {
    return Set(access, descriptor, std::move(checked), nullptr);
}

std::shared_ptr<Edit> UseForEditing(hid_t access, int descriptor,
                                    std::shared_ptr<const HdfCheckedFile> checked,
                                    uint64_t maxWritten) {
    // The very file that was vetted, open for reading and writing.
    HdfVetting::Identity identity;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (!checked || flags < 0 || (flags & O_ACCMODE) != O_RDWR ||
        !HdfVetting::IdentityOf(descriptor, identity) ||
        identity.device != checked->Identity().device ||
        identity.inode != checked->Identity().inode) {
        return nullptr;
    }
    std::shared_ptr<Edit> edit;
    try {
        edit = std::make_shared<Edit>(maxWritten);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    edit->image = checked;
    return Set(access, descriptor, std::move(checked), edit) ? edit : nullptr;
}

int SameAsRead(const Edit& edit, int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return errno;
    }
    if (static_cast<uint64_t>(status.st_size) != edit.openedSize) {
        return -1;
    }
    int verdict = 0;
    std::vector<uint8_t> there;
    for (const auto& [begin, end] : edit.read) {
        edit.image->EachChecked(begin, end - begin,
                                [&](uint64_t at, const uint8_t* bytes, uint64_t length) {
                                    there.resize(length);
                                    errno = 0;
                                    if (!FileIo::ReadAll(descriptor, at, length, there.data())) {
                                        verdict = errno != 0 ? errno : -1;
                                    } else if (std::memcmp(there.data(), bytes, length) != 0) {
                                        verdict = -1;
                                    }
                                    return verdict == 0;
                                });
        if (verdict != 0) {
            break;
        }
    }
    return verdict;
}

uint64_t Reach(const Edit& edit) {
    if (!edit.image || edit.image->PassThrough()) {
        return 0;
    }
    const HdfFileBytes bytes = edit.image->Bytes();
    return bytes.Base() + bytes.End();
}

const HdfCheckedFile* Of(hid_t file) {
    const File* own = OwnOpen(file);
    return own != nullptr ? own->info->checked.get() : nullptr;
}

int DescriptorOf(hid_t file) {
    const File* own = OwnOpen(file);
    return own != nullptr ? own->info->descriptor->Get() : -1;
}

bool BytesOf(hid_t file, HdfFileBytes& bytes) {
    // What the library reads of a checked file: the bytes our walk checked.
    const HdfCheckedFile* checked = Of(file);
    if (checked == nullptr) {
        return false;
    }
    if (!checked->PassThrough()) {
        bytes = checked->Bytes();
        return true;
    }
    struct stat info {};
    const hid_t list = H5Fget_create_plist(file);
    hsize_t userBlock = 0;
    size_t offsets = 0;
    size_t lengths = 0;
    const bool described = list >= 0 && H5Pget_userblock(list, &userBlock) >= 0 &&
                           H5Pget_sizes(list, &offsets, &lengths) >= 0;
    if (list >= 0) {
        H5Pclose(list);
    }
    H5F_info2_t fileInfo{};
    // Addresses and lengths of 8 bytes, as every writer of recordings stores them.
    const int descriptor = DescriptorOf(file);
    if (!described || offsets != 8 || lengths != 8 || H5Fget_info2(file, &fileInfo) < 0 ||
        descriptor < 0) {
        return false;
    }
    if (::fstat(descriptor, &info) != 0 || static_cast<uint64_t>(info.st_size) < userBlock) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size) - userBlock;
    bytes = HdfFileBytes(descriptor, userBlock, fileInfo.super.super_size, size, size);
    return true;
}

uint64_t RefusedReads() {
    return g_refused;
}

}  // namespace HdfRecordingDriver
