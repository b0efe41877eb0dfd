/*
 * Checks the CommandCodec payload helpers against byte strings built with WireBytes. Parameterized
 * cases feed Set Config payloads to ReadSetConfig or ReadDeviceSetConfig. They compare the
 * returned Layout, the name and, only for kOk, each field of the value. Further cases make one
 * PayloadReader read each and check the result, the bytes left and any name. The remaining tests
 * cover reading values in sequence with a fallback at the end, PayloadWriter padding and overrun
 * refusal, unaligned little-endian word reads, and trailing-blank trimming.
 */
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using CommandCodec::Layout;
using WireBytes::Bytes;
using WireBytes::Concat;
using WireBytes::ConfigPayload;
using WireBytes::DoubleBytes;
using WireBytes::Str;
using WireBytes::Word;

// Selects whether a case goes through ReadSetConfig or ReadDeviceSetConfig.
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

// Lets gtest print a failing parameter by its name instead of its raw bytes.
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
    // ASSERT stops the test on a wrong layout, so no field checks run against a half-read entry.
    ASSERT_EQ(layout, c.layout);
    // This also runs for kBad, where the expected name is empty, so a refused layout must leave
    // entry.name empty.
    EXPECT_EQ(entry.name, c.key);
    // The value is compared only for kOk; for kBadValue only the name counts.
    if (layout != Layout::kOk) {
        return;
    }
    EXPECT_EQ(entry.value.type, c.expected.type);
    EXPECT_EQ(entry.value.intValue, c.expected.intValue);
    // Exact equality holds because each payload carries the double's own bytes from DoubleBytes,
    // and the values are read back unchanged.
    EXPECT_EQ(entry.value.doubleValue, c.expected.doubleValue);
    EXPECT_EQ(entry.value.data, c.expected.data);
    EXPECT_EQ(entry.value.count, c.expected.count);
}

// Older device layout with no type: name length 4, then "Name", then the value bytes. Their
// trailing blank is trimmed, so the case expects "val".
const Bytes kNameAndText =
    Concat(Concat(Word(4), Bytes{'N', 'a', 'm', 'e'}), Bytes{'v', 'a', 'l', ' '});

// Worked cases: in IntArray, Word(0xFFFFFFFF) reads as -1. In ArrayCountBeyondTheBytes, a count of
// 0x40000001 times four wraps to 4 in 32-bit arithmetic, the size of the one word present, so the
// bound must be checked without wrapping. Short or long values and an unknown type give kBadValue
// with the name kept. A name length past the payload, or a payload too short, gives kBad with no
// name.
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

// One read of a payload and where the reader stands after it: a read that does not fit refuses
// cleanly and moves nothing.
enum class Read { kWord, kValue64, kName, kPaddedName, kSkip, kDoubles };

