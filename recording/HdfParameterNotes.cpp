#include "recording/HdfParameterNotes.h"

#include "computation/ConfigurationBase.h"
#include "computation/ParameterTable.h"
#include "public/Levels.h"
#include "public/ServerReasonText.h"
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
constexpr uint32_t kLevelCount = sizeof kLevels / sizeof kLevels[0];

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
Reason Expected(int32_t type) {
    switch (type) {
        case ConfigData::kTypeInt:
            return Reason::Of<ReasonId::kExpectedInt>();
        case ConfigData::kTypeDouble:
            return Reason::Of<ReasonId::kExpectedDouble>();
        default:
            return Reason::Of<ReasonId::kExpectedDoubleBits>();
    }
}

// What an attribute of more or less than one dimension is, as it is stored.
Reason Stored(const HdfAttributeValue::Shape& shape) {
    if (shape.rank < 0) {
        return Reason::Of<ReasonId::kHeldNoValue>();
    }
    // Text of variable length (h5py's str) is a text whatever its dataspace.
    if (shape.variableText) {
        return Reason::Of<ReasonId::kHeldText>();
    }
    if (shape.rank != 1) {
        return Reason::Of<ReasonId::kHeldDimensions>(shape.rank);
    }
    const bool one = shape.count == 1;
    switch (shape.kind) {
        case ElementKind::kInt32:
            return one ? Reason::Of<ReasonId::kHeldInt32>() : Reason::Of<ReasonId::kHeldInt32s>();
        case ElementKind::kInt64:
            return one ? Reason::Of<ReasonId::kHeldInt64>() : Reason::Of<ReasonId::kHeldInt64s>();
        case ElementKind::kUInt64:
            return one ? Reason::Of<ReasonId::kHeldUInt64>() : Reason::Of<ReasonId::kHeldUInt64s>();
        case ElementKind::kDouble:
            return one ? Reason::Of<ReasonId::kHeldDouble>() : Reason::Of<ReasonId::kHeldDoubles>();
        case ElementKind::kInt16:
        case ElementKind::kUInt16:
        case ElementKind::kUInt32: {
            const char* const name = shape.kind == ElementKind::kInt16    ? "int16"
                                     : shape.kind == ElementKind::kUInt16 ? "uint16"
                                                                          : "uint32";
            return one ? Reason::Of<ReasonId::kHeldWhole>(name)
                       : Reason::Of<ReasonId::kHeldWholes>(name);
        }
        case ElementKind::kSignedText:
        case ElementKind::kUnsignedText:
        case ElementKind::kStringText:
            return Reason::Of<ReasonId::kHeldText>();
        case ElementKind::kNone:
            break;
    }
    return Reason::Of<ReasonId::kHeldOtherType>();
}

// The parameter's name, with the one number it holds where that is known.
ReasonArgument NameOf(const std::string& name, const std::string& stored) {
    return stored.empty() ? ReasonArgument(name)
                          : ReasonArgument(Reason::Of<ReasonId::kNameStored>(name, stored));
}

