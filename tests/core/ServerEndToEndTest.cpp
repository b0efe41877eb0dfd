// The real core over loopback: a facade started from "Korvante.conf" in a temporary working
// folder on a free port, and plain TCP clients.
#include "core/CommandCodes.h"
#include "core/KorvanteBase.h"
#include "core/ThreadBase.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"
#include "support/WireText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// Default bound for every reply read. Tests that expect no reply pass a shorter wait so they do
// not stall for the full ten seconds.
constexpr milliseconds kReplyWait(10000);

// Counts this process's threads as the entries of /proc/self/task, one per thread, which ties the
// check to Linux. StopAndCheck compares the count with the one taken in Start.
size_t ThreadCount() {
    size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Each value becomes one byte, in order. For example, {1, 0, 1, 0} is the four-byte OK reply.
std::string ByteString(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// A command frame; the payload is padded with zero bytes to whole words, as clients send it.
std::string Frame(uint16_t code, std::string payload = "") {
    while (payload.size() % 4 != 0)
        payload += '\0';
    // For example, code 0x6108 with a 4-byte payload gives the header 08 61 02 00, because the
    // length counts the header word too.
    return ByteString({code & 0xFF, code >> 8, static_cast<int>(payload.size() / 4 + 1), 0}) +
           payload;
}

// The reply frame the server must send for a text or error reply.
std::string TextReply(int type, const std::string& text) {
    // Text is padded with blanks, unlike Frame's zero padding, and the fourth header byte is 4
    // only for type 0. For example, "Device not set." has 15 bytes, is padded to 16, and gives 00
    // 00 05 04, as in the client log test below.
    std::string padded = text;
    while (padded.size() % 4 != 0)
        padded += ' ';
    return ByteString({type, 0, static_cast<int>(padded.size() / 4 + 1), type == 0 ? 4 : 0}) +
           padded;
}

// Type 1, a length of one word and no body: the answer every successful setting command is
// expected to give.
const std::string kOkReply = ByteString({1, 0, 1, 0});

// Blocking loopback TCP client. The constructor connects at once and records the result, every
// read is bounded by poll against a deadline, and m_closed records when recv reported the peer
// closing or an error.
class TestClient {
public:
    explicit TestClient(int port) {
        // SOCK_CLOEXEC keeps this socket from being inherited by any process started while it is
        // open.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If socket() failed, m_socket is -1 and connect fails too, so IsConnected just reports
        // false.
        m_connected =
            ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool IsConnected() const { return m_connected; }
    void Close() {
        // Resetting to -1 makes Close idempotent, so an explicit Close followed by the destructor
        // closes the descriptor only once.
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
    }
    bool Send(const std::string& bytes) {
        // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising SIGPIPE
        // in the test process. A partial send counts as failure.
        return ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Exactly count bytes, or fewer when the wait ends or the peer closes.
    std::string Read(size_t count, milliseconds wait = kReplyWait) {
        std::string bytes;
        const auto end = Clock::now() + wait;
        while (bytes.size() < count) {
            // The time left is recomputed each round, so the whole read is bounded by wait, not
            // each poll separately.
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
            if (left.count() <= 0) break;
            pollfd fd{m_socket, POLLIN, 0};
            // A timeout or poll error ends the read without marking the connection closed; only
            // recv decides that.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            // Never asks for more than is still missing, so the bytes of a following frame stay in
            // the socket for the next call.
            ssize_t n = ::recv(m_socket, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            // recv returns 0 on an orderly close and -1 on error; both set m_closed, which
            // WaitClosed reports.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
    // One whole reply frame; empty when none arrives in time.
    std::string Reply(milliseconds wait = kReplyWait) {
        std::string header = Read(4, wait);
        if (header.size() < 4) return "";
        // The third header byte is the word count including the header. For example, 0x0C asks for
        // 44 more bytes. A short body is returned as it is, so a truncated reply fails the
        // comparison.
        const size_t words = static_cast<uint8_t>(header[2]);
        return header + Read(words * 4 - 4, wait);
    }
    std::string Command(uint16_t code, const std::string& payload = "") {
        // The send result is ignored; a failed send shows up as an empty reply.
        Send(Frame(code, payload));
        return Reply();
    }
    // True when the server closed the connection within the wait.
    bool WaitClosed(milliseconds wait = kReplyWait) {
        // Reads and discards up to 1 MiB until the wait ends or the peer closes. Only the close
        // makes it true, so leftover reply data does not.
        Read(1 << 20, wait);
        return m_closed;
    }

private:
    int m_socket = -1;
    bool m_connected = false;
    bool m_closed = false;
};

// Each test runs in its own temporary working folder with a free port. Start writes the config
// there and creates and starts the core, StopAndCheck stops it and checks the thread count, and
// TearDown releases the core before leaving and deleting the folder.
class Server : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-server");
        std::filesystem::current_path(m_folder);
        m_port = Loopback::FreePort();
    }
    void TearDown() override {
        // The core is released first, while the temporary folder still exists and is still the
        // working folder.
        m_core.reset();
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    void Start(int maxClients = 5) {
        // The config file is written into the working folder before CreateBase, and the start
        // message checked below must show its address and port.
        std::ofstream("Korvante.conf")
            << "IP: 127.0.0.1\nPort: " << m_port << "\nMax: " << maxClients
            << "\nAuto-Start: no\nDataPort-Start: 6000\n";
        m_core = CreateBase(&m_notifier);
        // The count is taken after CreateBase and before StartServer, so only threads from
        // starting the server onwards must be gone at StopAndCheck.
        m_threadsBefore = ThreadCount();
        bool ok = false;
        ASSERT_EQ(m_core->StartServer(ok),
                  "Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(m_port));
        ASSERT_TRUE(ok);
    }

    // Stops the server and checks that every thread it started has been joined.
    void StopAndCheck() {
        EXPECT_EQ(m_core->StopServer(), "Korvante State: Stopped.");
        // A joined thread can stay listed in /proc for a moment until the kernel reaps it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls every 5 ms for up to 5 s, then compares once more so a thread that is still left
        // fails with both counts printed.
        while (ThreadCount() != m_threadsBefore && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(ThreadCount(), m_threadsBefore);
    }

    bool WaitLog(const std::string& op, const std::string& text) {
        // Waits through the notifier for the given text under that operation. Most log checks in
        // this file go through this helper.
        return m_notifier.WaitForText(op, text, 0);
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    int m_port = 0;
    RecordingNotifier m_notifier;
    std::shared_ptr<KorvanteBase> m_core;
    size_t m_threadsBefore = 0;
};

TEST_F(Server, ClientSessionFromConnectToStop) {
    // Follows one session: the connection is seen as activity and one AddClient, garbage before a
    // frame is skipped, typical errors are answered with no device present, and closing logs the
    // disconnect and drops the activity before the stop.
    Start();
    TestClient client(m_port);
    ASSERT_TRUE(client.IsConnected());
    EXPECT_TRUE(m_notifier.WaitForText("AddActivity", "Client 127.0.0.1", 2));
    // The listener registers the client after its session thread has started.
    EXPECT_TRUE(m_notifier.WaitForCount("AddClient", 1));
    EXPECT_EQ(m_notifier.Count("AddClient"), 1u);

    // Junk before a command is skipped.
    client.Send(ByteString({0x11, 0x22, 0xFF}));
    std::string version = client.Command(ServerCommand::kGetVersion);
    // Type 2 and 12 words: the 43-byte version text padded to 44 bytes, plus the header word.
    EXPECT_EQ(version.substr(0, 4), ByteString({2, 0, 0x0C, 0}));
    EXPECT_EQ(version, TextReply(2, "Korvante Version: 3.4.11\nHDF5 support: yes\n"));
    EXPECT_TRUE(WaitLog("AddLogMessage", "Get Version."));

    EXPECT_EQ(client.Command(0x9000), TextReply(0, "Device not set."));
    // The unhandled code appears in the log as its hex digits, and the error text is logged
    // separately under AddLogError.
    EXPECT_TRUE(WaitLog("AddLogMessage", "9000"));
    EXPECT_TRUE(WaitLog("AddLogError", "Device not set."));
    EXPECT_EQ(client.Command(0x6170, WireText::Word(1)), TextReply(0, "Device not set."));
    EXPECT_EQ(client.Command(LegacyCommand::kSetDeviceType),
              TextReply(0, "Deprecated Command given."));
    EXPECT_TRUE(WaitLog("AddLogError", "Command is deprecated."));
    EXPECT_EQ(client.Command(ServerCommand::kListDevices), TextReply(2, "No device connected.\n"));
    EXPECT_EQ(client.Command(0x611D), TextReply(0, "Invalid Command given."));
    EXPECT_EQ(client.Command(DeviceCommand::kOpenDevice), TextReply(0, "Device not set."));

    client.Close();
    EXPECT_TRUE(WaitLog("AddLogMessage", "Disconnect Client"));
    EXPECT_TRUE(m_notifier.WaitForCount("RemoveActivity", 1));
    StopAndCheck();
}

TEST_F(Server, StopEndsConnectedSessions) {
    // With Max 2, only the two served clients are ever registered. The connection that finds no
    // slot never reaches AddClient, yet the stop must still leave no server thread behind.
    Start(2);
    TestClient first(m_port);
    TestClient second(m_port);
    ASSERT_FALSE(first.Command(ServerCommand::kGetVersion).empty());
    ASSERT_FALSE(second.Command(ServerCommand::kGetVersion).empty());
    TestClient waiting(m_port);  // no slot: waits in the backlog
    StopAndCheck();
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_EQ(m_notifier.Count("AddClient"), 2u);
}

TEST_F(Server, ThirdClientIsServedWhenASlotFrees) {
    Start(2);
    TestClient first(m_port);
    TestClient second(m_port);
    ASSERT_FALSE(first.Command(ServerCommand::kGetVersion).empty());
    ASSERT_FALSE(second.Command(ServerCommand::kGetVersion).empty());
    TestClient third(m_port);
    ASSERT_TRUE(third.IsConnected());
    third.Send(Frame(ServerCommand::kGetVersion));
    // No reply within 300 ms shows the third client is not served while both slots are taken.
    // Closing the first client frees a slot, and the already-sent command is then answered in
    // full.
    EXPECT_EQ(third.Reply(milliseconds(300)), "");
    first.Close();
    EXPECT_EQ(third.Reply(), TextReply(2, "Korvante Version: 3.4.11\nHDF5 support: yes\n"));
    EXPECT_EQ(second.Command(ServerCommand::kListDevices), TextReply(2, "No device connected.\n"));
    StopAndCheck();
}

TEST_F(Server, FrontEndDisconnectsAClient) {
    Start();
    TestClient client(m_port);
    ASSERT_FALSE(client.Command(ServerCommand::kGetVersion).empty());
    ASSERT_TRUE(m_notifier.WaitForCount("AddClient", 1));
    // The first argument of the AddClient call is the key DisconnectClient takes. With one client
    // connected, key + 1 matches none.
    const uint64_t key = m_notifier.CallsOf("AddClient")[0].Number(0);
    m_core->DisconnectClient(key + 1);  // unknown: nothing happens
    m_core->DisconnectClient(key);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(WaitLog("AddLogMessage", "Disconnect Client"));
    StopAndCheck();
}

// Before it says it runs, the server connects to its own address once: that connection is no
// client, and the first client is the only one.
TEST_F(Server, OwnAddressCheckIsNoClient) {
    // With Max 1, the single slot must go to the real client. Exactly one AddClient and one
    // disconnect line show that the self-connection was never counted as a client.
    Start(1);
    TestClient client(m_port);
    EXPECT_EQ(client.Command(ServerCommand::kGetVersion),
              TextReply(2, "Korvante Version: 3.4.11\nHDF5 support: yes\n"));
    client.Close();
    EXPECT_TRUE(WaitLog("AddLogMessage", "Disconnect Client"));
    StopAndCheck();
    EXPECT_EQ(m_notifier.Count("AddClient"), 1u);
    const std::vector<std::string> log = m_notifier.Texts("AddLogMessage");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Disconnect Client"), 1);
}

// One settings command: its payload, the reply and the log line it must give.
struct SettingCase {
    const char* name;
    uint16_t code;
    std::string payload;
    std::string reply;
    const char* logOp;
    const char* logText;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

// Sent with no device attached. Plain settings answer OK and log their value, while device-bound
// ones answer "No USB device selected.". The config timeout row still logs its value before
// refusing, whereas the data timeout row logs only the error.
const SettingCase kSettingCases[] = {
    {"ConfigTimeoutWithoutDevice", ServerCommand::kSetUsbConfigTimeout, WireText::Word(250),
     TextReply(0, "No USB device selected."), "AddLogMessage", "Set USB-Config-Timeout: 250 ms."},
    {"DataTimeoutWithoutDevice", ServerCommand::kSetUsbDataTimeout, WireText::Word(7),
     TextReply(0, "No USB device selected."), "AddLogError", "No USB device selected."},
    {"BufferSize", ServerCommand::kSetBufferSize, WireText::Word(512), kOkReply, "AddLogMessage",
     "Set Buffer Size: 512."},
    {"Mult", ServerCommand::kSetMult, WireText::Word(64), kOkReply, "AddLogMessage",
     "Set Mult: 64."},
    {"MultForced", ServerCommand::kSetMult, WireText::Word(64) + WireText::Word(1), kOkReply,
     "AddLogMessage", "Set Mult (forced): 64."},
    {"UsbNrTxTooSmall", ServerCommand::kSetUsbNrTx, WireText::Word(1),
     TextReply(0, "UsbNrTx is too small."), "AddLogError", "UsbNrTx is too small."},
    {"UsbNrTx", ServerCommand::kSetUsbNrTx, WireText::Word(2), kOkReply, "AddLogMessage",
     "Set UsbNrTx: 2."},
    {"KeepAlive", ServerCommand::kSetKeepDataPortAlive, WireText::Word(5), kOkReply,
     "AddLogHighlight", "Keep Data Port alive? Yes."},
    {"AppendTimestamp", ServerCommand::kSetAppendTimestamp, WireText::Word(0), kOkReply,
     "AddLogMessage", "Append timestamp to data? No."},
    {"ShortPayload", ServerCommand::kSetBufferSize, "", TextReply(0, "Invalid Command given."),
     nullptr, nullptr},
    {"AddVideo", LegacyCommand::kAddVideo, WireText::Word(3), kOkReply, "AddLogHighlight",
     "Korvante: AddVideo? Yes (Rate: 3)."},
    {"SetEndpoint", LegacyCommand::kSetEndpoint, "", TextReply(0, "Deprecated Command given."),
     "AddLogMessage", "Set Endpoint."},
};

// Reuses the Server fixture, so each row gets its own folder, port and server, and the thread
// check at the end.
class SettingCommand : public Server, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingCommand, RepliesAndLogs) {
    const SettingCase& c = GetParam();
    Start();
    TestClient client(m_port);
    EXPECT_EQ(client.Command(c.code, c.payload), c.reply);
    if (c.logOp) {
        EXPECT_TRUE(WaitLog(c.logOp, c.logText));
    }
    client.Close();
    StopAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Commands, SettingCommand, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Server, SetIndexRepeatsThePreviousReply) {
    // The SetIndex command answers with the reply of the command before it, here the UsbNrTx
    // error, and logs the word 0x10002 as index 2. Without a payload it is an invalid command.
    Start();
    TestClient client(m_port);
    EXPECT_EQ(client.Command(ServerCommand::kSetUsbNrTx, WireText::Word(1)),
              TextReply(0, "UsbNrTx is too small."));
    EXPECT_EQ(client.Command(LegacyCommand::kSetIndex, WireText::Word(0x10002)),
              TextReply(0, "UsbNrTx is too small."));
    EXPECT_TRUE(WaitLog("AddLogHighlight", "Set Index 2."));
    EXPECT_EQ(client.Command(LegacyCommand::kSetIndex), TextReply(0, "Invalid Command given."));
    client.Close();
    StopAndCheck();
}

std::string LogCommand(uint32_t level, const std::string& name) {
    // Log-file payload: the level word, the name-length word, then the name bytes. Frame pads the
    // name with zero bytes.
    return WireText::Word(level) + WireText::Word(static_cast<uint32_t>(name.size())) + name;
}

TEST_F(Server, ClientLogFileHoldsCommandsAndReplies) {
    // The name "session  " produces "session.txt", so trailing blanks are dropped and ".txt" is
    // added. Each later command is written as "Cmd:" with its hex code and payload bytes, and each
    // reply as "Response:" with its bytes in hex.
    Start();
    TestClient client(m_port);
    EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile, LogCommand(1, "session  ")), kOkReply);
    EXPECT_EQ(client.Command(ServerCommand::kSetBufferSize, ByteString({0xFF, 0, 0, 0})), kOkReply);
    EXPECT_EQ(client.Command(0x9000), TextReply(0, "Device not set."));
    client.Close();
    EXPECT_TRUE(WaitLog("AddLogMessage", "Disconnect Client"));
    // The reply to the command that opened the log is its first line.
    const std::string expected =
        "Response: 01 00 01 00 \n"
        "Cmd: 6108 ff 00 00 00 \n"
        "Response: 01 00 01 00 \n"
        "Cmd: 9000 \n"
        "Response: 00 00 05 04 44 65 76 69 63 65 20 6e 6f 74 20 73 65 74 2e 20 \n";
    // Read only after the disconnect has been logged, when the session has written every line.
    EXPECT_EQ(TestPaths::ReadWhole("session.txt"), expected);
    StopAndCheck();
}

// A log name that stands for no regular file of its own (a pipe, a link, a folder, a file with
// a second name) is refused at once: the session never waits on a pipe nor truncates another
// file through a link.
TEST_F(Server, ClientLogOfNoRegularFileIsRefusedAtOnce) {
    // Each entry is made before the start. The hard link gives "other" a second name, so
    // "hardlink.txt" is refused even though it is a regular file.
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    { std::ofstream("elsewhere") << "kept"; }
    std::filesystem::create_symlink("elsewhere", "link.txt");
    std::filesystem::create_directory("folder.txt");
    { std::ofstream("other") << "kept too"; }
    std::filesystem::create_hard_link("other", "hardlink.txt");
    Start();
    TestClient client(m_port);
    // Each name gets ".txt" appended, so these four hit the pipe, link, folder and hard link
    // prepared above.
    for (const char* name : {"pipe", "link", "folder", "hardlink"}) {
        EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile, LogCommand(2, name)),
                  TextReply(0, "Log file couldn't be created."))
            << name;
    }
    EXPECT_EQ(TestPaths::ReadWhole("elsewhere"), "kept");
    EXPECT_EQ(TestPaths::ReadWhole("other"), "kept too");
    EXPECT_TRUE(std::filesystem::is_fifo("pipe.txt"));
    // The session goes on, and a plain name still gets its log.
    EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile, LogCommand(1, "plain")), kOkReply);
    client.Close();
    EXPECT_TRUE(WaitLog("AddLogMessage", "Disconnect Client"));
    EXPECT_EQ(TestPaths::ReadWhole("plain.txt"), "Response: 01 00 01 00 \n");
    StopAndCheck();
}

TEST_F(Server, ClientLogFileNameMustBePlain) {
    // Names with a separator, dot names and a control byte are refused with their own error text,
    // and nothing is created outside the folder.
    Start();
    TestClient client(m_port);
    for (const char* name : {"../escape", "sub/dir", "..", ".", "bad\x01name"}) {
        EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile, LogCommand(2, name)),
                  TextReply(0, "Invalid log file name."))
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists("../escape.txt"));
    // An empty name or a length beyond the payload opens nothing and answers OK.
    EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile, LogCommand(2, "")), kOkReply);
    EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile,
                             WireText::Word(2) + WireText::Word(100) + "abcd"),
              kOkReply);
    EXPECT_EQ(client.Command(ServerCommand::kCreateLogFile, WireText::Word(2)), kOkReply);
    client.Close();
    StopAndCheck();
    // Only the config file is left, so neither the refused names nor the empty or oversized ones
    // created a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              1);  // only Korvante.conf
}

