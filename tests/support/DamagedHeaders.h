#pragma once
// Copies of a recording with bytes of one dataset's object header changed, written by
// tests/recording/damage_headers.py (h5py finds the header; version 2 headers get their checksum
// recomputed). Header-only.
#include "support/TestPaths.h"

#include <sstream>
#include <string>
#include <vector>

namespace DamagedHeaders {

// The message of a dataset header whose byte is changed (the library's message types).
constexpr int kDataspace = 0x1;
constexpr int kDatatype = 0x3;
constexpr int kFillValue = 0x5;
constexpr int kLayout = 0x8;

namespace Detail {

inline std::string Run(const std::string& arguments, int* status) {
    return TestPaths::RunScript("tests/recording/damage_headers.py", arguments, status);
}

}  // namespace Detail

// folder/<name>.h5: source with byte `offset` of the data of the first message of `type` in the
// header of `dataset` set to value (a version 2 header keeps its old checksum with
// staleChecksum); why it failed, else "".
inline std::string One(const std::string& source, const std::string& dataset,
                       const std::string& folder, const std::string& name, int type, int offset,
                       int value, bool staleChecksum = false) {
    int status = -1;
    const std::string output =
        Detail::Run("'" + source + "' " + dataset + " '" + folder + "' " + name + " --byte " +
                        std::to_string(type) + " " + std::to_string(offset) + " " +
                        std::to_string(value) + (staleChecksum ? " --stale-checksum" : ""),
                    &status);
    return status == 0 ? "" : "damage_headers.py failed: " + output;
}

// folder/<prefix>_<k>.h5 for every change the script makes: every byte of the message headers
// and of the first `head` data bytes of each message, then every stride-th; each to the byte with
// its top bit flipped and to 0xFF (even offsets) or 0x00 (odd offsets). One line per file: its
// name, the message type, the offset and the value. Empty when the script failed.
inline std::vector<std::string> Sampled(const std::string& source, const std::string& dataset,
                                        const std::string& folder, const std::string& prefix,
                                        int head, int stride) {
    int status = -1;
    const std::string output =
        Detail::Run("'" + source + "' " + dataset + " '" + folder + "' " + prefix + " " +
                        std::to_string(stride) + " --head " + std::to_string(head) + " --alternate",
                    &status);
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (status == 0 && std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace DamagedHeaders
