// Video ports as a client walks them: the real server (korvante-testhost) with a pattern camera
// as USB camera 0 and the network board simulator. The client selects the camera at rate 4,
// asks for video in data ports, opens a raw data port, learns the camera's port and format from
// the video info commands and receives radar frames on the data port and the camera's images,
// each with its timestamp, on the video port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/PatternCamera.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

using TestHost::Bytes;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

constexpr uint32_t kRate = 4;
constexpr uint32_t kRadarFrames = 400;
constexpr int kSequenceLength = 600;

class VideoPortEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-videoport");
        PatternCamera::WriteVideoClass(m_folder + "/class", {"Pattern"});
        PatternCamera::WriteSequence(m_folder + "/frames/video0", kSequenceLength,
                                     PatternCamera::kCols, PatternCamera::kRows);
    }
    void TearDown() override {
        for (int socket : m_sockets) {
            ::close(socket);
        }
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        std::filesystem::remove_all(m_folder);
    }

    void Start() {
        BoardSim::Settings settings;
        settings.n = 64;
        settings.nrChn = 2;
        settings.mult = 4;
        settings.frameRate = 200.0;  // the camera delivers about every 10 ms
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(
            Loopback::FreePort(), TestHost::FreeDataPortSeries(),
            {"--video-class", m_folder + "/class", "--video-frames", m_folder + "/frames"}));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        ASSERT_EQ(
            m_client.Command(ServerCommand::kSetConfig,
                             WireBytes::ConfigPayload(ConfigWireType::kInt, "N", Word(settings.n))),
            TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig,
                                   WireBytes::ConfigPayload(ConfigWireType::kInt, "NrChn",
                                                            Word(settings.nrChn))),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(1)), TestHost::OkReply());
    }

    // Camera 0 as stream "Front" at every 4th radar frame; video in data ports on.
    void SelectFrontCamera() {
        ASSERT_EQ(m_client.Command(
                      ServerCommand::kSelectCamera,
                      WireBytes::Concat(
                          Words({0, kRate, 8}),
                          WireBytes::Concat(Bytes{'F', 'r', 'o', 'n', 't', ' ', ' ', ' '},
                                            Words({PatternCamera::kCols, PatternCamera::kRows})))),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetDataPortVideo, Word(1)), TestHost::OkReply());
    }

    int Connect(uint32_t port) {
        const int socket = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        if (socket >= 0) {
            m_sockets.push_back(socket);
        }
        return socket;
    }

    std::string m_folder;
    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
    std::vector<int> m_sockets;
    bool m_started = false;
};

