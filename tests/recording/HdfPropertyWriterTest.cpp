// Attribute editing of an existing recording: every value type stored and read back, replacing
// and updating attributes, each edit saved as one unit: a part refused refuses the edit, and a
// writer released without a commit saves nothing.
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
#include "recording/guard/HdfVetting.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

namespace {

ConfigData Malformed() {
    ConfigData value = ConfigData::DoubleArray({1.0});
    value.count = 5;  // claims more elements than its bytes hold
    return value;
}

class Attributes : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(kFile, 1, 4, 1, {}, false, {}, true, true));
    }

    // The value as a reader of the recording sees it; type -1 when absent.
    ConfigData ReadBack(const std::string& name, const std::string& file = kFile) {
        HdfPropertyReader reader(true, file, m_observer->GetHdfManager());
        auto found = reader.attributes.find(name);
        if (found == reader.attributes.end()) {
            ConfigData absent;
            absent.type = -1;
            return absent;
        }
        return found->second;
    }

    // The edit of the writer saved: "" when it was, else why not.
    static std::string Commit(HdfPropertyWriter& writer) {
        Reason error;
        const bool saved = writer.Commit(error) == KorvantePublic::EditOutcome::kSaved;
        EXPECT_EQ(saved, error.Empty());
        return ServerReasonText::Fill(error);
    }

    static constexpr const char* kFile = "edit.h5";
};

struct TypeCase {
    const char* name;
    ConfigData written;
    ConfigData expected;  // as the reading rules give it back
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

const TypeCase kTypeCases[] = {
    {"Integer", ConfigData::Int(-42), ConfigData::Int(-42)},
    {"Text", ConfigData::Text("hello"), ConfigData::Text("hello")},
    {"EmptyText", ConfigData::Text(""), ConfigData::Text("")},
    {"TextSpellingAnInteger", ConfigData::Text("42"), ConfigData::Int(42)},
    {"TextSpellingAFormattedDouble", ConfigData::Text("0.500000"), ConfigData::Double(0.5)},
    {"TextSpellingAShortDouble", ConfigData::Text("0.5"), ConfigData::Text("0.5")},
    {"Double", ConfigData::Double(-0.25), ConfigData::Double(-0.25)},
    {"IntegerArray", ConfigData::IntArray({1, -2, 3}), ConfigData::IntArray({1, -2, 3})},
    {"IntegerArrayOfOne", ConfigData::IntArray({7}), ConfigData::Int(7)},
    {"DoubleArray", ConfigData::DoubleArray({0.5, -1.25}), ConfigData::DoubleArray({0.5, -1.25})},
    // One stored 64-bit integer is still the writer's array of doubles: its bits.
    {"DoubleArrayOfOne", ConfigData::DoubleArray({2.5}), ConfigData::DoubleArray({2.5})},
    // Whole numbers of other integer types come back as themselves, of their type and shape.
    {"UnsignedInteger", ConfigData::UInt64(18446744073709551615ull),
     ConfigData::UInt64(18446744073709551615ull)},
    {"Int16Scalar", ConfigData::Whole(ConfigData::Integer::kInt16, static_cast<uint64_t>(-3), true),
     ConfigData::Whole(ConfigData::Integer::kInt16, static_cast<uint64_t>(-3), true)},
    {"Int8Scalar", ConfigData::Whole(ConfigData::Integer::kInt8, static_cast<uint64_t>(-128), true),
     ConfigData::Whole(ConfigData::Integer::kInt8, static_cast<uint64_t>(-128), true)},
    {"UInt32OfOne", ConfigData::Whole(ConfigData::Integer::kUInt32, 4294967295u, false),
     ConfigData::Whole(ConfigData::Integer::kUInt32, 4294967295u, false)},
    {"Int64Scalar", ConfigData::Whole(ConfigData::Integer::kInt64, 1ull << 62, true),
     ConfigData::Whole(ConfigData::Integer::kInt64, 1ull << 62, true)},
    {"UInt16Array",
     ConfigData::WholeArray(ConfigData::Integer::kUInt16, std::string("\x01\x00\xff\xff", 4), 2),
     ConfigData::WholeArray(ConfigData::Integer::kUInt16, std::string("\x01\x00\xff\xff", 4), 2)},
};

class WrittenAttributeTypes : public Attributes, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(WrittenAttributeTypes, RoundTrip) {
    const TypeCase& c = GetParam();
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        ASSERT_EQ(ServerReasonText::Fill(writer.GetError()), "");
        EXPECT_TRUE(writer.WriteAttribute("value", c.written));
        EXPECT_EQ(Commit(writer), "");
    }
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        EXPECT_FALSE(writer.WriteAttribute("value", ConfigData::Int(1)));  // exists already
        EXPECT_EQ(Commit(writer), "The parameters couldn't be written.");
    }
    const ConfigData read = ReadBack("value");
    EXPECT_EQ(read.type, c.expected.type);
    EXPECT_EQ(read.intValue, c.expected.intValue);
    EXPECT_EQ(read.u64Value, c.expected.u64Value);  // the 8 bytes, bit for bit
    EXPECT_EQ(read.data, c.expected.data);
    EXPECT_EQ(read.count, c.expected.count);
    EXPECT_EQ(read.integer, c.expected.integer);
    EXPECT_EQ(read.scalar, c.expected.scalar);
}

