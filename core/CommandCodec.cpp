/*
 * Decodes client command payloads and encodes reply payloads as little-endian words. Free helpers
 * read and put single words. PayloadReader walks a borrowed payload with a moving offset and
 * refuses any read longer than what is left. PayloadWriter fills a caller's buffer and stays
 * failed once a write would overflow it. ReadConfigValue, with ReadArray for the array types,
 * turns a wire type and its bytes into a ConfigData; the two Set Config readers first split a
 * command into a name and value bytes and then pass the value bytes to it.
 */
#include "core/CommandCodec.h"

#include "core/CommandCodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes of a name of the given length, padded to whole words.
uint64_t PaddedLength(uint64_t length) {
    // Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, and 0 gives 0.
    return 4 * ((length + 3) / 4);
}

// Payload numbers are little-endian, as this host's: arrays are copied as they come.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "payload numbers are little-endian");

// A count word, then that many elements, made into a value; false when they do not fit.
template <typename Element>
bool ReadArray(const std::string& bytes, ConfigData (*make)(const std::vector<Element>&),
               ConfigData& value) {
    const uint64_t size = bytes.size();
    if (size < 4) {
        return false;
    }
    // The count is a 32-bit word, so 4 + sizeof(Element) * count stays far below 2^64 and the
    // check cannot wrap. With int32_t, count 3 needs 4 + 12 = 16 bytes, and any bytes beyond that
    // are ignored.
    const uint64_t count = CommandCodec::WordAt(bytes, 0);
    if (4 + sizeof(Element) * count > size) {
        return false;
    }
    std::vector<Element> elements(static_cast<size_t>(count));
    for (size_t i = 0; i < elements.size(); ++i) {
        // Each element is copied with memcpy because it sits at offset 4 of a string buffer, which
        // promises no alignment for the element type.
        std::memcpy(&elements[i], bytes.data() + 4 + sizeof(Element) * i, sizeof(Element));
    }
    value = make(elements);
    return true;
}

// A value below this after a leading word 0 reads as a wire type, so the 0 is a device number.
constexpr uint32_t kWireTypeBound = 6;

}  // namespace

namespace CommandCodec {

uint32_t ReadWord(const void* bytes) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The word is built byte by byte, so the result does not depend on the host's byte order or on
    // how bytes is aligned.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t ReplyWord(const uint8_t* bytes, size_t index) {
    return ReadWord(bytes + 4 * index);
}

uint32_t WordAt(const std::string& payload, size_t offset) {
    return ReadWord(payload.data() + offset);
}

std::string TrimTrailingBlanks(std::string text) {
    size_t end = text.find_last_not_of(' ');
    // Only spaces count as blanks. An empty or all-space text gives npos and becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void PutValue64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool PayloadReader::Word(uint32_t& value) {
    if (!Fits(4)) {
        return false;
    }
    value = WordAt(m_payload, m_offset);
    m_offset += 4;
    return true;
}

bool PayloadReader::Int(int32_t& value) {
    uint32_t word = 0;
    if (!Word(word)) {
        return false;
    }
    value = static_cast<int32_t>(word);
    return true;
}

uint32_t PayloadReader::WordOr(uint32_t fallback) {
    uint32_t value = fallback;
    return Word(value) ? value : fallback;
}

bool PayloadReader::Value64(uint64_t& value) {
    if (!Fits(8)) {
        return false;
    }
    value =
        static_cast<uint64_t>(WordAt(m_payload, m_offset + 4)) << 32 | WordAt(m_payload, m_offset);
    m_offset += 8;
    return true;
}

bool PayloadReader::Double(double& value) {
    uint64_t bits = 0;
    if (!Value64(bits)) {
        return false;
    }
    // The bits are copied, not converted, so the double has exactly the sent IEEE bits.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool PayloadReader::Doubles(std::vector<double>& values) {
    uint32_t count = 0;
    if (!Word(count)) {
        return false;
    }
    if (8 * static_cast<uint64_t>(count) > Remaining()) {
        // Steps back over the count word so that a failed read moves nothing. For example, count 3
        // with 16 bytes left needs 24 bytes and fails.
        m_offset -= 4;
        return false;
    }
    values.resize(count);
    for (double& value : values) {
        // The results are ignored because the check above already made room for all count doubles.
        Double(value);
    }
    return true;
}

bool PayloadReader::Bytes(uint64_t length, std::string& bytes) {
    if (!Fits(length)) {
        return false;
    }
    bytes = m_payload.substr(m_offset, static_cast<size_t>(length));
    m_offset += static_cast<size_t>(length);
    return true;
}

bool PayloadReader::Name(uint64_t length, std::string& name) {
    if (!Bytes(length, name)) {
        return false;
    }
    name = TrimTrailingBlanks(std::move(name));
    return true;
}

bool PayloadReader::PaddedName(uint64_t length, std::string& name) {
    // Both the name and its padding must fit before anything is read. For example, length 5 needs
    // 8 bytes left: the 5 name bytes are read and the 3 padding bytes are skipped unread.
    if (!Fits(length) || !Fits(PaddedLength(length))) {
        return false;
    }
    Name(length, name);
    m_offset += static_cast<size_t>(PaddedLength(length) - length);
    return true;
}

bool PayloadReader::Skip(uint64_t bytes) {
    if (!Fits(bytes)) {
        return false;
    }
    m_offset += static_cast<size_t>(bytes);
    return true;
}

bool PayloadWriter::Reserve(size_t bytes) {
    // m_failed is sticky: after one refused write every later write is refused too, so a payload
    // never has a gap followed by more data. m_size never exceeds m_capacity, so the subtraction
    // cannot wrap.
    if (m_failed || bytes > m_capacity - m_size) {
        m_failed = true;
        return false;
    }
    return true;
}

