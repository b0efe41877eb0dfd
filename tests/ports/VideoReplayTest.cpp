// Camera streams of a replayed recording, in-process: a recording with camera streams written by
// the server's writer, replayed through a client's file access; the client reads the data port
// and each prepared stream's video port on 127.0.0.1. Images are due one per rate chirps sent,
// so a stream that holds more images than the replay's chirps call for sends only those. Streams
// are listed by name (Front, Rear, Side).
#include <gtest/gtest.h>

#include <unistd.h>

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "recording/HdfWriter.h"
#include "support/FileAccessFolder.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"

namespace {

constexpr uint32_t kReplayN = 8;
constexpr uint32_t kReplayFrames = 10;
constexpr size_t kReplayImageBytes = 4 * 3 * 3;  // 4 x 3, 8-bit, 3 channels

std::vector<uint8_t> Image(uint32_t k, uint32_t seed) {
    std::vector<uint8_t> image(kReplayImageBytes);
    for (size_t j = 0; j < kReplayImageBytes; ++j) {
        image[j] = static_cast<uint8_t>(k * 13 + j * 7 + seed);
    }
    return image;
}

struct Stream {
    const char* name;
    int32_t rate;     // radar frames per image, as recorded
    uint32_t images;  // images recorded
    uint32_t sent;    // images the replay sends
};

struct PacingCase {
    const char* name;
    uint32_t mult;
    Stream streams[2];
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoReplayTest : public FileAccessFolder {
protected:
    // kReplayFrames radar frames of Mult chirps, the streams given and a third one, "Side", of one
    // image at every frame.
    void Write(uint32_t mult, const Stream (&streams)[2]) {
        std::vector<HdfVideoInfo> cameras;
        for (const Stream& s : streams) {
            cameras.push_back({3, 4, 3, CV_8UC3, s.rate, s.name, 1});
        }
        cameras.push_back({3, 4, 3, CV_8UC3, 1, "Side", 1});
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create("cams.h5", 1, kReplayN, static_cast<int32_t>(mult), {}, true,
                                  cameras, true, true));
        std::vector<uint8_t> frame;
        for (uint32_t f = 0; f < kReplayFrames; ++f) {
            RecordingPattern::FillFrame(frame, f, kReplayN, 1, mult);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
        for (uint32_t k = 0; k < 20; ++k) {
            const uint64_t stamp = RecordingPattern::Timestamp(k);
            for (uint32_t c = 0; c < 3; ++c) {
                if (c < 2 && k >= streams[c].images) {
                    continue;
                }
                const std::vector<uint8_t> image = Image(k, c);
                writer.WriteVideoFrame(static_cast<int32_t>(c), image.data(), kReplayImageBytes,
                                       &stamp);
            }
        }
    }
};

class VideoReplayPacing : public VideoReplayTest,
                          public ::testing::WithParamInterface<PacingCase> {};

TEST_P(VideoReplayPacing, EachPreparedStreamSendsTheImagesDueWithTheChirps) {
    const PacingCase& c = GetParam();
    Write(c.mult, c.streams);
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
    ASSERT_EQ(m_access->ReplayFile("cams", 0, port, cameras, mult, frameSize, true), "");
    EXPECT_EQ(cameras, 3u);

    std::vector<std::vector<uint8_t>> received[2];
    std::vector<std::thread> readers;
    std::vector<int> sockets;
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t videoPort = 0, cols = 0, rows = 0, channels = 0, type = 0, rate = 0, count = 0;
        char name[100] = {};
        ASSERT_TRUE(m_access->GetVideoInfo(i, videoPort, cols, rows, channels, type, rate, name,
                                           sizeof name, count));
        EXPECT_EQ(videoPort, port + 1 + i);
        EXPECT_EQ(std::string(name), c.streams[i].name);
        EXPECT_EQ(rate, static_cast<uint32_t>(c.streams[i].rate) * c.mult) << "chirps per image";
        EXPECT_EQ(count, c.streams[i].images);
        const int video = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(videoPort));
        ASSERT_GE(video, 0);
        sockets.push_back(video);
        readers.emplace_back([video, &list = received[i]] {
            std::vector<uint8_t> image(kReplayImageBytes);
            while (TestHost::ReadExact(video, image.data(), kReplayImageBytes)) {
                list.push_back(image);
            }
        });
    }
    const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(port));
    ASSERT_GE(data, 0);
    sockets.push_back(data);
    std::vector<uint8_t> block(frameSize);
    uint32_t blocks = 0;
    while (TestHost::ReadExact(data, block.data(), frameSize)) {
        if (++blocks == 1) {
            // Once the replay sends, a stream that was not prepared is not offered any more.
            uint32_t p = 0, cols = 0, rows = 0, channels = 0, type = 0, rate = 0, count = 0;
            EXPECT_FALSE(
                m_access->GetVideoInfo(2, p, cols, rows, channels, type, rate, nullptr, 0, count));
        }
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (int socket : sockets) {
        ::close(socket);
    }
    EXPECT_EQ(blocks, kReplayFrames * c.mult);
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(received[i].size(), c.streams[i].sent) << c.streams[i].name;
        for (uint32_t k = 0; k < c.streams[i].sent; ++k) {
            EXPECT_EQ(received[i][k], Image(k, i)) << c.streams[i].name << " image " << k;
        }
    }
}

