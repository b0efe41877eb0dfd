#pragma once
// A recording as our walk of its structures read it (HdfTrees): the bytes of every structure the
// walk read, kept as they were checked, where the walk began each read, where the file's chunks
// of data lie, and the objects found damaged. The HDF5 library reads a recording's structures
// from these bytes alone (HdfRecordingDriver) and only its chunks from the file, so a file
// changed after its check can change samples, never what the library walks.
// Threading: built by one walk on one thread; shared read-only (any thread) once Seal()ed.
#include "recording/guard/HdfVetting.h"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

class HdfFileBytes;

class HdfCheckedFile {
public:
    // What one recording may keep: its structure bytes, and 16 bytes for each range of chunks
    // and each place a read began. Our writer's 2 GiB recording keeps a few MiB.
    static constexpr uint64_t kMaxBytes = uint64_t{256} << 20;

    // A file the walk checks (identity as it was when the walk began). passThrough: no walk
    // ran (tests of the second line of defence): every read goes to the file.
    HdfCheckedFile(const HdfVetting::Identity& identity, bool passThrough);

    // While walking. count bytes at the file offset `offset` (absolute, user block included)
    // into out: what was read before as it was read then, the rest from the file through
    // `descriptor`, kept. False past kMaxBytes or the file's end.
    bool Read(int descriptor, uint64_t offset, uint64_t count, uint8_t* out);
    // Chunks of data lie at [offset, offset + count): the library may read them from the file.
    bool AddData(uint64_t offset, uint64_t count);
    void SetDamaged(std::vector<uint64_t> damaged);  // object headers, ascending
    // Where the structures lie: the superblock at base, its own `start` bytes, the end-of-file
    // address `end` (all but base relative to it), the file's bytes after base.
    void SetLayout(uint64_t base, uint64_t start, uint64_t end, uint64_t fileSize);
    // Done: nothing is added any more.
    void Seal();
    bool Full() const { return m_full; }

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
    const std::vector<uint64_t>& Damaged() const { return m_damaged; }
    // The checked bytes as the walk read them (HdfObjectHeader reads a header from them before
    // the library decodes it); only for a file that was walked.
    HdfFileBytes Bytes() const;
    // Exactly the checked bytes at [offset, offset + count); false where the walk read none.
    bool ReadChecked(uint64_t offset, uint64_t count, uint8_t* out) const;

    const HdfVetting::Identity& Identity() const { return m_identity; }
    bool PassThrough() const { return m_passThrough; }
    // Bytes this file keeps: its structures and its lists.
    uint64_t KeptBytes() const { return m_kept; }

private:
    // Counts bytes more against kMaxBytes; false (and Full()) past it.
    bool Keep(uint64_t bytes);

    HdfVetting::Identity m_identity;
    bool m_passThrough;
    bool m_full = false;
    bool m_sealed = false;
    uint64_t m_kept = 0;
    uint64_t m_base = 0;
    uint64_t m_start = 0;
    uint64_t m_end = 0;
    uint64_t m_fileSize = 0;
    // Disjoint runs of checked bytes by their file offset.
    std::map<uint64_t, std::vector<uint8_t>> m_runs;
    // Where reads began: a set while walking, sorted once sealed.
    std::unordered_set<uint64_t> m_startSet;
    std::vector<uint64_t> m_starts;
    // [begin, end) of chunks by begin; merged once sealed.
    std::vector<std::pair<uint64_t, uint64_t>> m_data;
    std::vector<uint64_t> m_damaged;
};
