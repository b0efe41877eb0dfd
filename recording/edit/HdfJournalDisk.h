#pragma once
// The disk a save and a settlement change, sync and read through, one step at a time: the files
// themselves in the program (RealDisk), a disk that records, fails or ends its steps in tests. A
// step that fails says why in errno. Steps of the journal's header and body alike are one write
// each, so that whoever records them sees a save's order.
// Threading: RealDisk any thread; a disk of a test, its test's.
#include "platform/FileIdentity.h"
#include "platform/FileIo.h"

#include <cstdint>
#include <string>

namespace HdfJournal {

class Disk {
public:
    enum class File { kRecording, kJournal };

    virtual ~Disk() = default;
    // A new journal `name` in the folder open as `folder`: made here (never followed through a
    // link, never one that is there), writable, mode 0600; its descriptor, or -1.
    virtual int Create(int folder, const std::string& name) = 0;
    // The file `name` in that folder opened for reading, never followed through a link; its
    // descriptor, or -1.
    virtual int Open(int folder, const std::string& name) = 0;
    // `size` bytes at `at` into `out`, all of them (errno 0 where the file ends first).
    virtual bool Read(File file, int descriptor, uint64_t at, uint64_t size, uint8_t* out) = 0;
    // `size` bytes of `data` at `at`, all of them.
    virtual bool Write(File file, int descriptor, const uint8_t* data, uint64_t size,
                       uint64_t at) = 0;
    // The file cut or grown to `size`.
    virtual bool Resize(File file, int descriptor, uint64_t size) = 0;
    // The file's bytes and size on the disk.
    virtual bool Sync(File file, int descriptor) = 0;
    // The names in the folder open as `folder` on the disk.
    virtual FileIo::FolderSync SyncFolder(int folder) = 0;
    // The name `name` in that folder removed.
    virtual bool Remove(int folder, const std::string& name) = 0;
    // Which file the regular file open as `descriptor` is (FileIdentity::Of).
    virtual bool Identify(File file, int descriptor, FileIdentity& identity) = 0;
};

// The files themselves.
class FileDisk : public Disk {
public:
    int Create(int folder, const std::string& name) override;
    int Open(int folder, const std::string& name) override;
    bool Read(File file, int descriptor, uint64_t at, uint64_t size, uint8_t* out) override;
    bool Write(File file, int descriptor, const uint8_t* data, uint64_t size, uint64_t at) override;
    bool Resize(File file, int descriptor, uint64_t size) override;
    bool Sync(File file, int descriptor) override;
    FileIo::FolderSync SyncFolder(int folder) override;
    bool Remove(int folder, const std::string& name) override;
    bool Identify(File file, int descriptor, FileIdentity& identity) override;
};

// The disk every save and settlement of the program goes through.
Disk& RealDisk();

}  // namespace HdfJournal
