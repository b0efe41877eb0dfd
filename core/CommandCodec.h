#pragma once
// Reads client command payloads: little-endian words, texts without their trailing blanks, and
// the typed values and the two layouts of Set Config. Pure functions of the bytes, so they are
// tested without a session. Sizes come from the client: every length is checked in bytes, in
// 64 bits, before any read.
#include "public/ConfigData.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace CommandCodec {

// A Set Config command taken apart.
struct ConfigEntry {
    std::string name;
    ConfigData value;
};

enum class Layout {
    kOk,
    kBad,       // the layout does not hold together: nothing was read
    kBadValue,  // the name was read; the value has a wrong size, count or wire type
};

// The little-endian u32 at bytes; the caller checks that 4 bytes are there.
uint32_t ReadWord(const void* bytes);
// The word at a byte offset of a payload; the caller checks the length.
uint32_t WordAt(const std::string& payload, size_t offset);
std::string TrimTrailingBlanks(std::string text);

// The value of a wire type (ConfigWireType) from its bytes; false for a wrong size, a count
// beyond the bytes or an unknown type.
bool ReadConfigValue(uint32_t wireType, const std::string& bytes, ConfigData& value);
// The layout of Set Config to the current device: wire type, name length, name padded to
// whole words, value. A leading device number 0 is dropped when a wire type follows it.
Layout ReadSetConfig(const std::string& payload, ConfigEntry& entry);
// The layout after the device number of Set Config to a device: the typed layout above,
// or, when the name would not fit, the older one of name length, name and a text value.
Layout ReadDeviceSetConfig(const std::string& payload, ConfigEntry& entry);

}  // namespace CommandCodec