// 10 frames of Mult chirps: after chirp b the images due are b / (rate * Mult) + 1.
INSTANTIATE_TEST_SUITE_P(
    Rates, VideoReplayPacing,
    ::testing::Values(
        // One image per block and one per two blocks, both starting with the first block.
        PacingCase{"Mult1", 1, {{"Front", 1, 12, 10}, {"Rear", 2, 12, 5}}},
        // One image per recorded frame (every 4 chirps); a stream shorter than its due ends
        // with its last image.
        PacingCase{"Mult4", 4, {{"Front", 1, 12, 10}, {"Rear", 2, 3, 3}}}),
    [](const ::testing::TestParamInfo<PacingCase>& info) { return info.param.name; });

TEST_F(VideoReplayTest, PeerFromAnotherAddressIsRefusedAndTheClientStillGetsItsImages) {
    const Stream streams[2] = {{"Front", 1, 12, 10}, {"Rear", 1, 1, 1}};
    Write(1, streams);
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
    ASSERT_EQ(m_access->ReplayFile("cams", 0, port, cameras, mult, frameSize, true), "");
    uint32_t videoPort = 0, cols = 0, rows = 0, channels = 0, type = 0, rate = 0, count = 0;
    ASSERT_TRUE(
        m_access->GetVideoInfo(0, videoPort, cols, rows, channels, type, rate, nullptr, 0, count));
    // Both wait to be taken in when the replay starts: the stranger first.
    const int stranger = TestHost::ConnectFrom("127.0.0.2", static_cast<int>(videoPort));
    ASSERT_GE(stranger, 0);
    const int video = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(videoPort));
    ASSERT_GE(video, 0);
    const int data = TestHost::ConnectFrom(Loopback::kHost, static_cast<int>(port));
    ASSERT_GE(data, 0);
    EXPECT_TRUE(TestHost::WaitForClose(stranger));
    std::vector<uint8_t> image(kReplayImageBytes);
    for (uint32_t k = 0; k < 10; ++k) {
        ASSERT_TRUE(TestHost::ReadExact(video, image.data(), kReplayImageBytes)) << k;
        EXPECT_EQ(image, Image(k, 0)) << k;
    }
    EXPECT_TRUE(TestHost::WaitForClose(video));
    for (int socket : {stranger, data, video}) {
        ::close(socket);
    }
}

// Streams whose dataset does not match their attributes, or without time table, cannot be read:
// they are not counted, and no video port is handed out for them.
TEST_F(VideoReplayTest, StreamsThatCannotBeReadGetNoVideoPort) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"camera_geometry"}), "");
    uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
    ASSERT_EQ(m_access->ReplayFile("camera_geometry", 0, port, cameras, mult, frameSize, true), "");
    ASSERT_EQ(cameras, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t videoPort = 0, cols = 0, rows = 0, channels = 0, type = 0, rate = 0, count = 0;
        EXPECT_FALSE(m_access->GetVideoInfo(i, videoPort, cols, rows, channels, type, rate, nullptr,
                                            0, count))
            << i;
    }
    m_access->StopReplay();
}

}  // namespace
