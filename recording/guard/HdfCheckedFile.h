#pragma once
// A recording as our walk of its structures read it (HdfTrees): its image. The bytes of every
// structure the walk read, kept as they were checked, where the walk began each read, where the
// file's chunks of data lie, and the objects found damaged with why. The HDF5 library reads a
// recording's structures from these bytes alone (HdfRecordingDriver) and only its chunks from the
// file, so a file changed after its check can change samples, never what the library walks.
//
// The image lives in one region of shared memory (HdfImageRegion), laid out as a header, the
// structure bytes and sorted tables; sealed, it is read where it lies. The checker process is
// handed that region and rebuilds the image from it (FromRegion, a bounded parse that checks
// every table), so the checker runs the library on the very image this process walked; the
// digest of the region (SHA-256) is what a verdict is kept under.
// Threading: built by one walk on one thread; shared read-only (any thread) once sealed.
#include "platform/FileIdentity.h"
#include "platform/Sha256.h"
#include "public/Reason.h"
#include "recording/guard/HdfImageRegion.h"
#include "recording/guard/HdfObjectAttributes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class HdfFileBytes;

class HdfCheckedFile {
public:
    // What one recording may keep: its structure bytes and its tables (24 bytes for each run of
    // bytes and each range of chunks while walking, 8 for each place a read began). Our
    // writer's 2 GiB recording keeps a few MiB.
    static constexpr uint64_t kMaxBytes = uint64_t{256} << 20;

    // An object the walk found damaged (its header's address), and what it found (a kWalk...
    // reason, said after "holds ": "a chunk index with a chunk outside the file"; a dataset whose
    // chunks overlap another's, or whose chunk index another's layout reaches, kWalkSharedChunks
    // and kWalkSharedIndex).
    struct Damage {
        uint64_t object;
        Reason why;
    };

    // A file the walk checks (identity as it was when the walk began), its image charged against
    // `budget` (which outlives it) and keeping at most `maxBytes` (at most kMaxBytes).
    // passThrough: no walk ran (tests of the second line of defence): every read goes to the
    // file.
    HdfCheckedFile(const FileIdentity& identity, bool passThrough, HdfImageBudget* budget = nullptr,
                   uint64_t maxBytes = kMaxBytes);
    ~HdfCheckedFile();
    HdfCheckedFile(const HdfCheckedFile&) = delete;
    HdfCheckedFile& operator=(const HdfCheckedFile&) = delete;

    // The image another process sealed, read from the region behind `descriptor` (taken), for
    // the file of `identity`; nullptr when the region is not an image whole and in order.
    static std::shared_ptr<HdfCheckedFile> FromRegion(int descriptor, const FileIdentity& identity);

    // While walking. count bytes at the file offset `offset` (absolute, user block included)
    // into out: what was read before as it was read then, the rest from the file through
    // `descriptor`, kept. False past MaxBytes(), the budget or the file's end.
    bool Read(int descriptor, uint64_t offset, uint64_t count, uint8_t* out);
    // Chunks of data of the dataset whose header is at `owner` lie at [offset, offset + count):
    // the library may read them from the file.
    bool AddData(uint64_t offset, uint64_t count, uint64_t owner);
    // Where the structures lie: the superblock at base, its own `start` bytes, the end-of-file
    // address `end` (all but base relative to it), the file's bytes after base.
    void SetLayout(uint64_t base, uint64_t start, uint64_t end, uint64_t fileSize);
    // Done: the damaged objects (object headers) are kept with why, together with every dataset
    // whose chunks overlap another's (our writers never share a chunk), and the image is sealed.
    // False when it could not be (Full() then).
    bool Seal(std::vector<Damage> damaged);
    // Past MaxBytes() or the budget: the walk cannot go on.
    bool Full() const { return m_full || m_region.OverBudget(); }
    // What this recording may keep.
    uint64_t MaxBytes() const { return m_maxBytes; }
    // Past the budget for checked bytes: no verdict on the file.
    bool OverBudget() const { return m_region.OverBudget(); }
    // This process ran short of memory or descriptors for the image: no verdict on the file
    // either.
    bool ShortOfMemory() const { return m_shortOfMemory; }
    // A read of the file failed (the system's error number; 0 for none): the walk ends there,
    // with no verdict on the file.
    int ReadError() const { return m_readError; }