TEST_F(Server, HeaderThenDisconnectEndsOnlyThatSession) {
    // The rude client sends a header announcing five words but only one payload byte, then closes.
    // Its session must end, shown by RemoveActivity, while the steady client is still answered.
    Start();
    TestClient steady(m_port);
    ASSERT_FALSE(steady.Command(ServerCommand::kGetVersion).empty());
    {
        TestClient rude(m_port);
        rude.Send(ByteString({0x00, 0x61, 0x05, 0x00, 0x01}));
    }
    EXPECT_TRUE(m_notifier.WaitForCount("RemoveActivity", 1));
    EXPECT_EQ(steady.Command(ServerCommand::kListDevices), TextReply(2, "No device connected.\n"));
    steady.Close();
    StopAndCheck();
}

TEST_F(Server, JunkFloodDoesNotStopOthers) {
    // Seeded random junk alternates with all-0xFF rounds for 1.5 s. The steady client must get a
    // version header every round, and ASSERT stops at the first miss.
    Start();
    TestClient steady(m_port);
    TestClient flood(m_port);
    std::atomic<bool> done{false};
    // Replies to headers found by chance in the junk are read off so the server never blocks.
    std::thread drain([&] {
        // Without this reader, replies to accidental headers could fill the flood socket's buffers
        // and stall the server's writes to that client.
        while (!done)
            flood.Read(1 << 16, milliseconds(20));
    });
    std::mt19937 random(7);
    std::string junk(64 * 1024, '\0');
    const auto end = Clock::now() + milliseconds(1500);
    int rounds = 0;
    while (Clock::now() < end) {
        for (char& c : junk)
            c = static_cast<char>(rounds % 2 ? 0xFF : random() & 0xFF);
        flood.Send(junk);
        ASSERT_EQ(steady.Command(ServerCommand::kGetVersion).substr(0, 4),
                  ByteString({2, 0, 0x0C, 0}));
        ++rounds;
    }
    done = true;
    drain.join();
    flood.Close();
    steady.Close();
    StopAndCheck();
}

