#pragma once
// The memory of one checked image (HdfCheckedFile): one shared-memory file mapped once, grown in
// place while a walk reads, and given back whole (unmapped and closed) when the image is let go,
// so a burst of large recordings leaves nothing behind with the allocator. Every region of the
// process counts against one budget: a region that would grow past it first has the images kept
// for closed files let go (the relief), then waits while other regions grow (they end, or fail
// and give their bytes back), and fails once it is the last one growing. A sealed region can no
// longer change, through no descriptor of it: the checker process is handed it to read. Once its
// check is done the region keeps its mapping and lets its descriptor go, so images kept for later
// opens cost the process no descriptors; a region shared after that is a sealed copy of its bytes.
// Threading: a region belongs to one thread while it grows; once sealed it is only read, from any
// thread. The budget is one atomic counter.
#include <cstdint>

class HdfImageRegion {
public:
    // Checked bytes this process keeps at most, for open recordings, for closed ones kept for a
    // later open and for walks under way: room for four recordings at the bound of one
    // (HdfCheckedFile::kMaxBytes), or hundreds of the server's 2 GiB recordings (4.2 MiB each).
    static constexpr uint64_t kBudgetBytes = uint64_t{1} << 30;

    HdfImageRegion() = default;
    ~HdfImageRegion();
    HdfImageRegion(const HdfImageRegion&) = delete;
    HdfImageRegion& operator=(const HdfImageRegion&) = delete;

    // Room for up to `capacity` bytes, none of it charged or backed yet. False without memory.
    bool Reserve(uint64_t capacity);
    // Makes [0, size) writable, charged against the budget; false past the capacity or the
    // budget (OverBudget() then tells which).
    bool Grow(uint64_t size);
    // Ends growing at `size` bytes: the rest is given back and the bytes become read-only for
    // good.
    bool Seal(uint64_t size);
    // Maps the sealed region behind `descriptor` (another process's) read-only, if it holds no
    // more than Reserve(maxSize) takes; not charged. Takes the descriptor.
    bool Attach(int descriptor, uint64_t maxSize);
    // A descriptor of the sealed bytes for another process to read (the caller closes it); -1
    // when none could be made.
    int Share() const;
    // Lets the descriptor go; the bytes stay mapped.
    void Close();

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }
    bool OverBudget() const { return m_overBudget; }

    // Bytes all regions of the process take now, and may take.
    static uint64_t BudgetUsed();
    static uint64_t Budget();
    // Tests: another budget (0: kBudgetBytes).
    static void SetBudget(uint64_t bytes);
    // What lets go of images when the budget is short (images kept for closed files): it may
    // run on any thread, with no lock of the caller held.
    static void SetRelief(void (*relief)());

private:
    bool Charge(uint64_t bytes);
    void Uncharge(uint64_t bytes);

    int m_descriptor = -1;
    uint8_t* m_data = nullptr;
    uint64_t m_capacity = 0;  // mapped
    uint64_t m_size = 0;      // usable
    uint64_t m_charged = 0;   // against the budget
    bool m_sealed = false;
    bool m_growing = false;      // reserved, not sealed yet
    bool m_writeSealed = false;  // no descriptor of it can write any more
    bool m_overBudget = false;
};
