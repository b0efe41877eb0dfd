/*
 * Walks a recording's structures from its superblock down and, when they hold, seals the kept
 * bytes into a checked image. Walk wraps one FileWalk, whose Run reads the superblock, walks the
 * root object twice, and maps a refusal onto a verdict. ObjectItself reads an object header and
 * dispatches each message: groups through B-tree, symbol nodes and local heap; links; dense links
 * via two version 2 B-trees; attributes, datatypes, external files; then the chunk index. Objects
 * below the root go through Object, which records their failure as damage and continues.
 * m_objects, m_damaged and the attribute totals span the recursion and reset between passes.
 */
#include "recording/guard/HdfTrees.h"

#include "public/ServerReasonText.h"
#include "recording/guard/HdfAttributes.h"
#include "recording/guard/HdfBTree1.h"
#include "recording/guard/HdfBTree2.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfChunkIndex.h"
#include "recording/guard/HdfMessages.h"
#include "recording/guard/HdfObjectAttributes.h"
#include "recording/guard/HdfObjectHeader.h"
#include "recording/guard/HdfSuperblock.h"
#include "recording/guard/HdfWalk.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace HdfTrees {

namespace {

using HdfObjectHeader::Message;

constexpr uint64_t kUndefined = HdfFileBytes::kUndefined;
// Groups inside groups; recordings keep everything in the root.
constexpr unsigned kMaxDepth = 16;
// A local heap's free list ends here.
constexpr uint64_t kFreeListEnd = 1;

// What a walk says when the structures filled what a recording may keep.
Reason TooMuch(const HdfCheckedFile& image) {
    return Reason::Of<ReasonId::kStructureBytesBound>(ServerReasonText::Bound(image.MaxBytes()));
}

// The reason of a bound of bytes.
template <ReasonId id>
Reason BytesBound(uint64_t bytes) {
    return Reason::Of<id>(ServerReasonText::Bound(bytes));
}

// The same for one attribute, named where its name can be told.
template <ReasonId id, ReasonId named>
Reason Bound(uint64_t bytes, const std::string& name) {
    // An empty name, one ServerReasonText::Name could not tell, gives the unnamed reason.
    return name.empty() ? BytesBound<id>(bytes)
                        : Reason::Of<named>(ServerReasonText::Bound(bytes), name);
}

// A group's cached table addresses (a symbol table entry of cache type 1).
struct Table {
    uint64_t tree = kUndefined;
    uint64_t heap = kUndefined;
};

// One walk of one file. It owns the image it fills and the byte view the superblock bounds, and
// keeps the state that Run resets between its two passes.
class FileWalk {
public:
    // m_image shares m_checked, so Image and Walked still work after Run moves m_checked into its
    // result. m_bytes comes before m_walk in the class, so it exists when m_walk is built from it.
    FileWalk(int descriptor, const FileIdentity& identity, HdfImageBudget& budget,
             uint64_t maxBytes)
        : m_descriptor(descriptor),
          m_checked(std::make_shared<HdfCheckedFile>(identity, false, &budget, maxBytes)),
          m_image(m_checked),
          m_walk(m_bytes) {
        m_walk.KeepIn(m_checked.get());
    }