TEST_F(VideoPortEndToEnd, RadarFramesAndPatternImagesWithTimestampsOnTheirOwnPorts) {
    Start();
    SelectFrontCamera();

    const uint64_t before = TestHost::NowMs();
    const Bytes reply = m_client.Command(PortCommand::kOpenDataPort,
                                         Words({0, 256, 4, kRadarFrames}));  // 256 radar slots
    ASSERT_EQ(reply.size(), 20u);
    ASSERT_EQ(reply[0], 4);
    const uint32_t dataPort = WordAt(reply, 4);
    const uint32_t frameBytes = WordAt(reply, 8);
    EXPECT_EQ(frameBytes, 64u * 2 * 4 * 2);
    EXPECT_EQ(WordAt(reply, 16), 1u) << "one video port opened with the data port";

    // The video info: port, cols, rows, channels, OpenCV type, rate, then the name padded to 4.
    const Bytes expectedInfo =
        WireBytes::Concat(Words({dataPort + 1, PatternCamera::kCols, PatternCamera::kRows, 3,
                                 16 /* CV_8UC3 */, kRate}),
                          Bytes{'F', 'r', 'o', 'n', 't', 0, 0, 0});
    const Bytes info = m_client.Command(PortCommand::kGetVideoInfo, Words({0, 0}));
    ASSERT_GE(info.size(), 4u);
    EXPECT_EQ(Bytes(info.begin() + 4, info.end()), expectedInfo) << "device-addressed";
    const Bytes current = m_client.Command(CurrentDeviceCommand::kGetVideoInfo, Word(0));
    ASSERT_GE(current.size(), 4u);
    EXPECT_EQ(Bytes(current.begin() + 4, current.end()), expectedInfo) << "current device";
    EXPECT_EQ(m_client.Command(PortCommand::kGetVideoInfo, Words({0, 1})), TestHost::ValueReply(0))
        << "no second stream";

    const int data = Connect(dataPort);
    const int video = Connect(dataPort + 1);
    ASSERT_GE(data, 0);
    ASSERT_GE(video, 0);
    std::vector<Bytes> images;
    std::thread reader([&] {
        for (;;) {
            Bytes image(PatternCamera::kImageBytes);
            if (!TestHost::ReadExact(video, image.data(), image.size(), WaitBound::kServerMs)) {
                return;  // the port closed with its data port
            }
            images.push_back(std::move(image));
        }
    });
    uint32_t radar = 0;
    Bytes frame(frameBytes);
    while (radar < kRadarFrames + 1 &&
           TestHost::ReadExact(data, frame.data(), frame.size(), WaitBound::kServerMs)) {
        ++radar;
    }
    reader.join();
    const uint64_t after = TestHost::NowMs();
    EXPECT_EQ(radar, kRadarFrames);

    // One image per 4 radar frames at most; each the pattern image of its frame number, the
    // last 8 bytes replaced by its timestamp; numbers and times never go back.
    ASSERT_GE(images.size(), 1u);
    EXPECT_LE(images.size(), kRadarFrames / kRate);
    uint32_t previousNumber = 0;
    uint64_t previousTime = before;
    for (size_t i = 0; i < images.size(); ++i) {
        const Bytes& image = images[i];
        const uint32_t number = PatternCamera::FrameNumber(image.data());
        ASSERT_LT(number, static_cast<uint32_t>(kSequenceLength)) << "image " << i;
        EXPECT_GE(number, previousNumber) << "image " << i;
        previousNumber = number;
        const cv::Mat pattern = PatternCamera::ReadImage(m_folder + "/frames/video0", number);
        ASSERT_EQ(pattern.total() * pattern.elemSize(), PatternCamera::kImageBytes);
        EXPECT_EQ(std::memcmp(image.data(), pattern.data, PatternCamera::kImageBytes - 8), 0)
            << "image " << i;
        uint64_t stamp = 0;
        for (int b = 0; b < 8; ++b) {
            stamp |= static_cast<uint64_t>(image[PatternCamera::kImageBytes - 8 + b]) << (8 * b);
        }
        EXPECT_GE(stamp, previousTime) << "image " << i;
        EXPECT_LE(stamp, after) << "image " << i;
        previousTime = stamp;
    }
}

// A camera keeps streaming: the pattern camera starts its images again after the last, so its
// port still brings new images after the sequence has been read through.
TEST_F(VideoPortEndToEnd, PatternCameraStartsAgainAfterItsLastImage) {
    constexpr uint32_t kShortSequence = 6;
    constexpr size_t kMostImages = 60;  // about 2 s of radar frames
    std::filesystem::remove_all(m_folder + "/frames/video0");
    PatternCamera::WriteSequence(m_folder + "/frames/video0", kShortSequence, PatternCamera::kCols,
                                 PatternCamera::kRows);
    Start();
    SelectFrontCamera();
    const TestHost::PortReply port = TestHost::ParsePortReply(
        m_client.Command(PortCommand::kOpenDataPort, Words({0, 256, 4, 0})));
    ASSERT_TRUE(port.ok) << port.error << m_host.Output();
    const int video = Connect(port.port + 1);
    const int data = Connect(port.port);
    ASSERT_GE(video, 0);
    ASSERT_GE(data, 0);
    // The images travel with the radar frames: the frames are read until the port closes.
    std::thread radar([&] {
        Bytes frame(port.frameSize);
        while (TestHost::ReadExact(data, frame.data(), frame.size(), WaitBound::kServerMs)) {
        }
    });
    std::vector<uint32_t> numbers;
    bool cameRound = false;
    Bytes image(PatternCamera::kImageBytes);
    while (!cameRound && numbers.size() < kMostImages &&
           TestHost::ReadExact(video, image.data(), image.size(), WaitBound::kServerMs)) {
        const uint32_t number = PatternCamera::FrameNumber(image.data());
        cameRound = !numbers.empty() && number < numbers.back();
        numbers.push_back(number);
    }
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    radar.join();
    std::string seen;
    for (uint32_t number : numbers) {
        seen += " " + std::to_string(number);
        EXPECT_LT(number, kShortSequence);
    }
    EXPECT_TRUE(cameRound) << "image numbers:" << seen;
}

