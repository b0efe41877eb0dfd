// Cameras in recordings as a client walks them: the real server (korvante-testhost) with two
// pattern cameras (USB cameras 0 and 1) and the network board simulator. The client selects
// both cameras, records the board with camera streams (checked with h5py), then replays the
// recording: the radar chirps with their timestamps on the replay's data port and each camera
// stream, image by image as recorded, on its own video port.
#include <gtest/gtest.h>

#include <hdf5.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

constexpr uint32_t kRecordedFrames = 60;
constexpr int kImagesPerCamera = 200;

struct Camera {
    uint32_t id;
    const char* name;  // the stream name, whole words on the wire
    uint32_t rate;
};
const Camera kCameras[] = {{0, "Front   ", 1}, {1, "Rear    ", 2}};

std::string Trimmed(const char* name) {
    std::string text(name);
    return text.substr(0, text.find(' '));
}

// Reads a whole dataset of the recording as raw bytes of the given native type.
std::vector<uint8_t> ReadDataset(hid_t file, const std::string& name, hid_t type, size_t width) {
    std::vector<uint8_t> bytes;
    const hid_t set = H5Dopen2(file, name.c_str(), H5P_DEFAULT);
    if (set < 0) {
        return bytes;
    }
    const hid_t space = H5Dget_space(set);
    const hssize_t points = H5Sget_simple_extent_npoints(space);
    bytes.resize(static_cast<size_t>(points) * width);
    if (points > 0 && H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) {
        bytes.clear();
    }
    H5Sclose(space);
    H5Dclose(set);
    return bytes;
}

class CameraRecordingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-camrec");
        PatternCamera::WriteVideoClass(m_folder + "/class", {"Pattern", "Pattern"});
        for (const Camera& camera : kCameras) {
            PatternCamera::WriteSequence(m_folder + "/frames/video" + std::to_string(camera.id),
                                         kImagesPerCamera, PatternCamera::kCols,
                                         PatternCamera::kRows);
        }
        BoardSim::Settings settings;
        settings.n = SmallScene::kN;
        settings.nrChn = SmallScene::kNrChn;
        settings.mult = SmallScene::kMult;
        settings.frameRate = 200.0;  // the cameras deliver about every 10 ms
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(
            Loopback::FreePort(), TestHost::FreeDataPortSeries(),
            {"--video-class", m_folder + "/class", "--video-frames", m_folder + "/frames"}));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfPath, WireBytes::WithName({}, m_folder)),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfTime, Word(0)), TestHost::OkReply());
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        SetInt("N", SmallScene::kN);
        SetInt("NrChn", SmallScene::kNrChn);
        ASSERT_EQ(m_client.Command(ServerCommand::kSetMult, Word(SmallScene::kMult)),
                  TestHost::OkReply());
    }
    void TearDown() override {
        for (int socket : m_sockets) {
            ::close(socket);
        }
        m_client.Close();
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
        m_board.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void SetInt(const std::string& name, uint32_t value) {
        ASSERT_EQ(
            m_client.Command(ServerCommand::kSetConfig,
                             WireBytes::ConfigPayload(ConfigWireType::kInt, name, Word(value))),
            TestHost::OkReply());
    }

    int Connect(uint32_t port) {
        const int socket = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(port));
        if (socket >= 0) {
            m_sockets.push_back(socket);
        }
        return socket;
    }

    // Polls the file query until it answers finished (OK).
    bool WaitUntilFileFinished() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kServerMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const Bytes reply = m_client.Command(CurrentDeviceCommand::kQueryFile);
            if (reply == TestHost::OkReply()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string CheckStreams(const std::string& file, const std::string& json, bool* passed) {
        return TestPaths::CheckRecording("check_video_streams.py", file, json, passed);
    }

    std::string m_folder;
    std::unique_ptr<BoardSim> m_board;
    TestHost::Host m_host;
    TestHost::Client m_client;
    std::vector<int> m_sockets;
    bool m_started = false;
};

