// End to end through korvante-testhost: a client lists, selects and deselects a USB pattern
// camera and adds and removes an Optris camera over the fake wrapper, as a client would.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/HostProcess.h"
#include "support/Loopback.h"
#include "support/PatternCamera.h"
#include "support/TestPaths.h"
#include "support/WireText.h"

namespace {

namespace fs = std::filesystem;

// One command frame and its reply frame: type, status and payload.
struct Reply {
    // A type of 0xFFFF marks a failed exchange; it stays unless a full reply was read.
    uint16_t type = 0xFFFF;
    std::string payload;
};

// Frame layout: the code in two bytes, low byte first; a length byte counting 4-byte words
// including the header word; a zero byte; then the payload. An empty payload gives length 1, and 8
// payload bytes give 3.
Reply Command(int socket, uint16_t code, const std::string& payload) {
    std::string frame;
    frame += static_cast<char>(code & 0xFF);
    frame += static_cast<char>(code >> 8);
    frame += static_cast<char>(payload.size() / 4 + 1);
    frame += '\0';
    frame += payload;
    Reply reply;
    if (!Loopback::WriteAll(socket, frame)) return reply;
    uint8_t header[4];
    if (!Loopback::ReadExactly(socket, header, 4, 20000)) return reply;
    reply.type = static_cast<uint16_t>(header[0] | header[1] << 8);
    // The reply's word count also includes the header, so 3 words give 8 payload bytes, while 0 or
    // 1 give none.
    reply.payload.resize(header[2] > 0 ? header[2] * 4u - 4u : 0u);
    if (!reply.payload.empty() &&
        !Loopback::ReadExactly(socket, reply.payload.data(), reply.payload.size(), 20000)) {
        // A short payload read fails the whole reply, even though the header was already read.
        reply.type = 0xFFFF;
    }
    return reply;
}

// These are the reply types the checks compare against: a plain acknowledgement or a text payload.
constexpr uint16_t kOkType = 1;
constexpr uint16_t kTextType = 2;

TEST(TestHostCameras, ClientSelectsAPatternCameraAndAddsAnOptrisCamera) {
    // The config holds the loopback address and a free port, so the host's "Listening on" line can
    // be matched exactly; Auto-Start is off.
    const std::string folder = TestPaths::MakeTempDir("korvante-hostcam");
    const int port = Loopback::FreePort();
    std::ofstream(folder + "/Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port << "\nMax: 5\nAuto-Start: no\nDataPort-Start: 6000\n";
    // The video class names "Pattern" and frames/video0 holds 4 frames of 32x24, which gives the
    // host one USB camera at index 0.
    PatternCamera::WriteVideoClass(folder + "/class", {"Pattern"});
    PatternCamera::WriteSequence(folder + "/frames/video0", 4, 32, 24);
    // This is the calibration file that the Optris payload names, so the host can find it in the
    // folder.
    std::ofstream(folder + "/cal.xml") << "<xml/>";
    // --raw-reports makes the host print reports with tab separators, such as "AddCamera\t1234";
    // --optris-wrapper points it at the fake wrapper.
    HostProcess host(folder, {"--raw-reports", "--video-class", folder + "/class", "--video-frames",
                              folder + "/frames", "--optris-wrapper", KORVANTE_FAKE_OPTRIS});
    ASSERT_TRUE(
        host.WaitForLine("Korvante State: Running. Listening on 127.0.0.1:" + std::to_string(port),
                         std::chrono::seconds(20)))
        << host.Text();
    const int client = Loopback::ConnectTo(port);
    ASSERT_GE(client, 0);

    // 0x6114 sends no payload and lists the cameras; before any selection, the USB pattern camera
    // shows under index 0.
    Reply reply = Command(client, 0x6114, "");
    ASSERT_EQ(reply.type, kTextType);
    EXPECT_NE(reply.payload.find("No cameras are selected.\n"), std::string::npos);
    EXPECT_NE(reply.payload.find("          0 |    USB | Pattern\n"), std::string::npos)
        << reply.payload;

    // The Optris payload holds the words 1234, 1, 1, then a 12-character palette, an 8-character
    // scaling method, a word 0 and the padded file name. These reappear below as serial number,
    // emissivity, transmissivity, palette, scaling, "RawData: no" and calibration file.
    const std::string optris =
        WireText::Words({1234, 1, 1}) + "Iron        MinMax  " + WireText::Words({0}) + "cal.xml ";
    EXPECT_EQ(Command(client, 0x611A, optris).type, kOkType);
    // The acknowledgement may come before the camera is added, so the test waits for the host's
    // AddCamera report.
    EXPECT_TRUE(host.WaitForLine("AddCamera\t1234", std::chrono::seconds(20))) << host.Text();
    // This selects camera 0 with rate 4, name "Front" and format 640x480; these values return in
    // the listing and in the log line checked at the end.
    EXPECT_EQ(Command(client, 0x6116,
                      WireText::Words({0, 4, 8}) + "Front   " + WireText::Words({640, 480}))
                  .type,
              kOkType);
    EXPECT_TRUE(host.WaitForLine("UpdateCameras", std::chrono::seconds(20))) << host.Text();

    reply = Command(client, 0x6114, "");
    ASSERT_EQ(reply.type, kTextType);
    EXPECT_NE(reply.payload.find(
                  "          0 |           Front |      4 |    USB |     640x480 | Pattern\n"),
              std::string::npos)
        << reply.payload;
    EXPECT_NE(reply.payload.find("       1234 | Optris | Optris 1234\n"), std::string::npos)
        << reply.payload;
    {
        // The host writes the added Optris camera's settings to KorvanteOptris.conf in its folder.
        std::ifstream in(folder + "/KorvanteOptris.conf");
        std::stringstream settings;
        settings << in.rdbuf();
        EXPECT_EQ(settings.str(),
                  "Serialnumber: 1234\nCalibrationfile: cal.xml\nEmissivity: 1\n"
                  "Transmissivity: 1\nColoringPalette: Iron\n"
                  "ScalingMethod: MinMax\nRawData: no\n");
    }

    // 0x6117 deselects camera 0 and 0x611C removes the Optris camera by its serial number, which
    // empties the settings file.
    EXPECT_EQ(Command(client, 0x6117, WireText::Words({0})).type, kOkType);
    EXPECT_EQ(Command(client, 0x611C, WireText::Words({1234})).type, kOkType);
    EXPECT_TRUE(host.WaitForLine("HideOptrisCamera\t1234", std::chrono::seconds(20)));
    reply = Command(client, 0x6114, "");
    EXPECT_NE(reply.payload.find("No cameras are selected.\n"), std::string::npos);
    EXPECT_EQ(reply.payload.find("Optris 1234"), std::string::npos);
    EXPECT_EQ(fs::file_size(folder + "/KorvanteOptris.conf"), 0u);

    // The log line is checked only after SIGTERM, so that the host's complete output has been
    // collected.
    EXPECT_EQ(host.Signal(SIGTERM), 0);
    Loopback::Close(client);
    EXPECT_NE(host.Text().find("AddLogMessage\tKorvante: Select camera 0 (Rate: 4, Format: "
                               "640x480, Name: Front).\n"),
              std::string::npos)
        << host.Text();
    fs::remove_all(folder);
}

}  // namespace
