// Attribute messages checked before the library decodes one: it copies the name up to its NUL and
// the value by the sizes its datatype and dataspace give, and its conversions follow a type's
// fields. Messages as writers write them pass with the bytes of their value (texts of variable
// length and references, as h5py writes them, with their heap IDs); each way the sizes can lie
// is refused, and so is a type whose members or bit fields lie outside its element or overlap, or
// whose normalisation the format reserves, saying which. And recordings whose attribute values, or
// attribute names and datatypes, go beyond the bounds (per attribute, per object, per file) are
// refused by the walk, among them a root as heavy as one that once held every reader up for
// seconds.
#include "public/ServerReasonText.h"
#include "recording/guard/HdfAttributes.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfMessages.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVetting.h"
#include "support/AttributeTypes.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A signed little-endian integer of `size` bytes, as the library encodes its type.
Bytes Integer(uint32_t size) {
    Bytes type{0x10, 0x08, 0x00, 0x00};
    Put(type, size, 4);
    Put(type, 0, 2);         // bit offset
    Put(type, size * 8, 2);  // precision
    return type;
}

// A floating-point number of `size` bytes, as the library encodes its type: the sign's bit, the
// exponent's and the mantissa's first bit and bits, its precision (from bit 0).
Bytes Float(uint32_t size, uint8_t sign, uint8_t exponentAt, uint8_t exponentBits,
            uint8_t mantissaAt, uint8_t mantissaBits, uint16_t precision) {
    Bytes type{0x11, 0x20, sign, 0x00};
    Put(type, size, 4);
    Put(type, 0, 2);
    Put(type, precision, 2);
    for (const uint8_t field : {exponentAt, exponentBits, mantissaAt, mantissaBits}) {
        type.push_back(field);
    }
    Put(type, size == 8 ? 1023 : 15, 4);
    return type;
}

// A compound of the oldest encoding: each member's name, its offset, no dimensions, its type.
Bytes Compound(uint32_t size, const std::vector<std::pair<uint32_t, Bytes>>& members) {
    Bytes type{0x16, static_cast<uint8_t>(members.size()), 0, 0};
    Put(type, size, 4);
    for (size_t m = 0; m < members.size(); ++m) {
        const std::string name = "m" + std::to_string(m);
        type.insert(type.end(), name.begin(), name.end());
        type.resize(type.size() + 8 - name.size(), 0);
        Put(type, members[m].first, 4);
        type.resize(type.size() + 28, 0);
        type.insert(type.end(), members[m].second.begin(), members[m].second.end());
    }
    return type;
}

// An integer of `size` bytes whose precision says `bits`.
Bytes WideInteger(uint32_t size, uint16_t bits) {
    Bytes type = Integer(size);
    type[10] = static_cast<uint8_t>(bits);
    type[11] = static_cast<uint8_t>(bits >> 8);
    return type;
}

// An enumeration of `members` members ("v0", ...) of the base type, which says it takes `size`
// bytes: their names padded to 8 bytes, then their values as the base holds them.
Bytes Enumeration(uint32_t size, const Bytes& base, size_t members) {
    Bytes type{0x18, static_cast<uint8_t>(members), 0, 0};
    Put(type, size, 4);
    type.insert(type.end(), base.begin(), base.end());
    for (size_t m = 0; m < members; ++m) {
        const std::string name = "v" + std::to_string(m);
        type.insert(type.end(), name.begin(), name.end());
        type.resize(type.size() + 8 - name.size(), 0);
    }
    const uint32_t baseSize = base[4] | base[5] << 8 | base[6] << 16 | uint32_t{base[7]} << 24;
    for (size_t m = 0; m < members; ++m) {
        Put(type, m, baseSize);
    }
    return type;
}

// An array of the newest encoding: `count` elements of the base in one dimension, which says it
// takes `size` bytes.
Bytes Array(uint32_t size, uint32_t count, const Bytes& base) {
    Bytes type{0x3A, 0, 0, 0};
    Put(type, size, 4);
    type.push_back(1);
    Put(type, count, 4);
    type.insert(type.end(), base.begin(), base.end());
    return type;
}