INSTANTIATE_TEST_SUITE_P(Types, WrittenAttributeTypes, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader keeps the stored bits and makes no text of them (the window shows them as doubles).
TEST_F(Attributes, DoubleArrayIsReadBackBitForBitWithoutATextCopy) {
    const std::vector<double> doubles = {0.5, -1.25, -std::numeric_limits<double>::max()};
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        EXPECT_TRUE(writer.WriteAttribute("CalRe", ConfigData::DoubleArray(doubles)));
        EXPECT_EQ(Commit(writer), "");
    }
    HdfPropertyReader reader(true, kFile, m_observer->GetHdfManager());
    const ConfigData read = reader.attributes["CalRe"];
    EXPECT_EQ(read.type, ConfigData::kTypeDoubleArray);
    EXPECT_EQ(read.GetDoubles(), doubles);
    EXPECT_EQ(read.displayText, "");
    EXPECT_EQ(reader.attributes.size(), 1u);  // no "CalRe (as double)"
}

// Each refused part refuses its whole edit: the earlier parts are not saved either.
TEST_F(Attributes, ValuesThatCannotBeStoredRefuseTheEdit) {
    ConfigData seven;
    seven.type = 7;
    const std::function<bool(HdfPropertyWriter&)> refused[] = {
        [](HdfPropertyWriter& w) { return w.WriteAttribute("none", ConfigData()); },
        [](HdfPropertyWriter& w) { return w.WriteAttribute("malformed", Malformed()); },
        [&](HdfPropertyWriter& w) { return w.WriteAttribute("seven", seven); },
        [](HdfPropertyWriter& w) {
            return w.WriteProperties({{"a", ConfigData::Int(1)}, {"b", ConfigData()}});
        },
        [](HdfPropertyWriter& w) {
            return w.UpdateProperties({{"c", Malformed()}});
        },
        [](HdfPropertyWriter& w) {
            return w.ReplaceAttribute("absent", ConfigData::Int(1), ConfigData::Int(2));
        },
    };
    const std::string before = ReadFile(kFile);
    for (const auto& part : refused) {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        EXPECT_TRUE(writer.WriteAttribute("earlier", ConfigData::Int(1)));
        EXPECT_FALSE(part(writer));
        EXPECT_FALSE(writer.WriteAttribute("later", ConfigData::Int(1)));
        EXPECT_EQ(Commit(writer), "The parameters couldn't be written.");
    }
    EXPECT_TRUE(ReadFile(kFile) == before);
    // Released without a commit: nothing saved.
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        EXPECT_TRUE(writer.WriteProperties({}));
        EXPECT_TRUE(writer.WriteAttribute("uncommitted", ConfigData::Int(1)));
    }
    EXPECT_TRUE(ReadFile(kFile) == before);
}

