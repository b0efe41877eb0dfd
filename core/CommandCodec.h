#pragma once
// Reads client command payloads: little-endian words, texts without their trailing blanks, and
// the typed values and the two layouts of Set Config. Pure functions of the bytes, so they are
// tested without a session. Sizes come from the client: every length is checked in bytes, in
// 64 bits, before any read.
#include "public/ConfigData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// Word `index` (4 bytes each, little-endian) of a device reply or frame; the caller checks the
// length.
uint32_t ReplyWord(const uint8_t* bytes, size_t index);
// The word at a byte offset of a payload; the caller checks the length.
uint32_t WordAt(const std::string& payload, size_t offset);
std::string TrimTrailingBlanks(std::string text);
// Little-endian u32 and u64 into bytes the caller holds.
void PutWord(uint8_t* out, uint32_t value);
void PutValue64(uint8_t* out, uint64_t value);

// Reads a payload front to back: words, 64-bit values (low word first) and names. A read that
// does not fit in what is left returns false (or the fallback), reads nothing and moves nothing.
class PayloadReader {
public:
    explicit PayloadReader(const std::string& payload) : m_payload(payload) {}

    bool Word(uint32_t& value);
    bool Int(int32_t& value);
    // The next word, or `fallback` when the payload ends before it.
    uint32_t WordOr(uint32_t fallback);
    bool Value64(uint64_t& value);
    // A double sent as the 64 bits of its IEEE form.
    bool Double(double& value);
    // A count word, then that many doubles.
    bool Doubles(std::vector<double>& values);
    // `length` bytes as they are.
    bool Bytes(uint64_t length, std::string& bytes);
    // `length` bytes without their trailing blanks; PaddedName also passes the padding that
    // fills the name to whole words.
    bool Name(uint64_t length, std::string& name);
    bool PaddedName(uint64_t length, std::string& name);
    bool Skip(uint64_t bytes);

    size_t Remaining() const { return m_payload.size() - m_offset; }
    // The bytes not read yet.
    std::string Rest() const { return m_payload.substr(m_offset); }

private:
    bool Fits(uint64_t bytes) const { return bytes <= Remaining(); }

    const std::string& m_payload;
    size_t m_offset = 0;
};

// Writes a reply payload front to back into a buffer the caller sized; a write past the
// capacity writes nothing and leaves the writer failed.
class PayloadWriter {
public:
    PayloadWriter(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

    void Word(uint32_t value);
    void Bytes(const void* bytes, size_t size);
    // The text up to its first NUL, at most `width` bytes, zero-padded to whole words.
    void PaddedName(const char* text, size_t width);

    size_t Size() const { return m_size; }
    bool Failed() const { return m_failed; }

private:
    bool Reserve(size_t bytes);

    uint8_t* m_out;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_failed = false;
};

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
