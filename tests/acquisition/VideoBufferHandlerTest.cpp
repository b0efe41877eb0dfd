// Camera buffers beside a radar buffer: a USB pattern camera (an image sequence read through
// OpenCV, its reads released by the test) attached to a ring buffer whose frames the test
// produces, so which camera image meets which radar frame is decided by the test, not by luck.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/CameraHandler.h"
#include "acquisition/CameraList.h"
#include "acquisition/RingBuffer.h"
#include "acquisition/VideoBufferHandler.h"
#include "core/Observer.h"
#include "recording/HdfWriter.h"
#include "support/PatternCamera.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Points the camera platform at one pattern webcam (node 0) before the registry is made.
struct PatternPlatform {
    // Writes a video class with one camera and points the platform's folders into the test folder.
    // The openCapture factory reads `*gated` at each open and stores every new capture through
    // `gate`, so the fixture always holds the latest capture.
    PatternPlatform(const std::string& folder, PatternCamera::GatedCapture** gate, bool* gated) {
        PatternCamera::WriteVideoClass(folder + "/class", {"Pattern"});
        CameraPlatform platform = CameraPlatform::Default();
        platform.videoClassRoot = folder + "/class";
        platform.videoDeviceFolder = folder + "/dev";
        const std::string frames = folder + "/frames/video0";
        platform.openCapture = [frames, gate, gated](int32_t) {
            auto capture = std::make_unique<PatternCamera::GatedCapture>(frames);
            // A gated capture lets exactly the one read through that the buffer's construction
            // makes; every later read waits for Deliver. An ungated capture is opened for all
            // reads.
            if (*gated) {
                capture->Release(1);  // the geometry grab of the buffer's construction
            } else {
                capture->Open();
            }
            *gate = capture.get();
            return std::unique_ptr<Capture>(std::move(capture));
        };
        CameraPlatform::SetCurrent(platform);
    }
    // The default platform is restored, so later tests do not look into this test's folder.
    ~PatternPlatform() { CameraPlatform::SetCurrent(CameraPlatform::Default()); }
};

class VideoBufferTest : public ::testing::Test {
protected:
    // Members are built in declaration order: m_folder, m_gate and m_gated exist before m_platform
    // takes their addresses. The registry comes after the platform, so its camera list is made
    // with the pattern platform in place.
    VideoBufferTest()
        : m_folder(TestPaths::MakeTempDir("korvante-video")),
          m_platform(m_folder, &m_gate, &m_gated),
          m_registry(&m_notifier) {}

    // Opening the gate lets a read still waiting in the camera thread go through before the buffer
    // is dropped.
    void TearDown() override {
        if (m_gate != nullptr) {
            m_gate->Open();
        }
        m_buffer.reset();
        fs::remove_all(m_folder);
    }

    void WriteFrames(int count) {
        PatternCamera::WriteSequence(m_folder + "/frames/video0", count, PatternCamera::kCols,
                                     PatternCamera::kRows);
    }

    // Opens camera node 0 as "Front" at the given rate, asking for 640 x 480. The handler and type
    // it fills in are not used.
    bool OpenCamera(int32_t rate) {
        CameraList::CameraPtr handler;
        std::string type;
        return m_registry.GetCameraList().OpenCamera(0, rate, "Front", handler, type, 640, 480);
    }

    // A radar buffer of `slots` frames of 8 bytes, its cameras attached for a video port.
    void MakeBuffer(uint32_t slots, bool videoPort = true) {
        BufferSettings settings;
        settings.n = 2;
        settings.nrChn = 2;
        settings.mult = 1;
        // The slot count is the radar ring's; the alignment cases show each camera ring getting
        // slots / rate slots, such as 64 / 4 = 16.
        settings.slotCount = slots;
        settings.transferCount = 4;
        // Whether the cameras are attached for a video port; see NoCamerasWithoutVideoAsked for
        // when they are attached without one.
        settings.addVideo = videoPort;
        m_buffer = std::make_shared<RingBuffer>(settings, &m_registry);
        m_buffer->SetSelf(m_buffer);
        m_buffer->SetFrameLimit(0);
        m_buffer->StartTransfers();
        int32_t count = 0;
        m_buffer->GetVideoBuffers(m_videos, count);
        for (const auto& video : m_videos) {
            // With no interval between grabs, the camera thread is paced only by the gate's
            // releases.
            video->SetGrabInterval(std::chrono::nanoseconds(0));
        }
    }