void PayloadWriter::Word(uint32_t value) {
    if (Reserve(4)) {
        PutWord(m_out + m_size, value);
        m_size += 4;
    }
}

void PayloadWriter::Bytes(const void* bytes, size_t size) {
    // An empty write reserves nothing, so it cannot fail the writer.
    if (size != 0 && Reserve(size)) {
        std::memcpy(m_out + m_size, bytes, size);
        m_size += size;
    }
}

void PayloadWriter::PaddedName(const char* text, size_t width) {
    const size_t length = strnlen(text, width);
    // The padding is capped at width. "abcde" with width 16 takes 8 bytes (5 of text, 3 zeros),
    // while a text that fills a width of 6 takes exactly 6 bytes with no padding.
    const size_t padded = std::min(static_cast<size_t>(PaddedLength(length)), width);
    if (Reserve(padded)) {
        // The area is zeroed first so that the bytes after the text are zero padding.
        std::memset(m_out + m_size, 0, padded);
        std::memcpy(m_out + m_size, text, length);
        m_size += padded;
    }
}

bool ReadConfigValue(uint32_t wireType, const std::string& bytes, ConfigData& value) {
    const uint64_t size = bytes.size();
    // A wireType outside the enum matches no case and falls through to return false.
    switch (static_cast<ConfigWireType>(wireType)) {
        case ConfigWireType::kText:
            value = ConfigData::Text(TrimTrailingBlanks(bytes));
            return true;
        case ConfigWireType::kInt:
            if (size != 4) {
                return false;
            }
            value = ConfigData::Int(static_cast<int32_t>(WordAt(bytes, 0)));
            return true;
        case ConfigWireType::kDouble: {
            if (size != 8) {
                return false;
            }
            double number;
            // The bytes are copied raw; the static_assert above makes the little-endian wire bytes
            // match the host's double.
            std::memcpy(&number, bytes.data(), sizeof number);
            value = ConfigData::Double(number);
            return true;
        }
        case ConfigWireType::kIntArray:
            return ReadArray<int32_t>(bytes, &ConfigData::IntArray, value);
        case ConfigWireType::kDoubleArray:
            return ReadArray<double>(bytes, &ConfigData::DoubleArray, value);
    }
    return false;
}

Layout ReadSetConfig(const std::string& command, ConfigEntry& entry) {
    std::string payload = command;
    // Example: the words 0, 1, 5 start with 0 followed by 1, which is below kWireTypeBound. The 0
    // is erased and 1 becomes the wire type.
    if (payload.size() >= 8 && WordAt(payload, 0) == 0 && WordAt(payload, 4) < kWireTypeBound) {
        payload.erase(0, 4);
    }
    // The payload needs at least the type word, the name length word and one more byte.
    if (payload.size() < 9) {
        return Layout::kBad;
    }
    const uint64_t nameLength = WordAt(payload, 4);
    const uint64_t nameArea = PaddedLength(nameLength);
    // nameLength comes from a 32-bit word, so this sum cannot wrap. Example: type 1, name length
    // 5, the name plus 3 padding bytes and 4 value bytes give size 20 and name area 8. Since 16 ≤
    // 20, the name is bytes 8 to 12 and the value is the 4 bytes from 16, read as an Int.
    if (8 + nameArea > payload.size()) {
        return Layout::kBad;
    }
    entry.name = TrimTrailingBlanks(payload.substr(8, static_cast<size_t>(nameLength)));
    const std::string bytes = payload.substr(8 + static_cast<size_t>(nameArea));
    return ReadConfigValue(WordAt(payload, 0), bytes, entry.value) ? Layout::kOk
                                                                   : Layout::kBadValue;
}

Layout ReadDeviceSetConfig(const std::string& payload, ConfigEntry& entry) {
    if (payload.size() < 9) {
        return Layout::kBad;
    }
    const uint64_t size = payload.size();
    const uint64_t typedName = WordAt(payload, 4);
    // The word at 4 is taken as a name length, and its count in words is compared with the
    // payload's size in bytes. A word of 1000 in a 16-byte payload gives 250, which is not below
    // 16, so the older layout is used.
    if ((typedName + 3) / 4 < size) {
        const uint64_t nameArea = PaddedLength(typedName);
        if (8 + nameArea > size) {
            return Layout::kBad;
        }
        entry.name = TrimTrailingBlanks(payload.substr(8, static_cast<size_t>(typedName)));
        const std::string bytes = payload.substr(8 + static_cast<size_t>(nameArea));
        return ReadConfigValue(WordAt(payload, 0), bytes, entry.value) ? Layout::kOk
                                                                       : Layout::kBadValue;
    }
    // The older layout: name length, name, text value.
    const uint64_t nameLength = WordAt(payload, 0);
    const uint64_t nameArea = PaddedLength(nameLength);
    // size is at least 9 here, so size - 8 cannot wrap. The name's word count must be below it,
    // and the padded name must fit after the length word.
    if ((nameLength + 3) / 4 >= size - 8 || 4 + nameArea > size) {
        return Layout::kBad;
    }
    entry.name = TrimTrailingBlanks(payload.substr(4, static_cast<size_t>(nameLength)));
    // All bytes after the padded name form the text value, with trailing blanks removed.
    entry.value =
        ConfigData::Text(TrimTrailingBlanks(payload.substr(4 + static_cast<size_t>(nameArea))));
    return Layout::kOk;
}

}  // namespace CommandCodec
