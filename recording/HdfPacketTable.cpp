/*
 * Reads rows of a table dataset by index. It keeps the open dataset, its dataspace and the
 * in-memory element type until Close or destruction. Open checks the dataset through HdfDataSet
 * and takes its chunk layout and row count from it. ReadAt reads any run of rows in range, while
 * SetIndex and ReadNext move a cursor over the rows.
 */
#include "recording/HdfPacketTable.h"

#include <utility>

HdfPacketTable::~HdfPacketTable() {
    Close();
}

HdfPacketTable::HdfPacketTable(HdfPacketTable&& other) noexcept {
    *this = std::move(other);
}

// Closes this table first and then swaps, so the source is left holding the closed, reset state.
HdfPacketTable& HdfPacketTable::operator=(HdfPacketTable&& other) noexcept {
    if (this != &other) {
        Close();
        std::swap(m_set, other.m_set);
        std::swap(m_space, other.m_space);
        std::swap(m_memoryType, other.m_memoryType);
        std::swap(m_ownsType, other.m_ownsType);
        std::swap(m_chunks, other.m_chunks);
        std::swap(m_count, other.m_count);
        std::swap(m_index, other.m_index);
    }
    return *this;
}

bool HdfPacketTable::Open(hid_t file, const std::string& name, hid_t element, uint32_t values,
                          HdfDataSet::Refusal* refusal, int* filter, Reason* why,
                          ReasonArgument* held) {
    Close();
    // A zero width refuses before any out-parameter is written.
    if (values == 0) {
        return false;
    }
    HdfDataSet::Opened opened = HdfDataSet::Open(file, name, HdfDataSet::Table(element, values));
    // The out-parameters are filled even when the open fails, so a caller learns why.
    if (refusal != nullptr) {
        *refusal = opened.refusal;
    }
    if (filter != nullptr) {
        *filter = opened.filter;
    }
    if (why != nullptr) {
        *why = opened.why;
    }
    if (held != nullptr) {
        *held = opened.element;
    }
    const hid_t set = opened.set;
    if (set < 0) {
        return false;
    }
    // Entries of one value, or arrays of them: read into memory the same way.
    const hid_t space = H5Dget_space(set);
    const hid_t fileType = H5Dget_type(set);
    // An array file type gets a matching array memory type of `values` elements, which this table
    // owns and Close releases.
    const bool isArray = fileType >= 0 && H5Tget_class(fileType) == H5T_ARRAY;
    bool usable = space >= 0 && fileType >= 0 && HdfDataSet::Intact(set, opened.chunks, 0, 1);
    hid_t memoryType = element;
    if (usable && isArray) {
        const hsize_t dims[1] = {values};
        memoryType = H5Tarray_create2(element, 1, dims);
        usable = memoryType >= 0;
    }
    if (fileType >= 0) {
        H5Tclose(fileType);
    }
    // Every handle opened here is closed again, and the members keep the state Close left.
    if (!usable) {
        if (space >= 0) {
            H5Sclose(space);
        }
        H5Dclose(set);
        return false;
    }
    m_set = set;
    m_space = space;
    m_memoryType = memoryType;
    m_ownsType = isArray;
    m_chunks = opened.chunks;
    m_count = opened.chunks.total;
    m_index = 0;
    return true;
}

void HdfPacketTable::Close() {
    if (m_ownsType && m_memoryType >= 0) {
        H5Tclose(m_memoryType);
    }
    if (m_space >= 0) {
        H5Sclose(m_space);
    }
    if (m_set >= 0) {
        H5Dclose(m_set);
    }
    m_set = -1;
    m_space = -1;
    m_memoryType = -1;
    m_ownsType = false;
    m_chunks = HdfDataSet::Chunks();
    m_count = 0;
    m_index = 0;
}

bool HdfPacketTable::SetIndex(uint64_t index) {
    // The index may equal the row count, the end position, from which no read succeeds.
    if (m_set < 0 || index > m_count) {
        return false;
    }
    m_index = index;
    return true;
}

bool HdfPacketTable::ReadNext(uint64_t count, void* buffer) {
    if (!ReadAt(m_index, count, buffer)) {
        return false;
    }
    // The cursor advances only after a successful read.
    m_index += count;
    return true;
}

bool HdfPacketTable::ReadAt(uint64_t index, uint64_t count, void* buffer) {
    if (m_set < 0 || buffer == nullptr || count == 0 || index > m_count ||
        count > m_count - index) {
        return false;
    }
    return HdfDataSet::ReadRows(m_set, m_space, m_chunks, index, count, m_memoryType, buffer);
}
