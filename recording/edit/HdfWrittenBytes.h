#pragma once
// The bytes the HDF5 library wrote through one read-write open of a recording (an attribute
// edit), or since the last checkpoint of a recording it writes, kept so that the library reads
// back what it wrote without the file's structures being read again from disk. None of them
// reaches the file meanwhile: their owner saves them all as one unit (HdfJournal), the edit's
// once the library closed the file, the writer's at each checkpoint. Bounded: an edit writes a
// few KiB, a checkpoint what its frames' chunks add to the trees; a write that would keep more
// than the bound is refused.
// Threading: one open's; used inside HDF5 calls, under the HDF5 lock, then by its owner.
#include <cstdint>
#include <map>
#include <vector>

class HdfWrittenBytes {
public:
    // Far beyond what edits of a recording's root attributes write (its header, rewritten, and
    // the values added).
    static constexpr uint64_t kMaxBytes = uint64_t{8} << 20;

    // maxBytes: the bound (tests take less).
    explicit HdfWrittenBytes(uint64_t maxBytes = kMaxBytes) : m_maxBytes(maxBytes) {}

    // Keeps the bytes written at [offset, offset + count), to be saved; false, keeping nothing,
    // when more than the bound would be kept (OverBound from then on) or memory runs short.
    bool Keep(uint64_t offset, uint64_t count, const uint8_t* bytes);
    bool OverBound() const { return m_overBound; }
    uint64_t Bound() const { return m_maxBytes; }
    // Whether every byte of [offset, offset + count) was written.
    bool Covers(uint64_t offset, uint64_t count) const;
    // Whether any byte of [offset, offset + count) was written.
    bool Touches(uint64_t offset, uint64_t count) const;
    // The written bytes inside [offset, offset + count) copied over out.
    void Patch(uint64_t offset, uint64_t count, uint8_t* out) const;
    // The file is cut at `end`: what was written from there on is no longer in it.
    void Cut(uint64_t end);
    uint64_t Size() const { return m_size; }
    bool Empty() const { return m_runs.empty(); }
    // Nothing kept any more, the bound as before.
    void Clear();
    // What was written, as runs by their offset, apart and not touching.
    const std::map<uint64_t, std::vector<uint8_t>>& Runs() const { return m_runs; }

private:
    std::map<uint64_t, std::vector<uint8_t>> m_runs;
    uint64_t m_maxBytes;
    uint64_t m_size = 0;
    bool m_overBound = false;
};
