// Root attributes of every datatype class, size and field layout the format allows
// (support/AttributeTypes.h), through every reader of a recording's attributes: the description
// the window and the checker read (every value, in this process and in the checker the open
// starts), a replay's open (which reads the stored results' attributes) and 0x6156 through the
// real server. Each gives the value our writers' type holds or no value ("Key not available."),
// and none writes past its buffer: under the sanitizers a write past one ends the process that
// made it, and a checker that dies refuses the file. Values in the global heap are never read,
// and types no valid file holds never reach a conversion of the library.
#include "core/CommandCodes.h"
#include "core/CommandResponse.h"
#include "recording/HdfManager.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfReader.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "support/AttributeTypes.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

#include <gtest/gtest.h>

#include <hdf5.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ReplayFuzz::WithName;
using TestHost::Bytes;

constexpr const char* kKeyNotAvailable = "Key not available.";

// The reply to 0x6156 for a value, as the server forms it.
Bytes Reply(const ConfigData& value) {
    CommandResponse reply;
    switch (value.type) {
        case ConfigData::kTypeInt:
            reply.SetU32(static_cast<uint32_t>(value.intValue));
            break;
        case ConfigData::kTypeText:
            reply.SetText(value.data);
            break;
        case ConfigData::kTypeDouble:
            reply.SetDouble(value.doubleValue);
            break;
        case ConfigData::kTypeUInt64:
            // The nearest number the wire carries, as a double was before.
            reply.SetDouble(static_cast<double>(value.u64Value));
            break;
        case ConfigData::kTypeIntArray:
        case ConfigData::kTypeDoubleArray:
            reply.SetBytes(static_cast<uint32_t>(value.data.size()), value.data.data());
            break;
        default:
            return TestHost::ErrorReply(kKeyNotAvailable);
    }
    const std::string bytes = reply.Serialize();
    return Bytes(bytes.begin(), bytes.end());
}

::testing::AssertionResult Same(const ConfigData& read, const ConfigData& expected) {
    if (read.type == expected.type && read.intValue == expected.intValue &&
        std::memcmp(&read.doubleValue, &expected.doubleValue, 8) == 0 &&
        read.data == expected.data && read.count == expected.count &&
        read.integer == expected.integer && read.scalar == expected.scalar) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "type " << read.type << " (expected " << expected.type << "), count " << read.count
           << " (" << expected.count << "), " << read.data.size() << " bytes ("
           << expected.data.size() << ")";
}

class AttributeTypeTable : public RecordingFolder {
protected:
    // A recording of the server's writer (a stored result and a camera stream among its
    // datasets) as <name>.h5.
    void WriteRecording(const std::string& name) {
        ASSERT_EQ(ReplayFuzz::WriteOwn(m_observer->GetHdfManager(), name + ".h5", 4), "");
    }

    Bytes Replay(TestHost::Client& client, const std::string& name) {
        return client.Command(FileCommand::kReplayFile, ReplayFuzz::ReplayPayload(name), 60000);
    }
};

