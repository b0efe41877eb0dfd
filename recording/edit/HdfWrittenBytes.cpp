/*
 * Keeps written bytes as a map from offset to a run of bytes, runs apart and never touching, so
 * each written byte lies in exactly one run. Keep joins a write with every run it overlaps or
 * touches into one, holding the total under the bound; Covers, Touches and Patch find the run at
 * or before an offset with upper_bound and step on from there; Cut drops what lies at or past a
 * new end. m_size is the sum of the runs' sizes, kept so by Keep, Cut and Clear.
 */
#include "recording/edit/HdfWrittenBytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// One past the last byte of the run the iterator points at.
template <typename Run>
uint64_t EndOf(const Run& run) {
    return run->first + run->second.size();
}

}  // namespace

bool HdfWrittenBytes::Keep(uint64_t offset, uint64_t count, const uint8_t* bytes) {
    if (count == 0) {
        return true;
    }
    // A range whose end would overflow is refused without setting OverBound.
    if (offset > UINT64_MAX - count) {
        return false;
    }
    if (count > m_maxBytes) {
        m_overBound = true;
        return false;
    }
    const uint64_t end = offset + count;
    // The runs the write overlaps or touches become one.
    auto first = m_runs.upper_bound(offset);
    if (first != m_runs.begin() && EndOf(std::prev(first)) >= offset) {
        --first;
    }
    uint64_t begin = offset;
    uint64_t until = end;
    uint64_t replaced = 0;
    auto last = first;
    // Every run starting at or before end joins. Example: runs [0,10) and [20,25), write [8,22):
    // both join, begin 0, until 25, replaced 15.
    for (; last != m_runs.end() && last->first <= end; ++last) {
        begin = std::min(begin, last->first);
        until = std::max(until, EndOf(last));
        replaced += last->second.size();
    }
    // The total after the write would be m_size - replaced + (until - begin); written as a
    // subtraction from the bound so that nothing overflows.
    if (until - begin > m_maxBytes - (m_size - replaced)) {
        m_overBound = true;
        return false;
    }
    // Bytes written again where they were written before: the common case of an edit.
    if (first != last && std::next(first) == last && first->first <= offset &&
        EndOf(first) >= end) {
        std::memcpy(first->second.data() + (offset - first->first), bytes, count);
        return true;
    }
    try {
        // When the first joining run already starts at begin, it is grown and the later runs
        // copied into it: in the example, [0,10) becomes [0,25) and [20,25) is erased.
        if (first != last && first->first == begin) {
            // The first run grows (by doubling, so that writes one after another at the end
            // of the file do not copy it each time).
            std::vector<uint8_t>& run = first->second;
            run.resize(until - begin);
            for (auto other = std::next(first); other != last; ++other) {
                std::memcpy(run.data() + (other->first - begin), other->second.data(),
                            other->second.size());
            }
            std::memcpy(run.data() + (offset - begin), bytes, count);
            m_runs.erase(std::next(first), last);
        } else {
            // Otherwise the write starts before every joining run, or joins none, so a new run
            // keyed at begin is built and inserted and the old ones erased.
            std::vector<uint8_t> merged(until - begin);
            for (auto run = first; run != last; ++run) {
                std::memcpy(merged.data() + (run->first - begin), run->second.data(),
                            run->second.size());
            }
            std::memcpy(merged.data() + (offset - begin), bytes, count);
            m_runs.emplace_hint(first, begin, std::move(merged));
            m_runs.erase(first, last);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // In the example, 15 bytes replaced by 25 add 10 to the size.
    m_size = m_size - replaced + (until - begin);
    return true;
}

bool HdfWrittenBytes::Covers(uint64_t offset, uint64_t count) const {
    if (count == 0 || offset > UINT64_MAX - count) {
        return false;
    }
    // Runs never touch: bytes written without a gap lie in one run.
    auto run = m_runs.upper_bound(offset);
    if (run == m_runs.begin()) {
        return false;
    }
    --run;
    // The range is covered only when the one run at or before offset reaches offset + count.
    return EndOf(run) >= offset + count;
}

bool HdfWrittenBytes::Touches(uint64_t offset, uint64_t count) const {
    if (count == 0 || offset > UINT64_MAX - count) {
        return false;
    }
    auto run = m_runs.upper_bound(offset);
    // A run starting at or before offset touches the range only if it ends past offset; failing
    // that, the next run must start before the range's end.
    if (run != m_runs.begin() && EndOf(std::prev(run)) > offset) {
        return true;
    }
    return run != m_runs.end() && run->first < offset + count;
}

void HdfWrittenBytes::Clear() {
    m_runs.clear();
    m_size = 0;
    m_overBound = false;
}

void HdfWrittenBytes::Patch(uint64_t offset, uint64_t count, uint8_t* out) const {
    if (count == 0 || offset > UINT64_MAX - count) {
        return;
    }
    const uint64_t end = offset + count;
    auto run = m_runs.upper_bound(offset);
    // The run starting at or before offset may reach into the range; those that do not give from
    // >= to and are skipped.
    if (run != m_runs.begin()) {
        --run;
    }
    for (; run != m_runs.end() && run->first < end; ++run) {
        const uint64_t from = std::max(offset, run->first);
        const uint64_t to = std::min(end, EndOf(run));
        if (from < to) {
            std::memcpy(out + (from - offset), run->second.data() + (from - run->first), to - from);
        }
    }
}

void HdfWrittenBytes::Cut(uint64_t end) {
    // Runs starting at or after end go whole, their sizes taken from m_size; then only the last
    // remaining run can reach past end, and it is trimmed. OverBound is left as it was.
    auto run = m_runs.lower_bound(end);
    for (auto gone = run; gone != m_runs.end(); ++gone) {
        m_size -= gone->second.size();
    }
    m_runs.erase(run, m_runs.end());
    if (!m_runs.empty()) {
        auto lastRun = std::prev(m_runs.end());
        if (EndOf(lastRun) > end) {
            m_size -= EndOf(lastRun) - end;
            lastRun->second.resize(end - lastRun->first);
        }
    }
}
