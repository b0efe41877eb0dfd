/*
 * Converts stored ConfigData values to and from the text of a shown type. A table indexed by the
 * shown code gives each form its selector name and its storage type. Format, Preview and Parse
 * dispatch on that code: scalars are read from or written into the bits of intValue or
 * doubleValue, and arrays are walked element by element over the byte string. The whole-number
 * forms (15 and 16) use the value's own integer type instead, so Parse takes that type from a
 * `like` value. Parse builds into a scratch ConfigData and assigns it to the result only on
 * success, and HeldCount bounds every array walk by the bytes actually held.
 */
#include "gui/AttributeText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace AttributeText {

namespace {

// A form's selector text and the ConfigData type that stores it. The float form shares 32-bit int
// storage, and int64 and uint64 share double storage, so these forms only reinterpret the stored
// bits. The whole forms have empty names, so FromName never returns them.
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
    {"", ConfigData::kTypeWhole},
    {"", ConfigData::kTypeWholeArray},
};
// Every lookup by code checks against this count of 17, so codes outside 0..16 get the fallback
// value.
constexpr int32_t kFormCount = static_cast<int32_t>(sizeof kForms / sizeof kForms[0]);

// The conversions take the whole text, white space around it aside, as one number in base 10;
// anything else, or a value beyond the element's range, fails. A fraction too small for the type
// reads as the nearest value (that is how an exact text of such a value reads back).
std::string Trimmed(const std::string& text) {
    // The cast keeps bytes above 127 from reaching isspace as negative values.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && space(text[first])) {
        ++first;
    }
    while (last > first && space(text[last - 1])) {
        --last;
    }
    // Empty or all-blank text gives an empty string, which then fails every conversion because
    // strto* consumes nothing.
    return text.substr(first, last - first);
}

// Whether a conversion from `start` took all of it and stayed in range.
bool Whole(const char* start, const char* end) {
    // The caller must clear errno before converting, or an ERANGE left over from an earlier call
    // would fail this one.
    return end != start && *end == '\0' && errno != ERANGE;
}

bool ToInt64(const std::string& text, int64_t& out) {
    const std::string number = Trimmed(text);
    char* end = nullptr;
    errno = 0;
    // Out-of-range text sets ERANGE and a clamped value, which Whole rejects.
    const long long value = std::strtoll(number.c_str(), &end, 10);
    if (!Whole(number.c_str(), end)) {
        return false;
    }
    out = value;
    return true;
}

