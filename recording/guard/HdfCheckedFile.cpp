/*
 * Builds and serves an image of the structure bytes a walk read from a file. While walking, Read
 * copies each range it is asked for from the file into a shared region once: as runs mapping file
 * offsets to region positions, along with the offsets reads began at. AddData records chunk ranges
 * per owning object. Keep charges everything against MaxBytes, and an overrun or a failed
 * allocation sets m_full. Seal marks objects with damage or shared chunks, writes the Layout
 * header and sorted tables after the bytes, seals the region and takes its digest. From then on,
 * or in a process that attaches with FromRegion, reads are served from the region alone, once
 * Index has checked its tables. A pass-through image reads nothing and seals with no region.
 */
#include "recording/guard/HdfCheckedFile.h"

#include "platform/FileIo.h"
#include "recording/guard/HdfFileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

// The image as it lies in its region: this header, the structure bytes from bytesAt to
// bytesEnd, then the tables, each sorted and 8-byte aligned. Numbers in this machine's order:
// the region never leaves it.
struct HdfCheckedFile::Layout {
    char magic[8];
    // base, start, end and fileSize are stored as SetLayout received them, and Bytes() hands them
    // to HdfFileBytes.
    uint64_t base;
    uint64_t start;
    uint64_t end;
    uint64_t fileSize;
    // Always sizeof(Layout): the structure bytes follow the header directly.
    uint64_t bytesAt;
    uint64_t bytesEnd;
    uint64_t runsAt;  // RunEntry, by offset, disjoint
    uint64_t runs;
    uint64_t startsAt;  // uint64_t, rising
    uint64_t starts;
    uint64_t dataAt;  // DataEntry, by begin, disjoint
    uint64_t data;
    uint64_t damagedAt;  // uint64_t, rising
    uint64_t damaged;
    // The region's whole size. Index refuses a region whose size differs.
    uint64_t total;
};

