#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace WireBytes;
using CommandCodec::Layout;

enum class Reader { kCurrentDevice, kDevice };

// One Set Config payload (after the device number for the device layout) and what it reads as.
struct LayoutCase {
    const char* name;
    Reader reader;
    Bytes payload;
    Layout layout;
    const char* key;      // the name read (also for kBadValue), empty for kBad
    ConfigData expected;  // the value, for kOk
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class SetConfigLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SetConfigLayout, ReadsNameAndValueOrRefusesTheLayout) {
    const LayoutCase& c = GetParam();
    CommandCodec::ConfigEntry entry;
    const Layout layout = c.reader == Reader::kCurrentDevice
                              ? CommandCodec::ReadSetConfig(Str(c.payload), entry)
                              : CommandCodec::ReadDeviceSetConfig(Str(c.payload), entry);
    ASSERT_EQ(layout, c.layout);
    EXPECT_EQ(entry.name, c.key);
    if (layout != Layout::kOk) {
        return;
    }
    EXPECT_EQ(entry.value.type, c.expected.type);
    EXPECT_EQ(entry.value.intValue, c.expected.intValue);
    EXPECT_EQ(entry.value.doubleValue, c.expected.doubleValue);
    EXPECT_EQ(entry.value.data, c.expected.data);
    EXPECT_EQ(entry.value.count, c.expected.count);
}

const Bytes kNameAndText =
    Concat(Concat(Word(4), Bytes{'N', 'a', 'm', 'e'}), Bytes{'v', 'a', 'l', ' '});

INSTANTIATE_TEST_SUITE_P(
    Cases, SetConfigLayout,
    ::testing::Values(
        LayoutCase{"Integer", Reader::kCurrentDevice,
                   ConfigPayload(ConfigWireType::kInt, "N", Word(64)), Layout::kOk, "N",
                   ConfigData::Int(64)},
        LayoutCase{"LeadingDeviceZeroIsDropped", Reader::kCurrentDevice,
                   Concat(Word(0), ConfigPayload(ConfigWireType::kInt, "N", Word(8))), Layout::kOk,
                   "N", ConfigData::Int(8)},
        LayoutCase{"TextLosesTrailingBlanks", Reader::kCurrentDevice,
                   ConfigPayload(ConfigWireType::kText, "Antenna  ", Bytes{'r', 'a', 'd', ' '}),
                   Layout::kOk, "Antenna", ConfigData::Text("rad")},
        LayoutCase{"Double", Reader::kCurrentDevice,
                   ConfigPayload(ConfigWireType::kDouble, "fs", DoubleBytes(2.5)), Layout::kOk,
                   "fs", ConfigData::Double(2.5)},
        LayoutCase{"IntArray", Reader::kCurrentDevice,
                   ConfigPayload(ConfigWireType::kIntArray, "Idx",
                                 Concat(Word(2), Concat(Word(5), Word(0xFFFFFFFF)))),
                   Layout::kOk, "Idx", ConfigData::IntArray({5, -1})},
        LayoutCase{
            "DoubleArray", Reader::kCurrentDevice,
            ConfigPayload(ConfigWireType::kDoubleArray, "CalRe", Concat(Word(1), DoubleBytes(1.0))),
            Layout::kOk, "CalRe", ConfigData::DoubleArray({1.0})},
        LayoutCase{"ShortInteger",
                   Reader::kCurrentDevice,
                   ConfigPayload(ConfigWireType::kInt, "N", {1, 2, 3}),
                   Layout::kBadValue,
                   "N",
                   {}},
        LayoutCase{"LongDouble",
                   Reader::kCurrentDevice,
                   ConfigPayload(ConfigWireType::kDouble, "fs", Concat(DoubleBytes(1.0), Word(0))),
                   Layout::kBadValue,
                   "fs",
                   {}},
        LayoutCase{
            "ArrayCountBeyondTheBytes",
            Reader::kCurrentDevice,
            ConfigPayload(ConfigWireType::kIntArray, "Idx", Concat(Word(0x40000001), Word(5))),
            Layout::kBadValue,
            "Idx",
            {}},
        LayoutCase{
            "DoubleCountBeyondTheBytes",
            Reader::kCurrentDevice,
            ConfigPayload(ConfigWireType::kDoubleArray, "CalRe", Concat(Word(2), DoubleBytes(1.0))),
            Layout::kBadValue,
            "CalRe",
            {}},
        LayoutCase{"UnknownWireType",
                   Reader::kCurrentDevice,
                   ConfigPayload(static_cast<ConfigWireType>(5), "X", Word(1)),
                   Layout::kBadValue,
                   "X",
                   {}},
        LayoutCase{"NameLengthBeyondThePayload",
                   Reader::kCurrentDevice,
                   Concat(Concat(Word(1), Word(0xFFFFFFF0)), Word(7)),
                   Layout::kBad,
                   "",
                   {}},
        LayoutCase{
            "TooShort", Reader::kCurrentDevice, Concat(Word(1), Word(1)), Layout::kBad, "", {}},
        LayoutCase{"DeviceTyped", Reader::kDevice,
                   ConfigPayload(ConfigWireType::kDouble, "fStrt", DoubleBytes(7.7e10)),
                   Layout::kOk, "fStrt", ConfigData::Double(7.7e10)},
        LayoutCase{"DeviceTypedShortValueKeepsTheName",
                   Reader::kDevice,
                   ConfigPayload(ConfigWireType::kInt, "N", {9}),
                   Layout::kBadValue,
                   "N",
                   {}},
        LayoutCase{"DeviceOlderText", Reader::kDevice, kNameAndText, Layout::kOk, "Name",
                   ConfigData::Text("val")},
        LayoutCase{"DeviceOlderNameBeyondThePayload",
                   Reader::kDevice,
                   Concat(Concat(Word(100), Word(0xFFFFFFFF)), Word(0)),
                   Layout::kBad,
                   "",
                   {}},
        LayoutCase{
            "DeviceTooShort", Reader::kDevice, Concat(Word(1), Word(1)), Layout::kBad, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandCodec, WordsAreLittleEndianAtAnyOffset) {
    const std::string payload = Str(Bytes{0xFF, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(CommandCodec::WordAt(payload, 1), 0x12345678u);
    EXPECT_EQ(CommandCodec::TrimTrailingBlanks("a b  "), "a b");
    EXPECT_EQ(CommandCodec::TrimTrailingBlanks("   "), "");
}

}  // namespace
