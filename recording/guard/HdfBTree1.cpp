/*
 * Reads the fixed 24-byte header of a version-1 B-tree node and gives the bytes of a whole node.
 * Both tree walks call these, so they refuse the same headers.
 */
#include "recording/guard/HdfBTree1.h"

namespace HdfBTree1 {

// With 8-byte keys and K = 16: 24 + 8 * 33 + 8 * 32 = 544 bytes.
uint64_t NodeBytes(uint64_t keyBytes, uint64_t k) {
    // The header, 2K + 1 keys and 2K children.
    return kHeaderBytes + keyBytes * (2 * k + 1) + 8 * 2 * k;
}

bool ReadHeader(HdfBytes node, NodeType type, int level, uint64_t k, Node& out) {
    const uint64_t own = node.Get(5, 1);
    out.level = static_cast<unsigned>(own);
    out.entries = node.Get(6, 2);
    out.left = node.Get(8, 8);
    out.right = node.Get(16, 8);
    // The fields are read before Ok() is tested, so out is filled even when false is returned. A
    // non-root node of level 0 with no entries is refused, while a root with none passes.
    return node.Ok() && node.Signature(0, "TREE") &&
           node.Get(4, 1) == static_cast<uint64_t>(type) && own <= kMaxLevel &&
           (level < 0 || own == static_cast<uint64_t>(level)) && out.entries <= 2 * k &&
           (out.entries > 0 || level < 0);
}

}  // namespace HdfBTree1
