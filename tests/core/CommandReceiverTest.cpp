/*
 * Tests CommandReceiver on the accepted end of a real loopback socket pair, with the test writing
 * raw bytes from the peer end. A header is four bytes, built as in Encode: code low byte, code
 * high byte, a word count that includes the header word, and a flag byte the reader accepts only
 * as zero. Table cases cover junk skipping, code ranges and framing. Single tests cover a
 * zero-word header, a header split across writes, Stop, peer close, ReadFrame, SendResponse and
 * BuildCommandFrame. Two timed random tests have a writer thread send long streams in random
 * pieces while an async reader parses them.
 */
#include "core/CommandReceiver.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A client session's reader on the accepted end of a real loopback connection.
class TestReceiver : public CommandReceiver {
public:
    // Size of the receiver's m_commandPending buffer. The arbitrary-bytes test compares it between
    // session ends to see whether reading still makes progress.
    std::size_t PendingSize() const { return m_commandPending.size(); }
};

struct Connection {
    // Attaches the server end with a zeroed address, makes it non-blocking and marks the receiver
    // connected, because ReadCommand reads nothing while not connected.
    Connection() {
        const Loopback::Pair pair = Loopback::MakePair();
        peer = pair.client;
        sockaddr_in address{};
        receiver.AttachConnection(pair.server, address);
        SocketBase::SetNonBlocking(pair.server);
        receiver.SetConnected(true);
    }
    // Only the peer end is closed here; the server end was handed to the receiver.
    ~Connection() { Loopback::Close(peer); }

    TestReceiver receiver;
    int peer = -1;
};

struct ReceivedCommand {
    uint16_t code;
    std::string payload;
    // Lets EXPECT_EQ compare whole command lists.
    bool operator==(const ReceivedCommand& other) const {
        return code == other.code && payload == other.payload;
    }
};

// Prints the code in hex and only the payload length, to keep failure output short.
std::ostream& operator<<(std::ostream& out, const ReceivedCommand& command) {
    return out << std::hex << command.code << "/" << std::dec << command.payload.size();
}

// Reads commands until the session would end (connected cleared).
std::vector<ReceivedCommand> ReadAll(TestReceiver& receiver, uint16_t* lastCode = nullptr) {
    std::vector<ReceivedCommand> commands;
    for (;;) {
        uint16_t code = 0;
        std::string payload = receiver.ReadCommand(code);
        // lastCode gets the code of every read, including the final one that ended the session.
        if (lastCode != nullptr) {
            *lastCode = code;
        }
        // This is checked after the read, so the read that ends the session adds nothing to the
        // list.
        if (!receiver.IsConnected()) {
            return commands;
        }
        commands.push_back({code, payload});
    }
}

