/*
 * Keeps the bookkeeping of a bounded walk over a file's structures. Visit admits each address once
 * and stops the walk after kMaxVisits addresses. Take visits before reading the bytes, so nothing
 * is read twice. Refuse keeps the walk's first reason. HdfLevels collects tree nodes per level in
 * the order they were added, so Neighbours can check each node's sibling links against that order.
 */
#include "recording/HdfWalk.h"

#include <new>

// A second arrival at one address is refused rather than walked again, so a loop in the file
// cannot repeat the walk.
bool HdfWalk::Visit(uint64_t address, const char* what) {
    if (m_visited.size() >= kMaxVisits) {
        m_ended = true;
        return Refuse("more structures than any recording holds");
    }
    try {
        if (!m_visited.insert(address).second) {
            return Refuse(std::string(what) + " at " + std::to_string(address) +
                          " is reached twice");
        }
    } catch (const std::bad_alloc&) {
        m_ended = true;
        return Refuse("out of memory");
    }
    return true;
}

bool HdfWalk::Take(uint64_t address, uint64_t size, const char* what,
                   std::vector<uint8_t>& raw) {
    if (!Visit(address, what)) {
        return false;
    }
    return m_file.Read(address, size, raw) || Refuse(std::string(what) + " outside the file");
}

// Only the first reason is kept, and every call returns false so callers can return its result
// directly.
bool HdfWalk::Refuse(const std::string& why) {
    if (m_why.empty()) {
        m_why = why.empty() ? "refused" : why;
    }
    return false;
}

void HdfLevels::Add(int level, uint64_t address, uint64_t left, uint64_t right) {
    m_levels[level].push_back({address, left, right});
}

// Example: for nodes A, B, C added on one level, B must link left to A and right to C. The ends
// must hold kUndefined.
bool HdfLevels::Neighbours() const {
    for (const auto& level : m_levels) {
        const std::vector<Node>& nodes = level.second;
        for (size_t i = 0; i < nodes.size(); ++i) {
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