// A simple dataspace of the oldest encoding.
Bytes Space(const std::vector<uint64_t>& dims) {
    Bytes space{1, static_cast<uint8_t>(dims.size()), 0, 0, 0, 0, 0, 0};
    for (const uint64_t dim : dims) {
        Put(space, dim, 8);
    }
    return space;
}

// One part of a message: its bytes and the size the message states for it.
struct Part {
    Bytes bytes;
    size_t stated;
};

Part Whole(const Bytes& bytes) {
    return {bytes, bytes.size()};
}

Part Name(const std::string& name) {
    Bytes bytes(name.begin(), name.end());
    bytes.push_back(0);
    return Whole(bytes);
}

// An attribute message: version 1 pads name, type and space to 8 bytes; version 3 has an
// encoding byte and no padding.
Bytes Message(int version, const Part& name, const Part& type, const Part& space,
              size_t valueBytes, uint8_t flags = 0) {
    Bytes out{static_cast<uint8_t>(version), flags};
    Put(out, name.stated, 2);
    Put(out, type.stated, 2);
    Put(out, space.stated, 2);
    if (version == 3) {
        out.push_back(0);
    }
    for (const Part* part : {&name, &type, &space}) {
        Bytes bytes = part->bytes;
        bytes.resize(std::max(bytes.size(), part->stated), 0);
        if (version == 1) {
            bytes.resize((bytes.size() + 7) / 8 * 8, 0);
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.resize(out.size() + valueBytes, 0x5A);
    return out;
}

struct MessageCase {
    const char* name;
    Bytes message;
    uint64_t valueBytes;  // of a message that passes
    const char* refusal;  // part of why it is refused; nullptr: it passes
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<MessageCase> MessageCases() {
    const Part int32 = Whole(Integer(4));
    // As h5py writes them: a compound {int32, double}, a bool (an enumeration of int8) and a
    // text of variable length.
    const Part compound = Whole(Hex(
        "160200000c0000007800000000000000000000000000000000000000000000000000000000000000"
        "00000000000000001008000004000000000020007900000000000000040000000000000000000000"
        "000000000000000000000000000000000000000011203f000800000000004000340b0034ff030000"));
    const Part boolean = Whole(Hex(
        "180200000100000010080000010000000000080046414c534500000054525545000000000001"));
    const Part text = Whole(Hex("1901010010000000100000000100000000000800"));
    // A reference to an object, and an array of two of them.
    const Part reference = Whole(Hex("1700000008000000"));
    const Part references = Whole(Hex("3a0000001000000001020000001700000008000000"));
    Part shortType = int32;
    shortType.stated = 8;
    Part shortSpace = Whole(Space({3}));
    shortSpace.stated = 8;
    Bytes wideArray{0x3A, 0, 0, 0, 4, 0, 0, 0, 40};
    wideArray.resize(wideArray.size() + 40 * 4, 1);
    const Bytes base = Integer(4);
    wideArray.insert(wideArray.end(), base.begin(), base.end());
    Bytes unknownClass = Integer(4);
    unknownClass[0] = 0x1B;
    // A compound of one member whose name runs to the end of the type.
    Bytes runaway{0x16, 1, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // Sizes that disagree: an enumeration's with its base's (small and large), an array's with
    // its elements', a text of variable length and a reference of sizes the library does not
    // take for them, a compound without members, a time of more bits than its bytes.
    const Bytes enumSmall = Enumeration(1, Integer(8), 3);
    const Bytes enumLarge = Enumeration(60000, Integer(1), 3);
    const Bytes text8 = Hex("1901010008000000100000000100000000000800");
    const Bytes time{0x12, 0, 0, 0, 4, 0, 0, 0, 64, 0};
    const char* const enumSize = "has an enumeration whose size is not its base type's";
    // A double whose mantissa's normalisation (bits 4 and 5 of its flags) is 3.
    Bytes reservedNormalisation = Float(8, 63, 52, 11, 0, 52, 64);
    reservedNormalisation[1] = 0x30;
    Bytes variableEnum{0x19, 0, 0, 0, 16, 0, 0, 0};
    variableEnum.insert(variableEnum.end(), enumLarge.begin(), enumLarge.end());
    return {
        {"AnInt32AsOurWriterWritesIt", Message(1, Name("Korvante_N"), int32, Whole(Space({1})), 4),
         4, nullptr},
        {"AnArrayInTheNewestEncoding", Message(3, Name("CalRe"), int32, Whole(Space({3})), 12), 12,
         nullptr},
        {"ACompound", Message(1, Name("C"), compound, Whole(Space({2})), 24), 24, nullptr},
        {"ABool", Message(1, Name("B"), boolean, Whole(Space({})), 1), 1, nullptr},
        // Their values lie in the file's global heap, which nothing reads; the message holds
        // their heap IDs.
        {"ATextOfVariableLength", Message(1, Name("T"), text, Whole(Space({})), 16), 16, nullptr},
        {"AReference", Message(1, Name("R"), reference, Whole(Space({1})), 8), 8, nullptr},
        {"AnArrayOfReferences", Message(3, Name("R"), references, Whole(Space({1})), 16), 16,
         nullptr},
        {"AnIeeeDouble",
         Message(1, Name("D"), Whole(Float(8, 63, 52, 11, 0, 52, 64)), Whole(Space({1})), 8), 8,
         nullptr},
        {"ACompoundOfCompounds",
         Message(1, Name("C"),
                 Whole(Compound(16, {{0, Integer(4)}, {4, Compound(12, {{8, int32.bytes}})}})),
                 Whole(Space({1})), 16),
         16, nullptr},
        // The library's conversions follow the type's fields past the element.
        {"ACompoundMemberOutsideItsCompound",
         Message(1, Name("V"),
                 Whole(Compound(12, {{0, Integer(4)}, {4, Integer(4)}, {4000, Integer(4)}})),
                 Whole(Space({8})), 96),
         0, "has a compound member outside its compound"},
        {"ANestedMemberOutsideItsCompound",
         Message(1, Name("V"), Whole(Compound(16, {{4, Compound(12, {{10, Integer(4)}})}})),
                 Whole(Space({1})), 16),
         0, "has a compound member outside its compound"},
        {"AMemberOfTheOuterCompoundReachingPastIt",
         Message(1, Name("V"), Whole(Compound(16, {{8, Compound(12, {{0, Integer(4)}})}})),
                 Whole(Space({1})), 16),
         0, "has a compound member outside its compound"},
        // Members that share bytes: the library refuses one that begins inside another; one
        // that covers another from before it is no type a valid file holds either.
        {"CompoundMembersThatOverlap",
         Message(1, Name("V"), Whole(Compound(8, {{0, Integer(4)}, {2, Integer(4)}})),
                 Whole(Space({1})), 8),
         0, "has a compound whose members overlap"},
        {"ACompoundMemberCoveringAnEarlierOne",
         Message(1, Name("V"), Whole(Compound(8, {{4, Integer(2)}, {0, Integer(8)}})),
                 Whole(Space({1})), 8),
         0, "has a compound whose members overlap"},
        {"CompoundMembersSideBySide",
         Message(1, Name("V"), Whole(Compound(8, {{4, Integer(4)}, {0, Integer(4)}})),
                 Whole(Space({1})), 8),
         8, nullptr},
        {"AFloatOfTheReservedNormalisation",
         Message(1, Name("V"), Whole(reservedNormalisation), Whole(Space({1})), 8), 0,
         "has a floating-point number of a normalisation the format reserves"},
        {"AMantissaOf255Bits",
         Message(1, Name("V"), Whole(Float(8, 63, 52, 11, 0, 255, 64)), Whole(Space({3})), 24), 0,
         "has a bit field outside its element"},
        {"AMantissaOf120BitsInTwoBytes",
         Message(1, Name("V"), Whole(Float(2, 15, 10, 5, 0, 120, 16)), Whole(Space({2})), 4), 0,
         "has a bit field outside its element"},
        {"ASignBeyondItsElement",
         Message(1, Name("V"), Whole(Float(4, 40, 23, 8, 0, 23, 32)), Whole(Space({1})), 4), 0,
         "has a bit field outside its element"},
        {"AnIntegerOfMoreBitsThanItsBytes",
         Message(1, Name("V"), Whole(WideInteger(4, 40)), Whole(Space({1})), 4), 0,
         "has a bit field outside its element"},
        {"FloatFieldsThatOverlap",
         Message(1, Name("V"), Whole(Float(8, 63, 52, 11, 0, 53, 64)), Whole(Space({1})), 8), 0,
         "has floating-point fields that overlap"},
        {"ASignInTheExponent",
         Message(1, Name("V"), Whole(Float(8, 60, 52, 11, 0, 52, 64)), Whole(Space({1})), 8), 0,
         "has floating-point fields that overlap"},
        {"ANameWithoutItsNul",
         Message(1, Part{Bytes{'N', 'a', 'm', 'e'}, 4}, int32, Whole(Space({1})), 4), 0, "name"},
        {"ANameEndingBeforeItsSize",
         Message(1, Part{Bytes{'N', 0, 0, 0}, 4}, int32, Whole(Space({1})), 4), 0, "name"},
        {"ATypeLongerThanItsSize", Message(1, Name("A"), shortType, Whole(Space({1})), 4), 0,
         "datatype"},
        {"ASpaceLongerThanItsSize", Message(1, Name("A"), int32, shortSpace, 12), 0, "dataspace"},
        {"AValueLongerThanTheMessage", Message(1, Name("A"), int32, Whole(Space({1000})), 4), 0,
         "value"},
        {"ElementsBeyondSixtyFourBits",
         Message(1, Name("A"), int32, Whole(Space({uint64_t{1} << 40, uint64_t{1} << 40})), 4), 0,
         "dataspace"},
        {"ATypeKeptElsewhere", Message(3, Name("A"), int32, Whole(Space({1})), 4, 0x01), 0,
         "elsewhere"},
        {"AnUnknownTypeClass", Message(1, Name("A"), Whole(unknownClass), Whole(Space({1})), 4), 0,
         "datatype"},
        {"AnArrayOfFortyDimensions", Message(3, Name("A"), Whole(wideArray), Whole(Space({1})), 4),
         0, "datatype"},
        {"ACompoundMemberNameRunningOff",
         Message(1, Name("A"), Whole(runaway), Whole(Space({1})), 4), 0, "datatype"},
        {"AnEnumerationOfItsBasesSize",
         Message(1, Name("E"), Whole(Enumeration(8, Integer(8), 3)), Whole(Space({3})), 24), 24,
         nullptr},
        {"AnEnumerationSmallerThanItsBase",
         Message(1, Name("E"), Whole(enumSmall), Whole(Space({3})), 3), 0, enumSize},
        {"AnEnumerationLargerThanItsBase",
         Message(1, Name("E"), Whole(enumLarge), Whole(Space({3})), 3), 0, enumSize},
        {"AnEnumerationInAnArray",
         Message(3, Name("E"), Whole(Array(2, 2, enumSmall)), Whole(Space({1})), 2), 0, enumSize},
        {"AnEnumerationInACompound",
         Message(1, Name("E"), Whole(Compound(8, {{0, enumSmall}})), Whole(Space({1})), 8), 0,
         enumSize},
        {"AnEnumerationOfVariableLength",
         Message(1, Name("E"), Whole(variableEnum), Whole(Space({1})), 16), 0, enumSize},
        {"AnArrayOfAnotherSizeThanItsElements",
         Message(3, Name("A"), Whole(Array(12, 2, Integer(4))), Whole(Space({1})), 12), 0,
         "has an array whose size is not its count of elements'"},
        {"ATextOfVariableLengthOf8Bytes", Message(1, Name("T"), Whole(text8), Whole(Space({})), 8),
         0, "has a variable-length type whose size is not the 16 bytes"},
        {"AReferenceOf4Bytes",
         Message(1, Name("R"), Whole(Hex("1700000004000000")), Whole(Space({1})), 4), 0,
         "has a reference whose size is not its kind's"},
        {"ACompoundWithoutMembers",
         Message(1, Name("C"), Whole(Bytes{0x16, 0, 0, 0, 4, 0, 0, 0}), Whole(Space({1})), 4), 0,
         "has a compound without members"},
        {"ATimeOfMoreBitsThanItsBytes", Message(1, Name("T"), Whole(time), Whole(Space({1})), 4), 0,
         "has a bit field outside its element"},
    };
}

class AttributeMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(AttributeMessages, PassWithTheirValueOrAreRefused) {
    const MessageCase& c = GetParam();
    HdfAttributes::Sizes sizes;
    Reason reason;
    const bool passed = HdfAttributes::Check(c.message.data(), c.message.size(), sizes, reason);
    const std::string why = ServerReasonText::Fill(reason);
    if (c.refusal == nullptr) {
        EXPECT_TRUE(passed) << why;
        EXPECT_EQ(sizes.valueBytes, c.valueBytes);
        // The name, datatype and dataspace as the message states them.
        EXPECT_EQ(sizes.typeBytes, (uint64_t{c.message[2]} | uint64_t{c.message[3]} << 8) +
                                       (uint64_t{c.message[4]} | uint64_t{c.message[5]} << 8) +
                                       (uint64_t{c.message[6]} | uint64_t{c.message[7]} << 8));
    } else {
        EXPECT_FALSE(passed);
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(HdfAttributes, AttributeMessages, ::testing::ValuesIn(MessageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What a reason says a dataset holds where a recording holds another element: the type's common
// name, and what else it is where an integer's bits, byte order or flags are not as common.
TEST(ElementTypes, AreNamedWithWhatElseTheyAre) {
    const auto changed = [](Bytes type, size_t at, uint8_t value) {
        type[at] = value;
        return type;
    };
    const struct {
        Bytes type;
        const char* named;
    } cases[] = {
        {Integer(2), "int16"},
        {changed(Integer(4), 1, 0x01), "uint32 (big-endian)"},
        {WideInteger(4, 16), "int32 whose value lies in bits 0 to 15"},
        {changed(WideInteger(2, 8), 8, 8), "int16 whose value lies in bits 8 to 15"},
        {WideInteger(2, 0), "int16 whose value takes none of its bits"},
        {changed(Integer(2), 1, 0x0E), "int16 padded with ones"},
        {changed(Integer(2), 3, 0x80), "int16 with reserved flag bits set"},
        {changed(WideInteger(4, 16), 1, 0x19),
         "int32 (big-endian) whose value lies in bits 0 to 15 with reserved flag bits set"},
        {changed(Float(4, 31, 23, 8, 0, 23, 32), 1, 0x21), "float32 (big-endian)"},
        {Bytes{0x15, 0, 0, 0, 2, 0, 0, 0}, "opaque"},
        {Bytes{0x14, 0, 0, 0, 2, 0, 0, 0, 0, 0, 16, 0}, "bitfield16"},
    };
    for (const auto& c : cases) {
        HdfMessages::Datatype type;
        ASSERT_TRUE(HdfMessages::DecodeDatatype(c.type.data(), c.type.size(), type)) << c.named;
        EXPECT_EQ(
            ServerReasonText::Fill(
                Reason::Of<ReasonId::kChannelElement>("Chn1", HdfMessages::Describe(type))),
            std::string("Chn1 holds ") + c.named + "; a recording holds its channels as int16.");
    }
}

// Recordings of make_recordings.py and what the walk says of them.
struct FileCase {
    const char* fixture;
    const char* refusal;         // nullptr: walked without a refusal or a damaged object
    const char* said = nullptr;  // the reason a user is given, where it is checked whole
};

class AttributeFiles : public RecordingFolder {};

TEST_F(AttributeFiles, BeyondTheBoundsOrNotWholeAreRefused) {
    const FileCase cases[] = {
        // 125 arrays of 8,000 values on the root: 8 MB, far beyond one object's bound.
        {"attributes_heavy", "attribute values of one object"},
        {"latest_attribute_large", "an attribute value larger",
         "it holds an attribute value larger than a recording may: 64 KiB (the attribute "
         "\"Heavy000\")."},
        {"attributes_object", "attribute values of one object"},
        {"attributes_file", "attribute values larger than any recording's"},
        {"attribute_unterminated", "name does not end"},
        {"attributes_within", nullptr},
        {"version2", nullptr},
    };
    std::vector<std::string> fixtures;
    for (const FileCase& c : cases) {
        fixtures.push_back(c.fixture);
    }
    ASSERT_EQ(RecordingFixtures::Make(m_folder, fixtures), "");
    for (const FileCase& c : cases) {
        const std::string path = m_folder + "/" + c.fixture + ".h5";
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << path;
        const HdfTrees::Result walked = HdfVetting::Process().Walk(descriptor);
        ::close(descriptor);
        const std::string found = ServerReasonText::Fill(walked.refusal);
        if (c.refusal == nullptr) {
            EXPECT_EQ(found, "") << c.fixture;
            ASSERT_TRUE(walked.checked) << c.fixture;
            EXPECT_TRUE(walked.checked->Damaged().empty()) << c.fixture;
        } else {
            EXPECT_NE(found.find(c.refusal), std::string::npos) << c.fixture << ": " << found;
        }
        if (c.said != nullptr) {
            EXPECT_EQ(ServerReasonText::Fill(HdfVetting::ReasonOf(walked)), c.said) << c.fixture;
        }
    }
}

// A compound of `members` one-byte members, each named by `nameBytes` characters: in the
// newest encoding, some 14 bytes plus the name per member.
hid_t WideCompound(size_t members, size_t nameBytes) {
    const hid_t type = H5Tcreate(H5T_COMPOUND, members);
    for (size_t m = 0; m < members; ++m) {
        std::string name = std::to_string(m);
        name.resize(nameBytes, 'x');
        H5Tinsert(type, name.c_str(), m, H5T_STD_I8LE);
    }
    return type;
}

// A file in the newest format of `objects` groups (the first: the root) each holding
// `attributes` attributes (stored densely) of a wide compound type and no value (a null
// dataspace).
void WriteWideTypes(const std::string& path, size_t objects, size_t attributes, size_t members) {
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
    H5Pclose(access);
    const hid_t type = WideCompound(members, 40);
    const hid_t space = H5Screate(H5S_NULL);
    for (size_t o = 0; o < objects; ++o) {
        const hid_t owner =
            o == 0 ? file
                   : H5Gcreate2(file, ("g" + std::to_string(o)).c_str(), H5P_DEFAULT, H5P_DEFAULT,
                                H5P_DEFAULT);
        for (size_t a = 0; a < attributes; ++a) {
            const hid_t attribute = H5Acreate2(owner, ("A" + std::to_string(a)).c_str(), type,
                                               space, H5P_DEFAULT, H5P_DEFAULT);
            H5Aclose(attribute);
        }
        if (owner != file) {
            H5Gclose(owner);
        }
    }
    H5Sclose(space);
    H5Tclose(type);
    H5Fclose(file);
}

// A file in the oldest format whose root holds `attributes` attributes of one value of a
// compound of 900 int32 members in its header (some 47 KB of datatype each).
void WriteWideRoot(const std::string& path, size_t attributes) {
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t type = H5Tcreate(H5T_COMPOUND, 900 * 4);
    for (size_t m = 0; m < 900; ++m) {
        H5Tinsert(type, ("m" + std::to_string(m)).c_str(), 4 * m, H5T_STD_I32LE);
    }
    const hsize_t one = 1;
    const hid_t space = H5Screate_simple(1, &one, nullptr);
    const std::vector<uint8_t> zeros(900 * 4, 0);
    for (size_t a = 0; a < attributes; ++a) {
        const hid_t attribute = H5Acreate2(file, ("wide" + std::to_string(a)).c_str(), type, space,
                                           H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(attribute, type, zeros.data());
        H5Aclose(attribute);
    }
    H5Sclose(space);
    H5Tclose(type);
    H5Fclose(file);
}

HdfTrees::Result WalkOf(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0) << path;
    HdfTrees::Result walked = HdfVetting::Process().Walk(descriptor);
    ::close(descriptor);
    return walked;
}

// A root header whose block is whole but beyond the bound of one block is refused naming that
// bound, and one just below it naming the bound of one attribute's datatype.
TEST_F(AttributeFiles, AHeaderBlockBeyondItsBoundIsRefusedNamingIt) {
    const struct {
        size_t attributes;
        const char* said;
    } cases[] = {
        {23, "it holds an object header block larger than a recording's may: 1 MiB."},
        {20,
         "it holds an attribute whose name and datatype take more than a recording's may: "
         "16 KiB (the attribute \"wide0\")."},
    };
    for (const auto& c : cases) {
        const std::string path = m_folder + "/wide" + std::to_string(c.attributes) + ".h5";
        WriteWideRoot(path, c.attributes);
        EXPECT_EQ(ServerReasonText::Fill(HdfVetting::ReasonOf(WalkOf(path))), c.said)
            << c.attributes;
    }
}

// Attributes without values whose types the library decodes again at every listing: each
// attribute, the attributes of one object and those of the whole file are bounded as the values
// are. A compound of 200 members of 40-character names takes some 11 KiB.
TEST_F(AttributeFiles, NamesAndDatatypesBeyondTheBoundsAreRefused) {
    struct Case {
        const char* name;
        size_t objects, attributes, members;
        const char* refusal;  // nullptr: walked without a refusal or a damaged object
    };
    const Case cases[] = {
        {"one_type_too_wide", 1, 1, 400, "an attribute name and datatype larger"},
        {"one_object", 1, 100, 200, "attribute names and datatypes of one object larger"},
        {"all_objects", 5, 90, 200, "attribute names and datatypes larger than any recording's"},
        {"within", 4, 90, 200, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = m_folder + "/" + c.name + ".h5";
        WriteWideTypes(path, c.objects, c.attributes, c.members);
        const HdfTrees::Result walked = WalkOf(path);
        const std::string found = ServerReasonText::Fill(walked.refusal);
        if (c.refusal == nullptr) {
            EXPECT_EQ(found, "") << c.name;
            ASSERT_TRUE(walked.checked) << c.name;
            EXPECT_TRUE(walked.checked->Damaged().empty()) << c.name;
        } else {
            EXPECT_NE(found.find(c.refusal), std::string::npos) << c.name << ": " << found;
        }
    }
}

// A type the library refuses to decode is found by the walk and named, whichever attribute of the
// root holds it: also the version and a parameter every reader reads, which the library alone
// would only fail to read.
TEST_F(AttributeFiles, TypesTheLibraryCannotDecodeAreNamedWhereverTheyLie) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2"}), "");
    for (const AttributeTypes::BrokenType& kind : AttributeTypes::UndecodableTypes()) {
        for (const std::string attribute : {"Korvante_Version", "Range_NFFT"}) {
            const std::string path = m_folder + "/" + kind.name + "_" + attribute + ".h5";
            std::filesystem::copy_file(m_folder + "/version2.h5", path);
            ASSERT_EQ(AttributeTypes::WriteBroken(path, attribute, kind), "") << path;
            EXPECT_EQ(
                ServerReasonText::Fill(HdfVetting::ReasonOf(WalkOf(path))),
                "it holds an attribute \"" + attribute + "\" whose datatype " + kind.refusal + ".")
                << path;
        }
    }
}

// Values of variable length and references lie in the file's global heap, which no reader
// reads: attributes of them (on the root, and on a dataset, as h5py writes a note) pass the walk
// as any attribute of a type no reader takes; a dataset of them, which no reader opens either, is
// kept from the library alone, saying why.
TEST_F(AttributeFiles, TypesOfValuesInTheGlobalHeapPassOnAttributesAndRefuseADatasetAlone) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2"}), "");
    const std::string base = m_folder + "/version2.h5";
    for (const AttributeTypes::HeapCase& c : AttributeTypes::HeapCases()) {
        const std::string path = m_folder + "/" + c.name + ".h5";
        ASSERT_TRUE(AttributeTypes::CopyWith(base, path, c.write)) << c.name;
        const HdfTrees::Result walked = WalkOf(path);
        EXPECT_TRUE(walked.refusal.Empty()) << c.name;
        ASSERT_TRUE(walked.checked) << c.name;
        EXPECT_TRUE(walked.checked->Damaged().empty()) << c.name;
    }
    const std::string path = m_folder + "/notes.h5";
    ASSERT_TRUE(AttributeTypes::CopyWith(base, path, AttributeTypes::WriteHeapDataset));
    const HdfTrees::Result walked = WalkOf(path);
    EXPECT_TRUE(walked.refusal.Empty());
    ASSERT_TRUE(walked.checked);
    const std::vector<uint64_t> damaged = walked.checked->Damaged();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(ServerReasonText::Fill(walked.checked->DamageOf(damaged[0])),
              "a datatype whose values are of variable length or references");
}

}  // namespace
