#pragma once
// Payload bytes of client commands built by hand: little-endian words, blank-padded texts,
// doubles, names, device command frames and the Set Config layout; little-endian values read
// back.
#include "core/CommandCodes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// The words, then the text padded with blanks to whole words (a frame counts words; the server
// drops trailing blanks of texts).
inline Bytes WithName(Bytes words, const std::string& name) {
    words.insert(words.end(), name.begin(), name.end());
    words.resize((words.size() + 3) / 4 * 4, ' ');
    return words;
}

// A name in whole words after its length word (the server drops the trailing blanks).
inline void PutName(Bytes& payload, std::string name) {
    name.resize((name.size() + 3) / 4 * 4, ' ');
    PutWord(payload, static_cast<uint32_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
}

// The little-endian 64-bit value at bytes.
inline uint64_t LittleEndian64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int b = 0; b < 8; ++b) {
        value |= static_cast<uint64_t>(bytes[b]) << (8 * b);
    }
    return value;
}

// A device command frame: the code, the frame's length in words (its header's included), 0, then
// the words.
inline Bytes CommandFrame(uint16_t code, std::initializer_list<uint32_t> words) {
    Bytes frame = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                   static_cast<uint8_t>(words.size() + 1), 0};
    for (uint32_t word : words) {
        PutWord(frame, word);
    }
    return frame;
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
