// The data-port commands of a client session, driven in-process: their replies and log lines,
// the session settings 0x6130 sets, and the sizes a client may not ask for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "core/ClientHandler.h"
#include "core/Observer.h"
#include "sim/BoardSim.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;
using TestHost::ErrorReply;
using TestHost::OkReply;
using TestHost::ValueReply;
using TestHost::Words;
using WireBytes::Word;

const Bytes kInvalid = ErrorReply("Invalid Command given.");

class PortCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test stops here if the simulator cannot start, because OpenBoard needs the
        // simulator's command and data ports.
        ASSERT_TRUE(m_board.Start());
        m_registry.GetPortManager().SetAddress("127.0.0.1");
        // A series found free at run time keeps parallel test programs from binding the same data
        // ports. The checks below accept any number of this series that lies a multiple of 10
        // above its start.
        m_dataPortStart = TestHost::FreeDataPortSeries();
        m_registry.GetPortManager().SetDataPortStart(static_cast<uint32_t>(m_dataPortStart));
        // The session gets an empty client list plus raw pointers to the device list and registry.
        // m_session is declared after them, so it is destroyed before the objects it points to.
        m_session = std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, &m_devices,
                                                    &m_registry);
    }

    // Dispatches one command in-process and returns the session's reply, serialized to bytes, so
    // that cases compare whole replies.
    Bytes Command(uint16_t code, const Bytes& payload = {}) {
        m_session->Dispatch(code, std::string(payload.begin(), payload.end()));
        const std::string reply = m_session->GetReply().Serialize();
        return Bytes(reply.begin(), reply.end());
    }

    // Makes the simulator the session's current device. Cases with withBoard false skip this step,
    // which is what produces the device-not-set and invalid-device refusals.
    void OpenBoard() {
        const Bytes open =
            TestHost::OpenBoardPayload(m_board.GetCommandPort(), m_board.GetDataPort());
        ASSERT_EQ(Command(0x6103, open), OkReply());
    }

    // Sets N and NrChn through 0x6105. The data port's frame then holds N * NrChn * mult * 2
    // bytes, as the reply checks below show.
    void SetGeometry(uint32_t n, uint32_t nrChn) {
        ASSERT_EQ(Command(0x6105, WireBytes::ConfigPayload(ConfigWireType::kInt, "N", Word(n))),
                  OkReply());
        ASSERT_EQ(
            Command(0x6105, WireBytes::ConfigPayload(ConfigWireType::kInt, "NrChn", Word(nrChn))),
            OkReply());
    }

    // Declaration order is initialization order: the registry takes the notifier's address and the
    // device list takes the registry's. These three must stay in this order and above m_session.
    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    DeviceList m_devices{&m_registry};
    BoardSim m_board;
    std::shared_ptr<ClientHandler> m_session;
    // Overwritten in SetUp with the first port of the free series.
    int m_dataPortStart = 6000;
};

// One command, its reply, and the log line it writes (op "" when none is checked).
struct TextCase {
    // Used as the test name suffix and printed by PrintTo.
    const char* name;
    bool withBoard;
    uint16_t code;
    Bytes payload;
    Bytes reply;
    // Name of the notifier call to search, e.g. "AddLogError". An empty string turns the check
    // into one that no log call happened at all.
    const char* logOp;
    const char* logText;
};

// Lets gtest name a failing case by its name instead of dumping its byte vectors.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class PortCommandTexts : public PortCommandsTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PortCommandTexts, ReplyAndLogLine) {
    const TextCase& c = GetParam();
    if (c.withBoard) {
        OpenBoard();
    }
    // Drops the lines OpenBoard logged, so only the command under test is seen.
    m_notifier.Clear();
    EXPECT_EQ(Command(c.code, c.payload), c.reply);
    // In the empty case only the three log calls are counted, so other notifier calls may still
    // occur.
    if (c.logOp[0] != '\0') {
        const auto texts = m_notifier.Texts(c.logOp);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.logText), texts.end())
            << c.logOp << " " << c.logText;
    } else {
        // Refused before anything was done: no log line at all.
        EXPECT_EQ(m_notifier.Count("AddLogMessage") + m_notifier.Count("AddLogHighlight") +
                      m_notifier.Count("AddLogError"),
                  0u);
    }
}

