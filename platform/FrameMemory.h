#pragma once
// Memory for rings of frames. A ring of several megabytes is taken in whole huge pages where the
// system offers them (transparent huge pages on request): it is then mapped with a few page
// faults and TLB entries instead of one per 4 KiB page, which the first lap of frames through a
// fresh ring would otherwise pay at every page. The last such ring given back is kept for the
// next ring of the same size, so a device that records again or opens its port again starts
// on memory that is mapped already; a ring of another size lets it go first, so the memory in
// use never grows beyond what the largest ring took. Smaller blocks get plain memory.
// Threading: any thread; the kept ring is guarded by a mutex of its own.
#include <cstddef>
#include <cstdint>
#include <memory>

class FrameMemory {
public:
    // Gives a block back: the kept ring, or to the system.
    struct Release {
        std::size_t capacity = 0;  // the bytes reserved; 0 for plain memory
        void operator()(uint8_t* bytes) const;
    };
    using Block = std::unique_ptr<uint8_t[], Release>;

    // Blocks of at least this size are rings: asked for in huge pages, and kept when given back.
    static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

    // `bytes` bytes, not initialised (a kept ring still holds its old frames); empty when there
    // is no memory for them.
    static Block Allocate(std::size_t bytes);
};
