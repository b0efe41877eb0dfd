#pragma once
// One bounded walk of a recording's structures (HdfTrees and the walks of its trees): the bytes
// it reads, every structure it has visited and why it refused the file. A structure is visited
// once: one that two trees (or one tree twice) lead to is a loop to the library, which follows
// such addresses recursively and without end. Not thread-safe; one per walk.
#include "public/Reason.h"
#include "recording/guard/HdfFileBytes.h"

class HdfCheckedFile;

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class HdfWalk {
public:
    // Structures one walk visits at most: far more than a recording of any size holds.
    static constexpr uint64_t kMaxVisits = 1u << 24;

    explicit HdfWalk(const HdfFileBytes& file) : m_file(file) {}

    // Where the walk keeps what it learns for the library: the chunks of data it finds.
    void KeepIn(HdfCheckedFile* checked) { m_checked = checked; }
    // The dataset whose chunks the walk meets from now on (its header's address; undefined
    // outside a chunk index).
    void SetOwner(uint64_t object) { m_owner = object; }
    // The other dataset whose chunk index first reached the structure the walk refused as
    // reached twice (undefined for none): both datasets would read the same chunks.
    uint64_t ReachedFrom() const { return m_reachedFrom; }
    // Chunks of data at [address, address + size); false (refused) past what a file may keep.
    bool Data(uint64_t address, uint64_t size);
    const HdfFileBytes& File() const { return m_file; }
    // The first visit of the structure at address, a `noun` (kWalkObjectHeader, ...) or an
    // array's structure named by its signature ("EADB"); false (and the walk refused) for a
    // second.
    template <ReasonId noun>
    bool Visit(uint64_t address) {
        return Visit(address, What{&Noun<noun>, nullptr});
    }
    bool Visit(uint64_t address, const char* signature) {
        return Visit(address, What{nullptr, signature});
    }
    // Visits the structure of `size` bytes at address and reads it whole; false (refused) for
    // a second visit or one outside the file.
    template <ReasonId noun>
    bool Take(uint64_t address, uint64_t size, std::vector<uint8_t>& raw) {
        return Take(address, size, What{&Noun<noun>, nullptr}, raw);
    }
    bool Take(uint64_t address, uint64_t size, const char* signature, std::vector<uint8_t>& raw) {
        return Take(address, size, What{nullptr, signature}, raw);
    }
    // Refuses the walk for what it found (a kWalk... reason, said after "it holds "); returns
    // false.
    bool Refuse(const Reason& found);
    template <ReasonId found>
    bool Refuse() {
        return Refuse(Reason::Of<found>());
    }
    // The same with the reason as a user can check it (what the file holds against what it
    // says), where what the walk found would not tell.
    bool Refuse(const Reason& found, const Reason& reason);
    // Refuses the whole walk, not just one object's; returns false.
    bool End(const Reason& found);
    template <ReasonId found>
    bool End() {
        return End(Reason::Of<found>());
    }
    bool End(const Reason& found, const Reason& reason);
    // Ends the walk for want of memory (no verdict on the file); returns false.
    bool OutOfMemory();
    bool Refused() const { return !m_why.Empty(); }
    // What the walk found (a kWalk... reason).
    const Reason& Why() const { return m_why; }
    // The reason given with the refusal; none where only Why() says it.
    const Reason& Given() const { return m_reason; }
    // Whether the walk ended for want of memory.
    bool ShortOfMemory() const { return m_shortOfMemory; }
    // A refusal that ends the whole walk (beyond its bounds), not just one object's.
    bool Ended() const;
    // Takes a refusal back once it is recorded against one object; the walk goes on.
    void Forgive() {
        m_why = Reason{};
        m_reason = Reason{};
        m_reachedFrom = HdfFileBytes::kUndefined;
    }

    // Where the file's structures lie: a first walk claims their bytes (Take claims what it
    // reads), and once settled, a second walk asks whether data lies on any of them (a chunk
    // that does would hand the structure's bytes on as samples).
    void Claim(uint64_t address, uint64_t size);
    // Sorts the claims and starts the walk again: nothing visited, nothing refused.
    void Settle();
    bool Settled() const { return m_settled; }
    bool Claimed(uint64_t address, uint64_t size) const;

private:
    // A structure as a refusal names it: its noun's reason, else its signature.
    struct What {
        Reason (*noun)();
        const char* signature;
    };
    template <ReasonId noun>
    static Reason Noun() {
        return Reason::Of<noun>();
    }
    static ReasonArgument Named(const What& what);
    bool Visit(uint64_t address, const What& what);
    bool Take(uint64_t address, uint64_t size, const What& what, std::vector<uint8_t>& raw);

    const HdfFileBytes& m_file;
    HdfCheckedFile* m_checked = nullptr;
    uint64_t m_owner = HdfFileBytes::kUndefined;
    std::unordered_map<uint64_t, uint64_t> m_visited;  // each structure's owner when first met
    uint64_t m_reachedFrom = HdfFileBytes::kUndefined;
    Reason m_why;
    Reason m_reason;
    bool m_ended = false;
    bool m_shortOfMemory = false;
    bool m_settled = false;
    // [begin, end) by begin; once settled, each end is the furthest reach of any claim up to it.
    std::vector<std::pair<uint64_t, uint64_t>> m_claims;
};

// The nodes of a version-1 B-tree by level, in the order a walk from the left meets them: each
// node's left and right siblings must be its neighbours at that level (the library follows them
// when it changes a tree).
class HdfLevels {
public:
    void Add(int level, uint64_t address, uint64_t left, uint64_t right);
    bool Neighbours() const;

private:
    struct Node {
        uint64_t address;
        uint64_t left;
        uint64_t right;
    };
    std::map<int, std::vector<Node>> m_levels;
};
