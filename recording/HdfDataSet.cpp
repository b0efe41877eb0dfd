#include "recording/HdfDataSet.h"

#include "public/ServerReasonText.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfDatasetGate.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfVetting.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace HdfDataSet {

namespace {

// Rows spread over more chunks than this count as not intact: the recordings' writers keep a
// frame in one chunk per channel, and looking up millions would hold the HDF5 lock.
constexpr uint64_t kMaxChunkLookups = 4096;
// Failed opens remembered, the oldest forgotten first.
constexpr size_t kRememberedFailures = 256;
// Names longer than this are not remembered (a link name may be up to 64 KiB).
constexpr size_t kRememberedName = 256;

// Called before a link into another file is followed: refuses, and notes that it was asked.
herr_t RefuseOtherFile(const char* /*parentFile*/, const char* /*parentObject*/,
                       const char* /*targetFile*/, const char* /*targetObject*/,
                       unsigned* /*flags*/, hid_t /*fileAccess*/, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

using HdfVetting::Identity;

// The file's identity as it was checked: what the library reads of it stays that file's.
bool IdentityOf(const HdfCheckedFile* checked, Identity& identity) {
    if (checked == nullptr) {
        return false;
    }
    identity = checked->Identity();
    return true;
}

// Datasets whose opening failed in the library, by file state and name. Its own mutex: every
// caller holds an HDF5 lock, but a process may have more than one manager.
class FailedOpens {
public:
    bool Contains(const Identity& file, const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_failed.begin(), m_failed.end(), [&](const Failed& failed) {
            return failed.file == file && failed.name == name;
        });
    }
    void Add(const Identity& file, const std::string& name) {
        if (name.size() > kRememberedName) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            if (m_failed.size() >= kRememberedFailures) {
                m_failed.pop_front();
            }
            m_failed.push_back({file, name});
        } catch (const std::bad_alloc&) {
            // Not remembered: the next open tries again.
        }
    }

private:
    struct Failed {
        Identity file;
        std::string name;
    };
    std::mutex m_mutex;
    std::deque<Failed> m_failed;  // guarded by m_mutex
};

