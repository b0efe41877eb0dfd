#pragma once
// Command payloads and replies as the text a client session reads and writes in-process:
// little-endian words, and the reply frames CommandResponse makes. Header-only.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/CommandResponse.h"

namespace WireText {

inline std::string Word(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
    return bytes;
}

inline std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t word : words) {
        bytes += Word(word);
    }
    return bytes;
}

inline std::string OkReply() {
    CommandResponse reply;
    reply.SetOk();
    return reply.Serialize();
}

inline std::string ErrorReply(const std::string& text) {
    CommandResponse reply;
    reply.SetError(text);
    return reply.Serialize();
}

inline std::string TextReply(const std::string& text) {
    CommandResponse reply;
    reply.SetText(text);
    return reply.Serialize();
}

}  // namespace WireText