    // Lets the camera deliver `images` more images and waits until the last is the latest.
    void Deliver(int images) {
        // m_reads counts every read released so far, starting with the construction's one. After
        // the first Deliver(2) it is 3, and WaitUntilWaiting(3) returns once the capture has
        // served those and waits again, so the last released image is the newest grabbed.
        ASSERT_NE(m_gate, nullptr);
        m_reads += images;
        m_gate->Release(images);
        ASSERT_TRUE(m_gate->WaitUntilWaiting(m_reads));
    }

    // Stores radar frame k (counter k + 1) and takes it off again.
    void Radar(uint16_t k) {
        // The slot is zeroed and the first two bytes get k + 1, copied in host byte order.
        ASSERT_TRUE(m_buffer->Produce([k](uint8_t* slot) {
            std::memset(slot, 0, 8);
            const uint16_t counter = static_cast<uint16_t>(k + 1);
            std::memcpy(slot, &counter, 2);
        }));
        uint8_t frame[8];
        uint64_t time = 0;
        // The frame is taken off right away, and its time is kept so the alignment test can
        // compare image times with it.
        ASSERT_TRUE(m_buffer->GetFrame(frame, 8, &time));
        m_radarTime = time;
    }

    std::string m_folder;
    // The newest capture made by the factory; it is replaced on each open of the camera.
    PatternCamera::GatedCapture* m_gate = nullptr;
    // Read by the factory when a capture opens: tests that set it to false before OpenCamera get
    // captures whose reads all go through.
    bool m_gated = true;
    PatternPlatform m_platform;
    RecordingNotifier m_notifier;
    Observer m_registry;
    std::shared_ptr<RingBuffer> m_buffer;
    std::vector<std::shared_ptr<VideoBufferHandler>> m_videos;
    int m_reads = 1;  // the geometry grab
    uint64_t m_radarTime = 0;
};

bool ThreadNamed(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return true;
    }
    return false;
}

struct AlignmentCase {
    int32_t rate;
    // videoSlots is the camera ring's size: slots / rate, such as 256 / 2 = 128.
    uint32_t slots;
    int32_t videoSlots;
};