FailedOpens& Failures() {
    static FailedOpens failures;
    return failures;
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

// The entry type of a dataset against the kind: kForeign for another class or count of values,
// kDamaged for the same class that is not exactly the kind's type. entryBytes: one entry's bytes.
Refusal CheckType(hid_t type, const Kind& kind, uint64_t& entryBytes) {
    const H5T_class_t wanted = H5Tget_class(kind.element);
    const size_t valueBytes = H5Tget_size(kind.element);
    hid_t value = type;
    if (kind.rank == 1 && H5Tget_class(type) == H5T_ARRAY) {
        const int rank = H5Tget_array_ndims(type);
        hsize_t dims[H5S_MAX_RANK] = {};
        if (rank < 1 || rank > H5S_MAX_RANK || H5Tget_array_dims2(type, dims) != rank) {
            return Refusal::kForeign;
        }
        uint64_t total = 1;
        for (int i = 0; i < rank; ++i) {
            if (dims[i] == 0 || total > UINT32_MAX / dims[i]) {
                return Refusal::kForeign;
            }
            total *= dims[i];
        }
        if (total != kind.values) {
            return Refusal::kForeign;
        }
        value = H5Tget_super(type);
        if (value < 0) {
            return Refusal::kForeign;
        }
    } else if (kind.values != 1) {
        return Refusal::kForeign;
    }
    Refusal refusal = Refusal::kNone;
    if (H5Tget_class(value) != wanted) {
        refusal = Refusal::kForeign;
    } else if (H5Tequal(value, kind.element) <= 0 ||
               H5Tget_size(type) != valueBytes * kind.values) {
        refusal = Refusal::kDamaged;
    }
    if (value != type) {
        H5Tclose(value);
    }
    entryBytes = valueBytes * kind.values;
    return refusal;
}

// The shape, layout and pipeline of a dataset against the kind; fills chunks.
Refusal CheckShape(hid_t set, hid_t list, const Kind& kind, uint64_t entryBytes, Chunks& chunks) {
    const hid_t space = H5Dget_space(set);
    if (space < 0) {
        return Refusal::kAbsent;
    }
    hsize_t dims[2] = {0, 0};
    hsize_t maximum[2] = {0, 0};
    const bool shaped = H5Sget_simple_extent_ndims(space) == kind.rank &&
                        H5Sget_simple_extent_dims(space, dims, maximum) == kind.rank &&
                        (kind.rank == 1 || dims[1] == kind.columns);
    H5Sclose(space);
    if (!shaped || H5Pget_layout(list) != H5D_CHUNKED) {
        return Refusal::kForeign;
    }
    // Whole rows in each chunk, no chunk beyond a fixed maximum, and one below the library's
    // limit: what every writer of a recording writes.
    hsize_t chunk[2] = {0, 0};
    if (H5Pget_chunk(list, kind.rank, chunk) != kind.rank || chunk[0] == 0 ||
        (maximum[0] != H5S_UNLIMITED && chunk[0] > maximum[0]) ||
        (kind.rank == 2 && chunk[1] != kind.columns)) {
        return Refusal::kDamaged;
    }
    const uint64_t rowBytes = entryBytes * (kind.rank == 2 ? kind.columns : 1);
    if (!ChunkFits(kind, chunk[0], rowBytes)) {
        return Refusal::kDamaged;
    }
    // A pipeline of the deflate filter alone, or none.
    const int filters = H5Pget_nfilters(list);
    if (filters < 0 || filters > 1) {
        return Refusal::kDamaged;
    }
    if (filters == 1) {
        unsigned flags = 0;
        size_t values = 0;
        unsigned config = 0;
        if (H5Pget_filter2(list, 0, &flags, &values, nullptr, 0, nullptr, &config) !=
            H5Z_FILTER_DEFLATE) {
            return Refusal::kDamaged;
        }
    }
    chunks.total = dims[0];
    chunks.rows = chunk[0];
    chunks.bytes = chunk[0] * rowBytes;
    chunks.rank = kind.rank;
    chunks.columns = kind.rank == 2 ? kind.columns : 1;
    chunks.deflate = filters == 1;
    return Refusal::kNone;
}

Refusal Check(hid_t set, const Kind& kind, Chunks& chunks) {
    const hid_t type = H5Dget_type(set);
    const hid_t list = H5Dget_create_plist(set);
    Refusal refusal = Refusal::kAbsent;
    uint64_t entryBytes = 0;
    if (type >= 0 && list >= 0) {
        refusal = CheckType(type, kind, entryBytes);
        if (refusal == Refusal::kNone) {
            refusal = CheckShape(set, list, kind, entryBytes, chunks);
        }
    }
    if (type >= 0) {
        H5Tclose(type);
    }
    if (list >= 0) {
        H5Pclose(list);
    }
    return refusal;
}

// Chunk k of a deflating dataset, stored in `stored` bytes, into chunks.inflated: it must give
// exactly a chunk's bytes, kept whole (bit 0 of its filter mask: the deflate filter was not
// applied to it, as the writers store their chunks) or inflating to exactly that.
bool Inflate(hid_t set, Chunks& chunks, const hsize_t* offset, uint64_t stored) {
    const uint64_t bytes = chunks.bytes;
    if (stored > std::max<uint64_t>(bytes, compressBound(static_cast<uLong>(bytes)))) {
        return false;
    }
    std::vector<uint8_t> raw;
    try {
        raw.resize(static_cast<size_t>(stored));
        chunks.inflated.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t mask = 0;
    if (H5Dread_chunk(set, H5P_DEFAULT, offset, &mask, raw.data()) < 0) {
        return false;
    }
    if ((mask & 1u) != 0) {
        if (stored != bytes) {
            return false;
        }
        chunks.inflated.swap(raw);
        return true;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(stored);
    stream.next_out = chunks.inflated.data();
    stream.avail_out = static_cast<uInt>(bytes);
    int status = inflate(&stream, Z_FINISH);
    // Exactly the chunk: the stream ends with the last byte and not one more would come.
    const bool whole = status == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

// The address of the object a link of the recording leads to, soft links followed a few steps:
// kOutside for a link into another file, kAbsent for one that leads nowhere (or on and on).
Refusal Address(hid_t file, const std::string& name, hid_t access, H5L_info_t link,
                haddr_t& address) {
    std::string target = name;
    for (int step = 0; step < 8 && link.type == H5L_TYPE_SOFT; ++step) {
        std::vector<char> value;
        try {
            value.resize(link.u.val_size + 1);
        } catch (const std::bad_alloc&) {
            return Refusal::kAbsent;
        }
        if (H5Lget_val(file, target.c_str(), value.data(), value.size(), access) < 0) {
            return Refusal::kAbsent;
        }
        target.assign(value.data(), strnlen(value.data(), value.size()));
        if (H5Lexists(file, target.c_str(), access) <= 0 ||
            H5Lget_info(file, target.c_str(), &link, access) < 0) {
            return Refusal::kAbsent;
        }
    }
    if (link.type == H5L_TYPE_HARD) {
        address = link.u.address;
        return Refusal::kNone;
    }
    return link.type == H5L_TYPE_SOFT ? Refusal::kAbsent : Refusal::kOutside;
}

// Why the gate refused the dataset `name` (made safe to show), where a user can tell it.
Reason Because(HdfDatasetGate::Cause cause, const std::string& name) {
    switch (cause) {
        case HdfDatasetGate::Cause::kNotInChunks:
            return Reason::Of<ReasonId::kNotInChunks>(name);
        case HdfDatasetGate::Cause::kNotInRows:
            return Reason::Of<ReasonId::kNotInRows>(name);
        case HdfDatasetGate::Cause::kChunksTooLarge:
            return Reason::Of<ReasonId::kChunksTooLarge>(name);
        case HdfDatasetGate::Cause::kNewerDatatype:
            return Reason::Of<ReasonId::kNewerDatatype>(name);
        case HdfDatasetGate::Cause::kNone:
            break;
    }
    return {};
}

// The library's open of the link: refuses links into other files and headers the library cannot
// be trusted with (HdfDatasetGate), remembers a failed open.
Opened OpenLink(hid_t file, const std::string& name, const Kind* kind) {
    Opened opened;
    Identity identity;
    const HdfCheckedFile* checked = HdfRecordingDriver::Of(file);
    const bool identified = IdentityOf(checked, identity);
    // Datasets of a recording are links of its root: a path would lead the library through
    // other objects' headers.
    if ((identified && Failures().Contains(identity, name)) ||
        name.find('/') != std::string::npos) {
        return opened;
    }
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
        // The header is checked before the library decodes it; only then is it opened.
        haddr_t address = HADDR_UNDEF;
        bool filtered = false;
        Refusal refusal = Address(file, name, access, link, address);
        // An object our walk of the file found damaged is never given to the library.
        if (refusal == Refusal::kNone &&
            (!identified || !checked->MayOpen(address))) {
            refusal = Refusal::kDamaged;
            const Reason found = identified ? checked->DamageOf(address) : Reason();
            if (!found.Empty()) {
                opened.why =
                    Reason::Of<ReasonId::kDatasetHolds>(ServerReasonText::Name(name), found);
            }
        }
        if (refusal == Refusal::kNone) {
            HdfDatasetGate::Cause cause = HdfDatasetGate::Cause::kNone;
            refusal = HdfDatasetGate::Check(file, address, kind, opened.filter, filtered, cause,
                                            opened.element);
            opened.why = Because(cause, ServerReasonText::Name(name));
        }
        if (refusal != Refusal::kNone) {
            opened.refusal = otherFile ? Refusal::kOutside : refusal;
        } else {
            // Chunks without a filter go straight from the file into the reader's buffer, a
            // whole chunk's bytes: the library's cache would hold them in a buffer of the size
            // the chunk index records.
            if (!filtered && H5Pset_chunk_cache(access, 0, 0, H5D_CHUNK_CACHE_W0_DEFAULT) < 0) {
                H5Pclose(access);
                return opened;
            }
            opened.set = H5Dopen2(file, name.c_str(), access);
            if (otherFile) {
                opened.refusal = Refusal::kOutside;
            } else if (opened.set < 0 && identified) {
                // The library keeps memory of a header it failed to take: not again.
                Failures().Add(identity, name);
            }
        }
    }
    H5Pclose(access);
    if (opened.set >= 0) {
        opened.refusal = Inspect(opened.set, opened.filter);
    }
    return opened;
}

void Refuse(Opened& opened, Refusal refusal) {
    opened.refusal = refusal;
    if (opened.set >= 0) {
        H5Dclose(opened.set);
        opened.set = -1;
    }
}

// A dataset refused as damaged says why: what the walk found in it, else its header.
Opened& Explained(Opened& opened, const std::string& name) {
    if (opened.refusal == Refusal::kDamaged && opened.why.Empty()) {
        opened.why = Reason::Of<ReasonId::kDatasetHeader>(ServerReasonText::Name(name));
    }
    return opened;
}

}  // namespace

bool ReservedFlags(const ReasonArgument& element) {
    return element.kind == ReasonArgument::Kind::kReason && !element.reason.empty() &&
           element.reason.front().id == ReasonId::kElementReservedFlags;
}

Kind Rows(hid_t element, uint64_t columns, uint64_t frameRows) {
    return Kind{element, 2, columns, 1, frameRows};
}

Kind Table(hid_t element, uint32_t values) {
    return Kind{element, 1, 1, values, 1};
}

bool ChunkFits(const Kind& kind, uint64_t chunkRows, uint64_t rowBytes) {
    if (rowBytes == 0 || chunkRows == 0) {
        return false;
    }
    const uint64_t frames =
        kind.frameRows > UINT64_MAX / kChunkFrames ? UINT64_MAX : kind.frameRows * kChunkFrames;
    const uint64_t most = std::max<uint64_t>(frames, kChunkFloor / rowBytes);
    return chunkRows <= most && chunkRows <= UINT32_MAX / rowBytes;
}

Opened Open(hid_t file, const std::string& name, const Kind& kind) {
    Opened opened = OpenLink(file, name, &kind);
    if (opened.set >= 0 && opened.refusal != Refusal::kNone) {
        Refuse(opened, opened.refusal);
    } else if (opened.set >= 0) {
        const Refusal refusal = Check(opened.set, kind, opened.chunks);
        if (refusal != Refusal::kNone) {
            Refuse(opened, refusal);
        }
    }
    return Explained(opened, name);
}

Opened Describe(hid_t file, const std::string& name) {
    Opened opened = OpenLink(file, name, nullptr);
    if (opened.set >= 0 && opened.refusal != Refusal::kNone && opened.refusal != Refusal::kFilter) {
        Refuse(opened, opened.refusal);
    }
    return Explained(opened, name);
}

bool Intact(hid_t set, Chunks& chunks, uint64_t first, uint64_t rows) {
    if (chunks.rows == 0) {
        return false;
    }
    if (rows == 0 || first >= chunks.total) {
        return true;
    }
    const uint64_t end = first + std::min(rows, chunks.total - first);
    const uint64_t firstChunk = first / chunks.rows;
    const uint64_t lastChunk = (end - 1) / chunks.rows;
    if (lastChunk - firstChunk >= kMaxChunkLookups) {
        return false;
    }
    const hid_t file = H5Iget_file_id(set);
    hsize_t fileBytes = 0;
    const bool sized = file >= 0 && H5Fget_filesize(file, &fileBytes) >= 0;
    if (file >= 0) {
        H5Fclose(file);
    }
    if (!sized) {
        return false;
    }
    for (uint64_t k = firstChunk; k <= lastChunk; ++k) {
        if (k == chunks.checked) {
            continue;
        }
        // The chunk's size as the library's reads look it up (one search of the chunk index;
        // data without a filter is read straight from the file, a whole chunk's bytes).
        const hsize_t offset[2] = {k * chunks.rows, 0};
        hsize_t stored = 0;
        chunks.checked = UINT64_MAX;
        if (H5Dget_chunk_storage_size(set, offset, &stored) < 0 || stored == 0 ||
            stored > fileBytes ||
            (chunks.deflate ? !Inflate(set, chunks, offset, stored) : stored != chunks.bytes)) {
            return false;
        }
        chunks.checked = k;
    }
    return true;
}

bool ReadRows(hid_t set, hid_t space, Chunks& chunks, uint64_t first, uint64_t rows,
              hid_t memoryType, void* out) {
    if (rows == 0 || first >= chunks.total || rows > chunks.total - first || out == nullptr) {
        return false;
    }
    if (chunks.deflate) {
        // From the chunks inflated here, row by row range: the file's element is the memory's.
        const uint64_t rowBytes = chunks.bytes / chunks.rows;
        auto* target = static_cast<uint8_t*>(out);
        for (uint64_t row = first; row < first + rows;) {
            const uint64_t k = row / chunks.rows;
            if (!Intact(set, chunks, row, 1) || chunks.checked != k) {
                return false;
            }
            const uint64_t inChunk = row - k * chunks.rows;
            const uint64_t count = std::min(chunks.rows - inChunk, first + rows - row);
            std::memcpy(target, chunks.inflated.data() + inChunk * rowBytes, count * rowBytes);
            target += count * rowBytes;
            row += count;
        }
        return true;
    }
    if (!Intact(set, chunks, first, rows)) {
        return false;
    }
    const hsize_t start[2] = {first, 0};
    const hsize_t count[2] = {rows, chunks.columns};
    if (H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) {
        return false;
    }
    const hid_t memory = H5Screate_simple(chunks.rank, count, nullptr);
    if (memory < 0) {
        return false;
    }
    const bool read = H5Dread(set, memoryType, memory, space, H5P_DEFAULT, out) >= 0;
    H5Sclose(memory);
    return read;
}

}  // namespace HdfDataSet