    Result Run();
    // Bytes the walk counted against what a recording may keep.
    uint64_t Walked() const { return m_image->WalkedBytes(); }
    // What the walk kept, also after Run has handed it on.
    const HdfCheckedFile& Image() const { return *m_image; }
    // Whether the walk ended for want of memory.
    bool ShortOfMemory() const { return m_walk.ShortOfMemory(); }

private:
    // An object below the root: its damage is its own, recorded and forgiven.
    bool Object(uint64_t address, const Table* cached, unsigned depth);
    bool ObjectItself(uint64_t address, const Table* cached, unsigned depth);
    // links: the group's links so far, across its messages and nodes.
    bool Group(const Message& message, const Table* cached, unsigned depth, uint64_t& links);
    // level is -1 for a tree's root; each child is asked for one level below its parent. lower and
    // upper are the parent's keys around this node.
    bool GroupNode(uint64_t address, int level, const std::vector<uint8_t>& names,
                   const std::string* lower, const std::string* upper, HdfLevels& levels,
                   unsigned depth, uint64_t& links);
    bool SymbolNode(uint64_t address, const std::vector<uint8_t>& names, const std::string* lower,
                    const std::string* upper, unsigned depth, uint64_t& links);
    // One link more of a group, one attribute more of an object: within their bounds (`found`
    // what a walk past one finds, `id` the bound's reason).
    template <ReasonId found, ReasonId id>
    bool Count(uint64_t& count, uint64_t bound);
    // What the attributes of one object cost so far.
    struct AttributeBytes {
        uint64_t values = 0;
        uint64_t types = 0;  // names, datatypes and dataspaces
    };
    // One attribute message more of an object.
    bool Attribute(const std::vector<uint8_t>& message, AttributeBytes& object);
    // A dataset's or a named datatype's datatype message.
    bool CheckDatatype(const Message& message);
    // Reads a local heap's header and its whole data block into data, and checks its free list.
    bool LocalHeap(uint64_t address, std::vector<uint8_t>& data);
    // The NUL-terminated string at offset in names. False when the offset or the terminator lies
    // outside the heap data.
    bool Name(const std::vector<uint8_t>& names, uint64_t offset, std::string& name);
    bool DenseLinks(const Message& message, unsigned depth, uint64_t& links);
    // The target of a link message: a hard link's object, else none.
    bool LinkTarget(const std::vector<uint8_t>& link, uint64_t& address);

