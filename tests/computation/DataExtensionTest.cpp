// DataExtension without a process: the command line it builds, its status texts and how it
// takes replies (untrusted bytes) into its description block.
#include "computation/DataExtension.h"
#include "core/Observer.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

DataExtension::CommandLineInput BaseInput() {
    DataExtension::CommandLineInput input;
    // 4294967297 is 2^32 + 1, so the expected text shows that the instance id is written as the
    // full 64-bit number and not cut to 32 bits.
    input.instanceId = 4294967297ull;
    input.inputA = {"127.0.0.1", 7000};
    input.listB = {{"127.0.0.1", 7010}, {"127.0.0.1", 7011}};
    input.N = 256;
    input.NrChn = 4;
    input.library = "/ext/lib.so";
    // The 2 appears just before the parameter count in every expected line.
    input.selection = 2;
    return input;
}

TEST(ExtensionCommandLine, ItemsInOrderEachFollowedByABlank) {
    DataExtension::CommandLineInput input = BaseInput();
    // Each parameter is written as the 16 hex digits of its IEEE-754 double bits: 1.0 gives
    // 3ff0000000000000, 2.0 gives 4000000000000000 and 0.5 gives 3fe0000000000000.
    input.parameters = {1.0, 2.0, 0.5};
    const DataExtension::CommandLine line = DataExtension::BuildCommandLine(input);
    // The order after the id is: inputA, the count of listB (2) with its endpoints, N, NrChn, the
    // record count (0), the quoted library, the selection and the parameter count. The parameter
    // count is followed by two blanks in the text.
    EXPECT_EQ(line.text,
              "KorvanteExtension 4294967297 127.0.0.1 7000 2 127.0.0.1 7010 127.0.0.1 7011 256 4 "
              "0 \"/ext/lib.so\" 2 3  3ff0000000000000 4000000000000000 3fe0000000000000");
    const std::vector<std::string> arguments = {"KorvanteExtension",
                                                "4294967297",
                                                "127.0.0.1",
                                                "7000",
                                                "2",
                                                "127.0.0.1",
                                                "7010",
                                                "127.0.0.1",
                                                "7011",
                                                "256",
                                                "4",
                                                "0",
                                                "/ext/lib.so",
                                                "2",
                                                "3",
                                                "3ff0000000000000",
                                                "4000000000000000",
                                                "3fe0000000000000"};
    // The arguments hold the library without its quotes, and the double blank yields no empty
    // item.
    EXPECT_EQ(line.arguments, arguments);
}

struct LineCase {
    const char* name;
    std::function<void(DataExtension::CommandLineInput&)> change;
    const char* textEnd;
    std::vector<std::string> argumentsEnd;
};

class CommandLineCase : public ::testing::TestWithParam<LineCase> {};

// Only the tail of the text and of the arguments is compared, so each case lists just the items
// its change reaches.
TEST_P(CommandLineCase, TextAndArgumentsEndWithTheCaseItems) {
    DataExtension::CommandLineInput input = BaseInput();
    GetParam().change(input);
    const DataExtension::CommandLine line = DataExtension::BuildCommandLine(input);
    const std::string end = GetParam().textEnd;
    ASSERT_GE(line.text.size(), end.size());
    // Streaming the whole text makes a failing case show the complete line.
    EXPECT_EQ(line.text.substr(line.text.size() - end.size()), end) << line.text;
    const auto& expected = GetParam().argumentsEnd;
    ASSERT_GE(line.arguments.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(line.arguments.end() - expected.size(), line.arguments.end()),
        expected);
}

ExtensionCameraRecord Camera(uint32_t rows, const char* name) {
    ExtensionCameraRecord record;
    record.rows = rows;
    record.cols = 640;
    record.channels = 3;
    record.type = 16;
    record.rate = 5;
    // strncpy with the field size pads shorter names with NULs.
    std::strncpy(record.name, name, sizeof record.name);
    return record;
}

const ExtensionCameraRecord kCameras[] = {Camera(480, "Cam A"), Camera(240, "B")};