struct FrameCase {
    const char* name;
    std::string stream;  // what the peer sends before it closes
    std::vector<ReceivedCommand> expected;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

// Worked cases: "00 61 02 00" is code 0x6100 with two words, so four payload bytes follow. In
// RejectedCodeThenHeaderInsideBuffer, code 0x8000 is refused and the scan finds the next header in
// the same bytes. In PayloadWithZerosIsNotRescanned, three words make an eight-byte payload that
// looks like a header but stays payload. In TruncatedPayloadEndsSession, only two of the eight
// bytes arrive before close.
const std::vector<FrameCase> kFrameCases = {
    {"JunkBeforeHeaderDropped",
     Loopback::Bytes("11 22 00 61 02 00 AA BB CC DD"),
     {{0x6100, Loopback::Bytes("AA BB CC DD")}}},
    {"EmptyPayload", Loopback::Bytes("00 61 01 00"), {{0x6100, ""}}},
    {"RejectedCodeThenHeaderInsideBuffer",
     Loopback::Bytes("00 80 01 00 00 61 01 00"),
     {{0x6100, ""}}},
    {"FlagByteNotZeroRejected", Loopback::Bytes("00 61 01 05"), {}},
    {"Code5FFFRejected", Loopback::Bytes("FF 5F 01 00"), {}},
    {"CodeA000Rejected", Loopback::Bytes("00 A0 01 00"), {}},
    {"Code7FFFAccepted", Loopback::Bytes("FF 7F 01 00"), {{0x7FFF, ""}}},
    {"Code9FFFAccepted", Loopback::Bytes("FF 9F 01 00"), {{0x9FFF, ""}}},
    {"Code6000Accepted", Loopback::Bytes("00 60 01 00"), {{0x6000, ""}}},
    {"Code8FFFRejected", Loopback::Bytes("FF 8F 01 00"), {}},
    {"TwoCommandsBackToBack",
     Loopback::Bytes("00 61 02 00 01 02 03 04 10 61 01 00"),
     {{0x6100, Loopback::Bytes("01 02 03 04")}, {0x6110, ""}}},
    {"PayloadWithZerosIsNotRescanned",
     Loopback::Bytes("01 61 03 00 00 61 01 00 00 00 00 00"),
     {{0x6101, Loopback::Bytes("00 61 01 00 00 00 00 00")}}},
    {"TruncatedPayloadEndsSession", Loopback::Bytes("00 61 03 00 01 02"), {}},
};

class CommandFrames : public testing::TestWithParam<FrameCase> {};

}  // namespace

// Closing the peer's write side gives the receiver an end of stream, which ends the session and so
// ends ReadAll.
TEST_P(CommandFrames, ReadsTheCommandsOfTheStream) {
    Connection connection;
    ASSERT_TRUE(Loopback::WriteAll(connection.peer, GetParam().stream));
    ::shutdown(connection.peer, SHUT_WR);
    EXPECT_EQ(ReadAll(connection.receiver), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandFrames, testing::ValuesIn(kFrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CommandReceiver, ZeroWordsHeaderEndsTheSession) {
    Connection connection;
    ASSERT_TRUE(Loopback::WriteAll(connection.peer, Loopback::Bytes("00 61 00 00 00 61 01 00")));
    uint16_t code = 0;
    // A word count of zero ends the session at once. The read returns an empty payload but still
    // reports the code, and the header behind it is never read.
    EXPECT_EQ(connection.receiver.ReadCommand(code), "");
    EXPECT_EQ(code, 0x6100);
    EXPECT_FALSE(connection.receiver.IsConnected());
    // Not connected: nothing more is read.
    EXPECT_EQ(connection.receiver.ReadCommand(code), "");
}

TEST(CommandReceiver, HeaderSplitAfterJunkIsStillFound) {
    // The header's code bytes arrive before its flag byte; they must survive the junk scan.
    Connection connection;
    // The reader runs on its own thread so it can block between the two writes.
    auto reader = std::async(std::launch::async, [&] { return ReadAll(connection.receiver); });
    ASSERT_TRUE(Loopback::WriteAll(connection.peer, Loopback::Bytes("AA 00 61 01")));
    // Only makes the split likely; the expected result is the same when both parts coalesce.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Loopback::WriteAll(connection.peer, Loopback::Bytes("00")));
    ::shutdown(connection.peer, SHUT_WR);
    // A bounded wait turns a hang into a failure instead of a stuck test run.
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reader.get(), (std::vector<ReceivedCommand>{{0x6100, ""}}));
}

TEST(CommandReceiver, StopEndsAWaitingRead) {
    Connection connection;
    auto reader = std::async(std::launch::async, [&] {
        uint16_t code = 0;
        return connection.receiver.ReadHeader(code);
    });
    // Stop may run before or after the read starts waiting; in both orders the test expects
    // kReadStopped.
    connection.receiver.Stop();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reader.get(), CommandReceiver::kReadStopped);
}

TEST(CommandReceiver, PeerCloseGivesZero) {
    Connection connection;
    ::shutdown(connection.peer, SHUT_WR);
    uint16_t code = 0;
    // A peer that closes without sending anything makes ReadHeader return 0.
    EXPECT_EQ(connection.receiver.ReadHeader(code), 0);
}