    int m_descriptor;
    std::shared_ptr<HdfCheckedFile> m_checked;
    std::shared_ptr<HdfCheckedFile> m_image;  // the same, kept after Run hands it on
    HdfFileBytes m_bytes;
    HdfWalk m_walk;
    HdfSuperblock m_superblock;
    // Object header addresses walked in this pass; a second link to one is not walked again.
    std::unordered_set<uint64_t> m_objects;
    // Objects below the root that failed, with their reasons, handed to Seal after the second
    // pass.
    std::vector<HdfCheckedFile::Damage> m_damaged;
    AttributeBytes m_attributeBytes;  // of the whole file
};

Result FileWalk::Run() {
    Result result;
    // The superblock read is outside the passes: its failure ends the walk at once with the walk's
    // own reasons.
    if (!m_superblock.Read(m_descriptor, *m_checked, m_walk, m_bytes)) {
        result.refusal = m_walk.Why();
        result.reason = m_walk.Given();
        return result;
    }
    // Twice: the first walk finds where every structure lies, the second that no chunk of data
    // lies on one.
    for (int pass = 0; pass < 2; ++pass) {
        // Before the second pass, what the first gathered per object is dropped. Every object is
        // then walked, counted and summed anew rather than skipped as seen.
        if (pass == 1) {
            m_walk.Settle();
            m_objects.clear();
            m_damaged.clear();
            m_attributeBytes = AttributeBytes();
        }
        // Only a cached tree makes Group compare the root's symbol table message against the
        // cache.
        const Table cached{m_superblock.cachedTree, m_superblock.cachedHeap};
        if (!m_superblock.ReadExtension(m_walk) ||
            !ObjectItself(m_superblock.root, cached.tree == kUndefined ? nullptr : &cached, 0)) {
            // A failure the walk did not refuse itself gets the general structure reason.
            result.refusal =
                m_walk.Refused() ? m_walk.Why() : Reason::Of<ReasonId::kWalkStructure>();
            result.reason = m_walk.Given();
            return result;
        }
    }
    // Seal takes only the second pass's damage; its failure means the image filled up.
    if (!m_checked->Seal(std::move(m_damaged))) {
        result.refusal = Reason::Of<ReasonId::kWalkStructuresFull>();
        result.reason = TooMuch(*m_image);
        return result;
    }
    result.checked = std::move(m_checked);
    return result;
}

template <ReasonId found, ReasonId id>
bool FileWalk::Count(uint64_t& count, uint64_t bound) {
    // Counts first, then compares. With a bound of 3, the first three calls pass and the fourth
    // refuses, naming 3.
    return ++count <= bound || m_walk.Refuse(Reason::Of<found>(), Reason::Of<id>(bound));
}

// The attribute's own sizes are checked first, then added to the object's totals and the file's.
// Crossing a file total ends the whole walk through End, which Object does not forgive. Crossing
// an object total refuses only this object. The file totals are compared first, so an attribute
// crossing both ends the walk.
bool FileWalk::Attribute(const std::vector<uint8_t>& message, AttributeBytes& object) {
    HdfAttributes::Sizes sizes;
    Reason why;
    // A refusal of one attribute names it where its name can be told.
    const std::string name =
        ServerReasonText::Name(HdfAttributes::NameOf(message.data(), message.size()));
    if (!HdfAttributes::Check(message.data(), message.size(), sizes, why)) {
        return m_walk.Refuse(name.empty() ? Reason::Of<ReasonId::kWalkAttribute>(why)
                                          : Reason::Of<ReasonId::kWalkAttributeNamed>(name, why));
    }
    using HdfAttributes::kMaxValueBytes;
    using HdfAttributes::kMaxTypeBytes;
    if (sizes.valueBytes > kMaxValueBytes) {
        return m_walk.Refuse(
            Reason::Of<ReasonId::kWalkValueLarge>(),
            Bound<ReasonId::kValueBound, ReasonId::kValueBoundNamed>(kMaxValueBytes, name));
    }
    if (sizes.typeBytes > kMaxTypeBytes) {
        return m_walk.Refuse(
            Reason::Of<ReasonId::kWalkTypeLarge>(),
            Bound<ReasonId::kTypeBound, ReasonId::kTypeBoundNamed>(kMaxTypeBytes, name));
    }
    object.values += sizes.valueBytes;
    object.types += sizes.typeBytes;
    m_attributeBytes.values += sizes.valueBytes;
    m_attributeBytes.types += sizes.typeBytes;
    if (m_attributeBytes.values > HdfAttributes::kMaxFileBytes) {
        return m_walk.End(Reason::Of<ReasonId::kWalkValuesLarge>(),
                          BytesBound<ReasonId::kValuesBound>(HdfAttributes::kMaxFileBytes));
    }
    if (m_attributeBytes.types > HdfAttributes::kMaxFileTypeBytes) {
        return m_walk.End(Reason::Of<ReasonId::kWalkTypesLarge>(),
                          BytesBound<ReasonId::kTypesBound>(HdfAttributes::kMaxFileTypeBytes));
    }
    if (object.values > HdfAttributes::kMaxObjectBytes) {
        return m_walk.Refuse(Reason::Of<ReasonId::kWalkObjectValuesLarge>(),
                             BytesBound<ReasonId::kValuesBound>(HdfAttributes::kMaxObjectBytes));
    }
    return object.types <= HdfAttributes::kMaxObjectTypeBytes ||
           m_walk.Refuse(Reason::Of<ReasonId::kWalkObjectTypesLarge>(),
                         BytesBound<ReasonId::kTypesBound>(HdfAttributes::kMaxObjectTypeBytes));
}

bool FileWalk::CheckDatatype(const Message& message) {
    HdfMessages::Datatype type;
    Reason fault;
    if (!HdfMessages::DecodeDatatype(message.data.data(), message.data.size(), type, &fault)) {
        return m_walk.Refuse(Reason::Of<ReasonId::kWalkDatatype>(fault));
    }
    // The library reads such values from the file's global heap, which no reader reads.
    return !type.heapValues || m_walk.Refuse<ReasonId::kWalkHeapValues>();
}

// A failed object below the root is recorded as damaged, with the dataset its chunk index reaches
// when ReachedFrom names one. The failure is then forgiven, so its siblings are still walked. An
// ended walk stays a failure.
bool FileWalk::Object(uint64_t address, const Table* cached, unsigned depth) {
    if (ObjectItself(address, cached, depth)) {
        return true;
    }
    if (m_walk.Ended()) {
        return false;
    }
    // Recording the damage can run out of memory, which makes it a failure instead of a forgiven
    // object.
    try {
        m_damaged.push_back({address, m_walk.Why()});
        // The dataset whose index this one's layout reaches would read the same chunks.
        const uint64_t other = m_walk.ReachedFrom();
        if (other != HdfFileBytes::kUndefined) {
            m_damaged.push_back({other, Reason::Of<ReasonId::kWalkSharedIndex>()});
        }
    } catch (...) {
        return false;
    }
    m_walk.Forgive();
    return true;
}

bool FileWalk::ObjectItself(uint64_t address, const Table* cached, unsigned depth) {
    if (depth > kMaxDepth) {
        return m_walk.Refuse<ReasonId::kWalkNestedDeep>();
    }
    // Two links to one object are no loop: it is walked once.
    if (m_objects.count(address) != 0) {
        return true;
    }
    if (!m_walk.Visit<ReasonId::kWalkObjectHeader>(address)) {
        return false;
    }
    // Checked after the seen lookup, so a revisit never counts. Past kMaxObjects distinct objects
    // the walk ends rather than refusing one object, so Object cannot forgive it.
    if (m_objects.size() >= kMaxObjects) {
        return m_walk.End(Reason::Of<ReasonId::kWalkMoreObjects>(),
                          Reason::Of<ReasonId::kObjectsBound>(kMaxObjects));
    }
    m_objects.insert(address);
    std::vector<Message> messages;
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
    bool overBound = false;
    // overBound tells a header block too large for the bound from one that is not whole.
    if (!HdfObjectHeader::Read(m_bytes, address, messages, &blocks, &overBound)) {
        return overBound
                   ? m_walk.Refuse(
                         Reason::Of<ReasonId::kWalkHeaderBlockLarge>(),
                         BytesBound<ReasonId::kHeaderBlockBound>(HdfObjectHeader::kMaxBlockBytes))
                   : m_walk.Refuse<ReasonId::kWalkHeaderNotWhole>();
    }
    // The header's blocks are claimed as structure bytes, for the second pass's check of data
    // chunks.
    for (const auto& block : blocks) {
        m_walk.Claim(block.first, block.second);
    }
    uint64_t links = 0;
    uint64_t attributes = 0;
    AttributeBytes attributeBytes;
    for (const Message& message : messages) {
        // A message stored elsewhere in the file is refused outright, whatever its type.
        if ((message.flags & HdfObjectHeader::kShared) != 0) {
            return m_walk.Refuse<ReasonId::kWalkMessageElsewhere>();
        }
        switch (message.type) {
            case HdfObjectHeader::kSymbolTable:
                if (!Group(message, cached, depth, links)) {
                    return false;
                }
                break;
            case HdfObjectHeader::kLinkInfo:
                if (!DenseLinks(message, depth, links)) {
                    return false;
                }
                break;
            case HdfObjectHeader::kLink: {
                // Each link message counts against kMaxLinks, including links without a target.
                // Only a hard link's target is walked, one level deeper.
                uint64_t target = kUndefined;
                if (!Count<ReasonId::kWalkMoreLinks, ReasonId::kLinksBound>(links, kMaxLinks) ||
                    !LinkTarget(message.data, target) ||
                    (target != kUndefined && !Object(target, nullptr, depth + 1))) {
                    return false;
                }
                break;
            }
            case HdfObjectHeader::kAttribute:
                if (!Count<ReasonId::kWalkMoreAttributes, ReasonId::kAttributesBound>(
                        attributes, kMaxAttributes) ||
                    !Attribute(message.data, attributeBytes)) {
                    return false;
                }
                break;
            case HdfObjectHeader::kAttributeInfo:
                // Attributes in dense storage go through the same count and checks as those in the
                // header.
                if (!HdfObjectAttributes::EachDense(
                        m_walk, message, [&](const std::vector<uint8_t>& attribute) {
                            return Count<ReasonId::kWalkMoreAttributes, ReasonId::kAttributesBound>(
                                       attributes, kMaxAttributes) &&
                                   Attribute(attribute, attributeBytes);
                        })) {
                    return false;
                }
                break;
            case HdfObjectHeader::kDatatype:
                if (!CheckDatatype(message)) {
                    return false;
                }
                break;
            case HdfObjectHeader::kExternalFiles: {
                // Its names are in a local heap the library reads when it opens the dataset.
                std::vector<uint8_t> names;
                // The heap's address lies at bytes 8 to 15 of the message.
                if (!HdfBytes(message.data).Has(8, 8) ||
                    !LocalHeap(HdfBytes(message.data).Get(8, 8), names)) {
                    return false;
                }
                break;
            }
            default:
                break;
        }
    }
    // The chunk index walk runs with this object as owner, using the superblock's storage K for
    // its B-tree nodes. Afterwards the owner is reset, so later claims carry none.
    m_walk.SetOwner(address);
    const bool walked = HdfChunkIndex::Walk(m_walk, messages, m_superblock.storageK);
    m_walk.SetOwner(HdfFileBytes::kUndefined);
    return walked;
}

// The symbol table message holds the B-tree address at 0 and the local heap at 8. Under a cached
// entry, both must match it. After the tree is walked, Neighbours judges the sibling links that
// GroupNode recorded per level.
bool FileWalk::Group(const Message& message, const Table* cached, unsigned depth,
                     uint64_t& links) {
    HdfBytes bytes(message.data);
    const uint64_t tree = bytes.Get(0, 8);
    const uint64_t heap = bytes.Get(8, 8);
    if (!bytes.Ok() || (cached != nullptr && (cached->tree != tree || cached->heap != heap))) {
        return m_walk.Refuse<ReasonId::kWalkSymbolTable>();
    }
    std::vector<uint8_t> names;
    HdfLevels levels;
    return LocalHeap(heap, names) &&
           GroupNode(tree, -1, names, nullptr, nullptr, levels, depth, links) &&
           (levels.Neighbours() || m_walk.Refuse<ReasonId::kWalkGroupSiblings>());
}

bool FileWalk::GroupNode(uint64_t address, int level, const std::vector<uint8_t>& names,
                         const std::string* lower, const std::string* upper, HdfLevels& levels,
                         unsigned depth, uint64_t& links) {
    const uint64_t k = m_superblock.internalK;
    // Each entry is an 8-byte key, a heap offset, followed by an 8-byte child address, from byte
    // 24. With 2 entries, the keys sit at 24, 40 and 56 and the children at 32 and 48.
    const uint64_t size = HdfBTree1::NodeBytes(8, k);
    std::vector<uint8_t> raw;
    if (!m_walk.Take<ReasonId::kWalkGroupNode>(address, size, raw)) {
        return false;
    }
    HdfBytes node(raw);
    HdfBTree1::Node header;
    if (!HdfBTree1::ReadHeader(node, HdfBTree1::NodeType::kGroup, level, k, header)) {
        return m_walk.Refuse<ReasonId::kWalkGroupNodeParent>();
    }
    const int own = static_cast<int>(header.level);
    const uint64_t entries = header.entries;
    levels.Add(own, address, header.left, header.right);
    // Keys: the names that bound each child's, in order.
    std::vector<std::string> keys(entries + 1);
    // There are entries + 1 keys, none smaller than the one before. The first must be at least
    // lower and the last at most upper, the bounds the parent gave.
    for (uint64_t i = 0; i <= entries; ++i) {
        if (!Name(names, node.Get(24 + 16 * i, 8), keys[i]) ||
            (i > 0 && keys[i] < keys[i - 1]) || (i == 0 && lower != nullptr && keys[i] < *lower) ||
            (i == entries && upper != nullptr && *upper < keys[i])) {
            return m_walk.Refuse<ReasonId::kWalkGroupKeys>();
        }
    }
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t child = node.Get(32 + 16 * i, 8);
        // Child i is bounded by keys i and i + 1. Level 0 nodes point at symbol nodes; higher ones
        // at nodes one level lower.
        const bool walked =
            own > 0
                ? GroupNode(child, own - 1, names, &keys[i], &keys[i + 1], levels, depth, links)
                : SymbolNode(child, names, &keys[i], &keys[i + 1], depth, links);
        if (!walked) {
            return false;
        }
    }
    return node.Ok() || m_walk.Refuse<ReasonId::kWalkShortGroupNode>();
}

