/*
 * Drives a ClientHandler session in-process against a simulated network board. Each command code
 * is sent with a hand-built payload, and the serialized reply is compared byte for byte with the
 * expected OK or error reply. The session, the DeviceList and a recording notifier share one
 * Observer registry, so tests can check log lines and AddDevice, RemoveDevice and AddActivity
 * calls, and can find the opened board by its registry number. A parameterized suite feeds
 * SetConfig payloads whose lengths are valid or lie. A second fixture runs the whole server
 * through TestHost and checks its printed output over a real client connection.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "core/ClientHandler.h"
#include "core/CommandCodes.h"
#include "core/KorvanteBase.h"
#include "core/Observer.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WireBytes.h"

namespace {

using WireBytes::Bytes;
using WireBytes::Concat;
using WireBytes::ConfigPayload;
using WireBytes::DoubleBytes;
using WireBytes::PutText;
using WireBytes::PutWord;
using WireBytes::Str;
using WireBytes::Word;

// Layout: the kind word 1, the address text padded to 16 bytes, then the command and data ports.
// The ports are read from the running simulator, so the board must be started before this is
// built.
Bytes OpenBoardPayload(const BoardSim& board) {
    Bytes payload;
    PutWord(payload, 1);
    PutText(payload, "127.0.0.1", 16);
    PutWord(payload, static_cast<uint32_t>(board.GetCommandPort()));
    PutWord(payload, static_cast<uint32_t>(board.GetDataPort()));
    return payload;
}

// This is the reply for a short, malformed or unknown command; many cases below compare against
// it.
const Bytes kInvalid = TestHost::ErrorReply("Invalid Command given.");

// A client session driven in-process, command by command.
class DeviceCommandsTest : public ::testing::Test {
protected:
    // The board is started before the session exists. The session gets no client list (an empty
    // weak_ptr) and session number 0, and shares this fixture's device list and registry.
    void SetUp() override {
        ASSERT_TRUE(m_board.Start());
        m_session = std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, &m_devices,
                                                    &m_registry);
    }

    // Dispatch handles the command synchronously, so the reply can be read right after it and
    // turned into bytes for comparison with WireBytes payloads.
    Bytes Command(uint16_t code, const Bytes& payload = {}) {
        m_session->Dispatch(code, Str(payload));
        std::string reply = m_session->GetReply().Serialize();
        return Bytes(reply.begin(), reply.end());
    }

    // The board handler the session opened: the registry numbers devices from 1, and the device
    // list's own USB handlers come first.
    std::shared_ptr<DeviceHandler> Board() {
        // Numbers 1 to 15 are scanned and the first network-kind device is returned; null means no
        // board is registered, which some tests assert.
        for (uint32_t number = 1; number < 16; ++number) {
            auto device = m_registry.FindDevice(number);
            if (device && device->GetType() == KorvantePublic::DeviceHandlerBase::kNetworkDevice) {
                return device;
            }
        }
        return nullptr;
    }

    RecordingNotifier m_notifier;
    // Members are built in declaration order: the registry takes the notifier's address and the
    // device list takes the registry's, so each comes after what it points to. The session is
    // declared last, so it is destroyed first, before the list and registry it uses.
    Observer m_registry{&m_notifier};
    DeviceList m_devices{&m_registry};
    BoardSim m_board;
    std::shared_ptr<ClientHandler> m_session;
};

TEST_F(DeviceCommandsTest, OpenBoard_PushesSettingsAndPendingConfiguration) {
    // The multiplier and the config set before any board is open are kept and pushed to the board
    // when it opens.
    EXPECT_EQ(Command(ServerCommand::kSetMult, Word(64)), TestHost::OkReply());
    EXPECT_EQ(
        Command(ServerCommand::kSetConfig, ConfigPayload(ConfigWireType::kText, "Antenna",
                                                         {'r', 'a', 'd', 'a', 'r', ' ', ' '})),
        TestHost::OkReply());
    EXPECT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(m_board)), TestHost::OkReply());
    auto device = Board();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), 2);
    EXPECT_EQ(device->GetLiveAccess().GetMult(), 64u);
    ConfigData value;
    ASSERT_TRUE(device->GetConfig("Antenna", value));
    // The value was sent as "radar" followed by two spaces and is stored without the trailing
    // spaces.
    EXPECT_EQ(value.data, "radar");
    const std::string port = std::to_string(m_board.GetCommandPort());
    const std::string data = std::to_string(m_board.GetDataPort());
    auto logs = m_notifier.Texts("AddLogMessage");
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "Open Halbrin2 127.0.0.1 [" + port + ", " + data + "]."),
              logs.end());
    // Reported to the front end once (besides the device list's own USB handlers).
    const auto added = m_notifier.CallsOf("AddDevice");
    // Only AddDevice calls whose first number is this board's key are counted, because the device
    // list's own USB handlers are reported too.
    EXPECT_EQ(std::count_if(added.begin(), added.end(),
                            [&](const RecordingNotifier::Call& call) {
                                return call.Number(0) == device->GetKey();
                            }),
              1);
    // The device entry below the session, with the board's UID.
    auto activities = m_notifier.CallsOf("AddActivity");
    ASSERT_FALSE(activities.empty());
    EXPECT_EQ(activities.back().Arg(2), "Device 0 (123456789ABCDEF0)");
    // Settings given while the board is current reach it at once.
    EXPECT_EQ(Command(ServerCommand::kSetMult, Word(8)), TestHost::OkReply());
    EXPECT_EQ(device->GetLiveAccess().GetMult(), 8u);
}

TEST_F(DeviceCommandsTest, OpenBoard_RefusedConnectionIsAnError) {
    // The port is read before Stop. Both ports then point at a closed listener, so the connect is
    // refused; the handler made for the open is removed again (one RemoveDevice) and leaves no
    // board behind.
    const int port = m_board.GetCommandPort();
    m_board.Stop();
    Bytes payload;
    PutWord(payload, 1);
    PutText(payload, "127.0.0.1", 16);
    PutWord(payload, static_cast<uint32_t>(port));
    PutWord(payload, static_cast<uint32_t>(port));
    EXPECT_EQ(Command(ServerCommand::kOpenByType, payload),
              TestHost::ErrorReply("Device open failed! Connection failed."));
    EXPECT_FALSE(Board());
    EXPECT_EQ(m_notifier.Count("RemoveDevice"), 1u);
}

TEST_F(DeviceCommandsTest, OpenByType_ShortOrUnknownIsInvalidAndUsbFindsNoDevice) {
    // A single word is too short to hold a kind and its arguments, and kind 7 is not a known kind,
    // so both are invalid. Kinds 0 and 2 are understood but find no device, and the log shows
    // which kind was tried, with the Plimsel UID printed as 16 hex digits, high word first.
    EXPECT_EQ(Command(ServerCommand::kOpenByType, Word(1)), kInvalid);
    Bytes unknown = Word(7);
    PutWord(unknown, 0);
    EXPECT_EQ(Command(ServerCommand::kOpenByType, unknown), kInvalid);
    Bytes usb = Word(0);
    PutWord(usb, 1);
    EXPECT_EQ(Command(ServerCommand::kOpenByType, usb),
              TestHost::ErrorReply("Device open failed!"));
    Bytes plimsel = Word(2);
    PutWord(plimsel, 0);
    PutWord(plimsel, 0x0000ABCD);
    PutWord(plimsel, 0x00000001);
    EXPECT_EQ(Command(ServerCommand::kOpenByType, plimsel),
              TestHost::ErrorReply("Device open failed!"));
    auto logs = m_notifier.Texts("AddLogMessage");
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Open Gantrel."), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Open Plimsel (0000ABCD00000001)."), logs.end());
}

// One SetConfig payload with the expected reply and, when it is accepted, the name and ConfigData
// type it must be stored under.
struct ConfigCase {
    const char* name;
    uint16_t code;
    Bytes payload;
    bool ok;
    const char* key;      // stored under this name when ok
    int32_t type;         // its ConfigData type
    const char* logLine;  // expected log line, or null
};

// This gives gtest the case name to print in failure messages instead of raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class SetConfigTest : public DeviceCommandsTest,
                      public ::testing::WithParamInterface<ConfigCase> {};

// The board is opened first, so an accepted config has a device to land on and can be read back by
// name and type.
TEST_P(SetConfigTest, ChecksEveryLengthAndStoresTypedValues) {
    ASSERT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(m_board)), TestHost::OkReply());
    const ConfigCase& c = GetParam();
    EXPECT_EQ(Command(c.code, c.payload), c.ok ? TestHost::OkReply() : kInvalid);
    if (c.ok) {
        ConfigData value;
        ASSERT_TRUE(Board()->GetConfig(c.key, value));
        EXPECT_EQ(value.type, c.type);
    }
    if (c.logLine != nullptr) {
        auto logs = m_notifier.Texts("AddLogMessage");
        EXPECT_NE(std::find(logs.begin(), logs.end(), c.logLine), logs.end()) << c.logLine;
    }
}

// The stored types are 1 int, 2 text, 3 double, 4 int array and 5 double array. The cases where a
// count or length lies must be refused: a count of 0x40000001 ints times 4 bytes wraps to exactly
// the 4 bytes present in 32-bit arithmetic, and a name length of 0xFFFFFFF0 far exceeds the one
// word that follows. The device-command cases start with a device word 0, and "DeviceOlderText"
// uses the untyped name-length, name, value layout, which is stored as text.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SetConfigTest,
    ::testing::Values(
        ConfigCase{"Integer", ServerCommand::kSetConfig,
                   ConfigPayload(ConfigWireType::kInt, "N", Word(64)), true, "N", 1,
                   "Set Config N [64]."},
        ConfigCase{"LeadingDeviceZero", ServerCommand::kSetConfig,
                   Concat(Word(0), ConfigPayload(ConfigWireType::kInt, "N", Word(8))), true, "N", 1,
                   "Set Config N [8]."},
        ConfigCase{"Double", ServerCommand::kSetConfig,
                   ConfigPayload(ConfigWireType::kDouble, "fs", DoubleBytes(2.5)), true, "fs", 3,
                   "Set Config fs [2.500000]."},
        ConfigCase{"IntArray", ServerCommand::kSetConfig,
                   ConfigPayload(ConfigWireType::kIntArray, "Idx",
                                 Concat(Word(2), Concat(Word(5), Word(6)))),
                   true, "Idx", 4, "Set Config Idx."},
        ConfigCase{
            "DoubleArray", ServerCommand::kSetConfig,
            ConfigPayload(ConfigWireType::kDoubleArray, "CalRe", Concat(Word(1), DoubleBytes(1.0))),
            true, "CalRe", 5, "Set Config CalRe."},
        ConfigCase{"ShortInteger", ServerCommand::kSetConfig,
                   ConfigPayload(ConfigWireType::kInt, "N", {1, 2, 3}), false, "", 0, nullptr},
        ConfigCase{
            "ArrayCountLies", ServerCommand::kSetConfig,
            ConfigPayload(ConfigWireType::kIntArray, "Idx", Concat(Word(0x40000001), Word(5))),
            false, "", 0, nullptr},
        ConfigCase{
            "DoubleCountLies", ServerCommand::kSetConfig,
            ConfigPayload(ConfigWireType::kDoubleArray, "CalRe", Concat(Word(2), DoubleBytes(1.0))),
            false, "", 0, nullptr},
        ConfigCase{"NameLengthLies", ServerCommand::kSetConfig,
                   Concat(Concat(Word(1), Word(0xFFFFFFF0)), Word(7)), false, "", 0, nullptr},
        ConfigCase{"UnknownWireType", ServerCommand::kSetConfig,
                   ConfigPayload(static_cast<ConfigWireType>(5), "X", Word(1)), false, "", 0,
                   nullptr},
        ConfigCase{"TooShort", ServerCommand::kSetConfig, Concat(Word(1), Word(1)), false, "", 0,
                   nullptr},
        ConfigCase{
            "DeviceTyped", DeviceCommand::kSetConfig,
            Concat(Word(0), ConfigPayload(ConfigWireType::kDouble, "fStrt", DoubleBytes(7.7e10))),
            true, "fStrt", 3, "Set Config fStrt."},
        ConfigCase{"DeviceOlderText", DeviceCommand::kSetConfig,
                   Concat(Word(0), Concat(Concat(Word(4), Bytes{'N', 'a', 'm', 'e'}),
                                          Bytes{'v', 'a', 'l', ' '})),
                   true, "Name", 2, "Set Config Name."},
        ConfigCase{"DeviceTypedShort", DeviceCommand::kSetConfig,
                   Concat(Word(0), ConfigPayload(ConfigWireType::kInt, "N", {9})), false, "", 0,
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Before a board is open, device commands get "Device not set." and the deprecated reset is named
// as such. After a board opens, an unknown device number, a timeout command missing its value
// word, a USB-only setting and a Plimsel open each get their own error, and a server-level close
// closes the board but leaves it in the registry.
TEST_F(DeviceCommandsTest, CommandsWithoutTheirDeviceAreRefusedAndCloseClosesTheBoard) {
    EXPECT_EQ(Command(ServerCommand::kCloseDevice), TestHost::ErrorReply("Device not set."));
    EXPECT_EQ(Command(DeviceCommand::kOpenDevice, Word(0)),
              TestHost::ErrorReply("Device not set."));
    EXPECT_EQ(Command(DeviceCommand::kSetConfig,
                      Concat(Word(0), ConfigPayload(ConfigWireType::kInt, "N", Word(1)))),
              TestHost::ErrorReply("Invalid device given."));
    EXPECT_EQ(Command(DeviceCommand::kResetDevice),
              TestHost::ErrorReply("Deprecated Command given."));
    EXPECT_EQ(Command(0x6124), kInvalid);
    ASSERT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(m_board)), TestHost::OkReply());
    EXPECT_EQ(Command(DeviceCommand::kCloseDevice, Word(77)),
              TestHost::ErrorReply("Invalid device given."));
    EXPECT_EQ(Command(DeviceCommand::kSetUsbConfigTimeout, Word(0)), kInvalid);
    EXPECT_EQ(Command(DeviceCommand::kSetUsbConfigTimeout, Concat(Word(0), Word(100))),
              TestHost::ErrorReply("No USB device selected."));
    EXPECT_EQ(Command(DeviceCommand::kOpenDevice, Concat(Word(0x00019005), Word(0))),
              TestHost::ErrorReply("No Plimsel set."));
    EXPECT_EQ(Command(ServerCommand::kCloseDevice), TestHost::OkReply());
    EXPECT_FALSE(Board()->IsOpen());
    auto logs = m_notifier.Texts("AddLogMessage");
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Close Device."), logs.end());
}

TEST_F(DeviceCommandsTest, PassThrough_BoardReplyUnchangedAndFaultsAreErrors) {
    // Pass-through codes need an open board.
    EXPECT_EQ(Command(0x9005, Word(1)), TestHost::ErrorReply("Device not set."));
    ASSERT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(m_board)), TestHost::OkReply());
    const Bytes payload = Concat(Word(0x11223344), Word(0x55667788));
    // The frame the board receives is also the reply the client gets, so the board's answer is
    // passed back unchanged; the command code appears low byte first.
    Bytes frame = {0x05, 0x90, 0x03, 0x00};
    frame = Concat(frame, payload);
    EXPECT_EQ(Command(0x9005, payload), frame);
    EXPECT_EQ(m_board.GetCommands().back().bytes, frame);

    // An oversized reply and a connection closed mid-frame both become "Recv failed." and one
    // logged error each, after which the board still answers normally.
    m_board.SetCommandFault(BoardSim::CommandFault::OversizedReply);
    EXPECT_EQ(Command(0x9005, payload), TestHost::ErrorReply("Recv failed."));
    m_board.SetCommandFault(BoardSim::CommandFault::CloseMidFrame);
    EXPECT_EQ(Command(0x9005, payload), TestHost::ErrorReply("Recv failed."));
    // The board works again for the next command.
    EXPECT_EQ(Command(0x9005, payload), frame);
    auto errors = m_notifier.Texts("AddLogError");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Recv failed."), 2);

    // Once the board is stopped, the send itself fails.
    m_board.Stop();
    EXPECT_EQ(Command(0x9005, payload), TestHost::ErrorReply("Send error."));
}

// The first board runs a buffer: N and NrChn come from the simulator's settings, and WaitForFrame
// makes sure frames are flowing before a second board replaces it as current. Dropping the session
// must then release both the buffer and the first board without logging an error.
TEST_F(DeviceCommandsTest, SessionEnd_StopsTheBufferOfABoardNoLongerCurrent) {
    ASSERT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(m_board)), TestHost::OkReply());
    std::weak_ptr<DeviceHandler> first = Board();
    std::weak_ptr<BufferHandler> buffer;
    {
        auto device = first.lock();
        ASSERT_TRUE(device);
        device->SetConfig("N", ConfigData::Int(static_cast<int32_t>(m_board.GetSettings().n)));
        device->SetConfig("NrChn",
                          ConfigData::Int(static_cast<int32_t>(m_board.GetSettings().nrChn)));
        device->SetMult(m_board.GetSettings().mult);
        device->SetBufferSize(8);
        auto running = device->GetLiveAccess().CreateBuffer(false, false, false);
        ASSERT_TRUE(running);
        EXPECT_EQ(device->StartBuffer(0), "");
        ASSERT_TRUE(running->WaitForFrame(10000));
        buffer = running;
    }
    // A second board becomes current; only its running buffer keeps the first one alive.
    BoardSim second;
    ASSERT_TRUE(second.Start());
    ASSERT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(second)), TestHost::OkReply());
    EXPECT_EQ(m_notifier.Count("AddLogError"), 0u);
    EXPECT_FALSE(first.expired());
    m_session.reset();
    EXPECT_TRUE(buffer.expired());
    EXPECT_TRUE(first.expired());
}

TEST_F(DeviceCommandsTest, OpenBoard_SessionStopEndsTheConnect) {
    // The listener never completes the board's handshake, so the open blocks inside the connect
    // and has to run on its own thread.
    Loopback::FullListener silent;
    Bytes open;
    PutWord(open, 1);
    PutText(open, "127.0.0.1", 16);
    PutWord(open, static_cast<uint32_t>(silent.GetPort()));
    PutWord(open, static_cast<uint32_t>(silent.GetPort()));
    Bytes reply;
    std::thread client([&] { reply = Command(0x6103, open); });
    // The first log message is the "Open" line, which shows the connect has started before Stop is
    // called.
    ASSERT_TRUE(m_notifier.WaitForCount("AddLogMessage", 1));
    const auto start = std::chrono::steady_clock::now();
    m_session->Stop();
    client.join();
    // Ended by the stop, well before the connect bound would have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(SocketBase::kConnectTimeoutMs * 2 / 3));
    EXPECT_EQ(reply, TestHost::ErrorReply("Device open failed! Connection failed."));
}

// The firmware job is refused for a network board; a separate core object with its own notifier is
// enough to make that call.
TEST_F(DeviceCommandsTest, FlashDevice_NetworkBoardGetsNoJob) {
    ASSERT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(m_board)), TestHost::OkReply());
    RecordingNotifier notifier;
    auto core = CreateBase(&notifier);
    EXPECT_FALSE(core->FlashDevice(Board(), "first.s19", "second.s19"));
}

// The whole server with the board: a client opens, configures, passes commands, closes.
class ServerWithBoardTest : public ::testing::Test {
protected:
    // The client is closed before the host is stopped, and Stop is checked only if StartHost got
    // as far as starting the host.
    void TearDown() override {
        m_client.Close();
        if (m_started) {
            // A memory error found by the sanitizers ends the host with a failure.
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
    }

    // These sessions open no data port: the server's default series will do.
    void StartHost() {
        // The listen port is chosen free at run time and read back through GetListenPort for the
        // client.
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), 6000)) << m_host.Output();
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
    }

    bool WaitForOutput(const std::string& text) { return m_host.WaitForOutput(text); }
    Bytes Command(uint16_t code, const Bytes& payload = {}) {
        return m_client.Command(code, payload);
    }

    TestHost::Host m_host;
    TestHost::Client m_client;
    bool m_started = false;
};

// After an open, a valid config, a short config, a pass-through and a faulted pass-through, the
// host's printed log is checked for each step. Closing the client ends the session, and the board
// it owned is then removed.
TEST_F(ServerWithBoardTest, OpenConfigurePassThroughClose) {
    BoardSim board;
    ASSERT_TRUE(board.Start());
    StartHost();
    ASSERT_TRUE(WaitForOutput("Korvante State: Running."));

    EXPECT_EQ(Command(ServerCommand::kOpenByType, OpenBoardPayload(board)), TestHost::OkReply());
    EXPECT_EQ(
        Command(ServerCommand::kSetConfig, ConfigPayload(ConfigWireType::kInt, "N", Word(64))),
        TestHost::OkReply());
    EXPECT_EQ(
        Command(ServerCommand::kSetConfig, ConfigPayload(ConfigWireType::kInt, "N", {1, 2, 3})),
        kInvalid);
    const Bytes payload = Concat(Word(0xA1B2C3D4), Word(7));
    // For code 0x9007 the frame starts 0x07, 0x90: the code, low byte first, followed by the
    // payload.
    const Bytes frame = Concat({0x07, 0x90, 0x03, 0x00}, payload);
    EXPECT_EQ(Command(0x9007, payload), frame);
    board.SetCommandFault(BoardSim::CommandFault::OversizedReply);
    EXPECT_EQ(Command(0x9007, payload), TestHost::ErrorReply("Recv failed."));
    EXPECT_EQ(Command(ServerCommand::kCloseDevice), TestHost::OkReply());

    const std::string open = "AddLogMessage\tOpen Halbrin2 127.0.0.1 [" +
                             std::to_string(board.GetCommandPort()) + ", " +
                             std::to_string(board.GetDataPort()) + "].";
    EXPECT_TRUE(WaitForOutput(open));
    EXPECT_TRUE(WaitForOutput("\tDevice 0 (123456789ABCDEF0)\t2\t"));
    EXPECT_TRUE(WaitForOutput("AddLogMessage\tSet Config N [64]."));
    EXPECT_TRUE(WaitForOutput("AddLogError\tRecv failed."));
    EXPECT_TRUE(WaitForOutput("AddLogMessage\tClose Device."));
    // The session's end releases the board it owned.
    m_client.Close();
    EXPECT_TRUE(WaitForOutput("RemoveDevice\t"));
}

// A board that accepts the connection but never answers gives the same connection-failed reply and
// a logged error once the connect gives up.
TEST_F(ServerWithBoardTest, OpenBoardThatNeverAnswers_RepliesConnectionFailed) {
    Loopback::FullListener silent;
    StartHost();
    ASSERT_TRUE(WaitForOutput("Listening on"));
    Bytes open;
    PutWord(open, 1);
    PutText(open, "127.0.0.1", 16);
    PutWord(open, static_cast<uint32_t>(silent.GetPort()));
    PutWord(open, static_cast<uint32_t>(silent.GetPort()));
    EXPECT_EQ(Command(0x6103, open),
              TestHost::ErrorReply("Device open failed! Connection failed."));
    EXPECT_TRUE(WaitForOutput("AddLogError\tDevice open failed! Connection failed."));
}

}  // namespace
