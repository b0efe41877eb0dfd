#pragma once
// Wall-clock time as frame timestamps and recordings carry it: milliseconds since the epoch.
#include <chrono>
#include <cstdint>

inline uint64_t WallClockMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