// Each of these texts serves as both the error reply and the AddLogError line of the cases that
// use it.
const char* const kInvalidDevice = "Invalid device given.";
const char* const kDeviceNotSet = "Device not set.";
const char* const kBadPackets = "Invalid number of packets given.";
const char* const kNotActive = "Data Port or File Creation not active.";

// Some cases are mixed. RestartWithoutPort replies kNotActive but also writes its highlight line.
// TimestampOn needs no board. 0x6144 replies OK with and without a current device. 0x6139, 0x613A
// and 0x614E get kInvalid.
INSTANTIATE_TEST_SUITE_P(
    Texts, PortCommandTexts,
    ::testing::Values(
        // Device-addressed block.
        TextCase{"OpenShortPayload", true, 0x6130, Words({0, 256, 16}), kInvalid, "", ""},
        TextCase{"OpenUnknownDevice", true, 0x6130, Words({77, 256, 16, 10}),
                 ErrorReply(kInvalidDevice), "AddLogError", kInvalidDevice},
        TextCase{"OpenWithoutCurrentDevice", false, 0x6130, Words({0, 256, 16, 10}),
                 ErrorReply(kInvalidDevice), "AddLogError", kInvalidDevice},
        TextCase{"NoDeviceNumber",
                 true,
                 0x6131,
                 {},
                 ErrorReply(kInvalidDevice),
                 "AddLogError",
                 kInvalidDevice},
        TextCase{"Close", true, 0x6131, Word(0), OkReply(), "AddLogHighlight", "Close Data Port."},
        TextCase{"QueryWithoutPort", true, 0x6132, Word(0), OkReply(), "", ""},
        TextCase{"QueryUnknownDevice", true, 0x6132, Word(5), ErrorReply(kInvalidDevice),
                 "AddLogError", kInvalidDevice},
        TextCase{"RestartShortPayload", true, 0x6136, Word(0), kInvalid, "", ""},
        TextCase{"RestartNoPackets", true, 0x6136, Words({0, 0}), ErrorReply(kBadPackets),
                 "AddLogError", kBadPackets},
        TextCase{"RestartWithoutPort", true, 0x6136, Words({0, 5}), ErrorReply(kNotActive),
                 "AddLogHighlight", "Restart USB Transfers."},
        TextCase{"TimestampOn", false, 0x6137, Word(1), OkReply(), "AddLogHighlight",
                 "Korvante: Append Timestamp? Yes."},
        TextCase{"TimestampOff", true, 0x6137, Word(0), OkReply(), "AddLogHighlight",
                 "Korvante: Append Timestamp? No."},
        TextCase{"TimestampShortPayload", true, 0x6137, {}, kInvalid, "", ""},
        TextCase{"VideoInfoWithoutStreams", true, 0x6138, Word(0), ValueReply(0), "AddLogMessage",
                 "Get Video Info."},
        TextCase{"NoCommand6139", true, 0x6139, Word(0), kInvalid, "", ""},
        TextCase{"NoCommand613A", true, 0x613A, Word(0), kInvalid, "", ""},
        // Current-device block.
        TextCase{"OpenPortWithoutDevice", false, 0x6140, Words({0, 10}), ErrorReply(kDeviceNotSet),
                 "AddLogError", kDeviceNotSet},
        TextCase{"OpenPortShortPayload", true, 0x6140, Word(0), kInvalid, "", ""},
        TextCase{"RestartWithoutDevice", false, 0x6141, Word(5), ErrorReply(kInvalidDevice),
                 "AddLogError", kInvalidDevice},
        TextCase{"RestartCurrentNoPackets", true, 0x6141, Word(0), ErrorReply(kBadPackets),
                 "AddLogError", kBadPackets},
        TextCase{"VideoInfoWithoutDevice",
                 false,
                 0x6142,
                 {},
                 ErrorReply(kDeviceNotSet),
                 "AddLogError",
                 kDeviceNotSet},
        TextCase{"VideoInfoCurrent",
                 true,
                 0x6142,
                 {},
                 ValueReply(0),
                 "AddLogMessage",
                 "Get Video Info."},
        TextCase{"CloseWithoutDevice",
                 false,
                 0x6143,
                 {},
                 ErrorReply(kDeviceNotSet),
                 "AddLogError",
                 kDeviceNotSet},
        TextCase{
            "CloseCurrent", true, 0x6143, {}, OkReply(), "AddLogHighlight", "Close Data Port."},
        TextCase{"QueryWithoutDevice", false, 0x6144, {}, OkReply(), "", ""},
        TextCase{"QueryCurrent", true, 0x6144, {}, OkReply(), "", ""},
        TextCase{"NoCommand614E", true, 0x614E, {}, kInvalid, "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(PortCommandsTest, OpenWithTwelveBytes_SetsKeepAliveOffAndUsbNrTx96) {
    OpenBoard();
    // Keep-alive and UsbNrTx are given values here that the 0x6130 open below then replaces.
    ASSERT_EQ(Command(0x610B, Word(1)), OkReply());    // keep-alive on
    ASSERT_EQ(Command(0x610A, Word(500)), OkReply());  // UsbNrTx 500
    SetGeometry(64, 2);
    // Payload words: device 0, buffer size 32, mult 4, and a last word of 10.
    const Bytes reply = Command(0x6130, Words({0, 32, 4, 10}));
    // A successful open is a 20-byte reply, read as 32-bit words at offsets 4, 8, 12 and 16.
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(TestHost::WordAt(reply, 4), static_cast<uint32_t>(m_dataPortStart));
    // Frame bytes are N * NrChn * mult * 2 = 64 * 2 * 4 * 2 = 1024. The mult comes from this
    // request.
    EXPECT_EQ(TestHost::WordAt(reply, 8), 64u * 2 * 4 * 2);
    EXPECT_EQ(TestHost::WordAt(reply, 12), 4u);
    EXPECT_EQ(TestHost::WordAt(reply, 16), 0u);
    EXPECT_FALSE(m_session->GetSettings().keepDataPortAlive);
    // The 500 set above is replaced by 96 and keep-alive ends up off, whatever the session held
    // before the open.
    EXPECT_EQ(m_session->GetSettings().usbNrTx, 96u);
    EXPECT_EQ(m_session->GetSettings().bufferSize, 32u);
    EXPECT_EQ(m_session->GetSettings().mult, 4u);
    // The open port is reported, and a second open is refused while it lives.
    EXPECT_EQ(m_notifier.Texts("AddLogHighlight").back(), "Open Data Port.");
    // While the port lives the query reports 1. After the port fails it gives a plain OK, as the
    // taken-port test checks.
    EXPECT_EQ(Command(0x6132, Word(0)), ValueReply(1));
    EXPECT_EQ(Command(0x6140, Words({0, 10})),
              ErrorReply("DataPort couldn't be opened. DataPort is still active."));
    // Closes through the current-device command, which reaches the port opened above by device
    // number.
    EXPECT_EQ(Command(0x6143), OkReply());
}

TEST_F(PortCommandsTest, VideoRequestedButNoCamera_LogsThatVideosCouldNotBeAdded) {
    OpenBoard();
    SetGeometry(64, 2);
    // Videos are requested but the simulator has no camera. The open below still succeeds, and
    // only an error line reports the missing videos.
    m_registry.GetHdfManager().SetDPVideo(true);
    const Bytes reply = Command(0x6140, Words({0, 10}));
    ASSERT_EQ(reply.size(), 20u);
    // Word 16 is 0 here, the same as in the open above that requested no videos.
    EXPECT_EQ(TestHost::WordAt(reply, 16), 0u);
    // Kind 0 of the current-device open is the raw data port, logged as such.
    EXPECT_EQ(m_notifier.Texts("AddLogHighlight").back(), "Open Data Port.");
    const auto errors = m_notifier.Texts("AddLogError");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Video(s) could not be added."),
              errors.end());
}

TEST_F(PortCommandsTest, PortNumberTakenByAnotherProgram_LeavesNoBufferRunning) {
    OpenBoard();
    SetGeometry(64, 2);
    // Something else listens on the first number of the series: the port cannot bind it.
    const int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_dataPortStart));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int reuse = 1;
    ::setsockopt(squatter, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    // The refusal comes after a buffer was started, so the test waits for that buffer's removal
    // rather than expecting no buffer at all.
    EXPECT_EQ(Command(0x6130, Words({0, 8, 4, 10})),
              ErrorReply("DataPort couldn't be opened. Creation of Raw Data Port failed."));
    // The buffer it had started is gone again, and the data-port query says finished.
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveBuffer", 1));
    EXPECT_EQ(Command(0x6132, Word(0)), OkReply());
    ::close(squatter);
    // With the squatter gone, the same request succeeds, which shows the failed attempt left
    // nothing holding a port.
    const Bytes reply = Command(0x6130, Words({0, 8, 4, 10}));
    ASSERT_EQ(reply.size(), 20u);
    // Test programs running beside this one may hold numbers of the series; any of them will do.
    const uint32_t port = TestHost::WordAt(reply, 4);
    EXPECT_GE(port, static_cast<uint32_t>(m_dataPortStart));
    EXPECT_LT(port, static_cast<uint32_t>(m_dataPortStart + 100));
    // Offsets 0, 10, …, 90 pass. For example, a start of 6000 admits 6000 through 6090 in steps of
    // 10.
    EXPECT_EQ((port - static_cast<uint32_t>(m_dataPortStart)) % 10, 0u);
}

