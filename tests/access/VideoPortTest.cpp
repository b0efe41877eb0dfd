// One video port on a camera buffer whose camera delivers a fixed image: what a client receives
// (the image, and the timestamp in its last 8 bytes only where 8 bytes fit), the format that is
// set once, and the video info the port gives.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>

#include "access/VideoPort.h"
#include "acquisition/CameraHandler.h"
#include "acquisition/VideoBufferHandler.h"
#include "core/Observer.h"
#include "support/Loopback.h"
#include "support/QuietNotifier.h"
#include "support/TestHost.h"

namespace {

// Stops a port and joins its thread on every way out of a test.
struct RunningPort {
    std::shared_ptr<VideoPort> port;
    std::thread thread;
    ~RunningPort() {
        port->Stop();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

// A camera whose every image is filled with one byte value; counts its grabs.
class FixedCamera : public CameraHandler {
public:
    FixedCamera(int type, int cols, int rows) : CameraHandler("Fixed", "USB") {
        m_image.create(rows, cols, type);
        std::memset(m_image.data, 0xA5, m_image.total() * m_image.elemSize());
    }
    bool GrabFrame(cv::Mat& frame) override {
        m_image.copyTo(frame);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_grabs;
        m_changed.notify_all();
        return true;
    }
    bool WaitForGrabs(int grabs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_grabs >= grabs; });
    }
    using CameraHandler::Open;

private:
    cv::Mat m_image;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_grabs = 0;  // guarded by m_mutex
};

class VideoPortTest : public ::testing::Test {
protected:
    VideoPortTest() : m_registry(&m_notifier) {}
    ~VideoPortTest() override {
        if (m_cameraThread.joinable()) {
            m_video->Stop();
            m_cameraThread.join();
        }
    }

    // A camera buffer of 4 images at rate 1 whose thread runs.
    void MakeCamera(int type, int cols, int rows, const std::string& name = "Front") {
        m_camera = std::make_shared<FixedCamera>(type, cols, rows);
        m_camera->Open(1, name, cols, rows);
        m_video = std::make_shared<VideoBufferHandler>(0, 1, 4, m_camera, &m_registry, false);
        m_video->SetGrabInterval(std::chrono::nanoseconds(0));
        HdfVideoInfo info;
        ASSERT_TRUE(m_video->GetVideoInfo(info));
        m_info = info;
        m_video->SetSelf(m_video);
        m_cameraThread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(m_video));
        // One grab for the geometry, two for the double buffer, then one more: the thread has
        // flipped to the second image and the producer may store.
        ASSERT_TRUE(m_camera->WaitForGrabs(4));
    }

    std::shared_ptr<VideoPort> MakePort(int port, bool appendTimestamp) {
        auto video = std::make_shared<VideoPort>(SocketAddressList{{"127.0.0.1", port}},
                                                 &m_registry, m_video, appendTimestamp, nullptr);
        video->SetSelf(video);
        return video;
    }

    QuietNotifier m_notifier;
    Observer m_registry;
    std::shared_ptr<FixedCamera> m_camera;
    std::shared_ptr<VideoBufferHandler> m_video;
    HdfVideoInfo m_info;
    std::thread m_cameraThread;
};

struct StreamCase {
    const char* name;
    int type, cols, rows;
    bool appendTimestamp;
    uint32_t frameBytes;
    bool stamped;  // the last 8 bytes carry the timestamp
};

class VideoPortStream : public VideoPortTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(VideoPortStream, ClientReceivesTheImageAndATimestampWhereItFits) {
    const StreamCase c = GetParam();
    MakeCamera(c.type, c.cols, c.rows);
    const int number = Loopback::FreePort();
    auto port = MakePort(number, c.appendTimestamp);
    ASSERT_TRUE(port->SetFormat(c.cols, c.rows, CV_MAT_CN(c.type), c.type));
    EXPECT_EQ(port->GetFrameBytes(), c.frameBytes);
    RunningPort running{port, std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(port))};
    const int client = TestHost::ConnectFrom("127.0.0.1", number);
    ASSERT_GE(client, 0);
    m_video->GrabFrame();  // the radar producer stores the latest image

    std::vector<uint8_t> image(c.frameBytes);
    ASSERT_TRUE(TestHost::ReadExact(client, image.data(), image.size()));
    const size_t pixels = c.stamped ? image.size() - 8 : image.size();
    for (size_t i = 0; i < pixels; ++i) {
        ASSERT_EQ(image[i], 0xA5) << "byte " << i;
    }
    if (c.stamped) {
        uint64_t stamp = 0;
        for (int b = 0; b < 8; ++b) {
            stamp |= static_cast<uint64_t>(image[pixels + b]) << (8 * b);
        }
        EXPECT_GT(stamp, 1600000000000ull);  // milliseconds since 1970
    }
    ::close(client);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VideoPortStream,
    ::testing::Values(StreamCase{"Vga8UC3", CV_8UC3, 640, 480, true, 921600, true},
                      StreamCase{"Vga8UC3NoStamp", CV_8UC3, 640, 480, false, 921600, false},
                      StreamCase{"Float32", CV_32FC1, 3, 2, true, 24, true},
                      StreamCase{"EightBytes", CV_64FC1, 1, 1, true, 8, true},
                      StreamCase{"TwoBytes", CV_8UC1, 2, 1, true, 2, false},
                      StreamCase{"SixBytes", CV_16UC3, 1, 1, true, 6, false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(VideoPortTest, FormatIsSetOnceAndTheInfoNamesPortFormatAndRate) {
    MakeCamera(CV_8UC3, 4, 2, "AStreamNameLongerThanTen");
    const int number = Loopback::FreePort();
    auto port = MakePort(number, false);
    EXPECT_TRUE(port->SetFormat(4, 2, 3, CV_8UC3));
    EXPECT_FALSE(port->SetFormat(8, 8, 1, CV_16UC1));
    EXPECT_EQ(port->GetFrameBytes(), 24u);

    uint32_t values[6] = {};
    char name[16];
    std::memset(name, '#', sizeof name);
    ASSERT_TRUE(port->GetVideoInfo(values[0], values[1], values[2], values[3], values[4], values[5],
                                   name, 10));
    EXPECT_EQ(values[0], static_cast<uint32_t>(number));
    EXPECT_EQ(values[1], 4u);
    EXPECT_EQ(values[2], 2u);
    EXPECT_EQ(values[3], 3u);
    EXPECT_EQ(values[4], static_cast<uint32_t>(CV_8UC3));
    EXPECT_EQ(values[5], 1u);
    // Ten bytes of the name, no terminator added.
    EXPECT_EQ(std::string(name, sizeof name), "AStreamNam######");

    // Without a listening address there is no port number to give.
    auto none =
        std::make_shared<VideoPort>(SocketAddressList{}, &m_registry, m_video, false, nullptr);
    EXPECT_FALSE(none->GetVideoInfo(values[0], values[1], values[2], values[3], values[4],
                                    values[5], name, 10));
    // A size that cannot go out in one send is refused.
    auto huge = MakePort(Loopback::FreePort(), false);
    EXPECT_FALSE(huge->SetFormat(65536, 65536, 4, CV_64FC4));
}

}  // namespace