TEST_F(Server, ChurningClientsLeaveTheServerAnswering) {
    // 32 threads keep connecting and dropping, and a random half of their connections send a
    // version command. The steady client holds one of the five slots the whole time.
    Start(5);
    TestClient steady(m_port);
    ASSERT_FALSE(steady.Command(ServerCommand::kGetVersion).empty());
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> churners;
    for (int i = 0; i < 32; ++i) {
        churners.emplace_back([&, i] {
            std::mt19937 random(static_cast<unsigned>(i));
            while (!stop) {
                TestClient client(m_port);
                if (random() % 2 && !client.Command(ServerCommand::kGetVersion).empty()) ++served;
                // else: leave at once, perhaps before being accepted
            }
        });
    }
    const auto end = Clock::now() + milliseconds(2000);
    while (Clock::now() < end) {
        ASSERT_EQ(steady.Command(ServerCommand::kListDevices),
                  TextReply(2, "No device connected.\n"));
    }
    stop = true;
    for (auto& t : churners)
        t.join();
    // At least one churner must have been answered, which shows slots were freed and reused under
    // the churn.
    EXPECT_GT(served.load(), 0);
    steady.Close();
    StopAndCheck();
}

TEST_F(Server, StartTwiceAndRestart) {
    // A second start is refused and leaves ok untouched, and SetServer returns false while
    // running. After the stop, a stop reports not running. SetStateMessages then replaces the
    // words in the start and stop messages, and a restart on the same port serves again.
    Start();
    bool ok = false;
    EXPECT_EQ(m_core->StartServer(ok), "Korvante is already running...");
    EXPECT_FALSE(ok);  // left as the caller set it
    EXPECT_FALSE(m_core->SetServer("127.0.0.1", m_port + 1, 5));
    StopAndCheck();
    EXPECT_EQ(m_core->StopServer(), "Korvante not running.");
    m_core->SetStateMessages("Läuft.", "Angehalten.", "Ports:");
    EXPECT_EQ(m_core->StartServer(ok), "Korvante Läuft. 127.0.0.1:" + std::to_string(m_port));
    EXPECT_TRUE(ok);
    TestClient client(m_port);
    EXPECT_FALSE(client.Command(ServerCommand::kGetVersion).empty());
    EXPECT_EQ(m_core->StopServer(), "Korvante Angehalten.");
}

