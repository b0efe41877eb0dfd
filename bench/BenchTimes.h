#pragma once
// Time measures shared by the window benchmarks: the calling thread's CPU time (its own work,
// without the time a loaded machine keeps it waiting) and median/p99 counters of a sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace BenchTimes {

// CPU seconds the calling thread has used.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sets the counters median and p99 of the values (sorted in place); nothing for no values.
inline void Percentiles(benchmark::State& state, std::vector<double>& values, const char* median,
                        const char* p99) {
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    state.counters[median] = values[values.size() / 2];
    state.counters[p99] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

}  // namespace BenchTimes