// The data-port log records the camera beside the radar frames; each image gets its grab time
// when the video port appends it and the time it arrived when not, never pixel bytes.
TEST_F(VideoPortEndToEnd, DataPortLogTimesCameraImagesWithAndWithoutAppendedTimestamps) {
    Start();
    SelectFrontCamera();
    Bytes folder(m_folder.begin(), m_folder.end());
    folder.resize((folder.size() + 3) / 4 * 4, ' ');
    ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, folder), TestHost::OkReply());
    ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
    constexpr uint32_t kLogFrames = 60;
    for (const uint32_t appended : {1u, 0u}) {
        SCOPED_TRACE(appended ? "appended" : "not appended");
        const std::string name = appended ? "stamped" : "unstamped";
        // 0x610F: log on, the log name, level 0 (raw frames).
        std::string padded = name;
        padded.resize((padded.size() + 3) / 4 * 4, ' ');  // the server drops trailing blanks
        Bytes log = Words({1, static_cast<uint32_t>(padded.size())});
        log.insert(log.end(), padded.begin(), padded.end());
        WireBytes::PutWord(log, 0);
        ASSERT_EQ(m_client.Command(ServerCommand::kSetDataPortLog, log), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(appended)),
                  TestHost::OkReply());
        const uint64_t before = TestHost::NowMs();
        const TestHost::PortReply port = TestHost::ParsePortReply(
            m_client.Command(PortCommand::kOpenDataPort, Words({0, 256, 4, kLogFrames})));
        ASSERT_TRUE(port.ok) << port.error << m_host.Output();
        const int data = Connect(port.port);
        const int video = Connect(port.port + 1);
        ASSERT_GE(data, 0);
        ASSERT_GE(video, 0);
        Bytes frame(port.frameSize);
        for (uint32_t f = 0; f < kLogFrames; ++f) {
            ASSERT_TRUE(TestHost::ReadExact(data, frame.data(), frame.size(), WaitBound::kServerMs))
                << f;
        }
        ASSERT_TRUE(
            m_client.WaitUntilFinished(PortCommand::kQueryDataPort, Word(0), WaitBound::kServerMs));
        const std::string file = m_folder + "/" + name + ".h5";
        EXPECT_TRUE(
            TestHost::WaitForRecordedRows(file, "FrontTime_ms", 1, 0, WaitBound::kServerMs));
        // The close answers once the log is complete.
        ASSERT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
        const std::string json =
            "{\"streams\": [{\"name\": \"Front\", \"cols\": 32, \"rows\": 24, "
            "\"channels\": 3, \"type\": 16, \"rate\": 4, \"dtype\": \"uint8\", "
            "\"frames\": \"file\", \"minFrames\": 1, \"risingNumbers\": true, "
            "\"stampsBetween\": [" +
            std::to_string(before) + ", " + std::to_string(TestHost::NowMs()) + "]}]}";
        bool passed = false;
        const std::string output =
            TestPaths::CheckRecording("check_video_streams.py", file, json, &passed);
        EXPECT_TRUE(passed) << output;
    }
}

}  // namespace