struct ReplaceCase {
    const char* name;
    ConfigData stored;
    ConfigData oldValue;
    ConfigData newValue;
    bool replaced;
    ConfigData expected;  // read back afterwards
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

const ReplaceCase kReplaceCases[] = {
    {"LongerTextIsMadeAnew", ConfigData::Text("abc"), ConfigData::Text("abc"),
     ConfigData::Text("abcdef"), true, ConfigData::Text("abcdef")},
    {"TextOfEqualLengthInPlace", ConfigData::Text("abc"), ConfigData::Text("abc"),
     ConfigData::Text("xyz"), true, ConfigData::Text("xyz")},
    {"Integer", ConfigData::Int(1), ConfigData::Int(1), ConfigData::Int(-9), true,
     ConfigData::Int(-9)},
    {"Double", ConfigData::Double(1.5), ConfigData::Double(1.5), ConfigData::Double(2.25), true,
     ConfigData::Double(2.25)},
    {"IntegerByDoubleFails", ConfigData::Int(1), ConfigData::Int(1), ConfigData::Double(2.0), false,
     ConfigData::Int(1)},
    // Whole numbers are written back as their own type and shape, and only as those.
    {"UnsignedAsItself", ConfigData::UInt64(5), ConfigData::UInt64(5),
     ConfigData::UInt64(18446744073709551615ull), true,
     ConfigData::UInt64(18446744073709551615ull)},
    {"WholeScalarInPlace", ConfigData::Whole(ConfigData::Integer::kInt16, 7, true),
     ConfigData::Whole(ConfigData::Integer::kInt16, 7, true),
     ConfigData::Whole(ConfigData::Integer::kInt16, static_cast<uint64_t>(-32768), true), true,
     ConfigData::Whole(ConfigData::Integer::kInt16, static_cast<uint64_t>(-32768), true)},
    {"WholeOfAnotherTypeFails", ConfigData::Whole(ConfigData::Integer::kInt16, 7, true),
     ConfigData::Whole(ConfigData::Integer::kInt16, 7, true),
     ConfigData::Whole(ConfigData::Integer::kUInt16, 8, true), false,
     ConfigData::Whole(ConfigData::Integer::kInt16, 7, true)},
    {"ShorterIntegerArray", ConfigData::IntArray({1, 2, 3}), ConfigData::IntArray({1, 2, 3}),
     ConfigData::IntArray({4, 5}), true, ConfigData::IntArray({4, 5})},
    {"DoubleArrayInPlace", ConfigData::DoubleArray({1.0, 2.0}), ConfigData::DoubleArray({1, 2}),
     ConfigData::DoubleArray({3.0, 4.0}), true, ConfigData::DoubleArray({3.0, 4.0})},
    // The stored length decides, whatever the caller claims the old value was.
    {"OldTextOfWrongLength", ConfigData::Text("abcdefgh"), ConfigData::Text("abc"),
     ConfigData::Text("xyz"), true, ConfigData::Text("xyz")},
    {"IntegerOverAStoredArrayFails", ConfigData::IntArray({1, 2, 3}), ConfigData::Int(1),
     ConfigData::Int(5), false, ConfigData::IntArray({1, 2, 3})},
};

class AttributeReplace : public Attributes, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(AttributeReplace, ReplacesOrLeavesTheStoredValue) {
    const ReplaceCase& c = GetParam();
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        ASSERT_TRUE(writer.WriteAttribute("value", c.stored));
        ASSERT_EQ(Commit(writer), "");
    }
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        EXPECT_EQ(writer.ReplaceAttribute("value", c.oldValue, c.newValue), c.replaced);
        EXPECT_EQ(Commit(writer), c.replaced ? "" : "The parameters couldn't be written.");
    }
    const ConfigData read = ReadBack("value");
    EXPECT_EQ(read.type, c.expected.type);
    EXPECT_EQ(read.intValue, c.expected.intValue);
    EXPECT_EQ(read.u64Value, c.expected.u64Value);  // the 8 bytes, bit for bit
    EXPECT_EQ(read.data, c.expected.data);
    EXPECT_EQ(read.integer, c.expected.integer);
    EXPECT_EQ(read.scalar, c.expected.scalar);
}

INSTANTIATE_TEST_SUITE_P(Cases, AttributeReplace, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Attributes, UpdateReplacesWholeValuesAndAddsNewOnes) {
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        ASSERT_TRUE(writer.WriteAttribute("Gain", ConfigData::Int(3)));
        EXPECT_TRUE(writer.UpdateProperties({}));
        EXPECT_TRUE(writer.UpdateProperties(
            {{"Gain", ConfigData::Text("high")}, {"Offset", ConfigData::Double(0.125)}}));
        EXPECT_EQ(Commit(writer), "");
    }
    EXPECT_EQ(ReadBack("Gain").data, "high");
    EXPECT_EQ(ReadBack("Offset").doubleValue, 0.125);
}