class VideoAlignment : public VideoBufferTest,
                       public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(VideoAlignment, ImagesMeetRadarFramesZeroRateTwiceRate) {
    const AlignmentCase c = GetParam();
    constexpr int kRadarFrames = 400;
    // The file count leaves one image to spare. At rate 4 the camera stores 100 images: the first
    // two come from Deliver(2) and each of the other 99 from Deliver(1), which with the
    // construction's read makes 102 reads out of 103 images.
    WriteFrames(3 + kRadarFrames / c.rate);
    ASSERT_TRUE(OpenCamera(c.rate));
    MakeBuffer(c.slots);
    ASSERT_EQ(m_videos.size(), 1u);
    const auto& video = m_videos[0];
    EXPECT_EQ(video->GetSlotCount(), c.videoSlots);
    EXPECT_EQ(video->GetImageBytes(), PatternCamera::kImageBytes);
    EXPECT_EQ(m_buffer->GetCameraCount(), 1);
    EXPECT_EQ(m_buffer->GetCameraRate(0), static_cast<double>(c.rate));
    EXPECT_TRUE(ThreadNamed("Camera ront"));
    const VisualizationData::CameraInfo info = m_buffer->GetCameraInfo(0);
    EXPECT_EQ(info.name, "Front");
    EXPECT_EQ(info.rows, static_cast<uint32_t>(PatternCamera::kRows));
    EXPECT_EQ(info.cols, static_cast<uint32_t>(PatternCamera::kCols));
    EXPECT_EQ(info.channels, 3u);
    EXPECT_EQ(info.type, static_cast<uint32_t>(CV_8UC3));
    ASSERT_EQ(m_buffer->GetProperties()->cameraStreams.size(), 1u);
    const auto& stream = m_buffer->GetProperties()->cameraStreams[0];
    EXPECT_EQ(stream.name, "ront");
    EXPECT_EQ(stream.typeName, "CV_8UC3");
    EXPECT_EQ(stream.rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(stream.elementSize, 1u);

    Deliver(2);  // images 1 and 2: the buffer stores from now on
    std::vector<uint8_t> image(PatternCamera::kImageBytes);
    int stored = 0;
    for (int k = 0; k < kRadarFrames; ++k) {
        // Only radar frames that are multiples of the rate get an image. Frame 0 uses the newest
        // of the two first images; each later one gets a fresh Deliver.
        const bool cameraFrame = k % c.rate == 0;
        if (cameraFrame && k > 0) {
            Deliver(1);
        }
        Radar(static_cast<uint16_t>(k));
        uint64_t time = 0;
        const bool got = video->GetFrame(image.data(), PatternCamera::kImageBytes, &time);
        ASSERT_EQ(got, cameraFrame) << "radar frame " << k;
        if (got) {
            // The image of radar frame k is the camera's (k / rate)-th image since it was ready.
            EXPECT_EQ(PatternCamera::FrameNumber(image.data()), 2u + k / c.rate) << k;
            // An image is never stamped later than the radar frame it was stored with.
            EXPECT_LE(time, m_radarTime);
            ++stored;
        }
    }
    // The number of multiples of the rate below 400: 400, 200 and 100 for rates 1, 2 and 4.
    EXPECT_EQ(stored, (kRadarFrames + c.rate - 1) / c.rate);
}

INSTANTIATE_TEST_SUITE_P(RatesAndSlots, VideoAlignment,
                         ::testing::Values(AlignmentCase{1, 64, 64}, AlignmentCase{2, 64, 32},
                                           AlignmentCase{4, 64, 16}, AlignmentCase{1, 256, 256},
                                           AlignmentCase{2, 256, 128}, AlignmentCase{4, 256, 64}),
                         [](const ::testing::TestParamInfo<AlignmentCase>& info) {
                             // For example, "Rate2Slots256".
                             return "Rate" + std::to_string(info.param.rate) + "Slots" +
                                    std::to_string(info.param.slots);
                         });

// After the construction's read and one delivered image the camera thread has grabbed only one
// image, so radar frames 0 and 1 get none. The first image stored is number 2.
TEST_F(VideoBufferTest, NothingIsStoredBeforeTheCameraThreadGrabbedTwoImages) {
    WriteFrames(8);
    ASSERT_TRUE(OpenCamera(1));
    MakeBuffer(16);
    std::vector<uint8_t> image(PatternCamera::kImageBytes);
    Radar(0);
    EXPECT_FALSE(m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr));
    Deliver(1);
    Radar(1);
    EXPECT_FALSE(m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr));
    Deliver(1);
    Radar(2);
    ASSERT_TRUE(m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr));
    EXPECT_EQ(PatternCamera::FrameNumber(image.data()), 2u);
    // The requested 1920 x 1080 was not what the camera gives: said once in the log.
    EXPECT_EQ(m_notifier.Texts("AddLogError"),
              std::vector<std::string>{"Front: Format set to 32x24"});
}