bool FileWalk::SymbolNode(uint64_t address, const std::vector<uint8_t>& names,
                          const std::string* lower, const std::string* upper, unsigned depth,
                          uint64_t& links) {
    // An 8-byte header and up to 2K entries of 40 bytes. With leafK 4 that is 8 + 320 = 328 bytes.
    const uint64_t size = 8 + 40 * 2 * uint64_t{m_superblock.leafK};
    std::vector<uint8_t> raw;
    if (!m_walk.Take<ReasonId::kWalkSymbolNode>(address, size, raw)) {
        return false;
    }
    HdfBytes node(raw);
    const uint64_t symbols = node.Get(6, 2);
    if (!node.Signature(0, "SNOD") || node.Get(4, 1) != 1 ||
        symbols > 2 * uint64_t{m_superblock.leafK}) {
        return m_walk.Refuse<ReasonId::kWalkSymbolNodeUnknown>();
    }
    std::string previous;
    for (uint64_t s = 0; s < symbols; ++s) {
        // Each symbol counts as one link of the group, soft links included.
        if (!Count<ReasonId::kWalkMoreLinks, ReasonId::kLinksBound>(links, kMaxLinks)) {
            return false;
        }
        const size_t at = static_cast<size_t>(8 + 40 * s);
        std::string name;
        // Each entry holds the name offset at 0, the object address at 8, the cache type at 16 and
        // scratch space from 24.
        const uint64_t object = node.Get(at + 8, 8);
        const uint64_t cache = node.Get(at + 16, 4);
        // Names rise, each after the key before its node and up to the key after it.
        if (!Name(names, node.Get(at, 8), name) || (s > 0 && !(previous < name)) ||
            (lower != nullptr && !(*lower < name)) || (upper != nullptr && *upper < name) ||
            cache > 2) {
            return m_walk.Refuse<ReasonId::kWalkSymbols>();
        }
        previous = name;
        // Cache type 2 has the soft link's value offset in the scratch space. The value must
        // resolve in the heap, but nothing is walked.
        if (cache == 2) {
            std::string value;  // a soft link: its value in the heap
            if (!Name(names, node.Get(at + 24, 8), value)) {
                return m_walk.Refuse<ReasonId::kWalkSoftLink>();
            }
            continue;
        }
        // Cache type 1 has the object's own tree and heap addresses in the scratch space. They are
        // passed on so Group can compare them.
        Table table{node.Get(at + 24, 8), node.Get(at + 32, 8)};
        if (!Object(object, cache == 1 ? &table : nullptr, depth + 1)) {
            return false;
        }
    }
    return true;
}