// A level's Save hands its parameters to UpdateProperties, which writes only what differs from the
// stored value: in place where the form (type and length) stays, anew otherwise. A Save of the
// values a recording holds therefore writes nothing and succeeds, and a change of the same size
// is saved, also where the root's attributes are stored densely (h5py's newest format with many
// of them: the "latest" fixture), whose records of free space a new attribute would need.
TEST_F(Attributes, UpdateWritesOnlyWhatDiffersInPlaceWhereItsFormStays) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"latest"}), "");
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        ASSERT_TRUE(writer.WriteProperties({{"FuSca", ConfigData::Double(0.25)},
                                            {"CalRe", ConfigData::DoubleArray(
                                                          std::vector<double>(12, 1.0))},
                                            {"Np", ConfigData::Int(16)},
                                            {"Operator", ConfigData::Text("day")}}));
        ASSERT_EQ(Commit(writer), "");
    }
    for (const char* file : {kFile, "latest.h5"}) {
        SCOPED_TRACE(file);
        ParameterMap stored = HdfPropertyReader(true, file, m_observer->GetHdfManager()).attributes;
        ASSERT_EQ(stored.at("FuSca").doubleValue, 0.25);
        const std::string before = ReadFile(file);
        {
            HdfPropertyWriter writer(file, m_observer->GetHdfManager());
            EXPECT_TRUE(writer.UpdateProperties(stored));
            EXPECT_EQ(Commit(writer), "");
        }
        EXPECT_TRUE(ReadFile(file) == before);
        std::vector<double> calRe(12, 0.5);
        calRe[3] = -2.0;
        const ParameterMap changed = {{"FuSca", ConfigData::Double(0.5)},
                                      {"CalRe", ConfigData::DoubleArray(calRe)}};
        {
            HdfPropertyWriter writer(file, m_observer->GetHdfManager());
            EXPECT_TRUE(writer.UpdateProperties(changed));
            EXPECT_EQ(Commit(writer), "");
        }
        EXPECT_EQ(ReadFile(file).size(), before.size());
        for (const auto& [name, value] : changed) {
            stored[name] = value;
        }
        const ParameterMap after =
            HdfPropertyReader(true, file, m_observer->GetHdfManager()).attributes;
        for (const auto& [name, value] : stored) {
            EXPECT_EQ(after.at(name).type, value.type) << name;
            EXPECT_EQ(after.at(name).data, value.data) << name;
            EXPECT_EQ(after.at(name).intValue, value.intValue) << name;
            EXPECT_EQ(after.at(name).doubleValue, value.doubleValue) << name;
        }
    }
    // h5py reads the dense recording's values as saved.
    const std::string dumped =
        TestPaths::RunScript("tests/recording/edit/edited_recordings.py", "dump latest.h5");
    EXPECT_NE(dumped.find(";FuSca=<f8:000000000000e03f;"), std::string::npos) << dumped;
}

