// Cameras in a recording made by the file writer, in-process: a USB pattern camera (an image
// sequence whose reads the test releases) beside a ring buffer whose frames the test produces,
// so which image meets which radar frame is decided by the test. The recording is read back with
// h5py (tests/recording/check_video_streams.py).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/FileWriter.h"
#include "access/StateManager.h"
#include "acquisition/CameraList.h"
#include "acquisition/RingBuffer.h"
#include "acquisition/VideoBufferHandler.h"
#include "core/Observer.h"
#include "recording/HdfManager.h"
#include "support/PatternCamera.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRate = 5;
constexpr int kRadarFrames = 20;

// Camera 0 of the platform is the pattern sequence in folder/frames/video0, its reads gated.
struct GatedPlatform {
    GatedPlatform(const std::string& folder, PatternCamera::GatedCapture** gate) {
        PatternCamera::WriteVideoClass(folder + "/class", {"Pattern"});
        PatternCamera::WriteSequence(folder + "/frames/video0", 12, PatternCamera::kCols,
                                     PatternCamera::kRows);
        CameraPlatform platform = CameraPlatform::Default();
        platform.videoClassRoot = folder + "/class";
        platform.videoDeviceFolder = folder + "/dev";
        const std::string frames = folder + "/frames/video0";
        platform.openCapture = [frames, gate](int32_t) {
            auto capture = std::make_unique<PatternCamera::GatedCapture>(frames);
            capture->Release(1);  // the geometry grab when the buffer attaches the camera
            *gate = capture.get();
            return std::unique_ptr<Capture>(std::move(capture));
        };
        CameraPlatform::SetCurrent(platform);
    }
    ~GatedPlatform() { CameraPlatform::SetCurrent(CameraPlatform::Default()); }
};

class FileWriterCameras : public ::testing::Test {
protected:
    FileWriterCameras()
        : m_folder(TestPaths::MakeTempDir("korvante-writercam")),
          m_platform(m_folder, &m_gate),
          m_registry(&m_notifier) {}

    void SetUp() override {
        HdfManager& recordings = m_registry.GetHdfManager();
        ASSERT_TRUE(recordings.SetHdfPath(m_folder));
        recordings.SetHdfTime(false);
    }
    void TearDown() override {
        if (m_gate != nullptr) {
            m_gate->Open();
        }
        m_buffer.reset();
        fs::remove_all(m_folder);
    }

    // Opens camera 0 as stream `name` and makes a radar buffer of 64 frames of 8 bytes with the
    // camera attached, as a recording's buffer is made.
    void MakeBuffer(const std::string& name, int32_t rate = kRate) {
        CameraList::CameraPtr handler;
        std::string type;
        ASSERT_TRUE(m_registry.GetCameraList().OpenCamera(
            0, rate, name, handler, type, PatternCamera::kCols, PatternCamera::kRows));
        BufferSettings settings;
        settings.n = 2;
        settings.nrChn = 2;
        settings.mult = 1;
        settings.slotCount = 64;
        settings.transferCount = 4;
        settings.addVideo = true;
        m_buffer = std::make_shared<RingBuffer>(settings, &m_registry);
        m_buffer->SetSelf(m_buffer);
        m_registry.GetStateManager().Register(static_cast<int64_t>(m_buffer->GetKey()),
                                              StateManager::kIdle);
        m_buffer->SetFrameLimit(0);
        m_buffer->StartTransfers();
        int32_t count = 0;
        m_buffer->GetVideoBuffers(m_videos, count);
        ASSERT_EQ(m_videos.size(), 1u);
        m_videos[0]->SetGrabInterval(std::chrono::nanoseconds(0));
    }

    // Lets the camera deliver `images` more images and waits until the last is the latest.
    void Deliver(int images) {
        ASSERT_NE(m_gate, nullptr);
        m_reads += images;
        m_gate->Release(images);
        ASSERT_TRUE(m_gate->WaitUntilWaiting(m_reads));
    }

    // Radar frames 0 .. count-1, the camera giving a new image before every rate-th frame; the
    // buffer keeps the images of frames 0, rate, 2 * rate, ... for its consumers.
    void ProduceFrames(int count) {
        Deliver(2);  // the buffer stores images from the second grab on
        for (int k = 0; k < count; ++k) {
            if (k % kRate == 0 && k > 0) {
                Deliver(1);
            }
            ASSERT_TRUE(m_buffer->Produce([k](uint8_t* slot) {
                std::memset(slot, 0, 8);
                const uint16_t counter = static_cast<uint16_t>(k + 1);
                std::memcpy(slot, &counter, 2);
            }));
        }
    }

