#pragma once
// The attributes of one object as the walk reads them from a recording's bytes: the attribute
// messages of its header, and those it keeps densely once there are many (a fractal heap of the
// messages and a version-2 B-tree of their names, which a group's links use alike). The walk
// checks each message here (HdfAttributes); the readers take what each attribute holds from the
// same decoding of the same checked bytes (Kinds), so that no datatype outside the readers' table
// is handed to the library to be told apart.
// Stateless: thread-safe.
#include "recording/guard/HdfFileBytes.h"
#include "recording/guard/HdfFractalHeap.h"
#include "recording/guard/HdfMessages.h"
#include "recording/guard/HdfObjectHeader.h"
#include "recording/guard/HdfWalk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace HdfObjectAttributes {

// Where a group keeps its links, or an object its attributes, once there are many: a fractal
// heap and B-trees of names and creation order. The link and attribute information messages have
// the same fields, with a creation index of indexBytes; heap IDs of idLength bytes.
struct DenseStorage {
    bool present = false;
    HdfFractalHeap heap;
    uint64_t names = HdfFileBytes::kUndefined;
    uint64_t order = HdfFileBytes::kUndefined;
};
bool OpenDense(HdfWalk& walk, const HdfObjectHeader::Message& message, size_t indexBytes,
               uint64_t idLength, DenseStorage& storage);

// One attribute message: its bytes; false stops the walk (refused).
using Visitor = std::function<bool(const std::vector<uint8_t>& message)>;
// Each attribute message the attribute information message names, once, by name (the B-tree of
// creation order walked too, naming the same ones). False where the walk refused.
bool EachDense(HdfWalk& walk, const HdfObjectHeader::Message& info, const Visitor& each);
// Each attribute message of the object whose header holds `messages`, in the header and kept
// densely.
bool Each(HdfWalk& walk, const std::vector<HdfObjectHeader::Message>& messages,
          const Visitor& each);

// What a reader takes an attribute's elements as (HdfMessages::ElementKind) and what else it
// needs of the type; heapValues: its values lie in the global heap, or its type did not decode.
struct Kind {
    static Kind Of(const HdfMessages::Datatype& type);

    HdfMessages::ElementKind element = HdfMessages::ElementKind::kNone;
    bool heapValues = true;
    bool variableText = false;  // text of variable length (as h5py writes a str)
    bool fixedText = false;     // a string of fixed length (as h5py writes numpy's "S5")
    uint8_t padding = 0;        // a string's
    uint8_t characterSet = 0;   // a string's
};
using Kinds = std::unordered_map<std::string, Kind>;
// The kinds of the attributes of the object whose header is at `address` in `file`, by name.
// False where its header or its attributes cannot be read whole.
bool KindsOf(const HdfFileBytes& file, uint64_t address, Kinds& kinds);

}  // namespace HdfObjectAttributes