namespace {

// Index refuses a region whose header does not begin with these eight bytes.
constexpr char kMagic[8] = {'K', 'V', 'I', 'M', 'A', 'G', 'E', '2'};
// A run's table entry, a start's, a range of chunks' while walking.
constexpr uint64_t kRunCost = 24;
// Charged once per distinct offset a read began at.
constexpr uint64_t kStartCost = 8;
// Charged once per new chunk range. Ranges extended in place cost nothing.
constexpr uint64_t kChunksCost = 24;
// Room beyond kMaxBytes: the header and the damaged objects' table.
constexpr uint64_t kRegionSlack = uint64_t{1} << 20;
// What a damaged object's reason takes, kept beside the region: far more than the walk's
// reasons take (a few arguments, a name of at most some 100 characters).
constexpr uint64_t kWhyCost = 512;

// A file offset, the position of its bytes in the region, and their length.
struct RunEntry {
    uint64_t offset;
    uint64_t position;
    uint64_t length;
};

// A half-open file range [begin, end) of chunk bytes. Touching ranges are merged before writing,
// and Index requires a gap between neighbours.
struct DataEntry {
    uint64_t begin;
    uint64_t end;
};

uint64_t Align(uint64_t at) {
    // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
    return (at + 7) / 8 * 8;
}

template <typename T>
const T* Table(const uint8_t* region, uint64_t at) {
    return reinterpret_cast<const T*>(region + at);
}

// The table of `count` entries of `size` bytes at `at` lies aligned inside `total` bytes.
bool Fits(uint64_t at, uint64_t count, uint64_t size, uint64_t total) {
    // Division instead of count * size, so a huge count cannot wrap the product.
    return at % 8 == 0 && at <= total && count <= (total - at) / size;
}

// The run that holds `offset`, else the first one after it.
const RunEntry* RunFrom(const RunEntry* runs, const RunEntry* last, uint64_t offset) {
    // Gives the last run that begins at or before offset, which may end before it, or the first
    // run when none begins that early. Callers clip each run to the asked range.
    const RunEntry* run = std::upper_bound(
        runs, last, offset, [](uint64_t at, const RunEntry& r) { return at < r.offset; });
    return run != runs ? run - 1 : run;
}

template <typename T, typename Less>
bool Rising(const T* entries, uint64_t count, Less less) {
    for (uint64_t i = 1; i < count; ++i) {
        if (!less(entries[i - 1], entries[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

HdfCheckedFile::HdfCheckedFile(const FileIdentity& identity, bool passThrough,
                               HdfImageBudget* budget, uint64_t maxBytes)
    : m_identity(identity),
      m_passThrough(passThrough),
      m_maxBytes(std::min(maxBytes, kMaxBytes)),
      m_region(budget) {}

HdfCheckedFile::~HdfCheckedFile() = default;

bool HdfCheckedFile::Keep(uint64_t bytes) {
    // The first test keeps MaxBytes() - m_kept from wrapping. For example, with 100 bytes left, a
    // charge of 101 sets m_full and fails.
    if (m_kept > MaxBytes() || bytes > MaxBytes() - m_kept) {
        m_full = true;
        return false;
    }
    m_kept += bytes;
    return true;
}

bool HdfCheckedFile::Short() {
    // Marks the image full and short of memory, and returns false so callers can return it
    // directly.
    m_full = true;
    m_shortOfMemory = true;
    return false;
}

bool HdfCheckedFile::Read(int descriptor, uint64_t offset, uint64_t count, uint8_t* out) {
    // After Seal, or in a pass-through image, nothing more is read. A range that would wrap past
    // the end of 64 bits is refused too.
    if (m_sealed || m_passThrough || Full() || count > UINT64_MAX - offset) {
        return false;
    }
    // The region is taken at the first read: its bytes begin after the header.
    if (m_bytesEnd == 0) {
        // The maximum is reserved once at the first read. The copy loop below keeps the pointer
        // from Data() across later Grow calls, so it relies on the region staying in place.
        if (!m_region.Reserve(sizeof(Layout) + kMaxBytes + kRegionSlack) ||
            !m_region.Grow(sizeof(Layout))) {
            return Short();
        }
        m_bytesEnd = sizeof(Layout);
    }
    const uint64_t end = offset + count;
    try {
        // A start is charged only when it is new. ReadStructure later refuses reads that begin at
        // no recorded start.
        if (m_startSet.insert(offset).second && !Keep(kStartCost)) {
            return false;
        }
        // The first run that ends after offset.
        auto run = m_runs.upper_bound(offset);
        if (run != m_runs.begin() &&
            std::prev(run)->first + std::prev(run)->second.length > offset) {
            --run;
        }
        uint8_t* bytes = m_region.Data();
        uint64_t at = offset;
        // Alternates between copying from kept runs and reading gaps. Example: with runs [0,10)
        // and [20,30), a read of 20 bytes from 5 copies 5..10, reads 10..20 from the file as a new
        // run, then copies 20..25.
        while (at < end) {
            if (run != m_runs.end() && run->first <= at) {
                const uint64_t runEnd = run->first + run->second.length;
                const uint64_t take = std::min(end, runEnd) - at;
                std::memcpy(out + (at - offset), bytes + run->second.position + (at - run->first),
                            take);
                at += take;
                ++run;
                continue;
            }
            // A gap before the next run (or the end): read once, kept from now on.
            const uint64_t gapEnd = run != m_runs.end() ? std::min(end, run->first) : end;
            const uint64_t length = gapEnd - at;
            // A gap costs its bytes plus one table entry, and the region grows by exactly its
            // length.
            if (!Keep(length + kRunCost) || !m_region.Grow(m_bytesEnd + length)) {
                return false;
            }
            if (!FileIo::ReadAll(descriptor, at, length, bytes + m_bytesEnd)) {
                // Past the file's end is the file's fault; a failed read is not.
                if (errno != 0) {
                    m_readError = errno;
                    m_full = true;
                }
                return false;
            }
            std::memcpy(out + (at - offset), bytes + m_bytesEnd, length);
            // Hinted at the following run, so the map stays sorted, and run stays valid for the
            // next pass of the loop.
            m_runs.emplace_hint(run, at, Run{m_bytesEnd, length});
            m_bytesEnd += length;
            at = gapEnd;
        }
    } catch (const std::bad_alloc&) {
        return Short();
    }
    return true;
}

bool HdfCheckedFile::AddData(uint64_t offset, uint64_t count, uint64_t owner) {
    // A zero-length range succeeds without being recorded, even after Seal. Any other range is
    // refused once sealed or when it would wrap.
    if (m_sealed || count == 0 || count > UINT64_MAX - offset) {
        return count == 0;
    }
    // Chunks of a dataset mostly follow one another: the last range grows.
    if (!m_data.empty() && m_data.back().end == offset && m_data.back().owner == owner) {
        m_data.back().end = offset + count;
        return true;
    }
    if (!Keep(kChunksCost)) {
        return false;
    }
    try {
        m_data.push_back(Chunks{offset, offset + count, owner});
    } catch (const std::bad_alloc&) {
        return Short();
    }
    return true;
}

void HdfCheckedFile::SetLayout(uint64_t base, uint64_t start, uint64_t end, uint64_t fileSize) {
    // These values are only written into the header by WriteRegion. Index then reloads them from
    // the region.
    m_base = base;
    m_start = start;
    m_end = end;
    m_fileSize = fileSize;
}

// Requires m_data sorted by begin. Example: A [0,10), B [5,8), C [9,12): A overlaps the next, B
// begins before 10, and C begins at 9, before the furthest end 10. All three are marked.
void HdfCheckedFile::SharedChunks(std::vector<Damage>& damaged) const {
    // Sorted by begin, a range overlaps one before it when it begins before the furthest end so
    // far, and one after it when the next begins before its end.
    uint64_t furthest = 0;
    for (size_t i = 0; i < m_data.size(); ++i) {
        const bool before = i > 0 && m_data[i].begin < furthest;
        const bool after = i + 1 < m_data.size() && m_data[i + 1].begin < m_data[i].end;
        if (before || after) {
            damaged.push_back({m_data[i].owner, Reason::Of<ReasonId::kWalkSharedChunks>()});
        }
        furthest = std::max(furthest, m_data[i].end);
    }
}

void HdfCheckedFile::SettleDamage(std::vector<Damage>& damaged) {
    // A damaged object is never opened: its chunks are not read, nor do they refuse others. The
    // first reason found for an object is its own.
    const auto byObject = [](const Damage& a, const Damage& b) { return a.object < b.object; };
    // Sorted by object first so binary_search can find owners. Stable, so an object's earlier
    // reasons stay ahead of any added later.
    std::stable_sort(damaged.begin(), damaged.end(), byObject);
    // Chunks of objects already damaged are dropped before the overlap test, so they cannot mark
    // others.
    m_data.erase(std::remove_if(m_data.begin(), m_data.end(),
                                [&](const Chunks& c) {
                                    return std::binary_search(damaged.begin(), damaged.end(),
                                                              Damage{c.owner, {}}, byObject);
                                }),
                 m_data.end());
    std::sort(m_data.begin(), m_data.end(), [](const Chunks& a, const Chunks& b) {
        return a.begin < b.begin || (a.begin == b.begin && a.end < b.end);
    });
    SharedChunks(damaged);
    // The shared-chunk entries were appended after the earlier ones, and the stable sort keeps
    // them behind. unique then keeps each object's first reason.
    std::stable_sort(damaged.begin(), damaged.end(), byObject);
    damaged.erase(
        std::unique(damaged.begin(), damaged.end(),
                    [](const Damage& a, const Damage& b) { return a.object == b.object; }),
        damaged.end());
}

// Requires damaged to be sorted by object and unique, as SettleDamage leaves it. The lookups and
// the damaged-address table rely on that order.
bool HdfCheckedFile::WriteRegion(std::vector<Damage>& damaged) {
    // Touching ranges of the sound objects' chunks become one: a read may span two chunks of one
    // frame.
    const auto byObject = [](const Damage& a, const Damage& b) { return a.object < b.object; };
    std::vector<DataEntry> data;
    for (const Chunks& c : m_data) {
        if (std::binary_search(damaged.begin(), damaged.end(), Damage{c.owner, {}}, byObject)) {
            continue;
        }
        // Runs over m_data sorted by begin, so overlapping or touching ranges merge. For example,
        // [0,10) and [10,20) become [0,20).
        if (!data.empty() && c.begin <= data.back().end) {
            data.back().end = std::max(data.back().end, c.end);
        } else {
            data.push_back(DataEntry{c.begin, c.end});
        }
    }
    // The damaged objects in the region (for the checker: which objects it must not be given),
    // their reasons beside it; both count as what the image keeps.
    if (!Keep(damaged.size() * (sizeof(uint64_t) + kWhyCost))) {
        return false;
    }
    std::vector<uint64_t> objects;
    std::vector<Reason> whys;
    objects.reserve(damaged.size());
    whys.reserve(damaged.size());
    for (Damage& damage : damaged) {
        objects.push_back(damage.object);
        whys.push_back(std::move(damage.why));
    }
    std::vector<uint64_t> starts(m_startSet.begin(), m_startSet.end());
    // Sorted because ReadStructure binary-searches them.
    std::sort(starts.begin(), starts.end());

    Layout layout{};
    std::memcpy(layout.magic, kMagic, sizeof kMagic);
    layout.base = m_base;
    layout.start = m_start;
    layout.end = m_end;
    layout.fileSize = m_fileSize;
    layout.bytesAt = sizeof(Layout);
    layout.bytesEnd = m_bytesEnd;
    // Every entry size is a multiple of 8, so aligning the first table aligns all the rest. With
    // m_bytesEnd 1000 and three 24-byte runs, the runs start at 1000 and the starts at 1072.
    layout.runsAt = Align(m_bytesEnd);
    layout.runs = m_runs.size();
    layout.startsAt = layout.runsAt + layout.runs * sizeof(RunEntry);
    layout.starts = starts.size();
    layout.dataAt = layout.startsAt + layout.starts * sizeof(uint64_t);
    layout.data = data.size();
    layout.damagedAt = layout.dataAt + layout.data * sizeof(DataEntry);
    layout.damaged = objects.size();
    layout.total = layout.damagedAt + layout.damaged * sizeof(uint64_t);
    // The region grows to its final size, covering the tables after the bytes.
    if (!m_region.Grow(layout.total)) {
        return Short();
    }
    uint8_t* region = m_region.Data();
    std::memcpy(region, &layout, sizeof layout);
    uint64_t at = layout.runsAt;
    for (const auto& run : m_runs) {
        const RunEntry entry{run.first, run.second.position, run.second.length};
        std::memcpy(region + at, &entry, sizeof entry);
        at += sizeof entry;
    }
    // Tables may be empty (a vector's data then need not point anywhere).
    const auto copy = [&](uint64_t to, const void* from, size_t bytes) {
        if (bytes > 0) {
            std::memcpy(region + to, from, bytes);
        }
    };
    copy(layout.startsAt, starts.data(), starts.size() * sizeof(uint64_t));
    copy(layout.dataAt, data.data(), data.size() * sizeof(DataEntry));
    copy(layout.damagedAt, objects.data(), objects.size() * sizeof(uint64_t));
    // Index reads the header back as an attaching process would, and sets m_layout, which every
    // read below needs.
    if (!m_region.Seal(layout.total) || !Index()) {
        return Short();
    }
    // Kept only here. In an image attached with FromRegion, m_whys is empty, so DamageOf returns
    // an empty reason whenever any object is damaged.
    m_whys = std::move(whys);
    return true;
}

// Seals once. Later calls return false. damaged is taken by value and reordered here.
bool HdfCheckedFile::Seal(std::vector<Damage> damaged) {
    if (m_sealed) {
        return false;
    }
    if (m_passThrough) {
        // Pass-through seals with no layout. MayOpen then allows every object, and IsData confirms
        // no range.
        m_sealed = true;
        return true;
    }
    // An image that never read anything has no region to seal.
    if (m_bytesEnd == 0 || Full()) {
        m_full = true;
        return false;
    }
    try {
        SettleDamage(damaged);
        if (!WriteRegion(damaged)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return Short();
    }
    // What the walk needed is let go; the image is read where it lies.
    m_runs = {};
    m_startSet = {};
    m_data = {};
    // The digest covers the whole region: header, bytes and tables.
    m_digest = Sha256::Of(m_region.Data(), m_region.Size());
    m_sealed = true;
    return true;
}

// Checks a region's header and tables before any read relies on them. Both Seal and FromRegion
// call it, and it sets m_layout only when every check holds.
bool HdfCheckedFile::Index() {
    const uint8_t* region = m_region.Data();
    const uint64_t total = m_region.Size();
    if (region == nullptr || total < sizeof(Layout)) {
        return false;
    }
    const auto* layout = Table<Layout>(region, 0);
    if (std::memcmp(layout->magic, kMagic, sizeof kMagic) != 0 || layout->total != total ||
        layout->bytesAt != sizeof(Layout) || layout->bytesEnd < layout->bytesAt ||
        layout->bytesEnd > total || !Fits(layout->runsAt, layout->runs, sizeof(RunEntry), total) ||
        !Fits(layout->startsAt, layout->starts, sizeof(uint64_t), total) ||
        !Fits(layout->dataAt, layout->data, sizeof(DataEntry), total) ||
        !Fits(layout->damagedAt, layout->damaged, sizeof(uint64_t), total) ||
        layout->base > UINT64_MAX - layout->fileSize) {
        return false;
    }
    // Runs in order, apart, each inside the structure bytes; the other tables rising.
    const RunEntry* runs = Table<RunEntry>(region, layout->runsAt);
    for (uint64_t i = 0; i < layout->runs; ++i) {
        const RunEntry& run = runs[i];
        // Each run must be non-empty, must lie within the structure bytes in the region, and must
        // begin at or after the previous run's end in the file.
        if (run.length == 0 || run.offset > UINT64_MAX - run.length ||
            run.position < layout->bytesAt || run.position > layout->bytesEnd ||
            run.length > layout->bytesEnd - run.position ||
            (i > 0 && runs[i - 1].offset + runs[i - 1].length > run.offset)) {
            return false;
        }
    }
    const DataEntry* data = Table<DataEntry>(region, layout->dataAt);
    for (uint64_t i = 0; i < layout->data; ++i) {
        // Ranges must be non-empty and strictly apart, as WriteRegion's merging leaves them.
        if (data[i].begin >= data[i].end || (i > 0 && data[i - 1].end >= data[i].begin)) {
            return false;
        }
    }
    const auto less = [](uint64_t a, uint64_t b) { return a < b; };
    if (!Rising(Table<uint64_t>(region, layout->startsAt), layout->starts, less) ||
        !Rising(Table<uint64_t>(region, layout->damagedAt), layout->damaged, less)) {
        return false;
    }
    m_layout = layout;
    m_base = layout->base;
    m_start = layout->start;
    m_end = layout->end;
    m_fileSize = layout->fileSize;
    return true;
}

std::shared_ptr<HdfCheckedFile> HdfCheckedFile::FromRegion(int descriptor,
                                                           const FileIdentity& identity) {
    std::shared_ptr<HdfCheckedFile> image;
    try {
        // Not pass-through, so FileEnd is taken from the region's layout.
        image = std::make_shared<HdfCheckedFile>(identity, false);
    } catch (const std::bad_alloc&) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return nullptr;
    }
    // The size limit matches what Read reserves in the walking process.
    if (!image->m_region.Attach(descriptor, sizeof(Layout) + kMaxBytes + kRegionSlack) ||
        !image->Index()) {
        return nullptr;
    }
    // Sealed as soon as it has been checked. This process never walks or reads into it.
    image->m_sealed = true;
    return image;
}

bool HdfCheckedFile::ReadStructure(uint64_t offset, uint64_t count, uint8_t* out,
                                   bool continuing) const {
    // continuing lets a structure read resume past its first piece. A fresh read must begin at an
    // offset some walk read began at.
    if (!m_sealed || m_layout == nullptr || count > UINT64_MAX - offset) {
        return false;
    }
    const uint8_t* region = m_region.Data();
    const uint64_t* starts = Table<uint64_t>(region, m_layout->startsAt);
    if (!continuing && !std::binary_search(starts, starts + m_layout->starts, offset)) {
        return false;
    }
    const uint64_t end = offset + count;
    // Bytes outside every run read as zero. Example: with runs [0,10) and [12,20), reading 5..15
    // copies 5..10 and 12..15 and leaves 10..12 at zero.
    std::memset(out, 0, count);
    const RunEntry* runs = Table<RunEntry>(region, m_layout->runsAt);
    const RunEntry* last = runs + m_layout->runs;
    const RunEntry* run = RunFrom(runs, last, offset);
    for (; run != last && run->offset < end; ++run) {
        const uint64_t from = std::max(offset, run->offset);
        const uint64_t to = std::min(end, run->offset + run->length);
        if (from < to) {
            std::memcpy(out + (from - offset), region + run->position + (from - run->offset),
                        to - from);
        }
    }
    return true;
}

// Unlike ReadStructure, a gap fails the read. With runs [0,10) and [12,20), reading 5..15 stops at
// 10 and returns false, with out already partly written.
bool HdfCheckedFile::ReadChecked(uint64_t offset, uint64_t count, uint8_t* out) const {
    if (!m_sealed || m_layout == nullptr || count > UINT64_MAX - offset) {
        return false;
    }
    const uint8_t* region = m_region.Data();
    const RunEntry* runs = Table<RunEntry>(region, m_layout->runsAt);
    const RunEntry* last = runs + m_layout->runs;
    const RunEntry* run = RunFrom(runs, last, offset);
    const uint64_t end = offset + count;
    uint64_t at = offset;
    // Every byte from runs that follow one another without a gap.
    for (; at < end && run != last && run->offset <= at; ++run) {
        const uint64_t runEnd = run->offset + run->length;
        if (runEnd <= at) {
            continue;
        }
        const uint64_t to = std::min(end, runEnd);
        std::memcpy(out + (at - offset), region + run->position + (at - run->offset), to - at);
        at = to;
    }
    return at == end;
}

bool HdfCheckedFile::EachChecked(
    uint64_t offset, uint64_t count,
    const std::function<bool(uint64_t, const uint8_t*, uint64_t)>& each) const {
    // Not sealed, nothing is visited and the result is true. Each visited slice is clipped to the
    // range, in file order, and false comes only from the callback.
    if (!m_sealed || m_layout == nullptr || count > UINT64_MAX - offset) {
        return true;
    }
    const uint8_t* region = m_region.Data();
    const RunEntry* runs = Table<RunEntry>(region, m_layout->runsAt);
    const RunEntry* last = runs + m_layout->runs;
    const uint64_t end = offset + count;
    for (const RunEntry* run = RunFrom(runs, last, offset); run != last && run->offset < end;
         ++run) {
        const uint64_t from = std::max(offset, run->offset);
        const uint64_t to = std::min(end, run->offset + run->length);
        if (from < to && !each(from, region + run->position + (from - run->offset), to - from)) {
            return false;
        }
    }
    return true;
}

// Example with one range [100,200): offset 150 with 50 bytes is data, 51 bytes is not, and offset
// 90 is not.
bool HdfCheckedFile::IsData(uint64_t offset, uint64_t count) const {
    if (m_layout == nullptr || count > UINT64_MAX - offset) {
        return false;
    }
    const DataEntry* data = Table<DataEntry>(m_region.Data(), m_layout->dataAt);
    const DataEntry* last = data + m_layout->data;
    // The last range that begins at or before offset must reach past the read.
    const DataEntry* after = std::upper_bound(
        data, last, offset, [](uint64_t at, const DataEntry& d) { return at < d.begin; });
    return after != data && std::prev(after)->end >= offset + count;
}

bool HdfCheckedFile::MayOpen(uint64_t address) const {
    // Without a layout, as in pass-through, every object may be opened.
    if (m_layout == nullptr) {
        return true;
    }
    const uint64_t* damaged = Table<uint64_t>(m_region.Data(), m_layout->damagedAt);
    return !std::binary_search(damaged, damaged + m_layout->damaged, address);
}

std::vector<uint64_t> HdfCheckedFile::Damaged() const {
    if (m_layout == nullptr) {
        return {};
    }
    const uint64_t* damaged = Table<uint64_t>(m_region.Data(), m_layout->damagedAt);
    return std::vector<uint64_t>(damaged, damaged + m_layout->damaged);
}

Reason HdfCheckedFile::DamageOf(uint64_t address) const {
    if (m_layout == nullptr || m_whys.size() != m_layout->damaged) {
        return {};
    }
    const uint64_t* damaged = Table<uint64_t>(m_region.Data(), m_layout->damagedAt);
    const uint64_t* last = damaged + m_layout->damaged;
    // The damaged addresses are sorted, and m_whys was filled in that same order, so the index
    // matches.
    const uint64_t* found = std::lower_bound(damaged, last, address);
    if (found == last || *found != address) {
        return {};
    }
    return m_whys[static_cast<size_t>(found - damaged)];
}

HdfFileBytes HdfCheckedFile::Bytes() const {
    // The returned HdfFileBytes reads through this image.
    return HdfFileBytes(this, m_base, m_start, m_end, m_fileSize);
}

// Caches each object's attribute kinds by address under a mutex. A failed decoding is erased
// rather than kept, so the next call decodes again, and running short of memory gives nullptr.
std::shared_ptr<const HdfObjectAttributes::Kinds> HdfCheckedFile::AttributeKinds(
    const HdfFileBytes& bytes, uint64_t address) const {
    std::lock_guard<std::mutex> lock(m_kindsMutex);
    try {
        auto& kept = m_kinds[address];
        if (!kept) {
            auto kinds = std::make_shared<HdfObjectAttributes::Kinds>();
            if (!HdfObjectAttributes::KindsOf(bytes, address, *kinds)) {
                m_kinds.erase(address);
                return nullptr;
            }
            kept = std::move(kinds);
        }
        return kept;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

uint64_t HdfCheckedFile::FileEnd() const {
    // A pass-through image has no layout, so the file's own size is used.
    return m_passThrough ? static_cast<uint64_t>(m_identity.size) : m_base + m_fileSize;
}