TEST(CommandReceiver, ReadFrameRebuildsTheFrame) {
    Connection connection;
    ASSERT_TRUE(Loopback::WriteAll(connection.peer, Loopback::Bytes("55 00 90 02 00 01 02 03 04")));
    uint8_t buffer[8] = {};
    uint64_t length = 0;
    // The junk byte 0x55 is skipped, and the buffer gets the frame including its header: two
    // words, so 4 + 4 = 8 bytes.
    ASSERT_TRUE(connection.receiver.ReadFrame(length, buffer, sizeof(buffer)));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8),
              Loopback::Bytes("00 90 02 00 01 02 03 04"));
}

TEST(CommandReceiver, ReadFrameRefusesAFrameLargerThanTheBuffer) {
    Connection connection;
    // 255 words claimed by the peer, then a small frame that must still be found.
    std::string stream = Loopback::Bytes("00 90 FF 00") + std::string(1016, '\x01');
    stream += Loopback::Bytes("01 90 01 00");
    ASSERT_TRUE(Loopback::WriteAll(connection.peer, stream));
    uint8_t buffer[128 + 1] = {};
    buffer[128] = 0x5A;  // guard byte behind the capacity
    uint64_t length = 7;
    // The frame is refused for a 128-byte buffer: length goes from 7 to 0, the guard byte after
    // the capacity is untouched, and the session stays open.
    EXPECT_FALSE(connection.receiver.ReadFrame(length, buffer, 128));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[128], 0x5A);
    EXPECT_TRUE(connection.receiver.IsConnected());
    // The next read gets past the refused frame's bytes to the small frame behind them.
    ASSERT_TRUE(connection.receiver.ReadFrame(length, buffer, 128));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), Loopback::Bytes("01 90 01 00"));
}

TEST(CommandReceiver, SendResponseWritesAllBytes) {
    Connection connection;
    // All four bytes must arrive, which the peer checks by reading exactly that many back.
    ASSERT_TRUE(connection.receiver.SendResponse(Loopback::Bytes("01 00 01 00")));
    char reply[4] = {};
    ASSERT_TRUE(Loopback::ReadExactly(connection.peer, reply, 4));
    EXPECT_EQ(std::string(reply, 4), Loopback::Bytes("01 00 01 00"));
}

struct BuildCase {
    const char* name;
    uint8_t flag;
    uint16_t code;
    uint8_t words;
    // Capacity of the output buffer passed to BuildCommandFrame.
    int size;
    // Bytes written, or 0 when the frame is refused.
    uint32_t result;
    std::string header;
};

void PrintTo(const BuildCase& c, std::ostream* out) {
    *out << c.name;
}

class BuildFrame : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildFrame, WritesHeaderAndPayloadOrNothing) {
    const BuildCase& c = GetParam();
    // Payload bytes are numbered from 1, so a shifted or missing byte shows up.
    std::vector<uint8_t> payload(4u * c.words);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(i + 1);
    }
    // Four 0xEE bytes past the capacity catch any write beyond it.
    std::vector<uint8_t> output(static_cast<std::size_t>(c.size) + 4, 0xEE);
    EXPECT_EQ(BuildCommandFrame(c.flag, c.code, payload.data(), c.words, output.data(), c.size),
              c.result);
    if (c.result == 0) {
        // On refusal nothing at all may be written, not even the header.
        EXPECT_EQ(output, std::vector<uint8_t>(output.size(), 0xEE));
        return;
    }
    EXPECT_EQ(std::string(output.begin(), output.begin() + 4), c.header);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), output.begin() + 4));
    // The byte just after the reported frame size must be untouched.
    EXPECT_EQ(output[c.result], 0xEE);
}

