#include "core/CommandCodes.h"
#include "core/Configurator.h"
#include "core/KorvanteBase.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WaitingPipe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace std::string_literals;

struct SettingsCase {
    const char* name;
    std::string file;
    std::string host;
    int port;
    int maxClients;
    bool autoStart;
    int dataPortStart;
    // What the log says was not taken or cannot be used, one line each.
    std::string refusal = "";
};

// The log line of a value of the file the server cannot start with.
std::string Unusable(int line, const std::string& named, const std::string& why) {
    return "Korvante.conf line " + std::to_string(line) + ": " + named + " " + why +
           "; the server cannot start with it.";
}

const std::string kNoNumber = "is not a decimal number";
const std::string kNoPort = "is not a port number (1 to 65535)";
const std::string kNoMax = "is not a number of clients the server serves (1 to 65535)";
const std::string kNoAddress = "is not an IPv4 address (a.b.c.d)";
const std::string kBroadcast = "is a broadcast address, to which no client can connect";
const std::string kMulticast = "is a multicast address, to which no client can connect";

std::string RefusedFirstDataPort(const std::string& named) {
    return "Korvante.conf line 5: " + named +
           " refused (the server takes 6000, 6100, 6200, 6300 or 6400); it uses 6000.";
}

const SettingsCase kSettingsCases[] = {
    {"AllSet", "IP: 10.0.0.9\nPort: 9000\nMax: 3\nAuto-Start: yes\nDataPort-Start: 6200\n",
     "10.0.0.9", 9000, 3, true, 6200},
    // What stored files rely on: a port of 1024 or less is 8000, an empty IP is the default.
    {"Substitutions", "IP: \nPort: 80\nMax: 3\nAuto-Start: Yes\nDataPort-Start: 6000\n",
     "127.0.0.1", 8000, 3, false, 6000},
    {"Port1024AndBelow", "IP: 10.0.0.2\nPort: 1024\n", "10.0.0.2", 8000, 5, false, 6000},
    {"NegativePort", "IP: 10.0.0.2\nPort: -5\n", "10.0.0.2", 8000, 5, false, 6000},
    {"OnlyTextAfterFirstBlankCounts", "IP: 10.0.0.2\nPort 9000\n", "10.0.0.2", 9000, 5, false,
     6000},
    {"EmptyFile", "", "127.0.0.1", 8000, 5, false, 6000},
    {"ShortFileKeepsDefaults", "IP: 192.168.1.20\nPort: 8001\nMax: 7\n", "192.168.1.20", 8001, 7,
     false, 6000},
    {"CrLfLineEnds",
     "IP: 10.1.1.1\r\nPort: 8002\r\nMax: 2\r\nAuto-Start: yes\r\nDataPort-Start: 6400\r\n",
     "10.1.1.1", 8002, 2, true, 6400},
    // Numbers are whole decimal values: anything else is named as written, and the other lines
    // are still taken.
    {"PortInHex", "IP: 10.0.0.2\nPort: 0x2384\nMax: 3\n", "10.0.0.2", 0, 3, false, 6000,
     Unusable(2, "Port \"0x2384\"", kNoNumber)},
    {"PortWithTrailingText", "IP: 10.0.0.2\nPort: 9100abc\n", "10.0.0.2", 0, 5, false, 6000,
     Unusable(2, "Port \"9100abc\"", kNoNumber)},
    {"PortWithBlankBefore", "IP: 10.0.0.2\nPort:  8003\n", "10.0.0.2", 0, 5, false, 6000,
     Unusable(2, "Port \" 8003\"", kNoNumber)},
    {"EmptyPort", "IP: 10.0.0.2\nPort: \nMax: 3\n", "10.0.0.2", 0, 3, false, 6000,
     Unusable(2, "Port \"\"", kNoNumber)},
    {"PortAboveTheLastPort", "IP: 127.0.0.1\nPort: 70000\n", "127.0.0.1", 70000, 5, false, 6000,
     Unusable(2, "Port \"70000\"", kNoPort)},
    {"PortPastEveryInt", "IP: 127.0.0.1\nPort: 99999999999999999999999\n", "127.0.0.1", 0, 5, false,
     6000, Unusable(2, "Port \"99999999999999999999999\"", kNoPort)},
    {"MaxZero", "IP: 127.0.0.1\nPort: 9000\nMax: 0\n", "127.0.0.1", 9000, 0, false, 6000,
     Unusable(3, "Max \"0\"", kNoMax)},
    {"MaxNegative", "IP: 127.0.0.1\nPort: 9000\nMax: -1\n", "127.0.0.1", 9000, -1, false, 6000,
     Unusable(3, "Max \"-1\"", kNoMax)},
    {"MaxWithSign", "IP: 127.0.0.1\nPort: 9000\nMax: +4\n", "127.0.0.1", 9000, 0, false, 6000,
     Unusable(3, "Max \"+4\"", kNoNumber)},
    {"MaxInHex", "IP: 127.0.0.1\nPort: 9000\nMax: 0x10\n", "127.0.0.1", 9000, 0, false, 6000,
     Unusable(3, "Max \"0x10\"", kNoNumber)},
    {"EmptyMaxLine", "IP: 10.0.0.2\nPort: 9000\n\n", "10.0.0.2", 9000, 0, false, 6000,
     Unusable(3, "Max \"\"", kNoNumber)},
    {"MaxAboveWhatTheServerServes", "IP: 127.0.0.1\nPort: 9000\nMax: 100000\n", "127.0.0.1", 9000,
     100000, false, 6000, Unusable(3, "Max \"100000\"", kNoMax)},
    {"MaxAtWhatTheServerServes", "IP: 127.0.0.1\nPort: 9000\nMax: 65535\n", "127.0.0.1", 9000,
     65535, false, 6000},
    // Addresses no client can connect to.
    {"HostNoIPv4Address", "IP: 999.1.1.1\nPort: 9000\n", "999.1.1.1", 9000, 5, false, 6000,
     Unusable(1, "IP \"999.1.1.1\"", kNoAddress)},
    {"BroadcastHost", "IP: 255.255.255.255\nPort: 9100\n", "255.255.255.255", 9100, 5, false, 6000,
     Unusable(1, "IP \"255.255.255.255\"", kBroadcast)},
    {"MulticastHost", "IP: 239.255.255.250\nPort: 9100\n", "239.255.255.250", 9100, 5, false, 6000,
     Unusable(1, "IP \"239.255.255.250\"", kMulticast)},
    // Whether a client can connect to an address of the loopback network only a connection
    // tells: the start tries it.
    {"LoopbackBroadcastHost", "IP: 127.255.255.255\nPort: 9100\n", "127.255.255.255", 9100, 5, false,
     6000},
    {"OnlyTheDataPortLine", "DataPort-Start: 6000\n", "6000", 8000, 5, false, 6000,
     Unusable(1, "IP \"6000\"", kNoAddress)},
    // Values are logged as one printable line, whatever bytes they hold.
    {"NulInAValue", "IP: 10.0.0.2\0x\nPort: 9000\n"s, "10.0.0.2\0x"s, 9000, 5, false, 6000,
     Unusable(1, "IP \"10.0.0.2\\x00x\"", kNoAddress)},
    {"BinaryBytes", "IP: \xff\xfe\x01\"\\\n"s, "\xff\xfe\x01\"\\", 8000, 5, false, 6000,
     Unusable(1, "IP \"\\xFF\\xFE\\x01\\\"\\\\\"", kNoAddress)},
    // A first data port the server does not take is named as written; 6000 is used.
    {"DataPortStartOfNoSeries",
     "IP: 10.0.0.2\nPort: 9000\nMax: 3\nAuto-Start: no\n"
     "DataPort-Start: 6150\n",
     "10.0.0.2", 9000, 3, false, 6000, RefusedFirstDataPort("DataPort-Start \"6150\"")},
    {"DataPortStartInHex",
     "IP: 10.0.0.2\nPort: 9000\nMax: 3\nAuto-Start: no\n"
     "DataPort-Start: 0x1900\n",
     "10.0.0.2", 9000, 3, false, 6000, RefusedFirstDataPort("DataPort-Start \"0x1900\"")},
    {"EveryUnusableLineIsNamed",
     "IP: ::1\nPort: 65536\nMax: 65536\nAuto-Start: no\nDataPort-Start: 6001\n", "::1", 65536,
     65536, false, 6000,
     Unusable(1, "IP \"::1\"", kNoAddress) + "\n" + Unusable(2, "Port \"65536\"", kNoPort) + "\n" +
         Unusable(3, "Max \"65536\"", kNoMax) + "\n" +
         RefusedFirstDataPort("DataPort-Start \"6001\"")},
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

// "{port}" in a text stands for the test's port.
std::string WithPort(std::string text, int port) {
    for (size_t at = text.find("{port}"); at != std::string::npos; at = text.find("{port}")) {
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerSettingsRead : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ServerSettingsRead, GivesTheValues) {
    const SettingsCase& c = GetParam();
    std::istringstream in(c.file);
    ServerSettings settings = ServerSettings::Read(in);
    EXPECT_EQ(settings.host, c.host);
    EXPECT_EQ(settings.port, c.port);
    EXPECT_EQ(settings.maxClients, c.maxClients);
    EXPECT_EQ(settings.autoStart, c.autoStart);
    EXPECT_EQ(settings.dataPortStart, c.dataPortStart);
    EXPECT_EQ(Joined(settings.refusals), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Files, ServerSettingsRead, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The facade reads and writes its settings in the working folder; each test gets its own.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-settings");
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_oldFolder;
    std::string m_folder;
    RecordingNotifier m_notifier;
};

TEST_F(SettingsFolder, MissingFileIsCreatedOnlyByAChange) {
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetIp(), "127.0.0.1");
    EXPECT_EQ(core->GetPort(), 8000);
    EXPECT_TRUE(core->SetServer("127.0.0.1", 8000, 5));
    EXPECT_FALSE(std::filesystem::exists("Korvante.conf"));
    EXPECT_TRUE(core->SetServer("127.0.0.1", 8123, 4));
    EXPECT_EQ(TestPaths::ReadWhole("Korvante.conf"),
              "IP: 127.0.0.1\nPort: 8123\nMax: 4\nAuto-Start: no\nDataPort-Start: 6000\n");
}

TEST_F(SettingsFolder, EverySetterRewritesTheWholeFile) {
    {
        std::ofstream out("Korvante.conf");
        out << "IP: 10.0.0.2\r\nPort: 9000\r\nMax: 3\r\nAuto-Start: no\r\nDataPort-Start: 6100\r\n";
    }
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetIp(), "10.0.0.2");
    EXPECT_EQ(core->GetDataPortStart(), 6100);
    core->SetAutoStart(false);  // unchanged: no write
    EXPECT_EQ(TestPaths::ReadWhole("Korvante.conf").find("\r\n") != std::string::npos, true);
    core->SetAutoStart(true);
    EXPECT_EQ(TestPaths::ReadWhole("Korvante.conf"),
              "IP: 10.0.0.2\nPort: 9000\nMax: 3\nAuto-Start: yes\nDataPort-Start: 6100\n");
    core->SetDataPortStart(6300);
    EXPECT_EQ(TestPaths::ReadWhole("Korvante.conf"),
              "IP: 10.0.0.2\nPort: 9000\nMax: 3\nAuto-Start: yes\nDataPort-Start: 6300\n");
    EXPECT_EQ(TestPaths::TemporariesOf("Korvante.conf"), std::vector<std::string>{});
}

TEST_F(SettingsFolder, ListenerThatCannotBindAnswersCreationFailed) {
    {
        std::ofstream out("Korvante.conf");
        out << "IP: 203.0.113.7\nPort: 8000\n";  // not an address of this machine
    }
    auto core = CreateBase(&m_notifier);
    bool ok = true;
    EXPECT_EQ(core->StartServer(ok), "Korvante State: Creation failed.");
    EXPECT_FALSE(ok);
    EXPECT_EQ(core->StopServer(), "Korvante not running.");
    core->SetFailureMessages("a", "b", "c", "d", "e");
    EXPECT_EQ(core->StartServer(ok), "Korvante c");
    EXPECT_EQ(core->StopServer(), "Korvante b");
}

// A value of the file the server cannot start with holds until the window changes it: the
// same value given again still fails the start, another one is used.
TEST_F(SettingsFolder, UnusableValueOfTheFileHoldsUntilItIsChanged) {
    const int port = Loopback::FreePort();
    std::ofstream("Korvante.conf") << "IP: 127.0.0.1\nPort: " << port << "abc\nMax: 4\n";
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetPort(), 0);
    const std::string why = "Korvante cannot start: Korvante.conf line 2: Port \"" +
                            std::to_string(port) + "abc\" is not a decimal number.";
    bool ok = true;
    EXPECT_TRUE(core->SetServer("127.0.0.1", 0, 4));
    EXPECT_EQ(core->StartServer(ok), "Korvante State: Creation failed.");
    EXPECT_FALSE(ok);
    const std::vector<std::string> errors = m_notifier.Texts("AddLogError");
    EXPECT_NE(std::find(errors.begin(), errors.end(), why), errors.end()) << Joined(errors);
    EXPECT_TRUE(core->SetServer("127.0.0.1", port, 4));
    EXPECT_EQ(core->StartServer(ok),
              "Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(ok);
    core->StopServer();
}

// Values the window gives that the server cannot listen with are named, in the start's log
// line, by the line of the file they are written to.
struct WindowValueCase {
    const char* name;
    std::string host;
    int port;  // 0: the test's free port
    int maxClients;
    std::string why;  // "{port}" stands for the test's port
};

void PrintTo(const WindowValueCase& c, std::ostream* os) {
    *os << c.name;
}

const WindowValueCase kWindowValueCases[] = {
    {"HostNoIPv4Address", "999.1.1.1", 0, 5,
     "Korvante.conf line 1: IP \"999.1.1.1\" is not an IPv4 address (a.b.c.d)."},
    {"PortAboveTheLastPort", "127.0.0.1", 70000, 5,
     "Korvante.conf line 2: Port \"70000\" is not a port number (1 to 65535)."},
    {"MaxZero", "127.0.0.1", 0, 0,
     "Korvante.conf line 3: Max \"0\" is not a number of clients the server serves (1 to "
     "65535)."},
    {"AddressOfNoInterfaceHere", "203.0.113.7", 0, 5,
     "Korvante.conf line 1: listening on 203.0.113.7:{port} failed (Cannot assign requested "
     "address)."},
    {"LoopbackBroadcastHost", "127.255.255.255", 0, 5,
     "Korvante.conf line 1: no client can connect to 127.255.255.255:{port} ("},
};

class WindowServerValues : public SettingsFolder,
                           public ::testing::WithParamInterface<WindowValueCase> {};

TEST_P(WindowServerValues, StartFailsNamingTheLine) {
    const WindowValueCase& c = GetParam();
    const int port = c.port != 0 ? c.port : Loopback::FreePort();
    auto core = CreateBase(&m_notifier);
    ASSERT_TRUE(core->SetServer(c.host, port, c.maxClients));
    bool ok = true;
    EXPECT_EQ(core->StartServer(ok), "Korvante State: Creation failed.");
    EXPECT_FALSE(ok);
    const std::string why = "Korvante cannot start: " + WithPort(c.why, port);
    const std::vector<std::string> errors = m_notifier.Texts("AddLogError");
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [&](const std::string& error) { return error.rfind(why, 0) == 0; }))
        << "log line: " << why << "\nlogged:\n"
        << Joined(errors);
    EXPECT_EQ(core->StopServer(), "Korvante not running.");
}