// What a note says of a parameter, then what a replay takes instead.
ParameterNote Then(const std::string& name, const Reason& said, const std::string& instead) {
    return ParameterNote{name, instead.empty() ? Reason::Of<ReasonId::kCountsAsAbsent>(said)
                                               : Reason::Of<ReasonId::kDefaultUsed>(said, instead)};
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

// The whole number a scalar of any integer type, or one 16-bit or unsigned 32-bit element, holds
// as its text; false for anything else.
bool WholeText(hid_t attribute, const HdfAttributeValue::Shape& shape, std::string& text) {
    ConfigData value;
    if (shape.count != 1 || !HdfAttributeValue::Read(attribute, value) ||
        value.type != ConfigData::kTypeWhole) {
        return false;
    }
    text = ConfigData::IntegerSigned(value.integer)
               ? std::to_string(static_cast<int64_t>(value.u64Value))
               : std::to_string(value.u64Value);
    return true;
}

// The one number a scalar or an attribute of one element holds, of a number's type our writers
// write, as text; false for anything else. Read into a memory type of the element's own size,
// and only where the attribute stores exactly one element of that size.
bool StoredNumber(hid_t attribute, const HdfAttributeValue::Shape& shape, std::string& text) {
    if (shape.count != 1 || (shape.rank != 0 && shape.rank != 1)) {
        return false;
    }
    hid_t memory = -1;
    switch (shape.kind) {
        case ElementKind::kInt32:
            memory = H5T_NATIVE_INT32;
            break;
        case ElementKind::kInt64:
            memory = H5T_NATIVE_INT64;
            break;
        case ElementKind::kUInt64:
            memory = H5T_NATIVE_UINT64;
            break;
        case ElementKind::kDouble:
            memory = H5T_NATIVE_DOUBLE;
            break;
        case ElementKind::kSignedText:
        case ElementKind::kUnsignedText:
        case ElementKind::kInt16:
        case ElementKind::kUInt16:
        case ElementKind::kUInt32:
            // Whole numbers of their own type: a scalar, or one element (1-byte ones are text).
            return WholeText(attribute, shape, text);
        default:
            return false;
    }
    const size_t size = H5Tget_size(memory);
    alignas(8) unsigned char bytes[8] = {};
    if (size == 0 || size > sizeof bytes || H5Aget_storage_size(attribute) != size ||
        H5Aread(attribute, memory, bytes) < 0) {
        return false;
    }
    switch (shape.kind) {
        case ElementKind::kInt32: {
            int32_t number;
            std::memcpy(&number, bytes, sizeof number);
            text = std::to_string(number);
            break;
        }
        case ElementKind::kInt64: {
            int64_t number;
            std::memcpy(&number, bytes, sizeof number);
            text = std::to_string(number);
            break;
        }
        case ElementKind::kUInt64: {
            uint64_t number;
            std::memcpy(&number, bytes, sizeof number);
            text = std::to_string(number);
            break;
        }
        default: {
            double number;
            std::memcpy(&number, bytes, sizeof number);
            text = Shortest(number);
            break;
        }
    }
    return true;
}

// The note of one parameter the root holds; false where the levels take it as it is stored.
bool Note(hid_t file, const ConfigParameter& row, const ParameterMap& taken, int32_t channels,
          ParameterNote& note) {
    if (H5Aexists_by_name(file, "/", row.name.c_str(), H5P_DEFAULT) <= 0) {
        return false;
    }
    const hid_t attribute = H5Aopen_by_name(file, "/", row.name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        return false;
    }
    ConfigData value;
    ConfigData read;
    HdfAttributeValue::Shape shape;
    std::string stored;
    const bool readable =
        HdfAttributeValue::Read(attribute, value) && HdfAttributeValue::Describe(attribute, shape);
    const bool ofType = readable && ParameterTable::OfRowType(row, value, read);
    if (readable && !ofType) {
        StoredNumber(attribute, shape, stored);
    }
    H5Aclose(attribute);
    if (!readable) {
        return false;
    }
    const int32_t type = row.value.type;
    const auto used = taken.find(row.name);
    const std::string instead = used != taken.end() ? ValueText(used->second) : std::string();
    if (ofType) {
        int64_t number = 0;
        if (shape.kind == ElementKind::kInt64 && WholeNumber(value, number)) {
            double bits = 0.0;
            std::memcpy(&bits, &number, 8);
            note = WholeNumbers(row.name, std::to_string(number), Shortest(bits));
            return true;
        }
        const Reason refused = ParameterTable::Refusal(row, read);
        if (!refused.Empty()) {
            note =
                BreaksRule(row.name, ValueText(read), ParameterTable::Rule(row),
                           row.rule.kind == ParameterRule::Kind::kUnit ? instead : std::string());
            return true;
        }
        // Too few elements for the channels: the level refuses the array as absent.
        if (ParameterTable::RefusalOfCount(row, read.count, channels).Empty()) {
            return false;
        }
        note = BreaksRule(row.name, std::string(), ParameterTable::CountRule(row, channels),
                          std::string());
        return true;
    }
    note = shape.rank == 0 && !shape.variableText
               ? Scalar(row.name, stored, type == ConfigData::kTypeDoubleArray, instead)
               : StoredOtherwise(row.name, stored, Stored(shape), Expected(type), instead);
    return true;
}

// A ConfigReader over a recording's attributes that keeps what each level's parse took instead.
class TakenReader : public ConfigReader {
public:
    explicit TakenReader(const ParameterMap& attributes) : m_attributes(attributes) {}
    virtual ~TakenReader() = default;

    void AddDefaults(std::map<std::string, ConfigData>& defaults) override {
        for (const auto& [name, value] : defaults) {
            m_taken.emplace(name, value);
        }
    }
    bool GetConfig(const std::string& name, ConfigData& value) override {
        const auto found = m_attributes.find(name);
        if (found == m_attributes.end()) {
            return false;
        }
        value = found->second;
        return true;
    }
    const ParameterMap& Taken() const { return m_taken; }

private:
    const ParameterMap& m_attributes;
    ParameterMap m_taken;
};

}  // namespace

