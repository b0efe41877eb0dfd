#include "recording/HdfDataSet.h"

namespace HdfDataSet {

namespace {

// First rows spread over more chunks than this count as not stored: the recordings' writers
// keep a frame in one chunk per channel, and looking up millions would hold the HDF5 lock.
constexpr uint64_t kMaxChunkLookups = 4096;

// Called before a link into another file is followed: refuses, and notes that it was asked.
herr_t RefuseOtherFile(const char* /*parentFile*/, const char* /*parentObject*/,
                       const char* /*targetFile*/, const char* /*targetObject*/,
                       unsigned* /*flags*/, hid_t /*fileAccess*/, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

// Why the data of an open dataset cannot be read from this recording; kNone when it can.
Refusal Inspect(hid_t set, int& filter) {
    const hid_t list = H5Dget_create_plist(set);
    if (list < 0) {
        return Refusal::kAbsent;
    }
    Refusal refusal = Refusal::kNone;
    if (H5Pget_layout(list) == H5D_VIRTUAL || H5Pget_external_count(list) != 0) {
        refusal = Refusal::kOutside;
    }
    const int filters = refusal == Refusal::kNone ? H5Pget_nfilters(list) : 0;
    for (int i = 0; i < filters; ++i) {
        unsigned flags = 0;
        size_t values = 0;
        unsigned config = 0;
        const H5Z_filter_t id = H5Pget_filter2(list, static_cast<unsigned>(i), &flags, &values,
                                               nullptr, 0, nullptr, &config);
        if (id < 0 || H5Zfilter_avail(id) <= 0) {
            refusal = Refusal::kFilter;
            filter = static_cast<int>(id);
            break;
        }
    }
    if (filters < 0) {
        refusal = Refusal::kAbsent;
    }
    H5Pclose(list);
    return refusal;
}

uint64_t Chunks(uint64_t extent, uint64_t chunk) {
    return extent / chunk + (extent % chunk != 0 ? 1 : 0);
}

}  // namespace

Opened Open(hid_t file, const std::string& name, bool describeOnly) {
    Opened opened;
    // Only links inside the recording are followed; a link naming another file is refused
    // before that file is opened, also where a soft link leads through one.
    const hid_t access = H5Pcreate(H5P_DATASET_ACCESS);
    bool otherFile = false;
    if (access < 0 || H5Pset_elink_cb(access, &RefuseOtherFile, &otherFile) < 0) {
        if (access >= 0) {
            H5Pclose(access);
        }
        return opened;
    }
    H5L_info_t link{};
    if (H5Lexists(file, name.c_str(), access) > 0 &&
        H5Lget_info(file, name.c_str(), &link, access) >= 0) {
        if (link.type != H5L_TYPE_HARD && link.type != H5L_TYPE_SOFT) {
            opened.refusal = Refusal::kOutside;
        } else {
            opened.set = H5Dopen2(file, name.c_str(), access);
            if (otherFile) {
                opened.refusal = Refusal::kOutside;
            }
        }
    }
    H5Pclose(access);
    if (opened.set >= 0) {
        opened.refusal = Inspect(opened.set, opened.filter);
        const bool described = describeOnly && opened.refusal == Refusal::kFilter;
        if (opened.refusal != Refusal::kNone && !described) {
            H5Dclose(opened.set);
            opened.set = -1;
        }
    }
    return opened;
}

bool StoresFirstRows(hid_t set, hid_t space, uint64_t rows) {
    hsize_t dims[2] = {0, 0};
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank < 1 || rank > 2 || H5Sget_simple_extent_dims(space, dims, nullptr) != rank) {
        return false;
    }
    if (rank == 1) {
        dims[1] = 1;
    }
    rows = rows < dims[0] ? rows : dims[0];
    if (rows == 0 || dims[1] == 0) {
        return true;
    }
    const hid_t list = H5Dget_create_plist(set);
    if (list < 0) {
        return false;
    }
    bool stored = false;
    const H5D_layout_t layout = H5Pget_layout(list);
    if (layout == H5D_COMPACT) {
        stored = true;  // the data is inside the object's header
    } else if (layout == H5D_CONTIGUOUS) {
        // Contiguous storage is allocated whole or not at all.
        stored = H5Dget_storage_size(set) > 0;
    } else if (layout == H5D_CHUNKED) {
        hsize_t chunk[2] = {1, 1};
        if (H5Pget_chunk(list, rank, chunk) == rank && chunk[0] > 0 && chunk[rank - 1] > 0) {
            const uint64_t across = rank == 2 ? Chunks(dims[1], chunk[1]) : 1;
            const uint64_t down = Chunks(rows, chunk[0]);
            stored = across <= kMaxChunkLookups && down <= kMaxChunkLookups / across;
            for (uint64_t r = 0; stored && r < down; ++r) {
                for (uint64_t c = 0; stored && c < across; ++c) {
                    const hsize_t offset[2] = {r * chunk[0], rank == 2 ? c * chunk[1] : 0};
                    hsize_t bytes = 0;
                    stored = H5Dget_chunk_storage_size(set, offset, &bytes) >= 0 && bytes > 0;
                }
            }
        }
    }
    H5Pclose(list);
    return stored;
}

std::string FilterText(const std::string& path, int filter) {
    return "File " + path + " couldn't be opened: its data needs the HDF5 filter " +
           std::to_string(filter) + ", which this build does not have.";
}

}  // namespace HdfDataSet
