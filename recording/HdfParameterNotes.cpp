#include "recording/HdfParameterNotes.h"

#include "computation/ParameterTable.h"
#include "recording/HdfAttributeValue.h"

#include <charconv>
#include <cstring>

namespace HdfParameterNotes {

namespace {

using HdfMessages::ElementKind;

// An int64 of smaller magnitude than this, not 0, is no double's bits but a whole number: as a
// double it is subnormal (or, negative, not a number).
constexpr int64_t kLeastDoubleBits = int64_t{1} << 52;

// The parameter rows each level reads, in level order.
struct LevelRows {
    const ConfigParameter* const* (*rows)();
    uint32_t count;
};
constexpr LevelRows kLevels[] = {
    {&ParameterTable::RangeProfileList, ParameterTable::kRangeProfileCount},
    {&ParameterTable::RangeDopplerList, ParameterTable::kRangeDopplerCount},
    {&ParameterTable::DetectionListList, ParameterTable::kDetectionListCount},
    {&ParameterTable::TargetTrackerList, ParameterTable::kTargetTrackerCount},
};

// A number as short as it reads back exactly.
std::string Shortest(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("?");
}

std::string ValueText(const ConfigData& value) {
    switch (value.type) {
        case ConfigData::kTypeInt:
            return std::to_string(value.intValue);
        case ConfigData::kTypeDouble:
            return Shortest(value.doubleValue);
        default:
            return std::string();
    }
}

// What a parameter of this type is where a recording holds it.
const char* Expected(int32_t type) {
    switch (type) {
        case ConfigData::kTypeInt:
            return "one 32-bit integer";
        case ConfigData::kTypeDouble:
            return "one double";
        default:
            return "doubles as the bits of 64-bit integers";
    }
}

// What an attribute is, as it is stored.
std::string Stored(const HdfAttributeValue::Shape& shape) {
    if (shape.rank < 0) {
        return "without a value";
    }
    if (shape.rank != 1) {
        return "an array of " + std::to_string(shape.rank) + " dimensions";
    }
    const bool one = shape.count == 1;
    switch (shape.kind) {
        case ElementKind::kInt32:
            return one ? "a 32-bit integer" : "an array of 32-bit integers";
        case ElementKind::kInt64:
            return one ? "a 64-bit integer" : "an array of 64-bit integers";
        case ElementKind::kUInt64:
            return one ? "an unsigned 64-bit integer" : "an array of unsigned 64-bit integers";
        case ElementKind::kDouble:
            return one ? "a double" : "an array of doubles";
        case ElementKind::kSignedText:
        case ElementKind::kUnsignedText:
        case ElementKind::kStringText:
            return "a text";
        case ElementKind::kNone:
            break;
    }
    return "of a type a recording does not hold";
}

// The first of an array of doubles' elements that is a whole number rather than a double's
// bits; false for none.
bool WholeNumber(const ConfigData& value, int64_t& number) {
    for (uint32_t i = 0; value.IsWellFormedArray() && i < value.count; ++i) {
        int64_t element = 0;
        std::memcpy(&element, value.data.data() + 8 * static_cast<size_t>(i), 8);
        if (element != 0 && element > -kLeastDoubleBits && element < kLeastDoubleBits) {
            number = element;
            return true;
        }
    }
    return false;
}

// The line for one parameter the root holds; empty where the levels take it as it is stored.
std::string Note(hid_t file, const ConfigParameter& row, const ParameterMap& taken) {
    const hid_t attribute = H5Aopen_by_name(file, "/", row.name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        return std::string();
    }
    ConfigData value;
    HdfAttributeValue::Shape shape;
    const bool read =
        HdfAttributeValue::Read(attribute, value) && HdfAttributeValue::Describe(attribute, shape);
    H5Aclose(attribute);
    if (!read) {
        return std::string();
    }
    const int32_t type = row.value.type;
    if (value.type == type) {
        int64_t number = 0;
        if (shape.kind != ElementKind::kInt64 || !WholeNumber(value, number)) {
            return std::string();
        }
        double bits = 0.0;
        std::memcpy(&bits, &number, 8);
        return row.name + " holds 64-bit integers that look like whole numbers (" +
               std::to_string(number) + "); a recording takes them as the bits of doubles, " +
               std::to_string(number) + " as " + Shortest(bits) + ".";
    }
    std::string said = row.name + " is ";
    if (shape.rank == 0) {
        said += std::string("a scalar, not the ") +
                (type == ConfigData::kTypeDoubleArray ? "array" : "1-element array") +
                " a recording holds";
    } else {
        said += Stored(shape) + ", where a recording holds " + Expected(type);
    }
    const auto used = taken.find(row.name);
    const std::string instead = used != taken.end() ? ValueText(used->second) : std::string();
    return said +
           (instead.empty() ? "; it counts as absent." : "; the default " + instead + " is used.");
}

}  // namespace

std::vector<std::string> Of(hid_t file, const std::string& path, uint32_t level,
                            const ParameterMap& taken) {
    std::vector<std::string> lines;
    for (uint32_t l = 0; l < level && l < sizeof kLevels / sizeof kLevels[0]; ++l) {
        const ConfigParameter* const* rows = kLevels[l].rows();
        for (uint32_t r = 0; r < kLevels[l].count; ++r) {
            if (H5Aexists_by_name(file, "/", rows[r]->name.c_str(), H5P_DEFAULT) <= 0) {
                continue;
            }
            const std::string note = Note(file, *rows[r], taken);
            if (!note.empty()) {
                lines.push_back(path + ": " + note);
            }
        }
    }
    return lines;
}

}  // namespace HdfParameterNotes