    // Once sealed. A structure read of the library: it must begin where the walk began one (or,
    // continuing, where the library's last structure read ended); what the walk read is served,
    // anything beyond it reads as zeros (the library reads some structures with a guess at
    // their size and uses only what they turn out to hold).
    bool ReadStructure(uint64_t offset, uint64_t count, uint8_t* out, bool continuing) const;
    // Whether [offset, offset + count) lies inside one range of chunks.
    bool IsData(uint64_t offset, uint64_t count) const;
    // Whether the library may be given the object whose header is at `address` (relative to
    // the superblock): the walk did not find it damaged.
    bool MayOpen(uint64_t address) const;
    std::vector<uint64_t> Damaged() const;
    // Why the walk found the object whose header is at `address` damaged; none for one it did
    // not, and in the checker's child (its image, rebuilt from the region, knows which objects
    // are damaged, not why: it says only a verdict).
    Reason DamageOf(uint64_t address) const;
    // The checked bytes as the walk read them (HdfObjectHeader reads a header from them before
    // the library decodes it); only for a file that was walked.
    HdfFileBytes Bytes() const;
    // Exactly the checked bytes at [offset, offset + count); false where the walk read none.
    bool ReadChecked(uint64_t offset, uint64_t count, uint8_t* out) const;
    // The checked bytes inside [offset, offset + count), run by run in rising order, handed to
    // each(at, bytes, length) until it says false; false then.
    bool EachChecked(uint64_t offset, uint64_t count,
                     const std::function<bool(uint64_t, const uint8_t*, uint64_t)>& each) const;
    // The kinds of the attributes of the object whose header is at `address`, as `bytes` hold
    // them (Bytes(); the file's own for one not walked): decoded once per object and kept with
    // the image. nullptr where they cannot be read whole.
    std::shared_ptr<const HdfObjectAttributes::Kinds> AttributeKinds(const HdfFileBytes& bytes,
                                                                     uint64_t address) const;
    // The file's end as it was walked: the library's end of file.
    uint64_t FileEnd() const;
    // The digest of the sealed image; a descriptor of its region for the checker (the caller
    // closes it; -1 for none).
    const Sha256::Digest& Digest() const { return m_digest; }
    int ShareRegion() const { return m_region.Share(); }
    // Once checked: the image keeps its bytes and no descriptor (a later ShareRegion copies them).
    void LetGoDescriptor() { m_region.Close(); }

    const FileIdentity& Identity() const { return m_identity; }
    bool PassThrough() const { return m_passThrough; }
    // Bytes this image keeps: its region; and what the walk counted while it ran.
    uint64_t KeptBytes() const { return m_passThrough ? 0 : m_region.Size(); }
    uint64_t WalkedBytes() const { return m_kept; }

    struct Layout;

private:
    struct Run {
        uint64_t position;  // in the region
        uint64_t length;
    };
    struct Chunks {
        uint64_t begin;
        uint64_t end;
        uint64_t owner;
    };
    // Counts bytes more against MaxBytes(); false (and Full()) past it.
    bool Keep(uint64_t bytes);
    // This process could not take room for the image: Full(), and false.
    bool Short();
    // The sealed tables, where they lie in the region; false for a region that is no image.
    bool Index();
    // Datasets whose chunks overlap another's, or each other; m_data sorted by its begins.
    void SharedChunks(std::vector<Damage>& damaged) const;
    // Sealing: the damaged objects sorted, each once, the datasets whose chunks overlap among
    // them; m_data the chunks of the others, sorted.
    void SettleDamage(std::vector<Damage>& damaged);
    // Sealing: the image laid out in its region and indexed; false (Full()) where it cannot be.
    bool WriteRegion(std::vector<Damage>& damaged);

    FileIdentity m_identity;
    bool m_passThrough;
    uint64_t m_maxBytes;
    bool m_full = false;
    bool m_shortOfMemory = false;
    int m_readError = 0;
    bool m_sealed = false;
    uint64_t m_kept = 0;
    uint64_t m_base = 0;
    uint64_t m_start = 0;
    uint64_t m_end = 0;
    uint64_t m_fileSize = 0;
    HdfImageRegion m_region;
    Sha256::Digest m_digest{};
    // While walking: runs of checked bytes by their file offset, their bytes in the region up
    // to m_bytesEnd; where reads began; chunks of data in the order found.
    uint64_t m_bytesEnd = 0;
    std::map<uint64_t, Run> m_runs;
    std::unordered_set<uint64_t> m_startSet;
    std::vector<Chunks> m_data;
    // Once sealed: the tables in the region, and beside them why each damaged object is.
    const Layout* m_layout = nullptr;
    std::vector<Reason> m_whys;
    // Attribute kinds decoded so far, by object; guarded by m_kindsMutex.
    mutable std::mutex m_kindsMutex;
    mutable std::map<uint64_t, std::shared_ptr<const HdfObjectAttributes::Kinds>> m_kinds;
};
