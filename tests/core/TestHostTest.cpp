// The test host program runs the real server and stops it cleanly on a signal.
#include "support/HostProcess.h"
#include "support/Loopback.h"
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

class TestHost : public ::testing::TestWithParam<int> {};

TEST_P(TestHost, ServesAClientAndStopsOnSignal) {
    const std::string folder = TestPaths::MakeTempDir("korvante-testhost");
    const int port = Loopback::FreePort();
    std::ofstream(folder + "/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port << "\nMax: 5\nAuto-Start: no\nDataPort-Start: 6000\n";
    HostProcess host(folder);
    ASSERT_TRUE(
        host.WaitForLine("Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port),
                         std::chrono::seconds(20)))
        << host.Text();

    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const unsigned char version[] = {0x00, 0x61, 0x01, 0x00};
    ASSERT_EQ(::send(client, version, sizeof version, 0), 4);
    EXPECT_TRUE(host.WaitForLine("AddLogMessage\tGet Version.", std::chrono::seconds(20)))
        << host.Text();

    EXPECT_EQ(host.Signal(GetParam()), 0);
    ::close(client);
    EXPECT_NE(host.Text().find("AddLogMessage\tDisconnect Client\n"), std::string::npos);
    EXPECT_NE(host.Text().find("\nKorvante State: Stopped.\n"), std::string::npos) << host.Text();
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, TestHost, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
