/*
 * Table-driven checks of CommandResponse::Serialize. Each ReplyCase runs one setter sequence on a
 * fresh response and compares the whole frame byte for byte. Each LongCase builds a payload of a
 * given size and checks that the frame's length equals four times its third byte. The frames
 * spelled out here show the layout: a two-byte little-endian type, a words byte counting the whole
 * frame in four-byte words, a status byte, then the payload padded to whole words. Oversized text
 * or bytes become an error frame carrying kReplyTooLongText, while an oversized error is cut to
 * one frame.
 */
#include "core/CommandResponse.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One reply set up on a fresh CommandResponse and its expected bytes on the wire.
struct ReplyCase {
    const char* name;
    // Applied to a default-constructed response. The empty lambda of NewResponseIsOk shows that a
    // new response already serializes as Ok.
    std::function<void(CommandResponse&)> set;
    std::string expected;
};

// googletest finds this through argument-dependent lookup, so failure messages name the case
// instead of dumping the struct.
void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

const uint8_t kFive[5] = {1, 2, 3, 4, 5};
const uint8_t kEight[8] = {9, 8, 7, 6, 5, 4, 3, 2};
// A device reply: code 0x9000, 2 words, status 0, 4 payload bytes, then stale buffer bytes.
const uint8_t kDeviceReply[12] = {0x00, 0x90, 0x02, 0x00, 0xAA, 0xBB,
                                  0xCC, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE};
// A device reply whose words byte claims more than was received.
const uint8_t kShortReply[8] = {0x00, 0x90, 0x40, 0x00, 0x01, 0x02, 0x03, 0x04};

// Words byte examples: the invalid-command text is 22 characters, padded with two blanks to 24
// bytes, so 6 payload words plus the header give 07. Five bytes pad with zeros to 8, giving 03,
// while eight bytes need no padding. The double 1.0 goes out little-endian, ending in F0 3F.
// SetFrame keeps as many words as the words byte names but never more than the length given: 02
// keeps 8 of kDeviceReply's 12 bytes, while 0x40 in kShortReply still keeps only the 8 bytes read.
const std::vector<ReplyCase> kReplyCases = {
    {"Ok", [](CommandResponse& r) { r.SetOk(); }, Loopback::Bytes("01 00 01 00")},
    {"NewResponseIsOk", [](CommandResponse&) {}, Loopback::Bytes("01 00 01 00")},
    {"InvalidCommand", [](CommandResponse& r) { r.SetInvalidCommand(); },
     Loopback::Bytes("00 00 07 04") + "Invalid Command given.  "},
    {"Deprecated", [](CommandResponse& r) { r.SetDeprecated(); },
     Loopback::Bytes("00 00 08 04") + "Deprecated Command given.   "},
    {"ErrorOfWholeWords", [](CommandResponse& r) { r.SetError("abcd"); },
     Loopback::Bytes("00 00 02 04") + "abcd"},
    {"TextPaddedWithBlanks", [](CommandResponse& r) { r.SetText("3.4.11"); },
     Loopback::Bytes("02 00 03 00") + "3.4.11  "},
    {"EmptyText", [](CommandResponse& r) { r.SetText(""); }, Loopback::Bytes("02 00 01 00")},
    {"U32", [](CommandResponse& r) { r.SetU32(7); }, Loopback::Bytes("03 00 02 00 07 00 00 00")},
    {"U32LittleEndian", [](CommandResponse& r) { r.SetU32(0x11223344); },
     Loopback::Bytes("03 00 02 00 44 33 22 11")},
    {"FiveBytesPaddedWithZeros", [](CommandResponse& r) { r.SetBytes(5, kFive); },
     Loopback::Bytes("04 00 03 00 01 02 03 04 05 00 00 00")},
    {"WholeWordBytesUnpadded", [](CommandResponse& r) { r.SetBytes(8, kEight); },
     Loopback::Bytes("04 00 03 00 09 08 07 06 05 04 03 02")},
    {"NoBytes", [](CommandResponse& r) { r.SetBytes(0, nullptr); }, Loopback::Bytes("04 00 01 00")},
    {"DoubleOne", [](CommandResponse& r) { r.SetDouble(1.0); },
     Loopback::Bytes("05 00 03 00 00 00 00 00 00 00 F0 3F")},
    {"FrameUpToItsWordsByte", [](CommandResponse& r) { r.SetFrame(12, kDeviceReply); },
     Loopback::Bytes("00 90 02 00 AA BB CC DD")},
    {"FrameNeverBeyondWhatWasRead", [](CommandResponse& r) { r.SetFrame(8, kShortReply); },
     Loopback::Bytes("00 90 40 00 01 02 03 04")},
    {"LastCallWins",
     [](CommandResponse& r) {
         // A later setter replaces what an earlier one put in, so the text leaves no trace once
         // SetOk follows.
         r.SetText("something");
         r.SetOk();
     },
     Loopback::Bytes("01 00 01 00")},
};

