#pragma once
// The memory of one checked image (HdfCheckedFile): one shared-memory file mapped once, grown in
// place while a walk reads, and given back whole (unmapped and closed) when the image is let go,
// so a burst of large recordings leaves nothing behind with the allocator. Every region of a
// vetter (the program has one) counts against its budget: a region that would grow past it first
// has the images kept for closed files let go (the relief), then waits while other regions grow
// (they end, or fail and give their bytes back), and fails once it is the last one growing. A
// sealed region can no longer change, through no descriptor of it: the checker process is handed
// it to read. Once its check is done the region keeps its mapping and lets its descriptor go, so
// images kept for later opens cost the process no descriptors; a region shared after that is a
// sealed copy of its bytes.
// Threading: a region belongs to one thread while it grows; once sealed it is only read, from any
// thread. A budget is one atomic counter, and any thread's.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The bytes the images of one vetter (HdfVetting::Vetter) may take at once: its regions grow
// within them. `bytes` says how many (asked at each charge), `relief` lets go of the images kept
// for closed files when they run short (it may run on any thread, with no lock of the caller
// held).
class HdfImageBudget {
public:
    // Room for four recordings at the bound of one (HdfCheckedFile::kMaxBytes), or hundreds of
    // the server's 2 GiB recordings (4.2 MiB each).
    static constexpr uint64_t kBytes = uint64_t{1} << 30;

    HdfImageBudget(std::function<uint64_t()> bytes, std::function<void()> relief);
    HdfImageBudget(const HdfImageBudget&) = delete;
    HdfImageBudget& operator=(const HdfImageBudget&) = delete;

    // Bytes its regions take now, and may take.
    uint64_t Used() const { return m_used.load(); }
    uint64_t Bytes() const { return m_bytes(); }

private:
    friend class HdfImageRegion;
    bool Take(uint64_t bytes);
    bool Charge(uint64_t bytes);
    void Uncharge(uint64_t bytes);
    void Add(uint64_t bytes) { m_used += bytes; }
    void Growing(int change);
    void Relieve();

    std::function<uint64_t()> m_bytes;
    std::function<void()> m_relief;
    std::atomic<uint64_t> m_used{0};
    // Regions growing and not waiting for room: a region short of room waits while another one
    // grows (it may end, or fail and give its bytes back), and fails once none does.
    std::mutex m_roomMutex;
    std::condition_variable m_room;
    int m_growing = 0;  // guarded by m_roomMutex
};

class HdfImageRegion {
public:
    // A region charged against `budget`, which outlives it; without one (a region attached to
    // another process's) nothing is charged, and it cannot grow.
    explicit HdfImageRegion(HdfImageBudget* budget = nullptr) : m_budget(budget) {}
    ~HdfImageRegion();
    HdfImageRegion(const HdfImageRegion&) = delete;
    HdfImageRegion& operator=(const HdfImageRegion&) = delete;

    // Room for up to `capacity` bytes, none of it charged or backed yet. False without memory,
    // or without a budget.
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

private:
    void Uncharge(uint64_t bytes);
    int MemoryFile() const;

    HdfImageBudget* m_budget;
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
