#pragma once
// Payload bytes of client commands built by hand: little-endian words, blank-padded texts,
// doubles and the Set Config layout.
#include "core/CommandCodes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace WireBytes {

using Bytes = std::vector<uint8_t>;

inline void PutWord(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The text padded with blanks to width bytes.
inline void PutText(Bytes& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
    }
}

inline Bytes Word(uint32_t value) {
    Bytes bytes;
    PutWord(bytes, value);
    return bytes;
}

inline Bytes DoubleBytes(double value) {
    Bytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string Str(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Set Config layout: wire type, name length, name padded to words, value.
inline Bytes ConfigPayload(ConfigWireType wireType, const std::string& name, const Bytes& value) {
    Bytes payload;
    PutWord(payload, static_cast<uint32_t>(wireType));
    PutWord(payload, static_cast<uint32_t>(name.size()));
    PutText(payload, name, (name.size() + 3) / 4 * 4);
    payload.insert(payload.end(), value.begin(), value.end());
    return payload;
}

}  // namespace WireBytes