TEST_F(CameraRecordingEndToEnd, RecordingCarriesBothCameraStreamsAndItsReplayStreamsThem) {
    for (const Camera& camera : kCameras) {
        ASSERT_EQ(
            m_client.Command(ServerCommand::kSelectCamera,
                             WireBytes::WithName(Words({camera.id, camera.rate, 8}), camera.name)),
            TestHost::OkReply());
    }
    ASSERT_EQ(m_client.Command(ServerCommand::kSetHdfVideo, Word(1)), TestHost::OkReply());

    // Record kRecordedFrames frames (the frame limit ends the recording).
    const uint64_t before = TestHost::NowMs();
    const std::string file = m_folder + "/cams.h5";
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile,
                               WireBytes::Concat(WireBytes::WithName(Words({0, 4}), "cams"),
                                                 Words({0, kRecordedFrames}))),
              TestHost::TextReply(file));
    ASSERT_TRUE(WaitUntilFileFinished());
    const uint64_t after = TestHost::NowMs();
    EXPECT_EQ(m_host.Output().find("could not be added"), std::string::npos) << m_host.Output();

    // The streams as h5py sees them: attributes, one chunk per image of the pattern (frame
    // numbers never going back), times of the recording.
    std::string json = "{\"streams\": [";
    for (const Camera& camera : kCameras) {
        json += std::string(camera.id ? ", " : "") + "{\"name\": \"" + Trimmed(camera.name) +
                "\", \"cols\": 32, \"rows\": 24, \"channels\": 3, \"type\": 16, "
                "\"rate\": " +
                std::to_string(camera.rate) +
                ", \"dtype\": \"uint8\", \"frames\": \"file\", \"minFrames\": 1, "
                "\"risingNumbers\": true, \"stampsBetween\": [" +
                std::to_string(before) + ", " + std::to_string(after) + "]}";
    }
    json += "]}";
    bool passed = false;
    const std::string output = CheckStreams(file, json, &passed);
    ASSERT_TRUE(passed) << output;

    // What the recording holds, to compare the replay with.
    std::vector<std::vector<uint8_t>> stored[2];
    std::vector<uint64_t> radarTimes(kRecordedFrames);
    {
        const hid_t recording = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_GE(recording, 0);
        for (const Camera& camera : kCameras) {
            const std::vector<uint8_t> all =
                ReadDataset(recording, Trimmed(camera.name), H5T_NATIVE_UINT8, 1);
            for (size_t at = 0; at + PatternCamera::kImageBytes <= all.size();
                 at += PatternCamera::kImageBytes) {
                stored[camera.id].emplace_back(all.begin() + at,
                                               all.begin() + at + PatternCamera::kImageBytes);
            }
            // The cameras are asked after every rate-th frame: at most one image each time.
            EXPECT_LE(stored[camera.id].size(), (kRecordedFrames + camera.rate - 1) / camera.rate);
        }
        const std::vector<uint8_t> times = ReadDataset(recording, "ChnTime", H5T_NATIVE_UINT64, 8);
        ASSERT_EQ(times.size(), kRecordedFrames * 8u);
        std::memcpy(radarTimes.data(), times.data(), times.size());
        H5Fclose(recording);
    }

    // Replay with timestamps: the reply counts both streams; each stream's video info names its
    // port (the ports after the data port, in the order asked), its format, its rate in chirps
    // per image (the stream's rate times Mult) and its image count.
    ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(1)), TestHost::OkReply());
    const Bytes reply = m_client.Command(CurrentDeviceCommand::kReplayFile,
                                         WireBytes::WithName(Words({0, 0, 4}), "cams"));
    ASSERT_EQ(reply.size(), TestHost::kReplyHeader + 20) << "a plain replay reply";
    const uint32_t dataPort = WordAt(reply, TestHost::kReplyHeader);
    const uint32_t chirpBytes = WordAt(reply, TestHost::kReplyHeader + 4);
    EXPECT_EQ(chirpBytes, SmallScene::kN * SmallScene::kNrChn * 2);
    EXPECT_EQ(WordAt(reply, TestHost::kReplyHeader + 8), 1u);
    EXPECT_EQ(WordAt(reply, TestHost::kReplyHeader + 16), 2u) << "two video streams";
    uint32_t videoPorts[2] = {};
    for (const Camera& camera : kCameras) {
        const Bytes info =
            m_client.Command(CurrentDeviceCommand::kGetReplayVideoInfo, Word(camera.id));
        const std::string name = Trimmed(camera.name);
        Bytes expected =
            Words({dataPort + 1 + camera.id, PatternCamera::kCols, PatternCamera::kRows, 3,
                   16 /* CV_8UC3 */, camera.rate * SmallScene::kMult,
                   static_cast<uint32_t>(stored[camera.id].size())});
        expected.insert(expected.end(), name.begin(), name.end());
        expected.resize((expected.size() + 3) / 4 * 4, 0);
        ASSERT_GE(info.size(), TestHost::kReplyHeader);
        EXPECT_EQ(Bytes(info.begin() + TestHost::kReplyHeader, info.end()), expected) << name;
        videoPorts[camera.id] = dataPort + 1 + camera.id;
    }
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kGetReplayVideoInfo, Word(0)),
              TestHost::ValueReply(0))
        << "a stream is prepared once";

    std::vector<Bytes> images[2];
    std::vector<std::thread> readers;
    for (const Camera& camera : kCameras) {
        const int video = Connect(videoPorts[camera.id]);
        ASSERT_GE(video, 0);
        readers.emplace_back([video, &list = images[camera.id]] {
            for (;;) {
                Bytes image(PatternCamera::kImageBytes);
                if (!TestHost::ReadExact(video, image.data(), image.size(), WaitBound::kServerMs)) {
                    return;  // the stream ends with the replay
                }
                list.push_back(std::move(image));
            }
        });
    }
    const int data = Connect(dataPort);
    ASSERT_GE(data, 0);
    std::vector<uint64_t> blockTimes;
    Bytes block(chirpBytes);
    while (TestHost::ReadExact(data, block.data(), block.size(), WaitBound::kServerMs)) {
        blockTimes.push_back(WireBytes::LittleEndian64(block.data() + chirpBytes - 8));
    }
    for (std::thread& reader : readers) {
        reader.join();
    }

    // Every chirp, each carrying the timestamp of its recorded frame.
    ASSERT_EQ(blockTimes.size(), kRecordedFrames * SmallScene::kMult);
    for (size_t b = 0; b < blockTimes.size(); ++b) {
        EXPECT_EQ(blockTimes[b], radarTimes[b / SmallScene::kMult]) << "chirp " << b;
    }
    // Every recorded image of each stream, in order, byte for byte: the pattern image of its
    // frame number.
    for (const Camera& camera : kCameras) {
        const auto& got = images[camera.id];
        ASSERT_EQ(got.size(), stored[camera.id].size()) << camera.name;
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k], Bytes(stored[camera.id][k].begin(), stored[camera.id][k].end()))
                << camera.name << " image " << k;
            const cv::Mat pattern =
                PatternCamera::ReadImage(m_folder + "/frames/video" + std::to_string(camera.id),
                                         PatternCamera::FrameNumber(got[k].data()));
            ASSERT_EQ(pattern.total() * pattern.elemSize(), PatternCamera::kImageBytes);
            EXPECT_EQ(std::memcmp(got[k].data(), pattern.data, PatternCamera::kImageBytes), 0)
                << camera.name << " image " << k;
        }
    }
    EXPECT_EQ(m_client.Command(CurrentDeviceCommand::kQueryReplay), TestHost::OkReply());
}

}  // namespace
