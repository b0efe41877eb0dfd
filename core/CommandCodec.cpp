#include "core/CommandCodec.h"

#include "core/CommandCodes.h"

#include <cstring>
#include <vector>

namespace {

// Bytes of a name of the given length, padded to whole words.
uint64_t PaddedLength(uint64_t length) {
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
    const uint64_t count = CommandCodec::WordAt(bytes, 0);
    if (4 + sizeof(Element) * count > size) {
        return false;
    }
    std::vector<Element> elements(static_cast<size_t>(count));
    for (size_t i = 0; i < elements.size(); ++i) {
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
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t WordAt(const std::string& payload, size_t offset) {
    return ReadWord(payload.data() + offset);
}

std::string TrimTrailingBlanks(std::string text) {
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool ReadConfigValue(uint32_t wireType, const std::string& bytes, ConfigData& value) {
    const uint64_t size = bytes.size();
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
    if (payload.size() >= 8 && WordAt(payload, 0) == 0 && WordAt(payload, 4) < kWireTypeBound) {
        payload.erase(0, 4);
    }
    if (payload.size() < 9) {
        return Layout::kBad;
    }
    const uint64_t nameLength = WordAt(payload, 4);
    const uint64_t nameArea = PaddedLength(nameLength);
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
    if ((nameLength + 3) / 4 >= size - 8 || 4 + nameArea > size) {
        return Layout::kBad;
    }
    entry.name = TrimTrailingBlanks(payload.substr(4, static_cast<size_t>(nameLength)));
    entry.value =
        ConfigData::Text(TrimTrailingBlanks(payload.substr(4 + static_cast<size_t>(nameArea))));
    return Layout::kOk;
}

}  // namespace CommandCodec