bool FileWalk::LocalHeap(uint64_t address, std::vector<uint8_t>& data) {
    std::vector<uint8_t> raw;
    // The 32-byte header: signature, version 0, then the data size at 8, the free list's head at
    // 16 and the data address at 24.
    if (!m_walk.Take<ReasonId::kWalkLocalHeap>(address, 32, raw)) {
        return false;
    }
    HdfBytes heap(raw);
    const uint64_t size = heap.Get(8, 8);
    uint64_t free = heap.Get(16, 8);
    const uint64_t at = heap.Get(24, 8);
    if (!heap.Signature(0, "HEAP") || heap.Get(4, 1) != 0 || !m_bytes.Read(at, size, data)) {
        return m_walk.Refuse<ReasonId::kWalkLocalHeapNotWhole>();
    }
    // The data block is claimed as structure bytes, like every other block the walk reads.
    m_walk.Claim(at, size);
    // The library follows the free list as far as it goes: each block once, inside the heap.
    std::unordered_set<uint64_t> seen;
    // Each offset must lie inside the data, leave room for its 16-byte next and length, and not
    // repeat. With size 128 and offset 120, only 8 bytes remain, so the heap is refused.
    while (free != kFreeListEnd) {
        if (free >= size || size - free < 16 || !seen.insert(free).second) {
            return m_walk.Refuse<ReasonId::kWalkFreeListLoops>();
        }
        HdfBytes block(data.data() + free, 16);
        const uint64_t next = block.Get(0, 8);
        const uint64_t length = block.Get(8, 8);
        // A free block is at least 16 bytes and must end within the heap data.
        if (length < 16 || length > size - free) {
            return m_walk.Refuse<ReasonId::kWalkFreeListLeaves>();
        }
        free = next;
    }
    return true;
}

