#pragma once
// Heap-allocation counting and the per-frame counters shared by the benchmark programs. Each
// benchmark program includes this header once: it replaces the program's global allocation
// functions (malloc-backed on both sides), so that a frame can be shown to allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace BenchCounters {
inline std::atomic<uint64_t> g_allocations{0};

// Heap allocations of the process so far.
inline uint64_t Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

// frames/s and allocs/frame for a benchmark that handles frames frames with allocations
// allocations; by default one frame per iteration.
inline void SetFrameCounters(benchmark::State& state, uint64_t allocations, double frames = 0) {
    if (frames <= 0) frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = static_cast<double>(allocations) / frames;
}
}  // namespace BenchCounters

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    BenchCounters::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