// An older object header (our writer's recordings) keeps each attribute in one message of at most
// 65,528 bytes with its name, datatype and dataspace: the largest value that fits is saved and
// reads back whole, one element more is refused and says how much fits (the library would refuse
// it without a reason, or write a header that no longer reads). A newer header (h5py's newest
// format) keeps a larger value apart, up to the server's bound on one value.
TEST_F(Attributes, AValueIsSavedUpToWhatItsHeaderTakes) {
    int status = -1;
    const std::string made = TestPaths::RunScript("tests/recording/edit/edited_recordings.py",
                                                  "make newest.h5", &status);
    ASSERT_EQ(status, 0) << made;
    const auto doubles = [](size_t count) {
        return ConfigData::DoubleArray(std::vector<double>(count, 0.25));
    };
    const std::string header =
        "The recording would hold an attribute value larger than its header can take: ";
    struct Bound {
        const char* file;
        const char* name;
        ConfigData largest;
        ConfigData over;
        std::string refusal;
    };
    const Bound cases[] = {
        {kFile, "X", ConfigData::Text(std::string(65472, 'x')),
         ConfigData::Text(std::string(65473, 'x')), header + "65472 bytes."},
        {kFile, "EightChr", ConfigData::IntArray(std::vector<int32_t>(16366, -3)),
         ConfigData::IntArray(std::vector<int32_t>(16367, -3)), header + "65464 bytes."},
        {kFile, "CalRe", doubles(8184), doubles(8185), header + "65472 bytes."},
        {"newest.h5", "CalRe", doubles(8192), doubles(8193),
         "The recording would hold an attribute value larger than a recording may: 64 KiB."},
    };
    for (const Bound& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        const std::string before = ReadFile(c.file);
        {
            HdfPropertyWriter writer(c.file, m_observer->GetHdfManager());
            EXPECT_FALSE(writer.UpdateProperties({{c.name, c.over}}));
            EXPECT_EQ(Commit(writer), c.refusal);
        }
        EXPECT_TRUE(ReadFile(c.file) == before);
        {
            HdfPropertyWriter writer(c.file, m_observer->GetHdfManager());
            EXPECT_TRUE(writer.UpdateProperties({{c.name, c.largest}}));
            EXPECT_EQ(Commit(writer), "");
        }
        EXPECT_EQ(ReadBack(c.name, c.file).data, c.largest.data);
    }
    // h5py reads the newer file too, CalRe whole: the bits of 8,192 times 0.25.
    std::string calRe = "CalRe=<i8:";
    for (int i = 0; i < 8192; ++i) {
        calRe += "000000000000d03f";
    }
    const std::string dumped =
        TestPaths::RunScript("tests/recording/edit/edited_recordings.py", "dump newest.h5");
    EXPECT_NE(dumped.find(calRe + ";Gain="), std::string::npos) << dumped.substr(0, 300);
}

// The check of a saved recording that cannot read it says so, with the system's words, not that
// the recording is damaged or that memory ran short (a descriptor that only writes fails every
// read, as a disk that fails does).
TEST_F(Attributes, TheCheckOfASavedRecordingSaysThatItsReadFailed) {
    const int readable = ::open(kFile, O_RDONLY | O_CLOEXEC);
    const int writeOnly = ::open(kFile, O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(ServerReasonText::Fill(HdfPropertyWriter::Judge(readable, HdfVetting::Process())),
              "");
    EXPECT_EQ(ServerReasonText::Fill(HdfPropertyWriter::Judge(writeOnly, HdfVetting::Process())),
              "The edited recording couldn't be checked: a read of it failed (" +
                  std::string(std::strerror(EBADF)) + ").");
    ::close(readable);
    ::close(writeOnly);
}

TEST_F(Attributes, RecordingThatCannotBeOpenedRefusesEverything) {
    std::ofstream("not-hdf5.h5") << "plain text";
    // A file the server refuses says why, as an open of it does.
    const std::pair<const char*, std::string> cases[] = {
        {"missing.h5", "File couldn't be opened."},
        {"not-hdf5.h5", "File couldn't be opened: it is not an HDF5 file."}};
    for (const auto& [path, said] : cases) {
        HdfPropertyWriter writer(path, m_observer->GetHdfManager());
        EXPECT_EQ(ServerReasonText::Fill(writer.GetError()), said) << path;
        EXPECT_FALSE(writer.WriteAttribute("a", ConfigData::Int(1)));
        EXPECT_FALSE(writer.ReplaceAttribute("a", ConfigData::Int(1), ConfigData::Int(2)));
        EXPECT_FALSE(writer.UpdateProperties({}));
        EXPECT_EQ(Commit(writer), said);
    }
    EXPECT_FALSE(HdfManager::FileExists("missing.h5"));
    // Another process reading it (a server replaying it) holds it locked, as the library does.
    const int reader = ::open(kFile, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    {
        HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
        EXPECT_EQ(ServerReasonText::Fill(writer.GetError()),
                  "Recording cannot be changed: another program holds a lock on it.");
    }
    ::close(reader);
    HdfPropertyWriter writer(kFile, m_observer->GetHdfManager());
    EXPECT_EQ(ServerReasonText::Fill(writer.GetError()), "");
}

}  // namespace
