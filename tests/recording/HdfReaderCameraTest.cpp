// Camera streams as the recording reader reads them: streams of this writer (version 3, one
// dataset per stream), the packet tables of version 2, and streams whose attributes do not
// describe their dataset (written by make_recordings.py with h5py).
#include "recording/HdfReader.h"
#include "recording/HdfWriter.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/SharedConstants.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNext = HdfReader::kNextCameraFrame;

std::vector<uint8_t> Image(size_t bytes, uint32_t k, uint32_t seed) {
    std::vector<uint8_t> image(bytes);
    for (size_t j = 0; j < bytes; ++j) {
        image[j] = static_cast<uint8_t>(k * 13 + j * 7 + seed);
    }
    return image;
}

using CameraImages::kFirstStamp;

class CameraReader : public RecordingFolder {
protected:
    std::shared_ptr<HdfReader> Open(const std::string& name) {
        auto reader = std::make_shared<HdfReader>(m_observer->GetHdfManager(), name, 0, 0);
        EXPECT_TRUE(reader->IsValid()) << reader->GetError();
        return reader;
    }

    // Reads image index of stream 0 (kNext: the next one) into image; the reader's result.
    static int Read(HdfReader& reader, std::vector<uint8_t>& image, uint32_t index, bool repeat,
                    int stream = 0) {
        return reader.ReadCameraFrame(stream, image.data(), static_cast<uint32_t>(image.size()),
                                      static_cast<int>(index), repeat);
    }
};

// Two streams of this writer in a recording of Mult 4: "Front" 4 x 3, 8-bit, 3 channels at
// every 2nd frame, five images; "Thermal" 5 x 2, 16-bit, one channel, three images.
TEST_F(CameraReader, StreamsOfThisWriterAreReadStepByStepPositionedAndPeeked) {
    const std::vector<HdfVideoInfo> cameras = {{3, 4, 3, CV_8UC3, 2, "Front", 1},
                                               {2, 5, 1, CV_16UC1, 1, "Thermal", 2}};
    const size_t frontBytes = 36;
    const size_t thermalBytes = 20;
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create("cams.h5", 1, 8, 4, {}, true, cameras, true, true));
        for (uint32_t k = 0; k < 5; ++k) {
            const uint64_t stamp = kFirstStamp + 10 * k;
            auto front = Image(frontBytes, k, 0);
            writer.WriteVideoFrame(0, front.data(), frontBytes, &stamp);
            if (k < 3) {
                auto thermal = Image(thermalBytes, k, 1);
                writer.WriteVideoFrame(1, thermal.data(), thermalBytes, &stamp);
            }
        }
    }
    auto reader = Open("cams");
    std::vector<uint8_t> image(frontBytes);
    // Nothing is known of the streams before they were counted.
    EXPECT_EQ(reader->GetCameraInfo(0).name, "");
    EXPECT_EQ(reader->OpenCamera(0), 0);
    EXPECT_EQ(Read(*reader, image, kNext, true), -3);

    ASSERT_EQ(reader->GetCameraCount(), 2);
    const VisualizationData::CameraInfo front = reader->GetCameraInfo(0);
    EXPECT_EQ(front.name, "Front");
    EXPECT_EQ(front.size, frontBytes);
    EXPECT_EQ(front.rows, 3u);
    EXPECT_EQ(front.cols, 4u);
    EXPECT_EQ(front.channels, 3u);
    EXPECT_EQ(front.type, static_cast<uint32_t>(CV_8UC3));
    EXPECT_EQ(reader->GetCameraInfo(1).size, thermalBytes);
    EXPECT_EQ(reader->GetCameraInfo(2).name, "");
    EXPECT_EQ(reader->GetCameraRate(0), 8.0);  // every 2nd frame of 4 chirps
    EXPECT_EQ(reader->GetCameraRate(1), 4.0);
    EXPECT_EQ(reader->GetCameraRate(2), 0.0);

    uint32_t cols = 0, rows = 0, channels = 0, type = 0, rate = 0, frames = 0;
    char name[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(reader->GetCameraFormat(1, cols, rows, channels, type, rate, frames, name, 3));
    EXPECT_EQ(std::vector<uint32_t>({cols, rows, channels, type, rate, frames}),
              std::vector<uint32_t>({5, 2, 1, CV_16UC1, 4, 3}));
    EXPECT_EQ(std::string(name, 4), "Thex") << "three bytes, no terminator";
    EXPECT_FALSE(reader->GetCameraFormat(2, cols, rows, channels, type, rate, frames, name, 4));

    ASSERT_EQ(reader->OpenCamera(0), 1);
    ASSERT_EQ(reader->OpenCamera(1), 1);
    EXPECT_EQ(Read(*reader, image, kNext, false), -1) << "next counts as the frame just read";
    std::vector<uint8_t> wrong(frontBytes - 1);
    EXPECT_EQ(Read(*reader, wrong, kNext, true), -1);
    // (index asked, repeat, result, image expected)
    const struct {
        uint32_t index;
        bool repeat;
        int result;
        uint32_t image;
    } steps[] = {
        {kNext, true, 0, 0},
        {0, false, -1, 0},
        {0, true, 0, 0},
        {kNext, true, 0, 1},
        {4, true, 0, 4},
        {kNext, true, -2, 0} /* past the last image: the end */,
        {1, false, 0, 1} /* an image asked by its index, also after the end */,
        {1, false, -1, 0} /* the image just read */,
        {9, true, 0, 4} /* beyond the stream: its last image */,
        {kNext, true, -2, 0},
    };
    for (const auto& step : steps) {
        std::fill(image.begin(), image.end(), 0xEE);
        EXPECT_EQ(Read(*reader, image, step.index, step.repeat), step.result) << step.index;
        if (step.result == 0) {
            EXPECT_EQ(image, Image(frontBytes, step.image, 0)) << step.index;
        }
    }

    // A peek leaves the stream where it was.
    std::vector<uint8_t> thermal(thermalBytes);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(reader->PeekCameraFrame(1, thermal.data(), thermalBytes, -1, true), 0);
        EXPECT_EQ(thermal, Image(thermalBytes, 0, 1));
    }
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(Read(*reader, thermal, kNext, true, 1), 0);
        EXPECT_EQ(thermal, Image(thermalBytes, k, 1));
        EXPECT_EQ(reader->ReadCameraTimestamp(1), kFirstStamp + 10 * k);
    }
    EXPECT_EQ(Read(*reader, thermal, kNext, true, 1), -2);
    EXPECT_EQ(reader->ReadCameraTimestamp(1), 0u);

    reader->DisableCameras();
    EXPECT_FALSE(reader->GetCameraFormat(1, cols, rows, channels, type, rate, frames, name, 4));
}

