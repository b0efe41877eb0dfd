#pragma once
// Motorola S-record firmware files as the firmware job reads them: a header record, the bytes in
// S3 data records of 32, an end record. Header-only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace SRecordFile {

using Bytes = std::vector<uint8_t>;

// One S3 record.
inline std::string S3(uint32_t address, const uint8_t* data, size_t length) {
    char text[16];
    unsigned sum = static_cast<unsigned>(length + 5);
    std::string line = "S3";
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(length + 5));
    line += text;
    std::snprintf(text, sizeof text, "%08X", address);
    line += text;
    for (int i = 0; i < 4; ++i) {
        sum += (address >> (8 * i)) & 0xFF;
    }
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(text, sizeof text, "%02X", data[i]);
        line += text;
        sum += data[i];
    }
    std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
    return line + text;
}

// A whole file: header, the bytes in records of 32, end record.
inline std::string Make(uint32_t address, const Bytes& bytes, const std::string& eol = "\n") {
    std::string file = "S00600004844521B" + eol;
    for (size_t at = 0; at < bytes.size(); at += 32) {
        const size_t length = std::min<size_t>(32, bytes.size() - at);
        file += S3(address + static_cast<uint32_t>(at), bytes.data() + at, length) + eol;
    }
    return file + "S70500000000FA" + eol;
}

// length bytes of a pattern that differs per seed.
inline Bytes Pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

}  // namespace SRecordFile