TEST_F(VideoBufferTest, FullRingKeepsItsImagesAndTheViewerSeesTheConsumedOnes) {
    WriteFrames(16);
    ASSERT_TRUE(OpenCamera(4));
    // With 16 radar slots at rate 4, the camera ring has 16 / 4 = 4 slots.
    MakeBuffer(16);  // 4 camera slots
    Deliver(2);
    for (int k = 0; k < 24; ++k) {
        if (k % 4 == 0 && k > 0) Deliver(1);
        Radar(static_cast<uint16_t>(k));
    }
    // Images 2..5 filled the ring; 6 and 7 found it full and were not written over it.
    std::vector<uint8_t> image(PatternCamera::kImageBytes);
    std::vector<uint32_t> numbers;
    // The video port empties the ring first. The viewer below still reads the same four images, so
    // the port's taking did not remove them from the viewer's queue.
    while (m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr)) {
        numbers.push_back(PatternCamera::FrameNumber(image.data()));
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 4, 5}));
    for (uint32_t expected : {2u, 3u, 4u, 5u}) {
        ASSERT_TRUE(m_buffer->ReadCameraFrame(0, image.data(), PatternCamera::kImageBytes) == 0);
        EXPECT_EQ(PatternCamera::FrameNumber(image.data()), expected);
    }
    // After the four images the viewer's queue is empty. A size one byte short, camera index 1
    // (there is only camera 0) and index -1 are also refused with -1, and an unknown index has
    // rate 0.
    EXPECT_EQ(m_buffer->ReadCameraFrame(0, image.data(), PatternCamera::kImageBytes), -1);
    EXPECT_EQ(m_buffer->ReadCameraFrame(0, image.data(), PatternCamera::kImageBytes - 1), -1);
    EXPECT_EQ(m_buffer->ReadCameraFrame(1, image.data(), PatternCamera::kImageBytes), -1);
    EXPECT_EQ(m_buffer->ReadCameraFrame(-1, image.data(), PatternCamera::kImageBytes), -1);
    EXPECT_EQ(m_buffer->GetCameraRate(-1), 0.0);
}

TEST_F(VideoBufferTest, AnImageTheViewerSawIsNotShownAgainOnceTaken) {
    WriteFrames(8);
    ASSERT_TRUE(OpenCamera(1));
    MakeBuffer(16);
    Deliver(2);
    std::vector<uint8_t> image(PatternCamera::kImageBytes);
    std::vector<uint32_t> seen;
    // The viewer looks at each image as it comes, and the video port takes it after the viewer.
    for (int k = 0; k < 3; ++k) {
        if (k > 0) Deliver(1);
        Radar(static_cast<uint16_t>(k));
        while (m_buffer->ReadCameraFrame(0, image.data(), PatternCamera::kImageBytes) == 0) {
            seen.push_back(PatternCamera::FrameNumber(image.data()));
        }
        ASSERT_TRUE(m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(m_buffer->ReadCameraFrame(0, image.data(), PatternCamera::kImageBytes), -1);
}

TEST_F(VideoBufferTest, LatestOnlyGivesTheNewestOfThreeAndEmptiesTheQueue) {
    WriteFrames(8);
    ASSERT_TRUE(OpenCamera(1));
    // Visualising video attaches the camera even without a video port, unlike
    // NoCamerasWithoutVideoAsked.
    m_notifier.SetVisualizeVideo(true);
    MakeBuffer(16, false);
    Deliver(2);
    for (int k = 0; k < 3; ++k) {
        if (k > 0) Deliver(1);
        Radar(static_cast<uint16_t>(k));
    }
    std::vector<uint8_t> image(PatternCamera::kImageBytes);
    // Images 2, 3 and 4 were stored. The viewer gets only the newest, and the queue is left empty
    // for the port too.
    ASSERT_EQ(m_buffer->ReadCameraFrame(0, image.data(), PatternCamera::kImageBytes), 0);
    EXPECT_EQ(PatternCamera::FrameNumber(image.data()), 4u);
    EXPECT_FALSE(m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr));
}

TEST_F(VideoBufferTest, SecondVideoInfoReturnsTheStoredGeometryWithoutGrabbing) {
    WriteFrames(4);
    ASSERT_TRUE(OpenCamera(2));
    MakeBuffer(16);
    // The construction's single read has been served; the geometry below comes from that read.
    ASSERT_TRUE(m_gate->WaitUntilWaiting(1));
    HdfVideoInfo info;
    ASSERT_TRUE(m_videos[0]->GetVideoInfo(info));
    EXPECT_EQ(info.rows, PatternCamera::kRows);
    EXPECT_EQ(info.cols, PatternCamera::kCols);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.type, CV_8UC3);
    EXPECT_EQ(info.rate, 2);
    EXPECT_EQ(info.name, "Front");
    EXPECT_EQ(info.elementSize, 1u);
    EXPECT_TRUE(m_gate->WaitUntilWaiting(1));  // still one read: the construction's
}