bool ToUint64(const std::string& text, uint64_t& out) {
    const std::string number = Trimmed(text);
    // strtoull takes a minus sign and wraps the value around.
    if (number.find('-') != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
    if (!Whole(number.c_str(), end)) {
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
    // For example, "4294967296" reads as 2^32 and fails, while "4294967295" passes.
    if (!ToUint64(text, value) || value > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Whether a text is a decimal number as the C library writes one: a sign, digits with a point,
// an exponent; no hexadecimal, no "nan" or "inf".
bool Decimal(const std::string& number) {
    // This is only a character filter: "1.2.3" or "e" pass here and are rejected by the
    // conversion's whole-text test. Allowing no letter but e keeps strtod's hexadecimal, "inf" and
    // "nan" forms out.
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
            c != 'e' && c != 'E') {
            return false;
        }
    }
    return true;
}

// A floating-point text: a finite decimal number, out of range where it overflows or where a
// number that is not 0 would read as 0.
template <typename Number>
bool ToFloating(const std::string& text, Number& out, Number (*convert)(const char*, char**)) {
    const std::string number = Trimmed(text);
    if (!Decimal(number)) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const Number value = convert(number.c_str(), &end);
    // An overflow comes back as infinity and is caught by isfinite. Nonzero text that reads as
    // exactly 0 with ERANGE fails. Text "0" passes because errno stays clear.
    if (end == number.c_str() || *end != '\0' || !std::isfinite(value) ||
        (errno == ERANGE && value == 0)) {
        return false;
    }
    out = value;
    return true;
}

bool ToFloat(const std::string& text, float& out) {
    return ToFloating<float>(text, out, std::strtof);
}

bool ToDouble(const std::string& text, double& out) {
    return ToFloating<double>(text, out, std::strtod);
}

template <typename Element, typename Convert>
bool Append(const std::string& text, std::string& bytes, Convert convert) {
    Element value{};
    if (!convert(text, value)) {
        return false;
    }
    // Appends the element's in-memory bytes, so the array holds them in the machine's own byte
    // order.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return true;
}

// One element of an array form from its text, appended as the element's bytes; false when it
// does not convert.
bool ConvertElement(int32_t shown, const std::string& text, std::string& bytes) {
    // The unformed arrays (7 and 11) and the scalar codes fall to false, so no element can be
    // entered for them.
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
    // memcpy is used because offsets into the byte string carry no alignment guarantee.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// One element of an array's byte string in a shown form.
std::string FormatElement(int32_t shown, const char* bytes) {
    // The unformed arrays show their elements as signed integers of their width.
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
    // Tries each precision from `from` to `to` and stops at the first text that reads back bit for
    // bit; if none matches, the text with `to` digits is kept. For example, 0.1f printed with
    // "%.6g" gives "0.1", and strtof reads that back to the same float, so 6 digits suffice.
    for (int digits = from; digits <= to; ++digits) {
        // Widening a float to double for printf is exact, so the printed digits are the float's
        // own.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        const Number back = read(text);
        // The bytes are compared rather than the values, so -0 and 0 are told apart.
        if (std::memcmp(&back, &value, sizeof value) == 0) {
            break;
        }
    }
    return text;
}

}  // namespace

const char* Name(int32_t shown) {
    // An out-of-range code gives "", the same as the unnamed whole forms.
    return shown >= 0 && shown < kFormCount ? kForms[shown].name : "";
}

std::string NameOf(int32_t shown, const ConfigData& value) {
    if (shown != kWhole && shown != kWholeArray) {
        return Name(shown);
    }
    // A value stored as type UInt64 is named as the unsigned 64-bit integer type, whatever its
    // integer field holds.
    const ConfigData::Integer integer =
        value.type == ConfigData::kTypeUInt64 ? ConfigData::Integer::kUInt64 : value.integer;
    const uint32_t bits = 8 * ConfigData::IntegerSize(integer);
    // An integer type of size 0 has no name.
    if (bits == 0) {
        return {};
    }
    // For example, a signed 2-byte integer type shown as kWholeArray gives "int16_array".
    return (ConfigData::IntegerSigned(integer) ? "int" : "uint") + std::to_string(bits) +
           (shown == kWholeArray ? "_array" : "");
}

int32_t WholeForm(const ConfigData& value) {
    switch (value.type) {
        case ConfigData::kTypeUInt64:
            return kWhole;
        case ConfigData::kTypeWhole:
            // A whole value whose integer type has no size has no form and gets -1, so Parse
            // refuses it.
            return ConfigData::IntegerSize(value.integer) != 0 ? kWhole : -1;
        case ConfigData::kTypeWholeArray:
            return ConfigData::IntegerSize(value.integer) != 0 ? kWholeArray : -1;
        default:
            return -1;
    }
}

int32_t FromName(const std::string& name) {
    for (int32_t code = 0; code < kFormCount; ++code) {
        // Empty names are skipped, so "" never matches a whole form.
        if (*kForms[code].name != '\0' && name == kForms[code].name) {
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

namespace {

// A whole number's bits (type 7's) as the number of its integer type.
std::string WholeText(ConfigData::Integer integer, uint64_t bits) {
    // A signed type reinterprets the 64 bits as int64: all ones show as -1 for a signed type and
    // as 18446744073709551615 for an unsigned one.
    return ConfigData::IntegerSigned(integer) ? std::to_string(static_cast<int64_t>(bits))
                                              : std::to_string(bits);
}

// A whole number of the integer type from its text, as type 7's bits; false for a text that is
// no whole number in the type's range.
bool ToWhole(ConfigData::Integer integer, const std::string& text, uint64_t& bits) {
    if (ConfigData::IntegerSigned(integer)) {
        int64_t number = 0;
        // The bounds are the integer type's own, so a number that fits in 64 bits but not in the
        // type fails.
        if (!ToInt64(text, number) || number < ConfigData::IntegerLeast(integer) ||
            number > static_cast<int64_t>(ConfigData::IntegerLargest(integer))) {
            return false;
        }
        // A negative number keeps its two's-complement bits; the range check leaves only sign bits
        // above the type's size.
        bits = static_cast<uint64_t>(number);
        return true;
    }
    uint64_t number = 0;
    if (!ToUint64(text, number) || number > ConfigData::IntegerLargest(integer)) {
        return false;
    }
    bits = number;
    return true;
}

// Element i of an array of whole numbers as type 7's bits: its bytes (little-endian) widened
// with its sign.
uint64_t WholeElement(const ConfigData& value, uint64_t i) {
    const uint32_t size = ConfigData::IntegerSize(value.integer);
    // Copies just this element's bytes into a one-element array so that WholeAt does the widening.
    ConfigData one = ConfigData::WholeArray(
        value.integer, value.data.substr(static_cast<size_t>(i) * size, size), 1);
    return one.WholeAt(0);
}

}  // namespace

std::string Format(const ConfigData& value, int32_t shown) {
    if (shown == kWhole) {
        if (value.type == ConfigData::kTypeUInt64) {
            return std::to_string(value.u64Value);
        }
        // Any other stored type shows nothing in the whole form.
        return value.type == ConfigData::kTypeWhole ? WholeText(value.integer, value.u64Value)
                                                    : std::string();
    }
    if (shown == kWholeArray) {
        std::string text;
        // The bound comes from HeldCount, so a stored count larger than the bytes never reads past
        // them.
        for (uint64_t i = 0; i < HeldCount(value, shown); ++i) {
            text += (i > 0 ? ";" : "") + WholeText(value.integer, WholeElement(value, i));
        }
        return text;
    }
    switch (shown) {
        case kString:
            return value.data;
        case kInt:
            return std::to_string(value.intValue);
        case kUint:
            // The 32-bit pattern is reread as unsigned, so a stored -1 shows as 4294967295.
            return std::to_string(static_cast<uint32_t>(value.intValue));
        case kFloat:
            // The float form reads the same 32 bits of intValue as a float.
            return ExactFloat(Load<float>(reinterpret_cast<const char*>(&value.intValue)));
        case kDouble:
            return ExactDouble(value.doubleValue);
        case kInt64:
            // The 64-bit integer forms reinterpret doubleValue's bits; no numeric conversion takes
            // place.
            return std::to_string(Load<int64_t>(reinterpret_cast<const char*>(&value.doubleValue)));
        case kUint64:
            return std::to_string(
                Load<uint64_t>(reinterpret_cast<const char*>(&value.doubleValue)));
        default:
            break;
    }
    // The element width comes from the storage: 4 bytes for 32-bit arrays and 8 for 64-bit ones.
    // Non-array forms return below.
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

namespace {

// Hands each piece between ";" (white space around it aside, empty pieces skipped) to `take`;
// false at the first piece it does not take, named in `bad`.
template <typename Take>
bool EachPiece(const std::string& text, std::string& bad, Take take) {
    size_t start = 0;
    // Using <= lets the piece after the last ';' be seen. For example, "1; ;2;" hands over "1" and
    // "2"; the blank and trailing pieces are empty and skipped.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = Trimmed(text.substr(start, end - start));
        if (!piece.empty() && !take(piece)) {
            bad = piece;
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The elements of an array form, one a piece.
bool ParseList(int32_t shown, const std::string& text, ConfigData& value, std::string& bad) {
    return EachPiece(text, bad, [&](const std::string& piece) {
        // A failed element may leave earlier ones appended, but `value` here is Parse's scratch
        // copy.
        if (!ConvertElement(shown, piece, value.data)) {
            return false;
        }
        // The count grows with each appended element, so it always matches the bytes this call
        // added.
        ++value.count;
        return true;
    });
}

// The whole numbers of an array of them, each appended in its integer type's own size
// (little-endian).
bool ParseWholes(ConfigData::Integer integer, const std::string& text, ConfigData& value,
                 std::string& bad) {
    const uint32_t size = ConfigData::IntegerSize(integer);
    return EachPiece(text, bad, [&](const std::string& piece) {
        uint64_t bits = 0;
        if (!ToWhole(integer, piece, bits)) {
            return false;
        }
        value.data.append(reinterpret_cast<const char*>(&bits), size);
        ++value.count;
        return true;
    });
}

template <typename Number, typename Convert>
bool Scalar(const std::string& text, void* bits, Convert convert) {
    Number number{};
    if (!convert(text, number)) {
        return false;
    }
    // Writes the number's bytes at the start of the field, so a 32-bit number sets intValue and
    // the float form shares it.
    std::memcpy(bits, &number, sizeof number);
    return true;
}

}  // namespace

bool Parse(int32_t shown, const std::string& text, ConfigData& value, std::string* bad,
           const ConfigData* like) {
    // Unformed arrays and unknown codes are refused before anything is read.
    if (!CanEnter(shown)) {
        return false;
    }
    ConfigData entered;
    entered.type = Storage(shown);
    bool read = true;
    // Starts as the trimmed text, which is reported for a bad scalar; the list parsers overwrite
    // it with their first bad element.
    std::string piece = Trimmed(text);
    if (shown == kWhole || shown == kWholeArray) {
        // The integer type comes from `like`, so a whole form needs a `like` whose own form is
        // this one.
        if (like == nullptr || WholeForm(*like) != shown) {
            return false;
        }
        // Copying `like` keeps its type code and integer type; only the number, or the bytes and
        // count, are replaced.
        entered = *like;
        const ConfigData::Integer integer =
            like->type == ConfigData::kTypeUInt64 ? ConfigData::Integer::kUInt64 : like->integer;
        if (shown == kWhole) {
            read = ToWhole(integer, text, entered.u64Value);
        } else {
            entered.data.clear();
            entered.count = 0;
            read = ParseWholes(integer, text, entered, piece);
        }
    }
    // The whole forms were read above, so they skip the switch as -1 and reach the shared result
    // check.
    switch (shown == kWhole || shown == kWholeArray ? -1 : shown) {
        case -1:
            break;
        case kString:
            // A string takes the text as typed, without trimming.
            entered.data = text;
            break;
        case kInt:
            read = Scalar<int32_t>(text, &entered.intValue, ToInt32);
            break;
        case kUint:
            read = Scalar<uint32_t>(text, &entered.intValue, ToUint32);
            break;
        case kFloat:
            read = Scalar<float>(text, &entered.intValue, ToFloat);
            break;
        case kDouble:
            read = Scalar<double>(text, &entered.doubleValue, ToDouble);
            break;
        case kInt64:
            read = Scalar<int64_t>(text, &entered.doubleValue, ToInt64);
            break;
        case kUint64:
            read = Scalar<uint64_t>(text, &entered.doubleValue, ToUint64);
            break;
        default:
            // Every enterable code left at this point is an array form.
            read = ParseList(shown, text, entered, piece);
            break;
    }
    if (!read) {
        if (bad != nullptr) {
            *bad = piece;
        }
        return false;
    }
    // This is reached only on success, so a failed parse leaves `value` as it was.
    value = entered;
    return true;
}

std::string ExactDouble(double value) {
    // The loop tries 15 to 17 significant digits; 17 always round-trip a double. A float uses 6 to
    // 9 in the same way.
    return Exact(value, 15, 17, [](const char* text) { return std::strtod(text, nullptr); });
}

std::string ExactFloat(float value) {
    return Exact(value, 6, 9, [](const char* text) { return std::strtof(text, nullptr); });
}

uint64_t HeldCount(const ConfigData& value, int32_t shown) {
    const int32_t storage = Storage(shown);
    uint64_t size = 0;
    // Only array storages have an element size, and a whole array also needs the value itself to
    // be stored as one.
    if (storage == ConfigData::kTypeIntArray || storage == ConfigData::kTypeDoubleArray) {
        size = storage == ConfigData::kTypeIntArray ? 4 : 8;
    } else if (storage == ConfigData::kTypeWholeArray &&
               value.type == ConfigData::kTypeWholeArray) {
        size = ConfigData::IntegerSize(value.integer);
    }
    if (size == 0) {
        return 0;
    }
    // The count comes from the file: never more elements than the bytes hold.
    const uint64_t held = value.data.size() / size;
    // For example, a count of 5 over 12 bytes of 4-byte elements gives 3.
    return value.count < held ? value.count : held;
}

std::string Preview(const ConfigData& value, int32_t shown, uint32_t first) {
    const uint64_t count = HeldCount(value, shown);
    // This width serves the pattern arrays; whole arrays go through WholeElement, which uses their
    // integer type's size.
    const size_t size = Storage(shown) == ConfigData::kTypeIntArray ? 4 : 8;
    std::string text = "[ ";
    for (uint64_t i = 0; i < count && i < first; ++i) {
        if (i > 0) {
            text += ", ";
        }
        if (shown == kWholeArray) {
            text += WholeText(value.integer, WholeElement(value, i));
        } else {
            text += FormatElement(shown, value.data.data() + i * size);
        }
    }
    // For example, 5 held elements with `first` 3 give "[ a, b, c, … ]".
    return text + (count > first ? ", \u2026 ]" : " ]");
}

}  // namespace AttributeText