bool FileWalk::Name(const std::vector<uint8_t>& names, uint64_t offset, std::string& name) {
    if (offset >= names.size()) {
        return false;
    }
    const auto* begin = names.data() + offset;
    // The search stops at the heap's end, so a name without its NUL inside is refused.
    const void* end = std::memchr(begin, 0, names.size() - offset);
    if (end == nullptr) {
        return false;
    }
    name.assign(reinterpret_cast<const char*>(begin), static_cast<const uint8_t*>(end) - begin);
    return true;
}

bool FileWalk::LinkTarget(const std::vector<uint8_t>& link, uint64_t& address) {
    HdfBytes bytes(link);
    address = kUndefined;
    const uint64_t flags = bytes.Get(1, 1);
    // Version byte 1; flags with any of the top three bits set are refused.
    if (!bytes.Ok() || bytes.Get(0, 1) != 1 || (flags & 0xE0u) != 0) {
        return m_walk.Refuse<ReasonId::kWalkLinkMessage>();
    }
    size_t at = 2;
    // Flag 0x08 adds a type byte, 0x04 eight bytes and 0x10 one byte. The low two bits give the
    // name length's width: 0x09 means a type byte and a 2-byte length.
    const uint64_t type = (flags & 0x08u) != 0 ? bytes.Get(at++, 1) : 0;
    at += (flags & 0x04u) != 0 ? 8 : 0;
    at += (flags & 0x10u) != 0 ? 1 : 0;
    const size_t width = size_t{1} << (flags & 0x03u);
    const uint64_t length = bytes.Get(at, width);
    at += width;
    if (!bytes.Ok() || length == 0 || !bytes.Has(at, length)) {
        return m_walk.Refuse<ReasonId::kWalkLinkNotWhole>();
    }
    at += static_cast<size_t>(length);
    // Type 0 is a hard link, with its 8-byte address after the name. Any other type must hold a
    // 2-byte length and that many bytes.
    if (type == 0) {
        address = bytes.Get(at, 8);
    } else if (!bytes.Has(at, 2) || !bytes.Has(at + 2, bytes.Get(at, 2))) {
        return m_walk.Refuse<ReasonId::kWalkLinkNotWhole>();
    }
    // Catches a hard link's address that runs past the message.
    return bytes.Ok() || m_walk.Refuse<ReasonId::kWalkLinkNotWhole>();
}