TEST_F(AttributeTypeTable, EveryReaderGivesTheValueOrNoValue) {
    WriteRecording("table");
    ASSERT_EQ(AttributeTypes::AddTable(m_folder + "/table.h5"), "");
    const auto elements = AttributeTypes::Elements();
    {
        // Every value, as the window and the checker read them; the open has run the checker.
        HdfPropertyReader reader(true, m_folder + "/table.h5", m_observer->GetHdfManager());
        ASSERT_TRUE(reader.IsOpened());
        for (const AttributeTypes::Element& element : elements) {
            for (const uint32_t count : AttributeTypes::kCounts) {
                const std::string name = AttributeTypes::Name(element, count);
                const auto read = reader.attributes.find(name);
                ASSERT_NE(read, reader.attributes.end()) << name;
                EXPECT_TRUE(Same(read->second, AttributeTypes::Expected(element, count))) << name;
            }
        }
    }
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    const TestHost::ReplayReply replay =
        TestHost::ParseReplayReply(Replay(server.Client(), "table"));
    ASSERT_TRUE(replay.ok) << replay.error;
    for (const AttributeTypes::Element& element : elements) {
        for (const uint32_t count : AttributeTypes::kCounts) {
            const std::string name = AttributeTypes::Name(element, count);
            EXPECT_EQ(server.Client().Command(FileCommand::kGetFileAttribute,
                                              WithName(WireBytes::Word(0), name)),
                      Reply(AttributeTypes::Expected(element, count)))
                << name;
        }
    }
    EXPECT_EQ(server.Client().Command(FileCommand::kStopReplay), TestHost::OkReply());
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// Values of variable length and references (h5py's texts, references) lie in the file's global
// heap, which no reader reads: an attribute of them, on the root or on a dataset, holds no value
// a reader takes ("Key not available."), and its recording replays whole; a dataset of them is
// refused alone. No read of this process reaches the global heap (the driver refuses every read
// of a structure the walk did not read, and refuses none here), though the driver would refuse
// the read of such a value.
TEST_F(AttributeTypeTable, ValuesOfTheGlobalHeapAreNeverRead) {
    WriteRecording("base");
    const uint64_t refusedBefore = HdfRecordingDriver::RefusedReads();
    for (const AttributeTypes::HeapCase& c : AttributeTypes::HeapCases()) {
        ASSERT_TRUE(AttributeTypes::CopyWith("base.h5", std::string(c.name) + ".h5", c.write))
            << c.name;
        HdfPropertyReader reader(true, m_folder + "/" + c.name + ".h5",
                                 m_observer->GetHdfManager());
        ASSERT_TRUE(reader.IsOpened()) << c.name;
        if (c.attribute != nullptr) {
            const auto held = reader.attributes.find(c.attribute);
            ASSERT_NE(held, reader.attributes.end()) << c.name;
            EXPECT_EQ(held->second.type, 0) << c.name;
        }
    }
    ASSERT_TRUE(AttributeTypes::CopyWith("base.h5", "notes.h5", AttributeTypes::WriteHeapDataset));
    EXPECT_EQ(HdfRecordingDriver::RefusedReads(), refusedBefore);
    {
        HdfManager& manager = m_observer->GetHdfManager();
        const int64_t file = manager.OpenToRead(m_folder + "/vlen_text.h5");
        ASSERT_GE(file, 0);
        HdfLock lock(manager);
        const hid_t attribute = H5Aopen(file, "Text", H5P_DEFAULT);
        const hid_t text = H5Tcopy(H5T_C_S1);
        H5Tset_size(text, H5T_VARIABLE);
        char* value = nullptr;
        EXPECT_LT(H5Aread(attribute, text, &value), 0);
        EXPECT_EQ(value, nullptr);
        H5Tclose(text);
        H5Aclose(attribute);
        manager.CloseRead(file);
    }
    EXPECT_GT(HdfRecordingDriver::RefusedReads(), refusedBefore);

    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    ReplayFuzz::Expected whole;
    whole.frames = 4;
    whole.whole = true;
    for (const AttributeTypes::HeapCase& c : AttributeTypes::HeapCases()) {
        EXPECT_EQ(server.Replay(ReplayFuzz::kRaw, c.name, whole), "") << c.name;
        if (c.attribute == nullptr) {
            continue;
        }
        const TestHost::ReplayReply replay =
            TestHost::ParseReplayReply(Replay(server.Client(), c.name));
        ASSERT_TRUE(replay.ok) << c.name << ": " << replay.error;
        EXPECT_EQ(server.Client().Command(FileCommand::kGetFileAttribute,
                                          WithName(WireBytes::Word(0), c.attribute)),
                  TestHost::ErrorReply(kKeyNotAvailable))
            << c.name;
        EXPECT_EQ(server.Client().Command(FileCommand::kStopReplay), TestHost::OkReply());
    }
    EXPECT_EQ(server.Replay(ReplayFuzz::kRaw, "notes", whole), "");
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

// Types whose members or bit fields lie outside their element, as the version and the
// measurement start every reader reads: the library's conversions would follow them past a
// buffer (reading 4000 bytes on, or rounding into bits past it). The walk refuses each, saying
// why and naming the attribute. Without the walk (the second line of defence), every reader, the
// checker's child included, takes their kinds from its own decoding and hands the library no
// conversion the file chose: a version of another type refuses the file, saying so, a
// measurement start of another type is none, and the server replays and ends cleanly.
TEST_F(AttributeTypeTable, TypesNoValidFileHoldsReachNoConversion) {
    WriteRecording("base");
    const char* const attributes[] = {"Korvante_Version", "Korvante_MeasurementStart_ms"};
    std::vector<std::string> names;
    for (const AttributeTypes::BrokenType& broken : AttributeTypes::BrokenTypes()) {
        for (const char* attribute : attributes) {
            const std::string name = std::string(attribute) + "_" + broken.name;
            std::filesystem::copy_file("base.h5", name + ".h5");
            ASSERT_EQ(AttributeTypes::WriteBroken(name + ".h5", attribute, broken), "") << name;
            names.push_back(name);
            HdfPropertyReader reader(true, m_folder + "/" + name + ".h5",
                                     m_observer->GetHdfManager());
            EXPECT_FALSE(reader.IsOpened()) << name;
            EXPECT_EQ(reader.GetOpenError(),
                      "File " + m_folder + "/" + name + ".h5 couldn't be opened: it holds an " +
                          "attribute \"" + attribute + "\" whose datatype " + broken.refusal + ".")
                << name;
        }
    }
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder, false, {"--no-tree-walk"}));
    ReplayFuzz::Expected whole;
    whole.frames = 4;
    whole.whole = true;
    for (const std::string& name : names) {
        if (name.rfind("Korvante_Version", 0) == 0) {
            EXPECT_EQ(TestHost::ParseReplayReply(Replay(server.Client(), name)).error,
                      std::string(ReplayFuzz::kRefused) + " File " + m_folder + "/" + name +
                          ".h5 couldn't be opened: Korvante_Version is of another type; a "
                          "recording holds it as an array of 1-byte integers, one per "
                          "character.")
                << name;
        } else {
            EXPECT_EQ(server.Replay(ReplayFuzz::kRaw, name, whole), "") << name;
        }
    }
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

}  // namespace