std::vector<ParameterNote> OfLevel(hid_t file, uint32_t level, const ParameterMap& taken,
                                   int32_t channels) {
    std::vector<ParameterNote> notes;
    if (level < 1 || level > kLevelCount) {
        return notes;
    }
    const ConfigParameter* const* rows = kLevels[level - 1].rows();
    for (uint32_t r = 0; r < kLevels[level - 1].count; ++r) {
        ParameterNote note;
        if (Note(file, *rows[r], taken, channels, note)) {
            notes.push_back(std::move(note));
        }
    }
    return notes;
}

ParameterNote Scalar(const std::string& name, const std::string& stored, bool array,
                     const std::string& instead) {
    const ReasonArgument named = NameOf(name, stored);
    return Then(name,
                array ? Reason::Of<ReasonId::kScalarOfArray>(named)
                      : Reason::Of<ReasonId::kScalarOfOne>(named),
                instead);
}

ParameterNote StoredOtherwise(const std::string& name, const std::string& stored,
                              const Reason& held, const Reason& expected,
                              const std::string& instead) {
    return Then(name, Reason::Of<ReasonId::kStoredOtherwise>(NameOf(name, stored), held, expected),
                instead);
}

ParameterNote BreaksRule(const std::string& name, const std::string& stored, const Reason& rule,
                         const std::string& instead) {
    const Reason said = Reason::Of<ReasonId::kBreaksRule>(NameOf(name, stored), rule);
    return ParameterNote{name, instead.empty() ? Reason::Of<ReasonId::kReplaysRefuse>(said)
                                               : Reason::Of<ReasonId::kDefaultUsed>(said, instead)};
}

ParameterNote WholeNumbers(const std::string& name, const std::string& number,
                           const std::string& asDouble) {
    return ParameterNote{name, Reason::Of<ReasonId::kWholeNumbers>(name, number, asDouble)};
}

std::vector<std::string> Of(hid_t file, const std::string& path, uint32_t level,
                            const ParameterMap& taken, int32_t channels) {
    std::vector<std::string> lines;
    for (uint32_t l = 1; l <= level && l <= kLevelCount; ++l) {
        for (const ParameterNote& note : OfLevel(file, l, taken, channels)) {
            lines.push_back(path + ": " + ServerReasonText::Fill(note.words));
        }
    }
    return lines;
}

ParameterMap TakenInstead(const ParameterMap& attributes, uint32_t level, int32_t N, int32_t NrChn,
                          int32_t Mult) {
    TakenReader reader(attributes);
    ConfigurationBase levels;
    // A refused level takes nothing.
    const uint32_t reached = levels.ParseLevels(reader, Levels::OfDataType(level), N, NrChn, Mult);
    ParameterMap taken = reader.Taken();
    // The tracker reports TT_MaxHist's row default 0 where it has none it takes, yet bounds a
    // track's path by TT_HistLen then: a note says the bound it takes.
    const auto maxHist = taken.find(ParameterTable::Get(ParameterTable::kTT_MaxHist).name);
    if (maxHist != taken.end() && reached == Levels::kTargetTracker) {
        maxHist->second.intValue = levels.GetTargetTrackerConfig().maxHist;
    }
    return taken;
}

}  // namespace HdfParameterNotes
