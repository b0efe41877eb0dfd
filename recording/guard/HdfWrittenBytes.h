#pragma once
// The bytes the HDF5 library wrote through one read-write open of a recording (an attribute
// edit), kept so that the library reads back what it wrote without the file's structures being
// read again from disk. They reach the file when the library flushes (Save): a write the library
// was refused (past the bound) is never saved, so its edit leaves the file as the last flush left
// it; a save that the disk fails part way may have written some of its ranges. Bounded: an edit
// writes a few KiB, a write that would keep more than the bound is refused.
// Threading: one open's; used inside HDF5 calls, under the HDF5 lock.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class HdfWrittenBytes {
public:
    // Far beyond what edits of a recording's root attributes write (its header, rewritten, and
    // the values added).
    static constexpr uint64_t kMaxBytes = uint64_t{8} << 20;

    // maxBytes: the bound (tests take less).
    explicit HdfWrittenBytes(uint64_t maxBytes = kMaxBytes) : m_maxBytes(maxBytes) {}

    // Keeps the bytes written at [offset, offset + count), to be saved; false, keeping nothing,
    // when more than the bound would be kept or memory runs short.
    bool Keep(uint64_t offset, uint64_t count, const uint8_t* bytes);
    // Whether every byte of [offset, offset + count) was written.
    bool Covers(uint64_t offset, uint64_t count) const;
    // The written bytes inside [offset, offset + count) copied over out.
    void Patch(uint64_t offset, uint64_t count, uint8_t* out) const;
    // The file is cut at `end`: what was written from there on is no longer in it.
    void Cut(uint64_t end);
    // Writes what was kept since the last save into the file writable through `descriptor`.
    bool Save(int descriptor);
    uint64_t Size() const { return m_size; }

private:
    // The ranges not saved yet, sorted, apart.
    void MergeUnsaved();

    // Runs of written bytes by their offset, apart and not touching.
    std::map<uint64_t, std::vector<uint8_t>> m_runs;
    // Ranges written since the last save: begin and end.
    std::vector<std::pair<uint64_t, uint64_t>> m_unsaved;
    uint64_t m_maxBytes;
    uint64_t m_size = 0;
};
