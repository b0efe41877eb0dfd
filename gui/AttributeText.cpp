#include "gui/AttributeText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace AttributeText {

namespace {

struct Form {
    const char* name;
    int32_t storage;
};

// Indexed by the shown type's code.
const Form kForms[] = {
    {"string", ConfigData::kTypeText},
    {"int", ConfigData::kTypeInt},
    {"uint", ConfigData::kTypeInt},
    {"float", ConfigData::kTypeInt},
    {"double", ConfigData::kTypeDouble},
    {"int64", ConfigData::kTypeDouble},
    {"uint64", ConfigData::kTypeDouble},
    {"array32", ConfigData::kTypeIntArray},
    {"int_array", ConfigData::kTypeIntArray},
    {"uint_array", ConfigData::kTypeIntArray},
    {"float_array", ConfigData::kTypeIntArray},
    {"array64", ConfigData::kTypeDoubleArray},
    {"int64_array", ConfigData::kTypeDoubleArray},
    {"uint64_array", ConfigData::kTypeDoubleArray},
    {"double_array", ConfigData::kTypeDoubleArray},
};
constexpr int32_t kFormCount = static_cast<int32_t>(sizeof kForms / sizeof kForms[0]);

// The conversions take the longest number at the start of the text, after white space, in base
// 10; no number, or a value beyond the element's range, fails. A fraction too small for the
// type reads as the nearest value (that is how an exact text of such a value reads back).
bool ToInt64(const std::string& text, int64_t& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

bool ToUint64(const std::string& text, uint64_t& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, 10);
    if (end == start || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

bool ToInt32(const std::string& text, int32_t& out) {
    int64_t value = 0;
    if (!ToInt64(text, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool ToUint32(const std::string& text, uint32_t& out) {
    uint64_t value = 0;
    if (!ToUint64(text, value) || value > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool ToFloat(const std::string& text, float& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(start, &end);
    if (end == start || (errno == ERANGE && std::isinf(value))) {
        return false;
    }
    out = value;
    return true;
}

bool ToDouble(const std::string& text, double& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    if (end == start || (errno == ERANGE && std::isinf(value))) {
        return false;
    }
    out = value;
    return true;
}

template <typename Element, typename Convert>
bool Append(const std::string& text, std::string& bytes, Convert convert) {
    Element value{};
    if (!convert(text, value)) {
        return false;
    }
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return true;
}

// One element of an array form from its text, appended as the element's bytes; false when it
// does not convert.
bool ConvertElement(int32_t shown, const std::string& text, std::string& bytes) {
    switch (shown) {
        case kIntArray:
            return Append<int32_t>(text, bytes, ToInt32);
        case kUintArray:
            return Append<uint32_t>(text, bytes, ToUint32);
        case kFloatArray:
            return Append<float>(text, bytes, ToFloat);
        case kInt64Array:
            return Append<int64_t>(text, bytes, ToInt64);
        case kUint64Array:
            return Append<uint64_t>(text, bytes, ToUint64);
        case kDoubleArray:
            return Append<double>(text, bytes, ToDouble);
        default:
            return false;
    }
}

template <typename Element>
Element Load(const char* bytes) {
    Element value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// One element of an array's byte string in a shown form.
std::string FormatElement(int32_t shown, const char* bytes) {
    switch (shown) {
        case kArray32:
        case kIntArray:
            return std::to_string(Load<int32_t>(bytes));
        case kUintArray:
            return std::to_string(Load<uint32_t>(bytes));
        case kFloatArray:
            return ExactFloat(Load<float>(bytes));
        case kArray64:
        case kInt64Array:
            return std::to_string(Load<int64_t>(bytes));
        case kUint64Array:
            return std::to_string(Load<uint64_t>(bytes));
        case kDoubleArray:
            return ExactDouble(Load<double>(bytes));
        default:
            return {};
    }
}

template <typename Number, typename Read>
std::string Exact(Number value, int from, int to, Read read) {
    char text[64];
    for (int digits = from; digits <= to; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        const Number back = read(text);
        if (std::memcmp(&back, &value, sizeof value) == 0) {
            break;
        }
    }
    return text;
}

}  // namespace

const char* Name(int32_t shown) {
    return shown >= 0 && shown < kFormCount ? kForms[shown].name : "";
}

int32_t FromName(const std::string& name) {
    for (int32_t code = 0; code < kFormCount; ++code) {
        if (name == kForms[code].name) {
            return code;
        }
    }
    return -1;
}

int32_t Storage(int32_t shown) {
    return shown >= 0 && shown < kFormCount ? kForms[shown].storage : 0;
}

bool CanEnter(int32_t shown) {
    return shown >= 0 && shown < kFormCount && shown != kArray32 && shown != kArray64;
}

std::string Format(const ConfigData& value, int32_t shown) {
    switch (shown) {
        case kString:
            return value.data;
        case kInt:
            return std::to_string(value.intValue);
        case kUint:
            return std::to_string(static_cast<uint32_t>(value.intValue));
        case kFloat:
            return ExactFloat(Load<float>(reinterpret_cast<const char*>(&value.intValue)));
        case kDouble:
            return ExactDouble(value.doubleValue);
        case kInt64:
            return std::to_string(Load<int64_t>(reinterpret_cast<const char*>(&value.doubleValue)));
        case kUint64:
            return std::to_string(
                Load<uint64_t>(reinterpret_cast<const char*>(&value.doubleValue)));
        default:
            break;
    }
    const uint32_t size = Storage(shown) == ConfigData::kTypeIntArray ? 4 : 8;
    if (Storage(shown) != ConfigData::kTypeIntArray &&
        Storage(shown) != ConfigData::kTypeDoubleArray) {
        return {};
    }
    const uint64_t count = HeldCount(value, shown);
    std::string text;
    for (uint64_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ';';
        }
        text += FormatElement(shown, value.data.data() + i * size);
    }
    return text;
}

bool Parse(int32_t shown, const std::string& text, ConfigData& value) {
    if (!CanEnter(shown)) {
        return false;
    }
    ConfigData entered;
    entered.type = Storage(shown);
    switch (shown) {
        case kString:
            entered.data = text;
            break;
        case kInt:
            ToInt32(text, entered.intValue);
            break;
        case kUint: {
            uint32_t number = 0;
            ToUint32(text, number);
            entered.intValue = static_cast<int32_t>(number);
            break;
        }
        case kFloat: {
            float number = 0.0f;
            ToFloat(text, number);
            std::memcpy(&entered.intValue, &number, 4);
            break;
        }
        case kDouble:
            ToDouble(text, entered.doubleValue);
            break;
        case kInt64: {
            int64_t number = 0;
            ToInt64(text, number);
            std::memcpy(&entered.doubleValue, &number, 8);
            break;
        }
        case kUint64: {
            uint64_t number = 0;
            ToUint64(text, number);
            std::memcpy(&entered.doubleValue, &number, 8);
            break;
        }
        default:
            entered.count = ParseList(shown, text, entered.data);
            break;
    }
    value = entered;
    return true;
}

uint32_t ParseList(int32_t shown, const std::string& text, std::string& bytes) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ') {
            compact += c;
        }
    }
    uint32_t count = 0;
    size_t start = 0;
    while (start <= compact.size()) {
        size_t end = compact.find(';', start);
        if (end == std::string::npos) {
            end = compact.size();
        }
        if (end > start && ConvertElement(shown, compact.substr(start, end - start), bytes)) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

std::string ExactDouble(double value) {
    return Exact(value, 15, 17, [](const char* text) { return std::strtod(text, nullptr); });
}

std::string ExactFloat(float value) {
    return Exact(value, 6, 9, [](const char* text) { return std::strtof(text, nullptr); });
}

uint64_t HeldCount(const ConfigData& value, int32_t shown) {
    const int32_t storage = Storage(shown);
    if (storage != ConfigData::kTypeIntArray && storage != ConfigData::kTypeDoubleArray) {
        return 0;
    }
    // The count comes from the file: never more elements than the bytes hold.
    const uint64_t held = value.data.size() / (storage == ConfigData::kTypeIntArray ? 4 : 8);
    return value.count < held ? value.count : held;
}

std::string Preview(const ConfigData& value, int32_t shown, uint32_t first) {
    const uint64_t count = HeldCount(value, shown);
    const size_t size = Storage(shown) == ConfigData::kTypeIntArray ? 4 : 8;
    std::string text = "[ ";
    for (uint64_t i = 0; i < count && i < first; ++i) {
        if (i > 0) {
            text += ", ";
        }
        const char* bytes = value.data.data() + i * size;
        text += FormatElement(shown, bytes);
    }
    return text + (count > first ? ", \u2026 ]" : " ]");
}

}  // namespace AttributeText
