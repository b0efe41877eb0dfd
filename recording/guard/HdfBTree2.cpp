/*
 * Walks a version-2 B-tree from its header down, depth first. The header gives the node size, the
 * record size and the depth. From these, Derive works out, for each depth, how many records a node
 * holds, how many a whole subtree can hold, and how wide the child pointers are. Node then checks
 * each node against those limits, passes its records to the visitor, and recurses into each child
 * with the count and total its parent stated. Every total must add up exactly. A Tree keeps the
 * derived sizes for one walk only.
 */
#include "recording/guard/HdfBTree2.h"

#include <vector>

namespace HdfBTree2 {

namespace {

// Signature, version, type, node size, record size, depth, split and merge percentages, root
// address, root record count and total records, then the 4-byte checksum over the 34 bytes before
// it.
constexpr size_t kHeaderBytes = 38;
// Signature, version, type and checksum of every node.
constexpr uint64_t kNodePrefix = 10;
// Far deeper than any tree a recording needs; the library recurses once per level.
constexpr unsigned kMaxDepth = 16;
constexpr uint64_t kMaxNodeBytes = 1u << 20;

// Bytes the library uses to store a count up to n.
unsigned CountBytes(uint64_t n) {
    // A log of 0 to 7 takes one byte, and a log of 8 to 15 takes two.
    return HdfLog2(n) / 8 + 1;
}

class Tree {
public:
    Tree(HdfWalk& walk, uint8_t type, const RecordVisitor& visit)
        : m_walk(walk), m_type(type), m_visit(visit) {}

    bool Walk(uint64_t address);

private:
    // The sizes of each level, as the library derives them from the header.
    bool Derive();
    uint64_t PointerBytes(unsigned depth) const {
        // A child pointer is its 8-byte address and its record count. Above depth 1 it also holds
        // the total of the child's whole subtree, sized for what a subtree one level lower can
        // hold.
        return 8 + m_countBytes + (depth > 1 ? m_totalBytes[depth - 1] : 0);
    }
    // The node at address, `depth` levels above the leaves, holding `records` records and
    // `total` with all below it.
    bool Node(uint64_t address, unsigned depth, uint64_t records, uint64_t total);

