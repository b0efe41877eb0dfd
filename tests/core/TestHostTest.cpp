// The test host program runs the real server and stops it cleanly on a signal.
#include "sim/BoardSim.h"
#include "support/HostProcess.h"
#include "support/Loopback.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The suite is parameterized over the signal number used to stop the host.
class TestHost : public ::testing::TestWithParam<int> {};

TEST_P(TestHost, ServesAClientAndStopsOnSignal) {
    const std::string folder = TestPaths::MakeTempDir("korvante-testhost");
    const int port = Loopback::FreePort();
    std::ofstream(folder + "/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port << "\nMax: 5\nAuto-Start: no\nDataPort-Start: 6000\n";
    HostProcess host(folder, {"--raw-reports"});
    ASSERT_TRUE(
        host.WaitForLine("Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port),
                         std::chrono::seconds(20)))
        << host.Text();

    // A raw socket is used so the test can send one hand-built frame without helpers.
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The version request is code 0x6100, low byte first, with a length of 1 word: the header
    // alone, no payload.
    const unsigned char version[] = {0x00, 0x61, 0x01, 0x00};
    ASSERT_EQ(::send(client, version, sizeof version, 0), 4);
    EXPECT_TRUE(host.WaitForLine("AddLogMessage\tGet Version.", std::chrono::seconds(20)))
        << host.Text();

    // The signal arrives while the client is still connected, so the output must show the server
    // disconnecting it before reporting Stopped.
    EXPECT_EQ(host.Signal(GetParam()), 0);
    ::close(client);
    EXPECT_NE(host.Text().find("AddLogMessage\tDisconnect Client\n"), std::string::npos);
    EXPECT_NE(host.Text().find("\nKorvante State: Stopped.\n"), std::string::npos) << host.Text();
    std::filesystem::remove_all(folder);
}

// Each test runs once with SIGINT and once with SIGTERM.
INSTANTIATE_TEST_SUITE_P(Signals, TestHost, ::testing::Values(SIGINT, SIGTERM));

// Started as a person starts it, the host prints what the window would show: log lines and the
// activities by their place in the tree, no report names, keys or addresses.
TEST(TestHostOutput, APersonReadsTheLogAndTheActivities) {
    const std::string folder = TestPaths::MakeTempDir("korvante-testhost");
    const int port = Loopback::FreePort();
    std::ofstream(folder + "/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port << "\nMax: 5\nAuto-Start: no\nDataPort-Start: 6000\n";
    // The simulated board supplies the command and data ports that the open payload carries.
    BoardSim board;
    ASSERT_TRUE(board.Start());
    // Without --raw-reports, the host prints readable log and activity lines instead of
    // tab-separated reports.
    HostProcess host(folder);
    const auto wait = std::chrono::seconds(20);
    ASSERT_TRUE(host.WaitForLine(
        "Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port), wait))
        << host.Text();
    {
        ::TestHost::Client client;
        ASSERT_TRUE(client.Connect(port));
        EXPECT_TRUE(host.WaitForLine("Activity: Client 127.0.0.1", wait)) << host.Text();
        // A replay of the current-device block before any device is open ("Test").
        EXPECT_EQ(client.Command(0x6149, ::TestHost::Words({0, 0, 4, 0x74736554})),
                  ::TestHost::ErrorReply("Device not set."));
        EXPECT_TRUE(host.WaitForLine("Error: Device not set.", wait)) << host.Text();
        const ::TestHost::Bytes open =
            ::TestHost::OpenBoardPayload(board.GetCommandPort(), board.GetDataPort());
        // 0x6103 opens the simulated board; the log line then names both of its ports.
        EXPECT_EQ(client.Command(0x6103, open), ::TestHost::OkReply());
        EXPECT_TRUE(host.WaitForLine("Open Halbrin2 127.0.0.1 [" +
                                         std::to_string(board.GetCommandPort()) + ", " +
                                         std::to_string(board.GetDataPort()) + "].",
                                     wait))
            << host.Text();
        // An activity's place in the tree prints as its path from the client, joined by " > ".
        EXPECT_TRUE(
            host.WaitForLine("Activity: Client 127.0.0.1 > Device 0 (123456789ABCDEF0)", wait))
            << host.Text();
    }
    // Leaving the block destroys the client and closes its connection, which ends the client's
    // activity.
    EXPECT_TRUE(host.WaitForLine("Activity ended: Client 127.0.0.1", wait)) << host.Text();
    EXPECT_EQ(host.Signal(SIGTERM), 0);
    // A tab anywhere would mean raw reports were printed.
    EXPECT_EQ(host.Text().find('\t'), std::string::npos) << host.Text();
    EXPECT_NE(host.Text().find("\nKorvante State: Stopped.\n"), std::string::npos) << host.Text();
    std::filesystem::remove_all(folder);
}

}  // namespace