// A recording attached to the radar buffer (a data-port log) receives every image a consumer
// takes, with its own timestamp, while radar frames are taken on another thread.
TEST_F(VideoBufferTest, ImagesTakenByAConsumerGoToTheAttachedRecording) {
    WriteFrames(12);
    ASSERT_TRUE(OpenCamera(2));
    MakeBuffer(16);
    HdfVideoInfo info;
    ASSERT_TRUE(m_videos[0]->GetVideoInfo(info));
    const std::string file = m_folder + "/log.h5";
    auto writer = std::make_shared<HdfWriter>(m_registry.GetHdfManager());
    // The stream info passed to the writer is the camera's own, from GetVideoInfo.
    ASSERT_TRUE(writer->Create(file, 2, 2, 1, {}, true, {info}, true, true));
    m_buffer->SetHdfWriter(writer, "log", "Raw Data");
    Deliver(2);
    std::vector<uint8_t> image(PatternCamera::kImageBytes);
    std::vector<uint32_t> numbers;
    for (int k = 0; k < 16; ++k) {
        if (k % 2 == 0 && k > 0) Deliver(1);
        Radar(static_cast<uint16_t>(k));
        if (k % 2 == 0) {
            // The video port's thread takes the image while the next radar frame is written.
            std::thread consumer([&] {
                ASSERT_TRUE(
                    m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr));
                numbers.push_back(PatternCamera::FrameNumber(image.data()));
            });
            // The main thread checkpoints the file while the consumer takes the image, so writing
            // the image and the checkpoint run side by side.
            writer->CheckpointIfDue();
            consumer.join();
        }
    }
    // Eight takes, at even radar frames 0 to 14, get images 2 to 9 in order.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    // The writer is detached before it is dropped, so the buffer holds no reference to the
    // finished file.
    m_buffer->SetHdfWriter(nullptr, "", "");
    writer.reset();  // the recording is complete

    std::ostringstream json;
    // The Python script reads the file and compares it with these expectations. The type 16 is
    // OpenCV's value of CV_8UC3, and the frames and numbers are the eight images the consumer
    // took.
    json << "{\"streams\": [{\"name\": \"Front\", \"cols\": " << PatternCamera::kCols
         << ", \"rows\": " << PatternCamera::kRows
         << ", \"channels\": 3, \"type\": 16, \"rate\": 2, "
            "\"dtype\": \"uint8\", \"frames\": 8, \"seed\": 0, "
            "\"numbers\": [2, 3, 4, 5, 6, 7, 8, 9]}]}";
    bool passed = false;
    const std::string output =
        TestPaths::CheckRecording("check_video_streams.py", file, json.str(), &passed);
    // The script's output is shown only when the check fails.
    EXPECT_TRUE(passed) << output;
}

TEST_F(VideoBufferTest, NoCamerasWithoutVideoAsked) {
    WriteFrames(4);
    ASSERT_TRUE(OpenCamera(2));
    MakeBuffer(16, false);
    // With no video port asked, no camera is attached. Asking to log video does attach it to a new
    // buffer.
    EXPECT_TRUE(m_videos.empty());
    EXPECT_EQ(m_buffer->GetCameraCount(), 0);
    m_registry.GetHdfManager().SetLogVideo(true);
    MakeBuffer(16, false);
    EXPECT_EQ(m_buffer->GetCameraCount(), 1);
}

// Rates a client can send against the radar buffer's slots: the ring never gets 0 slots.
struct RateCase {
    const char* what;
    int32_t rate;
    uint32_t slots;
    bool runs;  // initialised, with a thread and a properties record
};