    HdfWalk& m_walk;
    uint8_t m_type;
    const RecordVisitor& m_visit;
    uint64_t m_nodeBytes = 0;
    uint64_t m_recordBytes = 0;
    unsigned m_depth = 0;
    unsigned m_countBytes = 0;
    std::vector<uint64_t> m_maxRecords;  // per depth
    std::vector<uint64_t> m_maxTotal;    // per depth: records of a whole subtree
    std::vector<unsigned> m_totalBytes;  // per depth
};

bool Tree::Derive() {
    // A leaf must fit at least one record after the 10-byte prefix. Otherwise there is no sensible
    // size for any level.
    if (m_nodeBytes <= kNodePrefix || m_recordBytes == 0 ||
        (m_nodeBytes - kNodePrefix) / m_recordBytes == 0) {
        return false;
    }
    m_maxRecords.assign(m_depth + 1, 0);
    m_maxTotal.assign(m_depth + 1, 0);
    m_totalBytes.assign(m_depth + 1, 0);
    // With 512-byte nodes and 16-byte records, a leaf holds (512 - 10) / 16 = 31 records. At depth
    // 1 a pointer takes 8 + 1 bytes, so a node there holds (512 - 19) / 25 = 19 records, and its
    // subtree holds 20 * 31 + 19 = 639.
    m_maxRecords[0] = (m_nodeBytes - kNodePrefix) / m_recordBytes;
    m_maxTotal[0] = m_maxRecords[0];
    m_countBytes = CountBytes(m_maxRecords[0]);
    // Each depth needs the total width of the depth below it (PointerBytes), so the levels must be
    // derived from the leaves upward.
    for (unsigned d = 1; d <= m_depth; ++d) {
        const uint64_t pointer = PointerBytes(d);
        if (m_nodeBytes < kNodePrefix + pointer) {
            return false;
        }
        m_maxRecords[d] = (m_nodeBytes - (kNodePrefix + pointer)) / (m_recordBytes + pointer);
        const uint64_t below = m_maxTotal[d - 1];
        // Refuses a level that fits no record. It also refuses one whose subtree total would
        // overflow (max + 1) * below + max.
        if (m_maxRecords[d] == 0 || below > (UINT64_MAX - m_maxRecords[d]) / (m_maxRecords[d] + 1)) {
            return false;
        }
        m_maxTotal[d] = (m_maxRecords[d] + 1) * below + m_maxRecords[d];
        m_totalBytes[d] = CountBytes(m_maxTotal[d]);
    }
    return true;
}

bool Tree::Walk(uint64_t address) {
    if (address == HdfFileBytes::kUndefined) {
        return true;
    }
    std::vector<uint8_t> raw;
    // Take reads the header and refuses the walk itself on failure, so this returns without a
    // reason of its own.
    if (!m_walk.Take<ReasonId::kWalkBTreeHeader>(address, kHeaderBytes, raw)) {
        return false;
    }
    HdfBytes header(raw);
    const uint64_t version = header.Get(4, 1);
    const uint64_t type = header.Get(5, 1);
    m_nodeBytes = header.Get(6, 4);
    m_recordBytes = header.Get(10, 2);
    m_depth = static_cast<unsigned>(header.Get(12, 2));
    const uint64_t root = header.Get(16, 8);
    const uint64_t rootRecords = header.Get(24, 2);
    const uint64_t total = header.Get(26, 8);
    // Depth is bounded before Derive runs, so the per-depth vectors hold at most 17 entries.
    if (!header.Signature(0, "BTHD") || version != 0 || type != m_type ||
        !HdfChecksumHolds(raw, kHeaderBytes - 4) || m_nodeBytes > kMaxNodeBytes ||
        m_depth > kMaxDepth || !Derive()) {
        return m_walk.Refuse<ReasonId::kWalkBTreeHeaderUnknown>();
    }
    if (root == HdfFileBytes::kUndefined) {
        // A tree with no root is accepted only when its header also counts no records.
        return total == 0 || m_walk.Refuse<ReasonId::kWalkBTreeEmpty>();
    }
    return Node(root, m_depth, rootRecords, total);
}

bool Tree::Node(uint64_t address, unsigned depth, uint64_t records, uint64_t total) {
    std::vector<uint8_t> raw;
    // Tested before the node is read. This also bounds the record bytes inside the node that the
    // checks below use.
    if (records > m_maxRecords[depth]) {
        return m_walk.Refuse<ReasonId::kWalkBTreeOverfull>();
    }
    if (!m_walk.Take<ReasonId::kWalkBTreeNode>(address, m_nodeBytes, raw)) {
        return false;
    }
    HdfBytes node(raw);
    const uint64_t pointers = depth == 0 ? 0 : records + 1;
    // Six bytes of signature, version and type come before the records. Example: a leaf of 31
    // records of 16 bytes uses 6 + 496 = 502 bytes, and its checksum ends at 506, within 512.
    const uint64_t used = 6 + records * m_recordBytes + pointers * PointerBytes(depth);
    if (!node.Signature(0, depth == 0 ? "BTLF" : "BTIN") || node.Get(4, 1) != 0 ||
        node.Get(5, 1) != m_type || used + 4 > m_nodeBytes || !HdfChecksumHolds(raw, used)) {
        return m_walk.Refuse<ReasonId::kWalkBTreeNodeParent>();
    }
    for (uint64_t r = 0; r < records; ++r) {
        if (!m_visit(HdfBytes(raw.data() + 6 + r * m_recordBytes, m_recordBytes))) {
            return m_walk.Refuse<ReasonId::kWalkBTreeRecord>();
        }
    }
    uint64_t sum = records;
    size_t at = 6 + records * m_recordBytes;
    for (uint64_t p = 0; p < pointers; ++p) {
        const uint64_t child = node.Get(at, 8);
        // The width of this count is the leaf's count width at every depth, as PointerBytes
        // assumes.
        const uint64_t childRecords = node.Get(at + 8, m_countBytes);
        uint64_t childTotal = childRecords;
        if (depth > 1) {
            // Below depth 1 a child is a leaf, so its total is its record count.
            childTotal = node.Get(at + 8 + m_countBytes, m_totalBytes[depth - 1]);
        }
        at += PointerBytes(depth);
        // A child claiming more than this node's whole total is refused before recursing. The
        // recursion itself goes no deeper than the header's depth.
        if (!node.Ok() || childTotal > total || !Node(child, depth - 1, childRecords, childTotal)) {
            return m_walk.Refuse<ReasonId::kWalkBTreeChild>();
        }
        sum += childTotal;
        // Stopped as soon as the running sum passes the total, not only at the end.
        if (sum > total) {
            return m_walk.Refuse<ReasonId::kWalkBTreeSum>();
        }
    }
    return sum == total || m_walk.Refuse<ReasonId::kWalkBTreeSum>();
}

}  // namespace

// A fresh Tree per call, so derived sizes never carry from one tree to another.
bool Walk(HdfWalk& walk, uint64_t address, uint8_t type, const RecordVisitor& visit) {
    Tree tree(walk, type, visit);
    return tree.Walk(address);
}

}  // namespace HdfBTree2
