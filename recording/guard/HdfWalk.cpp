/*
 * Keeps the books of a bounded structure walk and checks the sibling links of tree levels. Visit
 * records each structure address once, with the owner that reached it, and refuses a second visit;
 * Take reads a structure's bytes and claims their range; Data adds a span of data to the checked
 * image. Once the walk is done, Settle turns the claims into a running reach, so Claimed can ask
 * whether a range overlaps any structure. Only the first refusal's reason is kept; End and a
 * shortage of memory also mark the walk ended.
 */
#include "recording/guard/HdfWalk.h"

#include "public/ServerReasonText.h"
#include "recording/guard/HdfCheckedFile.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

ReasonArgument HdfWalk::Named(const What& what) {
    return what.noun != nullptr ? ReasonArgument(what.noun()) : ReasonArgument(what.signature);
}

bool HdfWalk::Visit(uint64_t address, const What& what) {
    // Past kMaxVisits the walk is ended, not just refused.
    if (m_visited.size() >= kMaxVisits) {
        return End<ReasonId::kWalkTooManyStructures>();
    }
    try {
        // emplace keeps the first owner. On a repeat, that owner is recorded in m_reachedFrom only
        // when it differs from this one and nothing was refused yet.
        const auto [visited, first] = m_visited.emplace(address, m_owner);
        if (!first) {
            const uint64_t owner = visited->second;
            if (!Refused() && owner != HdfFileBytes::kUndefined && owner != m_owner) {
                m_reachedFrom = owner;
            }
            // The address as the file says it, all 64 bits of it.
            return Refuse(
                Reason::Of<ReasonId::kWalkReachedTwice>(Named(what), std::to_string(address)));
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    return true;
}

bool HdfWalk::Take(uint64_t address, uint64_t size, const What& what, std::vector<uint8_t>& raw) {
    // Visit comes first, so a structure reached twice is refused before its bytes are read.
    if (!Visit(address, what)) {
        return false;
    }
    if (!m_file.Read(address, size, raw)) {
        return Refuse(Reason::Of<ReasonId::kWalkOutsideFile>(Named(what)));
    }
    Claim(address, size);
    return true;
}

bool HdfWalk::Data(uint64_t address, uint64_t size) {
    // Without a checked image, data passes unrecorded; a full image ends the walk and names its
    // bound.
    if (m_checked == nullptr || m_checked->AddData(m_file.Base() + address, size, m_owner)) {
        return true;
    }
    return End(
        Reason::Of<ReasonId::kWalkStructuresFull>(),
        Reason::Of<ReasonId::kStructureBytesBound>(ServerReasonText::Bound(m_checked->MaxBytes())));
}

void HdfWalk::Claim(uint64_t address, uint64_t size) {
    // Claimed relies on sorted claims, so once Settle has sorted them nothing more is appended;
    // empty ranges claim nothing.
    if (m_settled || size == 0) {
        return;
    }
    try {
        m_claims.emplace_back(address, address + size);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

void HdfWalk::Settle() {
    std::sort(m_claims.begin(), m_claims.end());
    // Each claim's end becomes the furthest any claim up to it reaches.
    for (size_t i = 1; i < m_claims.size(); ++i) {
        // Example: claims (0,10), (4,6), (8,9) get ends 10, 10, 10.
        m_claims[i].second = std::max(m_claims[i].second, m_claims[i - 1].second);
    }
    m_settled = true;
    m_visited.clear();
    Forgive();
}

bool HdfWalk::Claimed(uint64_t address, uint64_t size) const {
    // The last claim that begins before the data ends: does any claim up to it reach the data?
    const auto after = std::lower_bound(m_claims.begin(), m_claims.end(),
                                        std::make_pair(address + size, uint64_t{0}));
    // lower_bound on (address+size, 0) finds the first claim starting at or after the data's end.
    // The claim before it carries the furthest reach of every earlier claim. Example: with the
    // claims above, data at 9 of size 1 finds (8,10), and 10 > 9.
    return after != m_claims.begin() && std::prev(after)->second > address;
}

bool HdfWalk::Ended() const {
    // A file whose structures fill what it may keep cannot be walked to its end.
    return m_ended || (m_checked != nullptr && m_checked->Full());
}

bool HdfWalk::End(const Reason& found) {
    m_ended = true;
    return Refuse(found);
}

bool HdfWalk::End(const Reason& found, const Reason& reason) {
    m_ended = true;
    return Refuse(found, reason);
}

bool HdfWalk::Refuse(const Reason& found) {
    if (!Refused()) {
        // Refuse always returns false, so callers can return it directly.
        m_why = found.Empty() ? Reason::Of<ReasonId::kWalkStructure>() : found;
    }
    return false;
}

bool HdfWalk::OutOfMemory() {
    if (!Refused()) {
        // A shortage is marked as the cause only when no earlier refusal already stands.
        m_shortOfMemory = true;
    }
    return End(Reason::Of<ReasonId::kWalkNoMemory>());
}

bool HdfWalk::Refuse(const Reason& found, const Reason& reason) {
    if (!Refused()) {
        m_reason = reason;
    }
    return Refuse(found);
}

void HdfLevels::Add(int level, uint64_t address, uint64_t left, uint64_t right) {
    m_levels[level].push_back({address, left, right});
}

bool HdfLevels::Neighbours() const {
    for (const auto& level : m_levels) {
        const std::vector<Node>& nodes = level.second;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Nodes are compared in the order they were added. For nodes A, B, C, B must name A on
            // its left and C on its right, and the ends must be kUndefined on their open side.
            const uint64_t left = i == 0 ? HdfFileBytes::kUndefined : nodes[i - 1].address;
            const uint64_t right =
                i + 1 == nodes.size() ? HdfFileBytes::kUndefined : nodes[i + 1].address;
            if (nodes[i].left != left || nodes[i].right != right) {
                return false;
            }
        }
    }
    return true;
}
