// Root attributes of every datatype class, size and field layout the format allows
// (support/AttributeTypes.h), through every reader of a recording's attributes: the description
// the window and the checker read (every value, in this process and in the checker the open
// starts), a replay's open (which reads the stored results' attributes) and 0x6156 through the
// real server. Each gives the value our writers' type holds or no value ("Key not available."),
// and none writes past its buffer: under the sanitizers a write past one ends the process that
// made it, and a checker that dies refuses the file. Types of values in the global heap are
// refused at the walk.
#include "core/CommandCodes.h"
#include "core/CommandResponse.h"
#include "recording/HdfPropertyReader.h"
#include "support/AttributeTypes.h"
#include "support/RecordingFolder.h"
#include "support/ReplayFuzz.h"

#include <gtest/gtest.h>

#include <hdf5.h>

#include <cstring>
#include <string>

namespace {

using ReplayFuzz::WithName;
using TestHost::Bytes;
using TestHost::Words;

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
        read.data == expected.data && read.count == expected.count) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "type " << read.type << " (expected " << expected.type << "), count "
           << read.count << " (" << expected.count << "), " << read.data.size() << " bytes ("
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
        return client.Command(FileCommand::kReplayFile,
                              WithName(Words({0, 0, static_cast<uint32_t>(name.size())}), name),
                              60000);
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

// A root attribute of variable-length values or references refuses the file for every reader;
// a dataset of them is refused alone, and the rest of its recording replays.
TEST_F(AttributeTypeTable, ValuesOfTheGlobalHeapAreRefusedAtTheWalk) {
    WriteRecording("base");
    std::vector<std::string> refused;
    for (const AttributeTypes::HeapCase& c : AttributeTypes::HeapCases()) {
        ASSERT_TRUE(AttributeTypes::CopyWith("base.h5", std::string(c.name) + ".h5", c.write))
            << c.name;
        refused.push_back(c.name);
        HdfPropertyReader reader(true, m_folder + "/" + c.name + ".h5",
                                 m_observer->GetHdfManager());
        EXPECT_FALSE(reader.IsOpened()) << c.name;
    }
    ASSERT_TRUE(AttributeTypes::CopyWith("base.h5", "notes.h5", AttributeTypes::WriteHeapDataset));
    ReplayFuzz::Server server;
    ASSERT_TRUE(server.Start(m_folder));
    for (const std::string& name : refused) {
        const TestHost::ReplayReply reply = TestHost::ParseReplayReply(Replay(server.Client(), name));
        EXPECT_FALSE(reply.ok) << name;
        EXPECT_EQ(reply.error.rfind(ReplayFuzz::kRefused, 0), 0u) << name << ": " << reply.error;
    }
    ReplayFuzz::Expected whole;
    whole.frames = 4;
    whole.whole = true;
    EXPECT_EQ(server.Replay(ReplayFuzz::kRaw, "notes", whole), "");
    std::string output;
    EXPECT_EQ(server.Stop(output), 0) << output;
}

}  // namespace