// Sizes a client may ask for: refused before anything is taken or started.
struct SizeCase {
    const char* name;
    // Geometry plus the two 0x6130 words that together set the frame size and buffer size.
    uint32_t n, nrChn, bufferSize, mult;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class PortSizes : public PortCommandsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PortSizes, RefusedWithNothingStarted) {
    const SizeCase& c = GetParam();
    OpenBoard();
    SetGeometry(c.n, c.nrChn);
    m_notifier.Clear();
    // Every rejected size gets this same text, so the reply does not say which limit was hit.
    const std::string text = "DataPort couldn't be opened. Creation of Raw Data Port failed.";
    EXPECT_EQ(Command(0x6130, Words({0, c.bufferSize, c.mult, 10})), ErrorReply(text));
    // Exactly one error line and no AddBuffer: the sizes are refused before a buffer is made.
    EXPECT_EQ(m_notifier.Texts("AddLogError"), std::vector<std::string>{text});
    EXPECT_EQ(m_notifier.Count("AddBuffer"), 0u);
    // The board must not have received a data connection either.
    EXPECT_TRUE(m_board.GetDataConnections() == 0);
    // Nothing was kept: a sound request right after gets the first number of the series.
    SetGeometry(64, 2);
    // Geometry 64 x 2 with mult 4 gives a 1024-byte frame, and buffer size 8.
    const Bytes reply = Command(0x6130, Words({0, 8, 4, 10}));
    ASSERT_EQ(reply.size(), 20u);
    // Test programs running beside this one may hold numbers of the series; any of them will do.
    const uint32_t port = TestHost::WordAt(reply, 4);
    EXPECT_GE(port, static_cast<uint32_t>(m_dataPortStart));
    EXPECT_LT(port, static_cast<uint32_t>(m_dataPortStart + 100));
    EXPECT_EQ((port - static_cast<uint32_t>(m_dataPortStart)) % 10, 0u);
}

// By N * NrChn * mult * 2, RingBeyondLimit gives 4096 * 16 * 16 * 2 = 2,097,152 bytes per frame,
// which times buffer size 4096 is 8 GiB. FrameBeyondOneSend gives 65536 * 256 * 128 * 2 = 2^32
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PortSizes,
    ::testing::Values(SizeCase{"ZeroMult", 64, 2, 8, 0}, SizeCase{"ZeroBufferSize", 64, 2, 0, 4},
                      // 65536 * 65536 * 1 * 2 bytes: 0 in 32-bit arithmetic.
                      SizeCase{"FrameWrapsIn32Bits", 65536, 65536, 1, 1},
                      // A frame that cannot go out in one send.
                      SizeCase{"FrameBeyondOneSend", 65536, 256, 1, 128},
                      // 2^64 + 64 bytes.
                      SizeCase{"FrameWrapsIn64Bits", 160, 107367629, 1, 536903681},
                      SizeCase{"RingBeyondLimit", 4096, 16, 4096, 16}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

}  // namespace
