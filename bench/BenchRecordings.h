#pragma once
// What the recording benchmarks share: a raw recording written with the server's own writer, and
// the resident memory of a process.
#include "recording/HdfWriter.h"

#include <sys/types.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace BenchRecordings {

// The large recording the open and edit benchmarks time: 256 samples, 16 channels, Mult 64 a
// frame, and as many frames as the MiB an environment variable names (2 GiB without it).
constexpr uint32_t kLargeN = 256;
constexpr uint32_t kLargeNrChn = 16;
constexpr uint32_t kLargeMult = 64;
constexpr uint64_t kLargeFrameBytes = uint64_t{kLargeN} * kLargeNrChn * 2 * kLargeMult;
inline uint64_t LargeMegabytes(const char* variable) {
    const char* value = std::getenv(variable);
    const uint64_t megabytes = value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
    return megabytes > 0 ? megabytes : 2048;
}
inline uint64_t LargeFrames(const char* variable) {
    return LargeMegabytes(variable) * (uint64_t{1} << 20) / kLargeFrameBytes;
}

// Writes file: frames raw frames of nrChn channels of n samples, mult chirps each (the bytes
// differ from frame to frame), with attributes on its root; false when it could not be made.
inline bool WriteRaw(HdfManager& manager, const std::string& file, uint32_t nrChn, uint32_t n,
                     uint32_t mult, uint64_t frames, const ParameterMap& attributes = {}) {
    HdfWriter writer(manager);
    if (!writer.Create(file, static_cast<int32_t>(nrChn), static_cast<int32_t>(n),
                       static_cast<int32_t>(mult), attributes, false, {}, true, true)) {
        return false;
    }
    std::vector<uint8_t> frame(size_t{n} * nrChn * 2 * mult);
    for (uint64_t f = 0; f < frames; ++f) {
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<uint8_t>(i * 7 + f);
        }
        const uint64_t stamp = f;
        writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
    }
    return true;
}

// A root as heavy as a checked file may hold: `count` arrays of `values` doubles, each the
// lowest double (the longest text a double makes).
inline ParameterMap HeavyRoot(int count, int values) {
    ParameterMap attributes;
    const std::vector<double> lowest(static_cast<size_t>(values), -DBL_MAX);
    for (int a = 0; a < count; ++a) {
        attributes["Large" + std::to_string(a)] = ConfigData::DoubleArray(lowest);
    }
    return attributes;
}

// Resident memory of process pid (this one for 0), in MiB; -1 when it cannot be read.
inline double ResidentMiB(pid_t pid = 0) {
    std::ifstream statm(pid == 0 ? std::string("/proc/self/statm")
                                 : "/proc/" + std::to_string(pid) + "/statm");
    long pages = 0;
    long resident = 0;
    if (!(statm >> pages >> resident)) {
        return -1;
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           static_cast<double>(1 << 20);
}

}  // namespace BenchRecordings