// The range of data ports other than 6000's follows the address, in the front end's words where
// it gave them.
TEST_F(Server, OtherDataPortRangeFollowsTheAddress) {
    // DataPort-Start 6200 is expected to appear as the range 6200 - 6299. Empty strings give the
    // default wording, and given words replace it. The address is empty again after the stop.
    std::ofstream("Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << m_port << "\nMax: 5\nAuto-Start: no\nDataPort-Start: 6200\n";
    const std::string endpoint = "127.0.0.1:" + std::to_string(m_port);
    const struct {
        const char* running;
        const char* range;
        std::string state;
    } texts[] = {
        {"", "",
         "Korvante State: Running. Listening on " + endpoint +
             " (Using DataPort-Range: 6200 - 6299)"},
        {"Läuft auf", "Datenports:",
         "Korvante Läuft auf " + endpoint + " (Datenports: 6200 - 6299)"},
    };
    for (const auto& text : texts) {
        m_core = CreateBase(&m_notifier);
        m_core->SetStateMessages(text.running, "Stopped.", text.range);
        bool ok = false;
        EXPECT_EQ(m_core->StartServer(ok), text.state);
        EXPECT_EQ(m_core->GetObserver().GetPortManager().GetAddress(), "127.0.0.1");
        EXPECT_EQ(m_core->GetObserver().GetPortManager().AllocDataPort(0), 6200u);
        EXPECT_EQ(m_core->StopServer(), "Korvante Stopped.");
        EXPECT_EQ(m_core->GetObserver().GetPortManager().GetAddress(), "");
        // Resetting destroys this core before the next round creates another. Assigning the new
        // one directly would create it while this one still exists.
        m_core = nullptr;
    }
}

TEST_F(Server, CommandTextsNameForwardedCommands) {
    // The command-text file maps a hex code to a name, and a CRLF line end is accepted. A known
    // code is logged as "name (code)", while an unknown one is logged as its upper-case hex
    // digits, such as "9ABC".
    std::ofstream("Korvante.cmd") << "9000 Get Board Version\r\n";
    Start();
    TestClient client(m_port);
    EXPECT_EQ(client.Command(0x9000), TextReply(0, "Device not set."));
    EXPECT_TRUE(WaitLog("AddLogMessage", "Get Board Version (9000)"));
    EXPECT_EQ(client.Command(0x9abc), TextReply(0, "Device not set."));
    EXPECT_TRUE(WaitLog("AddLogMessage", "9ABC"));
    client.Close();
    StopAndCheck();
}

}  // namespace
