#include "recording/guard/HdfCheckedFile.h"

#include "recording/guard/HdfFileBytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// A run's or list entry's own cost beside its bytes.
constexpr uint64_t kEntryBytes = 16;

}  // namespace

HdfCheckedFile::HdfCheckedFile(const HdfVetting::Identity& identity, bool passThrough)
    : m_identity(identity), m_passThrough(passThrough) {}

bool HdfCheckedFile::Keep(uint64_t bytes) {
    if (bytes > kMaxBytes - m_kept) {
        m_full = true;
        return false;
    }
    m_kept += bytes;
    return true;
}

bool HdfCheckedFile::Read(int descriptor, uint64_t offset, uint64_t count, uint8_t* out) {
    if (m_sealed || count > UINT64_MAX - offset) {
        return false;
    }
    const uint64_t end = offset + count;
    try {
        if (m_startSet.insert(offset).second && !Keep(kEntryBytes)) {
            return false;
        }
        // The first run that ends after offset.
        auto run = m_runs.upper_bound(offset);
        if (run != m_runs.begin() && std::prev(run)->first + std::prev(run)->second.size() > offset) {
            --run;
        }
        uint64_t at = offset;
        while (at < end) {
            if (run != m_runs.end() && run->first <= at) {
                const uint64_t runEnd = run->first + run->second.size();
                const uint64_t take = std::min(end, runEnd) - at;
                std::memcpy(out + (at - offset), run->second.data() + (at - run->first), take);
                at += take;
                ++run;
                continue;
            }
            // A gap before the next run (or the end): read once, kept from now on.
            const uint64_t gapEnd = run != m_runs.end() ? std::min(end, run->first) : end;
            if (!Keep(gapEnd - at + kEntryBytes)) {
                return false;
            }
            std::vector<uint8_t> bytes(static_cast<size_t>(gapEnd - at));
            if (!HdfReadAt(descriptor, at, bytes.size(), bytes.data())) {
                return false;
            }
            std::memcpy(out + (at - offset), bytes.data(), bytes.size());
            m_runs.emplace_hint(run, at, std::move(bytes));
            at = gapEnd;
        }
    } catch (const std::bad_alloc&) {
        m_full = true;
        return false;
    }
    return true;
}

bool HdfCheckedFile::AddData(uint64_t offset, uint64_t count) {
    if (m_sealed || count == 0 || count > UINT64_MAX - offset) {
        return count == 0;
    }
    // Chunks mostly follow one another: the last range grows.
    if (!m_data.empty() && m_data.back().second == offset) {
        m_data.back().second = offset + count;
        return true;
    }
    if (!Keep(kEntryBytes)) {
        return false;
    }
    try {
        m_data.emplace_back(offset, offset + count);
    } catch (const std::bad_alloc&) {
        m_full = true;
        return false;
    }
    return true;
}

void HdfCheckedFile::SetDamaged(std::vector<uint64_t> damaged) {
    m_damaged = std::move(damaged);
}

void HdfCheckedFile::SetLayout(uint64_t base, uint64_t start, uint64_t end, uint64_t fileSize) {
    m_base = base;
    m_start = start;
    m_end = end;
    m_fileSize = fileSize;
}

void HdfCheckedFile::Seal() {
    m_starts.assign(m_startSet.begin(), m_startSet.end());
    std::sort(m_starts.begin(), m_starts.end());
    m_startSet = {};
    std::sort(m_data.begin(), m_data.end());
    // Overlapping or touching ranges become one.
    size_t kept = 0;
    for (size_t i = 0; i < m_data.size(); ++i) {
        if (kept > 0 && m_data[i].first <= m_data[kept - 1].second) {
            m_data[kept - 1].second = std::max(m_data[kept - 1].second, m_data[i].second);
        } else {
            m_data[kept++] = m_data[i];
        }
    }
    m_data.resize(kept);
    m_data.shrink_to_fit();
    m_sealed = true;
}

bool HdfCheckedFile::ReadStructure(uint64_t offset, uint64_t count, uint8_t* out,
                                   bool continuing) const {
    if (!m_sealed || count > UINT64_MAX - offset ||
        (!continuing && !std::binary_search(m_starts.begin(), m_starts.end(), offset))) {
        return false;
    }
    const uint64_t end = offset + count;
    std::memset(out, 0, count);
    auto run = m_runs.upper_bound(offset);
    if (run != m_runs.begin()) {
        --run;
    }
    for (; run != m_runs.end() && run->first < end; ++run) {
        const uint64_t runEnd = run->first + run->second.size();
        const uint64_t from = std::max(offset, run->first);
        const uint64_t to = std::min(end, runEnd);
        if (from < to) {
            std::memcpy(out + (from - offset), run->second.data() + (from - run->first), to - from);
        }
    }
    return true;
}

bool HdfCheckedFile::IsData(uint64_t offset, uint64_t count) const {
    if (count > UINT64_MAX - offset) {
        return false;
    }
    // The last range that begins at or before offset must reach past the read.
    auto after = std::upper_bound(m_data.begin(), m_data.end(),
                                  std::make_pair(offset, UINT64_MAX));
    return after != m_data.begin() && std::prev(after)->second >= offset + count;
}

bool HdfCheckedFile::MayOpen(uint64_t address) const {
    return !std::binary_search(m_damaged.begin(), m_damaged.end(), address);
}

HdfFileBytes HdfCheckedFile::Bytes() const {
    return HdfFileBytes(this, m_base, m_start, m_end, m_fileSize);
}

bool HdfCheckedFile::ReadChecked(uint64_t offset, uint64_t count, uint8_t* out) const {
    if (count > UINT64_MAX - offset) {
        return false;
    }
    const uint64_t end = offset + count;
    uint64_t at = offset;
    auto run = m_runs.upper_bound(offset);
    if (run != m_runs.begin()) {
        --run;
    }
    // Every byte from runs that follow one another without a gap.
    for (; at < end && run != m_runs.end() && run->first <= at; ++run) {
        const uint64_t runEnd = run->first + run->second.size();
        if (runEnd <= at) {
            continue;
        }
        const uint64_t to = std::min(end, runEnd);
        std::memcpy(out + (at - offset), run->second.data() + (at - run->first), to - at);
        at = to;
    }
    return at == end;
}