// "Cam A" below stays a single argument, although its text is neither quoted nor free of blanks.
const LineCase kLineCases[] = {
    {"NoParameters", [](auto&) {}, "\"/ext/lib.so\" 2 0 ", {"/ext/lib.so", "2", "0"}},
    {"LibraryWithBlanksIsOneItem",
     [](auto& in) { in.library = "/my ext/lib one.so"; },
     "0 \"/my ext/lib one.so\" 2 0 ",
     {"/my ext/lib one.so", "2", "0"}},
    {"ReplayEndsInFalse",
     [](auto& in) {
         // With replay set, the line gains a trailing "false" item. The parameter -2.0 has its
         // sign bit set, so it is written as c000000000000000.
         in.replay = true;
         in.parameters = {-2.0};
     },
     " 2 1  c000000000000000 false",
     {"2", "1", "c000000000000000", "false"}},
    {"CamerasWithEndpointsAndRecords",
     [](auto& in) {
         // With a record count and records, inputC, the count of listD with its endpoints, and
         // each record's rows, cols, channels, type, rate and name all come between the record
         // count and the library.
         in.recordCount = 2;
         in.records = kCameras;
         in.inputC = {"127.0.0.1", 7020};
         in.listD = {{"127.0.0.1", 7030}};
     },
     " 256 4 2 127.0.0.1 7020 127.0.0.1 7030 480 640 3 16 5 Cam A 240 640 3 16 5 B \"/ext/lib.so\" "
     "2 0 ",
     {"127.0.0.1", "7020", "127.0.0.1", "7030", "480", "640", "3", "16", "5", "Cam A", "240", "640",
      "3", "16", "5", "B", "/ext/lib.so", "2", "0"}},
    {"RecordCountWithoutRecordsWritesNoCameras",
     [](auto& in) { in.recordCount = 2; },
     " 256 4 2 \"/ext/lib.so\" 2 0 ",
     {"256", "4", "2", "/ext/lib.so", "2", "0"}},
    {"NegativeEndpointAndSignedGeometry",
     [](auto& in) {
         // The port -1 is written signed, the empty listB gives the count 0, and N = 0xFFFFFFFF is
         // written as -1.
         in.inputA.port = -1;
         in.listB.clear();
         in.N = 0xFFFFFFFFu;
     },
     " 127.0.0.1 -1 0 -1 4 0 \"/ext/lib.so\" 2 0 ",
     {"127.0.0.1", "-1", "0", "-1", "4", "0", "/ext/lib.so", "2", "0"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineCase, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             // Each case's name becomes the test name.
                             return std::string(info.param.name);
                         });

TEST(ExtensionStatus, TextsByCode) {
    const char* const expected[] = {"",
                                    "Extension-Path is invalid.",
                                    "Configuration is invalid.",
                                    "Loading failed.",
                                    "Required functions are not available.",
                                    "Invalid extension version.",
                                    "Creation failed.",
                                    "Initialization failed.",
                                    "Thread creation failed.",
                                    "Camera initialization failed.",
                                    "own text",
                                    ""};
    // Codes 0 and 11 give an empty text, and code 10 gives the caller's own text. Codes 1 to 9
    // have fixed texts.
    for (uint32_t code = 0; code < 12; ++code) {
        EXPECT_EQ(DataExtension::StatusText(code, "own text"), expected[code]) << code;
    }
    // A code far beyond the table also gives an empty text.
    EXPECT_EQ(DataExtension::StatusText(0xFFFFFFFFu, "own text"), "");
}

class ExtensionReplyTest : public ::testing::Test {
protected:
    void Receive(uint64_t kind, const std::vector<uint8_t>& bytes) {
        // The CopyData points into the caller's vector, which lives through the whole call.
        m_extension.ReceiveCopyData(
            CopyData{kind, static_cast<uint32_t>(bytes.size()), bytes.data()});
    }
    // Writes the value little-endian, low byte first, as the reply layout expects.
    static void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    struct Info {
        uint32_t value, cols, rows, channels, type, rate;
        std::string name;
    };
    Info Output(uint32_t index, size_t nameSize = 128) {
        Info info{};
        // The buffer is one byte longer than nameSize and filled with 'X', so any byte left
        // unwritten before the terminator shows up in the returned name.
        std::vector<char> name(nameSize + 1, 'X');
        m_extension.GetOutputInfo(index, info.value, info.cols, info.rows, info.channels, info.type,
                                  info.rate, name.data(), nameSize);
        info.name = name.data();
        return info;
    }

    // Members are built in declaration order, and each one takes a pointer to the one above it, so
    // this order must stay.
    RecordingNotifier m_notifier;
    Observer m_observer{&m_notifier};
    DataExtension m_extension{&m_observer};
};

TEST_F(ExtensionReplyTest, DescriptionRecordsAreReadAndShortRepliesLeaveNoStaleBytes) {
    EXPECT_EQ(Output(0).name, "");  // no reply yet: zeros
    // Description layout as the test uses it: nine records of 120 bytes start at offset 16 (1096 -
    // 16 = 1080 = 9 * 120). Each record holds five words and a 100-byte name. Nine value words
    // follow at 1096.
    std::vector<uint8_t> block(1240, 0);
    PutWord(block, 16, 480);            // record 0 rows
    PutWord(block, 20, 640);            // cols
    PutWord(block, 24, 3);              // channels
    PutWord(block, 28, 16);             // type
    PutWord(block, 32, 25);             // rate
    // The name fills its whole field without a terminator, yet the 100 characters come back whole,
    // so the reader ends the name itself.
    std::memset(&block[36], 'N', 100);  // name of 100 bytes without its NUL
    // 1096 + 4 * 8 = 1128 is the value word of the last record.
    PutWord(block, 1096 + 4 * 8, 77);   // value of record 8
    Receive(0, block);
    Info first = Output(0);
    EXPECT_EQ(first.rows, 480u);
    EXPECT_EQ(first.cols, 640u);
    EXPECT_EQ(first.channels, 3u);
    EXPECT_EQ(first.type, 16u);
    EXPECT_EQ(first.rate, 25u);
    EXPECT_EQ(first.name, std::string(100, 'N'));
    // A buffer of 4 holds three characters and the terminator.
    EXPECT_EQ(Output(0, 4).name, "NNN");  // cut to the caller's buffer
    EXPECT_EQ(Output(8).value, 77u);
    EXPECT_EQ(Output(9).value, 0u);  // beyond the nine records

    // A 10-byte reply clears everything the earlier reply set, even bytes far beyond its own
    // length, such as record 8's value at 1128.
    Receive(0, std::vector<uint8_t>(10, 0));  // a short description
    Info after = Output(0);
    EXPECT_EQ(after.rows, 0u);
    EXPECT_EQ(after.name, "");
    EXPECT_EQ(Output(8).value, 0u);
}

TEST_F(ExtensionReplyTest, OversizedDescriptionIsCutAndStatusRepliesGiveTheirText) {
    std::vector<uint8_t> big(5000, 0xEE);
    // The 5000 bytes are more than the block holds. They are cut, but the bytes up to the last
    // value word are still taken, so 0xEE fills it.
    Receive(0, big);
    EXPECT_EQ(Output(8).value, 0xEEEEEEEEu);
    // Kind 1 is a status reply. Its little-endian word 4 selects that code's text.
    Receive(1, {4, 0, 0, 0});
    EXPECT_EQ(m_extension.GetStatusText(), "Required functions are not available.");
    // The single byte gives code 7, with the three missing bytes read as zero.
    Receive(1, {7});  // short status: missing bytes are 0
    EXPECT_EQ(m_extension.GetStatusText(), "Initialization failed.");
    // A text set directly replaces the one taken from the last status reply.
    m_extension.SetStatusText("Communication failed.");
    EXPECT_EQ(m_extension.GetStatusText(), "Communication failed.");
}

}  // namespace