TEST_F(CameraReader, PacketTableStreamOfAnOlderRecordingIsReadAndPeeked) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"version2"}), "");
    auto reader = Open("version2");
    ASSERT_TRUE(reader->OpenChannels(true));
    ASSERT_EQ(reader->GetCameraCount(), 1);
    EXPECT_EQ(reader->GetCameraInfo(0).size, 12u);
    EXPECT_EQ(reader->GetCameraRate(0), static_cast<double>(RecordingFixtures::kMult));
    ASSERT_EQ(reader->OpenCamera(0), 1);
    std::vector<uint8_t> image(12);
    ASSERT_EQ(reader->PeekCameraFrame(0, image.data(), 12, -1, true), 0);
    ASSERT_EQ(reader->PeekCameraFrame(0, image.data(), 12, -1, true), 0);
    EXPECT_EQ(image, Image(12, 0, 0));
    for (uint32_t k = 0; k < RecordingFixtures::kFrames; ++k) {
        ASSERT_EQ(Read(*reader, image, kNext, true), 0) << k;
        EXPECT_EQ(image, Image(12, k, 0)) << k;
        EXPECT_EQ(reader->ReadCameraTimestamp(0), RecordingPattern::Timestamp(k));
    }
    EXPECT_EQ(Read(*reader, image, kNext, true), -2);
    // Positioned: the table's index is set; an image of the stream asked by its index is read
    // also after the end (a plot window steps back to it), one beyond it is not.
    std::vector<uint8_t> again(12);
    EXPECT_EQ(Read(*reader, again, 3, true), 0);
    EXPECT_EQ(again, Image(12, 3, 0));
    EXPECT_EQ(Read(*reader, again, RecordingFixtures::kFrames, true), -1);
}

// Streams whose attributes promise images their dataset cannot give, or that have no time table,
// are not counted, so no read is sized by them and no index leads to them: each is said with
// why. A dataset with a time table beside it but none of the attributes of its images is no
// stream either; the stream beside it is.
TEST_F(CameraReader, StreamsThatCannotBeAnsweredAreNotCountedAndSaidWithWhy) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"camera_geometry", "camera_unanswered"}), "");
    auto reader = Open("camera_geometry");
    EXPECT_EQ(reader->GetCameraCount(), 0);
    EXPECT_EQ(reader->OpenCamera(0), 0);
    std::vector<uint8_t> image(12);
    EXPECT_EQ(Read(*reader, image, kNext, true), -3);
    const std::string path = reader->GetFileName() + ": the camera stream ";
    EXPECT_EQ(reader->CameraNotes(),
              (std::vector<std::string>{
                  path + "Huge is left out: its attributes Huge_Rows, _Cols, _Channels and "
                         "_Type give no image a recording holds.",
                  path + "Skewed is left out: its dataset Skewed does not hold images of its "
                         "attributes' size.",
                  path + "Untimed is left out: its time table UntimedTime_ms is missing."}));

    auto beside = Open("camera_unanswered");
    ASSERT_EQ(beside->GetCameraCount(), 1);
    EXPECT_EQ(beside->GetCameraInfo(0).name, "Front");
    EXPECT_EQ(beside->OpenCamera(0), 1);
    EXPECT_EQ(beside->CameraNotes(),
              std::vector<std::string>{beside->GetFileName() +
                                       ": the camera stream Camera is left "
                                       "out: its attributes Camera_Rows, _Cols, _Channels and "
                                       "_Type give no image a recording holds."});
}

}  // namespace