// Worked cases: FlagComesLast has two payload words, so the words byte is 3, the frame is 4 + 8 =
// 12 bytes, and flag 1 is the fourth byte. One byte less of capacity gives 0. LargestFrame's 254
// payload words give a words byte of 0xFF and 1020 bytes. 255 payload words would need a count of
// 256, which does not fit in the byte, so that frame is refused although 2000 bytes are free.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildFrame,
    testing::Values(
        BuildCase{"FlagComesLast", 1, 0x6123, 2, 12, 12, Loopback::Bytes("23 61 03 01")},
        BuildCase{"OneByteShort", 1, 0x6123, 2, 11, 0, ""},
        BuildCase{"HeaderOnly", 0, 0x8FF0, 0, 4, 4, Loopback::Bytes("F0 8F 01 00")},
        BuildCase{"LargestFrame", 0, 0x8FF4, 254, 1020, 1020, Loopback::Bytes("F4 8F FF 00")},
        BuildCase{"WordsByteWouldWrap", 0, 0x8FF4, 255, 2000, 0, ""}),
    [](const testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

namespace {

// Commands whose bytes hold no zero except the flag byte of each header, so junk without zero
// bytes between them can never form or hide a header: the reader must find exactly these.
std::vector<ReceivedCommand> RandomCommands(std::mt19937& random, std::size_t count) {
    // Word counts 1 to 40 include the header word, so payloads are 0 to 156 bytes.
    std::uniform_int_distribution<int> word(1, 40);
    std::uniform_int_distribution<int> nonZero(1, 255);
    std::uniform_int_distribution<int> range(0, 1);
    std::vector<ReceivedCommand> commands;
    for (std::size_t i = 0; i < count; ++i) {
        ReceivedCommand command;
        uint16_t code = 0;
        // Codes come from 0x6000–0x7FFF or 0x9000–0x9FFF. The loop redraws any code with a zero
        // low byte, and the high byte is never zero in these ranges.
        do {
            code = static_cast<uint16_t>(range(random) ? 0x6000 + (random() % 0x2000)
                                                       : 0x9000 + (random() % 0x1000));
        } while ((code & 0xFF) == 0);
        command.code = code;
        const int words = word(random);
        for (int b = 0; b < 4 * (words - 1); ++b) {
            command.payload.push_back(static_cast<char>(nonZero(random)));
        }
        commands.push_back(command);
    }
    return commands;
}

std::string Encode(const ReceivedCommand& command) {
    std::string frame;
    frame.push_back(static_cast<char>(command.code & 0xFF));
    frame.push_back(static_cast<char>(command.code >> 8));
    // The word count includes the header word, matching the receiver's framing.
    frame.push_back(static_cast<char>(command.payload.size() / 4 + 1));
    frame.push_back('\0');
    return frame + command.payload;
}

// Sends the stream in random pieces, then closes for writing.
void SendInPieces(int socket, const std::string& stream, unsigned seed) {
    // Seeding from the round's seed makes the piece sizes reproducible along with the stream.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(1, 3000);
    std::size_t position = 0;
    while (position < stream.size()) {
        const std::size_t length = std::min(piece(random), stream.size() - position);
        // On a failed write the rest is dropped, but the write side is still shut so the reader is
        // not left waiting.
        if (!Loopback::WriteAll(socket, stream.data() + position, length)) {
            break;
        }
        position += length;
    }
    ::shutdown(socket, SHUT_WR);
}

// Each random test runs at least three rounds, then keeps going until this much time has passed.
constexpr auto kFuzzTime = std::chrono::milliseconds(1500);

}  // namespace

TEST(CommandReaderRandom, FindsEveryCommandBetweenJunk) {
    const auto end = std::chrono::steady_clock::now() + kFuzzTime;
    unsigned seed = 20260101;
    int rounds = 0;
    while (rounds < 3 || std::chrono::steady_clock::now() < end) {
        // A fresh seed each round, printed on failure, reproduces both the stream and its pieces.
        std::mt19937 random(++seed);
        const std::vector<ReceivedCommand> commands = RandomCommands(random, 300);
        std::uniform_int_distribution<int> junkLength(0, 12);
        std::uniform_int_distribution<int> nonZero(1, 255);
        std::string stream;
        for (const ReceivedCommand& command : commands) {
            // Up to twelve nonzero junk bytes go before each command.
            for (int j = junkLength(random); j > 0; --j) {
                stream.push_back(static_cast<char>(nonZero(random)));
            }
            stream += Encode(command);
        }
        Connection connection;
        // The writer thread and the async reader run at the same time, so the socket buffer never
        // has to hold the whole stream.
        std::thread writer(SendInPieces, connection.peer, stream, seed);
        auto reader = std::async(std::launch::async, [&] { return ReadAll(connection.receiver); });
        const bool finished =
            reader.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // Stop releases a hung reader before the writer is joined and the failure is asserted.
        if (!finished) {
            connection.receiver.Stop();
        }
        writer.join();
        ASSERT_TRUE(finished) << "seed " << seed;
        ASSERT_EQ(reader.get(), commands) << "seed " << seed;
        ++rounds;
    }
}

TEST(CommandReaderRandom, ArbitraryBytesGiveOnlyWellFormedCommands) {
    const auto end = std::chrono::steady_clock::now() + kFuzzTime;
    unsigned seed = 7000;
    int rounds = 0;
    while (rounds < 3 || std::chrono::steady_clock::now() < end) {
        std::mt19937 random(++seed);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string stream(200000, '\0');
        for (char& c : stream) {
            // Plenty of zeros and codes in range, so headers (and 0-word headers) are common.
            const int pick = byte(random);
            // pick below 64 gives zero (a quarter of bytes), 64 to 95 gives 0x61 (an eighth), and
            // the rest get a fresh random byte.
            c = static_cast<char>(pick < 64 ? 0 : (pick < 96 ? 0x61 : byte(random)));
        }
        Connection connection;
        std::thread writer(SendInPieces, connection.peer, stream, seed);
        // The session would end at a 0-word header; the reader goes on until the stream is
        // used up, so all of it passes through the reader.
        auto reader = std::async(std::launch::async, [&] {
            std::size_t accepted = 0;
            std::size_t lastPending = SIZE_MAX;
            for (;;) {
                uint16_t code = 0;
                const std::string payload = connection.receiver.ReadCommand(code);
                if (connection.receiver.IsConnected()) {
                    // Every accepted command needs an acceptable code, a whole number of words,
                    // and at most 1016 bytes, which is the payload of a 255-word frame.
                    EXPECT_TRUE(CommandReceiver::IsAcceptableCode(code));
                    EXPECT_EQ(payload.size() % 4, 0u);
                    EXPECT_LE(payload.size(), 1016u);
                    ++accepted;
                    // Any accepted command resets the progress check.
                    lastPending = SIZE_MAX;
                    continue;
                }
                char probe = 0;
                // recv returning 0 on a peek means the peer has closed and the socket holds no
                // more bytes.
                const bool drained = ::recv(connection.receiver.GetCommandSocket(), &probe, 1,
                                            MSG_PEEK | MSG_DONTWAIT) == 0;
                const std::size_t pending = connection.receiver.PendingSize();
                // Reading stops when the receiver is stopped, or when the socket is drained and a
                // second session end in a row leaves m_commandPending the same size.
                if (connection.receiver.IsStopped() || (drained && pending == lastPending)) {
                    return accepted;
                }
                lastPending = pending;
                // Reconnecting lets the reader carry on past the header that ended the session.
                connection.receiver.SetConnected(true);
            }
        });
        const bool finished =
            reader.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!finished) {
            connection.receiver.Stop();
        }
        writer.join();
        ASSERT_TRUE(finished) << "seed " << seed;
        // At least one command must be accepted from each random stream.
        EXPECT_GT(reader.get(), 0u) << "seed " << seed;
        ++rounds;
    }
}