class ReplyFrame : public testing::TestWithParam<ReplyCase> {};

}  // namespace

TEST_P(ReplyFrame, SerializesToTheWireBytes) {
    CommandResponse response;
    // The case's setter runs on a response made here, so no state carries over between cases.
    GetParam().set(response);
    EXPECT_EQ(response.Serialize(), GetParam().expected);
}

// The generator turns each case name into the test name suffix, so the names must stay unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReplyFrame, testing::ValuesIn(kReplyCases),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                             return std::string(info.param.name);
                         });

// Replies longer than one frame can carry: the words byte is never wrong.
struct LongCase {
    const char* name;
    // Any kind other than 1 or 2 takes the bytes branch of the test.
    int kind;  // 1 error, 2 text, 4 bytes
    std::size_t size;
    int replyType;  // type field expected on the wire
    // Expected total length of the serialized frame, header included.
    std::size_t frameBytes;
};

void PrintTo(const LongCase& c, std::ostream* out) {
    *out << c.name;
}

class LongReply : public testing::TestWithParam<LongCase> {};

TEST_P(LongReply, FrameLengthMatchesItsWordsByte) {
    const LongCase& c = GetParam();
    // Filled with 'x' so that only the size differs between cases.
    const std::string payload(c.size, 'x');
    CommandResponse response;
    if (c.kind == 1) {
        response.SetError(payload);
    } else if (c.kind == 2) {
        response.SetText(payload);
    } else {
        response.SetBytes(static_cast<uint32_t>(payload.size()), payload.data());
    }
    const std::string frame = response.Serialize();
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(frame.size(), c.frameBytes);
    // The words byte is one unsigned byte, so a frame holds at most 255 words, or 1020 bytes. A
    // 1016-byte payload fits in 254 words plus the header, while 1017 bytes would need 255 payload
    // words and is refused.
    EXPECT_EQ(frame.size(), 4u * static_cast<uint8_t>(frame[2]));
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), c.replyType);
    // Only text and bytes replies are refused with the fixed message; an oversized error keeps its
    // own text, cut short.
    if (c.replyType == 0 && c.kind != 1) {
        // Refused: the client gets an error saying why.
        EXPECT_EQ(frame.substr(4, std::string(CommandResponse::kReplyTooLongText).size()),
                  CommandResponse::kReplyTooLongText);
    }
}

// Sizes straddle the 1016-byte limit. 1013 bytes round up to 1016, and every refusal is the same
// 36-byte error frame: a 4-byte header plus 32 bytes of message.
INSTANTIATE_TEST_SUITE_P(Cases, LongReply,
                         testing::Values(LongCase{"TextOf1016Fits", 2, 1016, 2, 1020},
                                         LongCase{"TextOf1017Refused", 2, 1017, 0, 4 + 32},
                                         LongCase{"BytesOf1016Fit", 4, 1016, 4, 1020},
                                         LongCase{"BytesOf1013Padded", 4, 1013, 4, 1020},
                                         LongCase{"BytesOf1017Refused", 4, 1017, 0, 4 + 32},
                                         LongCase{"BytesOf4000Refused", 4, 4000, 0, 4 + 32},
                                         LongCase{"ErrorOf5000CutToOneFrame", 1, 5000, 0, 1020}),
                         [](const testing::TestParamInfo<LongCase>& info) {
                             return std::string(info.param.name);
                         });
