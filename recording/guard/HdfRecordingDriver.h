#pragma once
// The HDF5 file driver every read-only open of a recording, and every edit of its attributes,
// goes through: the library reads the recording's structures (superblock, object headers, trees,
// heaps) from the bytes our walk checked (HdfCheckedFile), never from the file again, and only
// the chunks of data the walk found from the file itself. A structure read where the walk began
// none fails, and so does a read of data elsewhere: what the library may decode is fixed once
// the file is checked, however the file changes while it is open. A file that was not walked
// (tests) is read as it is. An open for editing reads the same way, and besides reads back what
// the library wrote through it: nothing it writes or cuts reaches the file while it has the file
// open; its writes are kept (Edit), so that no structure is read from the file on disk, and a
// write past the bound of what is kept fails. Once the library closed the file, the edit's owner
// saves what it wrote as one unit, or drops it.
// Threading: its callbacks run inside HDF5 calls, under the HDF5 lock; the checked bytes are
// immutable.
#include "recording/edit/HdfWrittenBytes.h"

#include <hdf5.h>

#include <cstdint>
#include <map>
#include <memory>

class HdfCheckedFile;
class HdfFileBytes;

namespace HdfRecordingDriver {

// What one editing open did to its file, for its owner once the library closed it (closed):
// every byte the library wrote, and the file's end as it left it. The file itself is as before.
// And what the edit was made from: the image it read structures from, where it read them, and
// the file's size at its open, so that its save can tell whether the file is still that one.
// Written inside HDF5 calls under the HDF5 lock; read by the owner after the close.
struct Edit {
    explicit Edit(uint64_t maxBytes) : written(maxBytes) {}
    HdfWrittenBytes written;
    uint64_t end = 0;
    std::shared_ptr<const HdfCheckedFile> image;
    std::map<uint64_t, uint64_t> read;  // the ends of the ranges read, by their begins; apart
    uint64_t openedSize = 0;
    // A read or write failed: the library's state may be half changed, and nothing of it may be
    // saved.
    bool failed = false;
    // The library asked for structure bytes the walk did not check (and was refused them).
    bool unchecked = false;
    bool closed = false;
};

// Sets the driver on a file access list for one open of the file readable through `descriptor`
// (duplicated; the open keeps its own) as `checked` describes it. The caller holds the HDF5
// lock.
bool Use(hid_t access, int descriptor, std::shared_ptr<const HdfCheckedFile> checked);
// The same for one read-write open of the file writable through `descriptor` (duplicated),
// which must be the very file `checked` was vetted as (its device and inode), keeping at most
// `maxWritten` bytes of what it writes: what the open does, nullptr when the driver was not set.
// The caller holds the HDF5 lock.
std::shared_ptr<Edit> UseForEditing(hid_t access, int descriptor,
                                    std::shared_ptr<const HdfCheckedFile> checked,
                                    uint64_t maxWritten = HdfWrittenBytes::kMaxBytes);

// Whether the file readable through `descriptor` still holds every checked byte the edit read
// and the size it had at the edit's open: 0 when it does, -1 when not, an errno when it could
// not be read.
int SameAsRead(const Edit& edit, int descriptor);
// Where the structures of the file the edit was made from may lie: below its end-of-file address
// (absolute); 0 where the image was not walked.
uint64_t Reach(const Edit& edit);

// What an open file was checked as; nullptr for a file not opened through this driver. The
// caller holds the HDF5 lock; valid while the file is open.
const HdfCheckedFile* Of(hid_t file);
// The descriptor an open file reads from; -1 for a file not opened through this driver.
int DescriptorOf(hid_t file);
// The bytes the library reads of an open file's structures: the checked ones, or for a file
// not walked the file's own, bounded by its superblock's end and its size (addresses and lengths
// of 8 bytes, as every writer of recordings stores them). False for a file not opened through
// this driver. The caller holds the HDF5 lock.
bool BytesOf(hid_t file, HdfFileBytes& bytes);

// Structure reads this process's opens refused (none in a good file; tests count them).
uint64_t RefusedReads();

}  // namespace HdfRecordingDriver
