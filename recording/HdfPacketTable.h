#pragma once
// A one-dimensional table of fixed-size entries read entry by entry: the channel packet tables of
// the oldest recordings and the frame timestamps "ChnTime". It reads with plain dataset calls and
// its own read index instead of the high-level packet-table library, which aborts on a dataset
// that is not one-dimensional; an object of another shape or element type is refused when it is
// opened, so a damaged or foreign file cannot make a read overrun the caller's buffer.
// Threading: the caller holds the HDF5 lock around every call, including the destructor.
#include "recording/HdfDataSet.h"

#include <hdf5.h>

#include <cstdint>
#include <string>

class HdfPacketTable {
public:
    HdfPacketTable() = default;
    ~HdfPacketTable();
    HdfPacketTable(const HdfPacketTable&) = delete;
    HdfPacketTable& operator=(const HdfPacketTable&) = delete;
    HdfPacketTable(HdfPacketTable&& other) noexcept;
    HdfPacketTable& operator=(HdfPacketTable&& other) noexcept;

    // Opens name as a table whose entries are `values` integers each of the native type element
    // (H5T_NATIVE_INT16, H5T_NATIVE_UINT64, ...): a dataset of that type for one value, or of
    // arrays of it holding exactly `values` values, whose first entry is stored. False
    // otherwise; refusal, filter, why and held (optional) receive why HdfDataSet refused the
    // dataset (held: what it holds where its element is another).
    bool Open(hid_t file, const std::string& name, hid_t element, uint32_t values,
              HdfDataSet::Refusal* refusal = nullptr, int* filter = nullptr, Reason* why = nullptr,
              ReasonArgument* held = nullptr);
    void Close();
    bool IsOpen() const { return m_set >= 0; }

    uint64_t GetCount() const { return m_count; }
    uint64_t GetIndex() const { return m_index; }
    // The next read starts at index; false (index unchanged) beyond the last entry.
    bool SetIndex(uint64_t index);
    // Reads count entries from the read index on into buffer (count entry sizes) and advances;
    // false, with nothing advanced, when fewer remain or the read fails.
    bool ReadNext(uint64_t count, void* buffer);
    // Reads count entries at index without moving the read index.
    bool ReadAt(uint64_t index, uint64_t count, void* buffer);

private:
    hid_t m_set = -1;
    hid_t m_space = -1;
    hid_t m_memoryType = -1;  // owned when it is an array type made here
    bool m_ownsType = false;
    HdfDataSet::Chunks m_chunks;
    uint64_t m_count = 0;
    uint64_t m_index = 0;
};