// The camera ring gets slots / rate slots: 256 / 256 = 1 runs, while 256 / 300 = 0 is refused. 1 /
// 1 = 1 also runs, and the largest rate against 64 slots is refused.
const RateCase kRateCases[] = {
    {"rate equals slots", 256, 256, true},
    {"rate above slots", 300, 256, false},
    {"largest rate", 0x7FFFFFFF, 64, false},
    {"rate 1 of 1 slot", 1, 1, true},
};

class HostileRate : public VideoBufferTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(HostileRate, RefusedWithAnErrorWithoutAnEmptyRing) {
    const RateCase c = GetParam();
    // The captures run free, since these tests deliver no images one by one.
    m_gated = false;
    WriteFrames(4);
    ASSERT_TRUE(OpenCamera(c.rate));
    MakeBuffer(c.slots);
    ASSERT_EQ(m_videos.size(), 1u);
    // The requested rate is reported even when the camera was refused.
    EXPECT_EQ(m_buffer->GetCameraRate(0), static_cast<double>(c.rate));
    EXPECT_EQ(m_buffer->GetProperties()->cameraStreams.size(), c.runs ? 1u : 0u);
    HdfVideoInfo info;
    EXPECT_EQ(m_videos[0]->GetVideoInfo(info), c.runs);
    for (uint16_t k = 0; k < 3; ++k)
        Radar(k);  // grabs at frame 0 whatever the rate
    if (!c.runs) {
        EXPECT_EQ(m_notifier.Texts("AddLogError"),
                  std::vector<std::string>{"Front: Camera rate larger than the buffer size."});
        EXPECT_EQ(m_buffer->GetCameraInfo(0).name, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, HostileRate, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             // gtest test names take only letters, digits and underscores, so
                             // "rate equals slots" becomes "rate_equals_slots".
                             std::string name = info.param.what;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(VideoBufferRates, ClosedOrZeroRateGivesNoRingAndNoGrab) {
    RecordingNotifier notifier;
    Observer registry(&notifier);
    // Zero and negative rates with no camera: the handler gets no slots and every read, grab and
    // info call fails.
    for (int32_t rate : {0, -1, -2147483647}) {
        VideoBufferHandler video(0, rate, 256, nullptr, &registry, false);
        EXPECT_EQ(video.GetSlotCount(), 0);
        HdfVideoInfo info;
        EXPECT_FALSE(video.GetVideoInfo(info));
        video.GrabFrame();
        uint8_t byte = 0;
        EXPECT_FALSE(video.GetFrame(&byte, 1, nullptr));
        EXPECT_FALSE(video.ReadFrame(&byte, 1));
    }
}

// A camera whose image size or type changes mid-run.
class ShapeCamera : public CameraHandler {
public:
    ShapeCamera() : CameraHandler("Shape", "USB") {
        SetAvailable(true);
        Open(1, "Shape", 640, 480);
    }
    // Counts each grab as it starts and tells Next. Then it waits for a permit, or for the gate to
    // be open, in which case no permit is used. The image is filled with 7 at the shape set last.
    bool GrabFrame(cv::Mat& frame) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_grabs;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_permits > 0 || m_open; });
        if (!m_open) --m_permits;
        frame = cv::Mat(m_rows, m_cols, m_type, cv::Scalar::all(7));
        return true;
    }
    // Lets one grab through with this shape; false when the camera thread made no further grab.
    bool Next(int rows, int cols, int type) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_rows = rows;
        m_cols = cols;
        m_type = type;
        const int target = m_grabs + 1;
        ++m_permits;
        m_changed.notify_all();
        // Returns false if the thread made no further grab within 20 s.
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_grabs >= target; });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // One permit at the start, used by the first grab, which runs before any Next.
    int m_permits = 1;
    int m_grabs = 0;
    bool m_open = false;
    int m_rows = 4, m_cols = 4, m_type = CV_8UC1;
};

