#include "recording/HdfPacketTable.h"

#include <utility>

namespace {

// An integer type in the file, or an array of integers, holding exactly `values` values.
bool FitsValues(hid_t fileType, uint32_t values, bool& isArray) {
    const H5T_class_t kind = H5Tget_class(fileType);
    if (kind == H5T_INTEGER) {
        isArray = false;
        return values == 1;
    }
    if (kind != H5T_ARRAY) {
        return false;
    }
    isArray = true;
    const int rank = H5Tget_array_ndims(fileType);
    if (rank < 1 || rank > H5S_MAX_RANK) {
        return false;
    }
    hsize_t dims[H5S_MAX_RANK] = {};
    if (H5Tget_array_dims2(fileType, dims) != rank) {
        return false;
    }
    uint64_t total = 1;
    for (int i = 0; i < rank; ++i) {
        if (dims[i] == 0 || total > UINT32_MAX / dims[i]) {
            return false;
        }
        total *= dims[i];
    }
    const hid_t base = H5Tget_super(fileType);
    if (base < 0) {
        return false;
    }
    const bool integer = H5Tget_class(base) == H5T_INTEGER;
    H5Tclose(base);
    return integer && total == values;
}

}  // namespace

HdfPacketTable::~HdfPacketTable() {
    Close();
}

HdfPacketTable::HdfPacketTable(HdfPacketTable&& other) noexcept {
    *this = std::move(other);
}

HdfPacketTable& HdfPacketTable::operator=(HdfPacketTable&& other) noexcept {
    if (this != &other) {
        Close();
        std::swap(m_set, other.m_set);
        std::swap(m_space, other.m_space);
        std::swap(m_memoryType, other.m_memoryType);
        std::swap(m_ownsType, other.m_ownsType);
        std::swap(m_count, other.m_count);
        std::swap(m_index, other.m_index);
    }
    return *this;
}

bool HdfPacketTable::Open(hid_t file, const std::string& name, hid_t element, uint32_t values,
                          HdfDataSet::Refusal* refusal, int* filter) {
    Close();
    if (values == 0) {
        return false;
    }
    const HdfDataSet::Opened opened = HdfDataSet::Open(file, name);
    if (refusal != nullptr) {
        *refusal = opened.refusal;
    }
    if (filter != nullptr) {
        *filter = opened.filter;
    }
    const hid_t set = opened.set;
    if (set < 0) {
        return false;
    }
    const hid_t space = H5Dget_space(set);
    const hid_t fileType = H5Dget_type(set);
    bool isArray = false;
    hsize_t rows = 0;
    bool usable = space >= 0 && fileType >= 0 && H5Sget_simple_extent_ndims(space) == 1 &&
                  H5Sget_simple_extent_dims(space, &rows, nullptr) == 1 &&
                  FitsValues(fileType, values, isArray) &&
                  HdfDataSet::StoresFirstRows(set, space, 1);
    hid_t memoryType = element;
    if (usable && isArray) {
        const hsize_t dims[1] = {values};
        memoryType = H5Tarray_create2(element, 1, dims);
        usable = memoryType >= 0;
    }
    if (fileType >= 0) {
        H5Tclose(fileType);
    }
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
    m_count = rows;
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
    m_count = 0;
    m_index = 0;
}

bool HdfPacketTable::SetIndex(uint64_t index) {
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
    m_index += count;
    return true;
}

bool HdfPacketTable::ReadAt(uint64_t index, uint64_t count, void* buffer) {
    if (m_set < 0 || buffer == nullptr || count == 0 || index > m_count ||
        count > m_count - index) {
        return false;
    }
    const hsize_t start[1] = {index};
    const hsize_t size[1] = {count};
    if (H5Sselect_hyperslab(m_space, H5S_SELECT_SET, start, nullptr, size, nullptr) < 0) {
        return false;
    }
    const hid_t memory = H5Screate_simple(1, size, nullptr);
    if (memory < 0) {
        return false;
    }
    const bool read = H5Dread(m_set, m_memoryType, memory, m_space, H5P_DEFAULT, buffer) >= 0;
    H5Sclose(memory);
    return read;
}