INSTANTIATE_TEST_SUITE_P(Values, WindowServerValues, ::testing::ValuesIn(kWindowValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings files are read only when they are regular files: one that is a pipe (or a device)
// is passed over as missing instead of holding the start.
TEST_F(SettingsFolder, SettingsFileThatIsAPipeIsNotWaitedOn) {
    for (const char* name :
         {"Korvante.conf", "KorvanteHdf.conf", "KorvanteExtension.conf", "Korvante.cmd"}) {
        SCOPED_TRACE(name);
        WaitingPipe pipe(name);
        ASSERT_TRUE(pipe.IsMade());
        auto core = CreateBase(&m_notifier);
        EXPECT_FALSE(pipe.WasWaitedOn()) << "the start opened the pipe " << name;
        EXPECT_EQ(core->GetIp(), "127.0.0.1");
        EXPECT_EQ(core->GetPort(), 8000);
    }
}

// A first data port the server does not take is said in its log, and the server runs on 6000.
TEST(ServerSettingsHost, RefusedDataPortStartIsLogged) {
    ::TestHost::Host host;
    const int port = Loopback::FreePort();
    ASSERT_TRUE(host.Start(port, 6050)) << host.Output();
    EXPECT_TRUE(
        host.WaitForOutput("AddLogError\tKorvante.conf line 5: DataPort-Start \"6050\" refused "
                           "(the server takes 6000, 6100, 6200, 6300 or 6400); it uses 6000.\n"))
        << host.Output();
    EXPECT_NE(host.Output().find(
                  "Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port) + "\n"),
              std::string::npos)
        << host.Output();
    EXPECT_EQ(host.Stop(), 0);
}

// Settings no listener can use: the server answers "Creation failed.", its log says why (and
// which line of the file holds the value), and nothing listens.
struct UnusableCase {
    const char* name;
    std::string settings;  // "{port}" stands for the listener port of the test
    std::vector<std::string> log;
    bool portInUse = false;  // another socket listens on the port
};

void PrintTo(const UnusableCase& c, std::ostream* os) {
    *os << c.name;
}

// The log lines of a value of the file the server cannot start with: one when it is read, one
// when the start fails.
std::vector<std::string> CannotStart(int line, const std::string& named, const std::string& why) {
    const std::string where = "Korvante.conf line " + std::to_string(line) + ": " + named + " ";
    return {"AddLogError\t" + where + why + "; the server cannot start with it.\n",
            "AddLogError\tKorvante cannot start: " + where + why + ".\n"};
}

const UnusableCase kUnusableCases[] = {
    {"MaxAboveWhatTheServerServes", "IP: 127.0.0.1\nPort: {port}\nMax: 100000\n",
     CannotStart(3, "Max \"100000\"", kNoMax)},
    {"MaxZero", "IP: 127.0.0.1\nPort: {port}\nMax: 0\n", CannotStart(3, "Max \"0\"", kNoMax)},
    {"PortWithTrailingText", "IP: 127.0.0.1\nPort: {port}abc\n",
     CannotStart(2, "Port \"{port}abc\"", kNoNumber)},
    {"HostOutOfRange", "IP: 999.1.1.1\nPort: {port}\n",
     CannotStart(1, "IP \"999.1.1.1\"", kNoAddress)},
    {"HostName", "IP: localhost\nPort: {port}\n", CannotStart(1, "IP \"localhost\"", kNoAddress)},
    {"IPv6Host", "IP: ::1\nPort: {port}\n", CannotStart(1, "IP \"::1\"", kNoAddress)},
    {"BroadcastHost", "IP: 255.255.255.255\nPort: {port}\n",
     CannotStart(1, "IP \"255.255.255.255\"", kBroadcast)},
    {"NulInTheHost", "IP: 127.0.0.1\0\nPort: {port}\n"s,
     CannotStart(1, "IP \"127.0.0.1\\x00\"", kNoAddress)},
    {"OnlyTheDataPortLine", "DataPort-Start: 6000\n", CannotStart(1, "IP \"6000\"", kNoAddress)},
    // Failures of listening itself name the line of the value they are about.
    {"AddressOfNoInterfaceHere",
     "IP: 203.0.113.7\nPort: {port}\n",
     {"AddLogError\tKorvante cannot start: Korvante.conf line 1: listening on "
      "203.0.113.7:{port} failed (Cannot assign requested address).\n"}},
    {"PortInUse",
     "IP: 127.0.0.1\nPort: {port}\n",
     {"AddLogError\tKorvante cannot start: Korvante.conf line 2: listening on 127.0.0.1:{port} "
      "failed (Address already in use).\n"},
     true},
    // Bound, but no client can connect to it.
    {"LoopbackBroadcastHost",
     "IP: 127.255.255.255\nPort: {port}\n",
     {"AddLogError\tKorvante cannot start: Korvante.conf line 1: no client can connect to "
      "127.255.255.255:{port} ("}},
};

// A socket of another program listening on 127.0.0.1:port.
class PortHolder {
public:
    explicit PortHolder(int port) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listening =
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 1) == 0;
    }
    ~PortHolder() { ::close(m_socket); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool IsListening() const { return m_listening; }

private:
    int m_socket = -1;
    bool m_listening = false;
};

class UnusableServerSettings : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableServerSettings, StartFailsAndTheLogSaysWhy) {
    const UnusableCase& c = GetParam();
    ::TestHost::Host host;
    const int port = Loopback::FreePort();
    std::unique_ptr<PortHolder> holder;
    if (c.portInUse) {
        holder = std::make_unique<PortHolder>(port);
        ASSERT_TRUE(holder->IsListening()) << port;
    }
    host.SetSettings(WithPort(c.settings, port));
    ASSERT_TRUE(host.Start(port, 6000)) << host.Output();
    EXPECT_NE(host.Output().find("Korvante State: Creation failed.\n"), std::string::npos)
        << host.Output();
    for (const std::string& line : c.log) {
        EXPECT_NE(host.Output().find(WithPort(line, port)), std::string::npos)
            << "log line: " << WithPort(line, port) << "\noutput:\n"
            << host.Output();
    }
    if (!c.portInUse) {
        ::TestHost::Client client;
        EXPECT_FALSE(client.Connect(port)) << "a listener on " << port;
    }
    EXPECT_EQ(host.Stop(), 1) << host.Output();  // the host ends by itself when it cannot start
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableServerSettings, ::testing::ValuesIn(kUnusableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest maximum the server takes still serves clients, and the state names the address
// the listener is bound to.
TEST(ServerSettingsHost, MostClientsTheServerServesIsServed) {
    ::TestHost::Host host;
    const int port = Loopback::FreePort();
    host.SetSettings("IP: 127.0.0.1\nPort: " + std::to_string(port) + "\nMax: 65535\n");
    ASSERT_TRUE(host.Start(port, 6000)) << host.Output();
    EXPECT_NE(host.Output().find(
                  "Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port) + "\n"),
              std::string::npos)
        << host.Output();
    ::TestHost::Client client;
    ASSERT_TRUE(client.Connect(port));
    EXPECT_FALSE(client.Command(ServerCommand::kGetVersion).empty()) << host.Output();
    client.Close();
    EXPECT_EQ(host.Stop(), 0) << host.Output();
}

// A line longer than the bound is not read: it and the lines after it count as missing.
TEST(ServerSettingsReadLong, LineLongerThanTheBoundEndsTheReading) {
    std::istringstream in("IP: 10.0.0.2\nPort: " + std::string(70000, '9') +
                          "\nMax: 3\nAuto-Start: yes\n");
    const ServerSettings settings = ServerSettings::Read(in);
    EXPECT_EQ(settings.host, "10.0.0.2");
    EXPECT_EQ(settings.port, 8000);
    EXPECT_EQ(settings.maxClients, 5);
    EXPECT_FALSE(settings.autoStart);
    EXPECT_EQ(Joined(settings.refusals),
              "Korvante.conf line 2 is longer than 65536 characters; it and the lines after it "
              "are not read.");
}

TEST_F(SettingsFolder, FacadeVersionAndLibraries) {
    auto core = CreateBase(&m_notifier);
    EXPECT_EQ(core->GetVersion(), "3.4.11");
    std::vector<std::string> libraries{"old"};
    core->GetUsedLibraries(libraries);
    EXPECT_EQ(libraries, (std::vector<std::string>{"FLIR Flycapture", "OPTRIS IRImager",
                                                   "Internal Computation"}));
}

}  // namespace
