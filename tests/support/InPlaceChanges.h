#pragma once
// Changes another program makes to a recording in place, at its size, while the server has it
// vetted or open: bytes around a root attribute's name (renamed, its NUL overwritten, its
// message's header made garbage), or a fault in one object's tree (DamagedTrees::ChangeInPlace:
// a chunk index's last leaf made to loop, its chunks pointed at address 0, the root group's tree
// made to loop). The guard's tests play them where they guard: between the walk and the check,
// between the vet and an edit, while readers read.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace InPlaceChanges {

// Where a change of bytes is made: from the attribute name's first byte, or from its NUL.
enum class From { kNameStart, kNameEnd };

struct Change {
    const char* name;
    // Bytes written at `offset` from the name; none for a fault in a tree.
    From from;
    int offset;
    std::string bytes;
    // A fault of DamagedTrees in the tree of the object named; nullptr for bytes.
    const char* fault;
    const char* tree;
    // Whether a walk of the changed file refuses it.
    bool refused;
};

inline const std::vector<Change>& All() {
    static const std::vector<Change> changes = {
        {"Renamed", From::kNameEnd, -1, "o", nullptr, nullptr, false},
        // The library would copy the name on past its message.
        {"Unterminated", From::kNameEnd, 0, "XXXXXXXXXXX", nullptr, nullptr, true},
        {"MessageHeaderGarbage", From::kNameStart, -16, std::string(16, '\xff'), nullptr, nullptr,
         true},
        // The library would meet the loop at the end of a replay.
        {"LoopLast", From::kNameStart, 0, "", "loop_last", "Chn1", true},
        // The superblock's bytes would stream as samples.
        {"ChunksZero", From::kNameStart, 0, "", "chunks_zero", "Chn1", true},
        {"LoopRoot", From::kNameStart, 0, "", "loop", "/", true},
    };
    return changes;
}

// The changes of trees, or of the bytes around an attribute's name.
inline std::vector<Change> Of(bool trees) {
    std::vector<Change> chosen;
    for (const Change& change : All()) {
        if ((change.fault != nullptr) == trees) {
            chosen.push_back(change);
        }
    }
    return chosen;
}

// Where a change's bytes go in a file whose attribute `name` begins at `at`.
inline size_t Where(const Change& change, size_t at, const std::string& name) {
    return at + (change.from == From::kNameEnd ? name.size() : 0) + change.offset;
}

// The name a reader finds once the change is made: the name itself where the change leaves it.
inline std::string NameAfter(const Change& change, const std::string& name) {
    std::string after = name;
    const size_t at = Where(change, 0, name);
    for (size_t i = 0; i < change.bytes.size(); ++i) {
        if (at + i < after.size()) {
            after[at + i] = change.bytes[i];
        }
    }
    return after;
}

inline void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

// The test name of a row.
inline std::string Named(const ::testing::TestParamInfo<Change>& info) {
    return info.param.name;
}

}  // namespace InPlaceChanges
