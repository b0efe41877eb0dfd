/*
 * Lists an object's attribute messages, both those in its header and those kept densely in a
 * fractal heap indexed by version-2 B-trees, and derives from each one's datatype what a reader
 * takes it as. KindsOf reads the header, then Each visits the messages in header order, handing an
 * attribute message straight to the visitor and an attribute information message to EachDense.
 * EachDense opens the heap through OpenDense before walking the trees. Kind::Of turns a decoded
 * datatype into a reader's Kind.
 */
#include "recording/guard/HdfObjectAttributes.h"

#include "recording/guard/HdfAttributes.h"
#include "recording/guard/HdfBTree2.h"

#include <new>

namespace HdfObjectAttributes {

namespace {

// Heap IDs of attributes, and the records of their B-trees (by name: the ID, flags, creation
// order and a hash; by creation order: the ID, flags and the order).
constexpr uint64_t kIdLength = 8;
constexpr size_t kCreationIndexBytes = 2;
// Records by name are ID 8 + flags 1 + order 4 + hash 4 = 17 bytes; by creation order, ID 8 +
// flags 1 + order 4 = 13.
constexpr size_t kNameRecord = 17;
constexpr size_t kOrderRecord = 13;

}  // namespace

bool OpenDense(HdfWalk& walk, const HdfObjectHeader::Message& message, size_t indexBytes,
               uint64_t idLength, DenseStorage& storage) {
    HdfBytes bytes(message.data);
    const uint64_t flags = bytes.Get(1, 1);
    // Fields start after the version and flags bytes; bit 0 adds a creation index field, so with
    // indexBytes 2 the heap address sits at 4 rather than 2.
    const size_t at = 2 + ((flags & 0x01u) != 0 ? indexBytes : 0);
    const uint64_t heap = bytes.Get(at, 8);
    storage.names = bytes.Get(at + 8, 8);
    storage.order = (flags & 0x02u) != 0 ? bytes.Get(at + 16, 8) : HdfFileBytes::kUndefined;
    // Ok() is checked once after every Get, so a message too short for any field is refused, as is
    // a version other than 0.
    if (!bytes.Ok() || bytes.Get(0, 1) != 0) {
        return walk.Refuse<ReasonId::kWalkDenseInformation>();
    }
    storage.present = heap != HdfFileBytes::kUndefined;
    if (!storage.present) {
        // Without a heap nothing is stored densely, so a names B-tree address is only accepted as
        // undefined.
        return storage.names == HdfFileBytes::kUndefined ||
               walk.Refuse<ReasonId::kWalkNamesWithoutHeap>();
    }
    // Heap IDs of another length would make every record's ID unreadable, so the mismatch is
    // refused here.
    return (storage.heap.Open(walk, heap) && storage.heap.IdLength() == idLength) ||
           walk.Refuse<ReasonId::kWalkNamesHeap>();
}

bool EachDense(HdfWalk& walk, const HdfObjectHeader::Message& info, const Visitor& each) {
    DenseStorage storage;
    if (!OpenDense(walk, info, kCreationIndexBytes, kIdLength, storage) || !storage.present) {
        // Absent dense storage is no failure; only a refusal on the walk returns false.
        return !walk.Refused();
    }
    std::vector<uint8_t> object;
    auto attribute = [&](HdfBytes record, size_t size) {
        // A record of another size, or an ID the heap cannot resolve into `object`, stops the
        // B-tree walk.
        bool huge = false;
        return record.Size() == size &&
               storage.heap.Object(walk, record.Data(), kIdLength, object, huge);
    };
    return HdfBTree2::Walk(
               walk, storage.names, HdfBTree2::kAttributeNames,
               [&](HdfBytes record) { return attribute(record, kNameRecord) && each(object); }) &&
           HdfBTree2::Walk(walk, storage.order, HdfBTree2::kAttributeOrder,
                           [&](HdfBytes record) { return attribute(record, kOrderRecord); });
}

bool Each(HdfWalk& walk, const std::vector<HdfObjectHeader::Message>& messages,
          const Visitor& each) {
    for (const HdfObjectHeader::Message& message : messages) {
        if ((message.type == HdfObjectHeader::kAttribute && !each(message.data)) ||
            (message.type == HdfObjectHeader::kAttributeInfo && !EachDense(walk, message, each))) {
            return false;
        }
    }
    return true;
}

Kind Kind::Of(const HdfMessages::Datatype& type) {
    // A variable-length type of kind 1 is a string.
    constexpr uint32_t kVariableString = 1;
    Kind kind;
    kind.element = type.Kind();
    kind.heapValues = type.heapValues;
    // The low 4 bits of a variable-length type's flags give its kind.
    kind.variableText = type.typeClass == HdfMessages::TypeClass::kVariableLength &&
                        (type.flags & 0x0Fu) == kVariableString;
    kind.fixedText = type.typeClass == HdfMessages::TypeClass::kString;
    kind.padding = static_cast<uint8_t>(type.StringPadding());
    kind.characterSet = static_cast<uint8_t>(type.CharacterSet());
    return kind;
}

bool KindsOf(const HdfFileBytes& file, uint64_t address, Kinds& kinds) {
    kinds.clear();
    std::vector<HdfObjectHeader::Message> messages;
    if (!HdfObjectHeader::Read(file, address, messages)) {
        return false;
    }
    HdfWalk walk(file);
    try {
        return Each(walk, messages, [&](const std::vector<uint8_t>& message) {
            Kind kind;
            HdfAttributes::Sizes sizes;
            HdfMessages::Datatype type;
            Reason why;
            // An attribute that fails the check keeps the default Kind (kNone, heapValues true); a
            // repeated name keeps the last one seen.
            if (HdfAttributes::Check(message.data(), message.size(), sizes, why, &type)) {
                kind = Kind::Of(type);
            }
            kinds[HdfAttributes::NameOf(message.data(), message.size())] = kind;
            return true;
        });
    } catch (const std::bad_alloc&) {
        // On allocation failure a partial map is cleared so callers never see some kinds without
        // the rest.
        kinds.clear();
        return false;
    }
}

}  // namespace HdfObjectAttributes
