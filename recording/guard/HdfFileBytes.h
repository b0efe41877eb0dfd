#pragma once
// The bytes of a recording as its structures are read before the HDF5 library is trusted with
// them: addresses are relative to the superblock's base, a structure must lie between the end of
// the superblock and the end-of-file address the superblock records, the data of a chunk inside
// the file, and no single read is larger than kMaxRead. Fields are little-endian and come
// through HdfBytes, whose reads past its end fail the whole parse instead of reading on.
// Not thread-safe; one per walk.
#include <cstddef>
#include <cstdint>
#include <vector>

class HdfCheckedFile;

// Little-endian fields of a byte range.
class HdfBytes {
public:
    HdfBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit HdfBytes(const std::vector<uint8_t>& data) : m_data(data.data()), m_size(data.size()) {}

    bool Has(size_t at, size_t count) const { return at <= m_size && count <= m_size - at; }
    // count bytes at `at` (at most 8); 0, and Ok() false from then on, past the end.
    uint64_t Get(size_t at, size_t count);
    // The four characters of a signature at `at`.
    bool Signature(size_t at, const char* four) const;
    bool Ok() const { return m_ok; }
    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_ok = true;
};

// floor(log2(value)) (0 for 0 and 1), and whether value is a power of two: the library sizes
// fields and tables by them.
unsigned HdfLog2(uint64_t value);
inline bool HdfPowerOfTwo(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// After work that took `bytes` of the heap for a while (a large walk, the library's caches of a
// large file): its freed memory, which the allocator keeps in its arenas, handed back to the
// system. Nothing for smaller work.
void HdfGiveBackHeap(uint64_t bytes);

// The checksum the library keeps in its newer structures (Jenkins' lookup3, initial value 0).
uint32_t HdfChecksum(const uint8_t* data, size_t size);
// Whether the 4 bytes after the first `size` bytes of block are their checksum.
bool HdfChecksumHolds(const std::vector<uint8_t>& block, size_t size);

class HdfFileBytes {
public:
    static constexpr uint64_t kUndefined = UINT64_MAX;
    static constexpr uint64_t kMaxRead = 16u << 20;

    HdfFileBytes() = default;
    // descriptor: readable, at the recording; base: the superblock's position in the file;
    // start: the superblock's own bytes; end: the end-of-file address; fileSize: the file's bytes
    // after base.
    // keep, when given: every read goes through it (what was read once is read as it was
    // then, and what is read is kept for the library).
    HdfFileBytes(int descriptor, uint64_t base, uint64_t start, uint64_t end, uint64_t fileSize,
                 HdfCheckedFile* keep = nullptr)
        : m_descriptor(descriptor), m_keep(keep), m_base(base), m_start(start), m_end(end),
          m_size(fileSize) {}
    // The bytes a walk kept, and nothing else.
    HdfFileBytes(const HdfCheckedFile* checked, uint64_t base, uint64_t start, uint64_t end,
                 uint64_t fileSize)
        : m_checked(checked), m_base(base), m_start(start), m_end(end), m_size(fileSize) {}

    // The structure at [address, address + count): inside the structures' space, read whole.
    bool Read(uint64_t address, uint64_t count, std::vector<uint8_t>& out) const;
    // Bytes anywhere below the end-of-file address, the superblock's own included.
    bool ReadRaw(uint64_t address, uint64_t count, std::vector<uint8_t>& out) const;
    // Bytes of the file read for a look only: not kept as a structure.
    bool Peek(uint64_t address, uint64_t count, std::vector<uint8_t>& out) const;
    // [address, address + count) lies where structures may lie.
    bool Inside(uint64_t address, uint64_t count) const;
    uint64_t End() const { return m_end; }
    uint64_t Base() const { return m_base; }
    uint64_t FileSize() const { return m_size; }

private:
    bool Fetch(uint64_t address, uint64_t count, std::vector<uint8_t>& out, bool keep) const;

    int m_descriptor = -1;
    HdfCheckedFile* m_keep = nullptr;
    const HdfCheckedFile* m_checked = nullptr;
    uint64_t m_base = 0;
    uint64_t m_start = 0;
    uint64_t m_end = 0;
    uint64_t m_size = 0;
};