struct ReaderCase {
    const char* name;
    Bytes payload;
    Read read;
    // Used only by the name, padded-name and skip reads; the others ignore it.
    uint64_t length;  // of a name or a skip
    bool ok;
    // Bytes left unread after the call. In every refusing case this equals the input size, showing
    // that a failed read moves nothing.
    size_t remaining;
    const char* text;  // the name read
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class PayloadReaderBounds : public ::testing::TestWithParam<ReaderCase> {};

// Each case makes one read on a fresh reader. The text check also covers non-name reads, where
// text must stay empty.
TEST_P(PayloadReaderBounds, ReadsWhatFitsAndRefusesTheRest) {
    const ReaderCase& c = GetParam();
    const std::string payload = Str(c.payload);
    CommandCodec::PayloadReader in(payload);
    uint32_t word = 0;
    uint64_t value = 0;
    std::string text;
    std::vector<double> doubles;
    bool ok = false;
    switch (c.read) {
        case Read::kWord:
            ok = in.Word(word);
            break;
        case Read::kValue64:
            ok = in.Value64(value);
            break;
        case Read::kName:
            ok = in.Name(c.length, text);
            break;
        case Read::kPaddedName:
            ok = in.PaddedName(c.length, text);
            break;
        case Read::kSkip:
            ok = in.Skip(c.length);
            break;
        case Read::kDoubles:
            // Doubles reads a count word and then that many doubles, as the Doubles case shows:
            // one count word and one double leave nothing.
            ok = in.Doubles(doubles);
            break;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(in.Remaining(), c.remaining);
    EXPECT_EQ(text, c.text);
}

// Worked cases: NameTrimmed takes the four bytes "ab  ", trims them to "ab" and leaves the last
// byte. PaddedName takes "abc" plus one padding byte, leaving one of five, and fails without that
// byte. A length of all ones must be refused rather than wrap the bound.
// DoublesShortLeavesTheCount claims two doubles (16 bytes) but has eight, and all 12 bytes remain,
// so the count word is not consumed either.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadReaderBounds,
    ::testing::Values(
        ReaderCase{"Word", Word(7), Read::kWord, 0, true, 0, ""},
        ReaderCase{"WordShort", Bytes{1, 2, 3}, Read::kWord, 0, false, 3, ""},
        ReaderCase{"Empty", Bytes{}, Read::kWord, 0, false, 0, ""},
        ReaderCase{"Value64", Concat(Word(1), Word(2)), Read::kValue64, 0, true, 0, ""},
        ReaderCase{"Value64Short", Concat(Word(1), Bytes{2, 0, 0}), Read::kValue64, 0, false, 7,
                   ""},
        ReaderCase{"NameTrimmed", Bytes{'a', 'b', ' ', ' ', 9}, Read::kName, 4, true, 1, "ab"},
        ReaderCase{"NameBeyond", Bytes{'a', 'b', 'c'}, Read::kName, 4, false, 3, ""},
        ReaderCase{"NameLengthOfAllOnes", Word(0), Read::kName, 0xFFFFFFFFFFFFFFFFull, false, 4,
                   ""},
        ReaderCase{"PaddedName", Bytes{'a', 'b', 'c', 0, 9}, Read::kPaddedName, 3, true, 1, "abc"},
        ReaderCase{"PaddedNameWithoutPadding", Bytes{'a', 'b', 'c'}, Read::kPaddedName, 3, false, 3,
                   ""},
        ReaderCase{"PaddedNameLengthOfAllOnes", Word(0), Read::kPaddedName, 0xFFFFFFFFFFFFFFFFull,
                   false, 4, ""},
        ReaderCase{"SkipBeyond", Bytes{1, 2}, Read::kSkip, 3, false, 2, ""},
        ReaderCase{"Doubles", Concat(Word(1), DoubleBytes(0.5)), Read::kDoubles, 0, true, 0, ""},
        ReaderCase{"DoublesNone", Word(0), Read::kDoubles, 0, true, 0, ""},
        ReaderCase{"DoublesShortLeavesTheCount", Concat(Word(2), DoubleBytes(0.5)), Read::kDoubles,
                   0, false, 12, ""},
        ReaderCase{"DoublesCountOfAllOnes", Word(0xFFFFFFFF), Read::kDoubles, 0, false, 4, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandCodec, PayloadReaderTakesValuesInOrderAndFallsBackAtTheEnd) {
    const std::string payload = Str(Concat(
        Concat(Word(0xFFFFFFFE), Concat(Word(0x89ABCDEF), Word(0x01234567))), DoubleBytes(-2.25)));
    CommandCodec::PayloadReader in(payload);
    int32_t first = 0;
    uint64_t value = 0;
    double number = 0;
    // 0xFFFFFFFE read as a signed word is -2.
    ASSERT_TRUE(in.Int(first));
    // The low word comes first: 0x89ABCDEF then 0x01234567 give 0x0123456789ABCDEF.
    ASSERT_TRUE(in.Value64(value));
    ASSERT_TRUE(in.Double(number));
    EXPECT_EQ(first, -2);
    EXPECT_EQ(value, 0x0123456789ABCDEFull);
    EXPECT_EQ(number, -2.25);
    // With no bytes left, WordOr returns its fallback instead of failing.
    EXPECT_EQ(in.WordOr(96), 96u);
}

TEST(CommandCodec, PayloadWriterPadsNamesAndRefusesToOverrun) {
    // Twelve bytes hold exactly the word and the name: "abcde" is five bytes, padded with three
    // zeros to eight, so 4 + 8 fills the buffer.
    uint8_t buffer[12];
    CommandCodec::PayloadWriter out(buffer, sizeof buffer);
    out.Word(0x04030201);
    out.PaddedName("abcde", 100);
    EXPECT_FALSE(out.Failed());
    EXPECT_EQ(Bytes(buffer, buffer + out.Size()),
              (Bytes{1, 2, 3, 4, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    // One more word has no room: the writer flags the failure, writes nothing, and Size stays at
    // 12.
    out.Word(5);
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(out.Size(), 12u);
}

TEST(CommandCodec, WordsAreLittleEndianAtAnyOffset) {
    const std::string payload = Str(Bytes{0xFF, 0x78, 0x56, 0x34, 0x12});
    // Offset 1 skips the 0xFF byte. The next four bytes, least significant first, give 0x12345678
    // with no alignment needed.
    EXPECT_EQ(CommandCodec::WordAt(payload, 1), 0x12345678u);
    // Only trailing blanks go: the inner blank stays, and an all-blank string becomes empty.
    EXPECT_EQ(CommandCodec::TrimTrailingBlanks("a b  "), "a b");
    EXPECT_EQ(CommandCodec::TrimTrailingBlanks("   "), "");
}

}  // namespace