bool FileWalk::DenseLinks(const Message& message, unsigned depth, uint64_t& links) {
    HdfObjectAttributes::DenseStorage storage;
    // A link info message without dense storage leaves nothing to walk. It fails only when opening
    // the storage was refused.
    if (!HdfObjectAttributes::OpenDense(m_walk, message, 8, 7, storage) || !storage.present) {
        return !m_walk.Refused();
    }
    std::vector<uint64_t> targets;
    std::vector<uint8_t> object;
    auto link = [&](const uint8_t* id) {
        bool huge = false;
        uint64_t target = kUndefined;
        if (!storage.heap.Object(m_walk, id, 7, object, huge) || huge ||
            !LinkTarget(object, target)) {
            return false;
        }
        if (target != kUndefined) {
            targets.push_back(target);
        }
        return true;
    };
    // Records: names (a hash, then the ID) and creation order (the order, then the ID).
    if (!HdfBTree2::Walk(m_walk, storage.names, HdfBTree2::kLinkNames, [&](HdfBytes record) {
            // A name record is a 4-byte hash and a 7-byte heap ID, found at +4. Only these records
            // count against kMaxLinks.
            return record.Size() == 11 &&
                   Count<ReasonId::kWalkMoreLinks, ReasonId::kLinksBound>(links, kMaxLinks) &&
                   link(record.Data() + 4);
        })) {
        return false;
    }
    const size_t named = targets.size();
    if (!HdfBTree2::Walk(m_walk, storage.order, HdfBTree2::kLinkOrder, [&](HdfBytes record) {
            // An order record is an 8-byte order and the 7-byte ID, found at +8. Its link is
            // checked like the others.
            return record.Size() == 15 && link(record.Data() + 8);
        })) {
        return false;
    }
    // Targets the order tree added are cut off, so each object is walked once through its name
    // record. Objects are walked only after both trees have passed.
    targets.resize(named);
    for (const uint64_t target : targets) {
        if (!Object(target, nullptr, depth + 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Result Walk(int descriptor, HdfImageBudget& budget, uint64_t maxBytes) {
    FileIdentity identity;
    // A descriptor whose identity cannot be taken is refused as not a regular file, without a
    // walk.
    if (!FileIdentity::Of(descriptor, identity)) {
        Result refused;
        refused.refusal = Reason::Of<ReasonId::kWalkNotRegular>();
        refused.reason = Reason::Of<ReasonId::kNotRegularFile>();
        refused.verdict = HdfVerdict::kRefused;
        return refused;
    }
    Result result;
    uint64_t walked = 0;
    {
        FileWalk walk(descriptor, identity, budget, maxBytes);
        result = walk.Run();
        if (!result.refusal.Empty()) {
            const HdfCheckedFile& image = walk.Image();
            const int readError = image.ReadError();
            // Running over budget takes precedence, then a failed read (whose errno text becomes
            // the reason), then want of memory; anything else is a refusal.
            result.verdict = image.OverBudget() ? HdfVerdict::kOverBudget
                             : readError != 0   ? HdfVerdict::kReadFailed
                             : image.ShortOfMemory() || walk.ShortOfMemory()
                                 ? HdfVerdict::kShortOfMemory
                                 : HdfVerdict::kRefused;
            if (readError != 0) {
                result.reason = Reason::Of<ReasonId::kReadFailed>(std::strerror(readError));
            }
            // A read that failed because the image was full failed for that, wherever it was.
            if (result.verdict == HdfVerdict::kRefused && image.Full()) {
                result.refusal = Reason::Of<ReasonId::kWalkStructuresFull>();
                result.reason = TooMuch(image);
            }
        }
        walked = walk.Walked();
    }
    // The walk's own tables are gone: the heap they took goes back.
    HdfGiveBackHeap(walked);
    return result;
}

}  // namespace HdfTrees