TEST(VideoBufferShapes, ChangedImageSizeOrTypeIsDroppedAndReportedOnce) {
    RecordingNotifier notifier;
    Observer registry(&notifier);
    auto camera = std::make_shared<ShapeCamera>();
    // Rate 1 with 8 slots. GetVideoInfo below fixes the geometry at the first grab's 4 x 4
    // CV_8UC1.
    auto video = std::make_shared<VideoBufferHandler>(0, 1, 8, camera, &registry, false);
    video->SetSelf(video);
    video->SetGrabInterval(std::chrono::nanoseconds(0));
    HdfVideoInfo info;
    ASSERT_TRUE(video->GetVideoInfo(info));
    std::thread thread(::ThreadEntry, std::static_pointer_cast<ThreadBase>(video));
    // The camera thread ends also when a step fails.
    const auto end = [&] {
        camera->OpenGate();
        video->Stop();
        if (thread.joinable()) {
            thread.join();
        }
    };
    // A failed ASSERT returns from the test body. The guard's destructor still opens the gate,
    // stops the handler and joins, so a std::thread is never destroyed while joinable, which would
    // call std::terminate.
    struct EndAtExit {
        std::function<void()> end;
        ~EndAtExit() { end(); }
    } atExit{end};
    const char* const grabbed = "the camera thread's next grab";
    ASSERT_TRUE(camera->Next(4, 4, CV_8UC1)) << grabbed;
    ASSERT_TRUE(camera->Next(4, 4, CV_8UC1)) << grabbed;
    ASSERT_TRUE(camera->Next(4, 4, CV_8UC1)) << grabbed;  // two images are in: A and B hold 4 x 4
    video->GrabFrame();
    // Each shape is dropped. The last, 2 x 8 CV_8UC1, has the same 16 bytes as 4 x 4 and is still
    // dropped, so the shape counts, not only the byte count.
    for (const auto& shape : {std::vector<int>{64, 64, CV_8UC1}, std::vector<int>{4, 4, CV_16UC1},
                              std::vector<int>{2, 8, CV_8UC1}}) {
        ASSERT_TRUE(camera->Next(shape[0], shape[1], shape[2])) << grabbed;
        ASSERT_TRUE(camera->Next(shape[0], shape[1], shape[2])) << grabbed;
        video->GrabFrame();
    }
    ASSERT_TRUE(camera->Next(4, 4, CV_8UC1)) << grabbed;
    ASSERT_TRUE(camera->Next(4, 4, CV_8UC1)) << grabbed;
    video->GrabFrame();
    // Ends the thread before the ring is read. The guard calls end again later; by then the thread
    // is not joinable, so the join is skipped.
    end();
    uint8_t image[16];
    int taken = 0;
    while (video->GetFrame(image, sizeof image, nullptr))
        ++taken;
    // Only the image stored before the changes and the one after the shape came back remain, and
    // the three drops gave a single log line.
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(notifier.Texts("AddLogError"),
              std::vector<std::string>{"Shape: Image size or type changed; images dropped."});
}

TEST_F(VideoBufferTest, CloseAndRefreshWhileTheCameraThreadGrabs) {
    // Every capture the factory opens in this test reads freely; no Deliver paces the camera
    // thread.
    m_gated = false;
    WriteFrames(30);
    ASSERT_TRUE(OpenCamera(1));
    MakeBuffer(8);
    CameraList& cameras = m_registry.GetCameraList();
    for (int round = 0; round < 40; ++round) {
        CameraList::CameraPtr handler;
        std::string type;
        Radar(static_cast<uint16_t>(round));
        std::vector<uint8_t> image(PatternCamera::kImageBytes);
        // Whether an image is there depends on the camera thread's timing, so the result is not
        // checked.
        m_videos[0]->GetFrame(image.data(), PatternCamera::kImageBytes, nullptr);
        EXPECT_TRUE(cameras.CloseCamera(0, handler));
        cameras.Refresh();
        // Each reopen makes the factory build a new capture, which replaces m_gate.
        EXPECT_TRUE(cameras.OpenCamera(0, 1, "Front", handler, type, 640, 480));
    }
    // The camera thread may still open a capture until the buffer is gone.
    m_buffer.reset();
    m_gate = nullptr;  // the captures were replaced; the last one is open
}

}  // namespace