    // Records every frame produced, then closes the recording.
    void Record(const std::string& name, int frames) {
        auto writer =
            std::make_shared<FileWriter>(name, 2, 2, 1, nullptr, &m_registry, m_buffer, true, 0);
        ASSERT_TRUE(writer->IsValid()) << writer->GetCreateError();
        writer->SetSelf(writer);
        writer->SetFrameLimit(static_cast<uint32_t>(frames));
        std::thread thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(writer));
        thread.join();
    }

    std::string CheckStreams(const std::string& json, bool* passed) {
        return TestPaths::CheckRecording("check_video_streams.py", m_folder + "/cams.h5", json,
                                         passed);
    }

    std::string m_folder;
    PatternCamera::GatedCapture* m_gate = nullptr;
    GatedPlatform m_platform;
    RecordingNotifier m_notifier;
    Observer m_registry;
    std::shared_ptr<RingBuffer> m_buffer;
    std::vector<std::shared_ptr<VideoBufferHandler>> m_videos;
    int m_reads = 1;  // the geometry grab
};

// A camera at every 5th radar frame: the writer asks it after frames 1, 6, 11 and 16 and
// records the images the buffer kept for frames 0, 5, 10 and 15 (pattern images 2 to 5), each
// with its own timestamp, beside the 20 radar frames.
TEST_F(FileWriterCameras, ImagesOfEveryRateThFrameGoIntoTheCameraStream) {
    m_registry.GetHdfManager().SetHdfVideo(true);
    MakeBuffer("Front");
    ProduceFrames(kRadarFrames);
    Record("cams", kRadarFrames);
    EXPECT_EQ(m_notifier.Count("AddLogError"), 0u);
    bool passed = false;
    const std::string output = CheckStreams(
        "{\"streams\": [{\"name\": \"Front\", \"cols\": 32, \"rows\": 24, \"channels\": 3, "
        "\"type\": 16, \"rate\": 5, \"dtype\": \"uint8\", \"frames\": 4, "
        "\"numbers\": [2, 3, 4, 5]}]}",
        &passed);
    EXPECT_TRUE(passed) << output;
}

struct WithoutStreamCase {
    const char* name;
    bool addVideo;       // the recording setting Hdf-AddVideo
    bool viewerShows;    // a viewer shows the device's video
    const char* camera;  // the camera's stream name
    int32_t rate;        // the camera's rate against the buffer's 64 frames
    bool cameraRunsOn;   // the camera buffer still runs after the writer was made
    const char* error;   // the error line reported, or ""
};

void PrintTo(const WithoutStreamCase& c, std::ostream* os) {
    *os << c.name;
}

class FileWriterWithoutStream : public FileWriterCameras,
                                public ::testing::WithParamInterface<WithoutStreamCase> {};

// Recordings that get no camera stream are still made.
TEST_P(FileWriterWithoutStream, RecordingIsMadeAndTheCameraIsStoppedOrReported) {
    const WithoutStreamCase& c = GetParam();
    m_registry.GetHdfManager().SetHdfVideo(c.addVideo);
    m_notifier.SetVisualizeVideo(c.viewerShows);
    MakeBuffer(c.camera, c.rate);
    auto writer =
        std::make_shared<FileWriter>("cams", 2, 2, 1, nullptr, &m_registry, m_buffer, true, 0);
    ASSERT_TRUE(writer->IsValid());
    EXPECT_EQ(!m_videos[0]->IsStopped(), c.cameraRunsOn);
    EXPECT_EQ(m_notifier.Texts("AddLogError"),
              *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    writer.reset();
    bool passed = false;
    const std::string output =
        CheckStreams(std::string("{\"absent\": [\"FrontTime_ms\", \"Front\"]}"), &passed);
    EXPECT_TRUE(passed) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FileWriterWithoutStream,
    ::testing::Values(
        WithoutStreamCase{"VideoOff", false, false, "Front", kRate, false, ""},
        WithoutStreamCase{"VideoOffViewerShows", false, true, "Front", kRate, true, ""},
        // A stream name the recording uses itself: its dataset cannot be made.
        WithoutStreamCase{"NameTaken", true, false, "ChnTime", kRate, true,
                          "Video(s) ChnTime could not be added."},
        // A rate beyond the buffer gives the camera no ring: it is left out, no division by 0.
        WithoutStreamCase{"RateAboveTheBuffer", true, false, "Front", 100, false,
                          "Front: Camera rate larger than the buffer size."}),
    [](const ::testing::TestParamInfo<WithoutStreamCase>& info) { return info.param.name; });

}  // namespace
