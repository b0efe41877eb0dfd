// Camera streams inside recordings, written through HdfWriter and checked with h5py: the five
// attributes, the dataset of one chunk per image (bytes unchanged, in the unsigned type of the
// element size), the time table, growth and trimming, and the streams that could not be made.
#include "recording/HdfVideoWriter.h"
#include "recording/HdfWriter.h"
#include "support/RecordingFolder.h"
#include "support/SharedConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct Stream {
    const char* name;
    int32_t cols, rows, channels, type, rate;
    const char* dtype;  // the dataset's type as numpy names it
    uint32_t frames;
    uint32_t seed;
};

std::vector<uint8_t> Image(const Stream& s, uint32_t k) {
    const size_t bytes = static_cast<size_t>(s.cols) * s.rows * s.channels *
                         CvElementSize(static_cast<unsigned>(s.type));
    std::vector<uint8_t> image(bytes);
    for (size_t j = 0; j < bytes; ++j) {
        image[j] = static_cast<uint8_t>(k * 13 + j * 7 + s.seed);
    }
    return image;
}

using CameraImages::kFirstStamp;
constexpr uint64_t kStep = 40;

std::string Json(const std::vector<Stream>& streams, const std::vector<std::string>& absent) {
    std::ostringstream json;
    json << "{\"streams\": [";
    for (size_t i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        json << (i ? ", " : "") << "{\"name\": \"" << s.name << "\", \"cols\": " << s.cols
             << ", \"rows\": " << s.rows << ", \"channels\": " << s.channels
             << ", \"type\": " << s.type << ", \"rate\": " << s.rate << ", \"dtype\": \"" << s.dtype
             << "\", \"frames\": " << s.frames << ", \"seed\": " << s.seed
             << ", \"first\": " << kFirstStamp << ", \"step\": " << kStep << "}";
    }
    json << "], \"absent\": [";
    for (size_t i = 0; i < absent.size(); ++i) {
        json << (i ? ", " : "") << "\"" << absent[i] << "\"";
    }
    json << "]}";
    return json.str();
}

class HdfVideoWriterTest : public RecordingFolder {
protected:
    std::string CheckStreams(const std::string& file, const std::vector<Stream>& streams,
                             const std::vector<std::string>& absent, bool* passed) {
        return TestPaths::CheckRecording("check_video_streams.py", file, Json(streams, absent),
                                         passed);
    }

    static HdfVideoInfo Info(const Stream& s) {
        HdfVideoInfo info;
        info.cols = s.cols;
        info.rows = s.rows;
        info.channels = s.channels;
        info.type = s.type;
        info.rate = s.rate;
        info.name = s.name;
        return info;
    }
};

// 640 x 480, 8-bit, 3 channels: chunk {1920, 480}; 150 images need one growth past the first
// 100 and are trimmed to 150 chunks. A 32-bit float camera lands in an unsigned 32-bit dataset,
// bits unchanged; 16-bit and 64-bit types take their own widths.
TEST_F(HdfVideoWriterTest, StreamsHoldEveryImageAndItsTimeInTheirOwnWidth) {
    const std::vector<Stream> streams = {
        {"Front", 160, 120, 3, 16 /* CV_8UC3 */, 4, "uint8", 150, 0},
        {"Thermal", 5, 3, 1, 5 /* CV_32FC1 */, 2, "uint32", 7, 1},
        {"Depth", 4, 2, 2, 10 /* CV_16UC2 */, 1, "uint16", 3, 2},
        {"Range", 3, 2, 1, 6 /* CV_64FC1 */, 8, "uint64", 2, 3},
    };
    std::vector<HdfVideoInfo> cameras;
    for (const Stream& s : streams) {
        cameras.push_back(Info(s));
    }
    const std::string file = m_folder + "/cameras.h5";
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(file, 1, 8, 1, {}, true, cameras, true, true));
        EXPECT_EQ(writer.GetFailedVideos(), "");
        for (uint32_t k = 0; k < 150; ++k) {
            for (size_t c = 0; c < streams.size(); ++c) {
                if (k >= streams[c].frames) {
                    continue;
                }
                const std::vector<uint8_t> image = Image(streams[c], k);
                const uint64_t stamp = kFirstStamp + k * kStep;
                writer.WriteVideoFrame(static_cast<int32_t>(c), image.data(),
                                       static_cast<uint32_t>(image.size()), &stamp);
                if (k == 5 && c == 1) {
                    // One byte short: ignored, and no time packet either.
                    writer.WriteVideoFrame(1, image.data(), static_cast<uint32_t>(image.size() - 1),
                                           &stamp);
                }
            }
        }
        // Indexes outside the list are ignored.
        const std::vector<uint8_t> image = Image(streams[0], 0);
        writer.WriteVideoFrame(-1, image.data(), static_cast<uint32_t>(image.size()), nullptr);
        writer.WriteVideoFrame(4, image.data(), static_cast<uint32_t>(image.size()), nullptr);
    }
    bool passed = false;
    const std::string output = CheckStreams(file, streams, {}, &passed);
    EXPECT_TRUE(passed) << output;
}

// Without the videos flag no camera object is made; streams whose dataset cannot be created
// (a name taken by the recording or by an earlier stream) stay listed and are named, in camera
// order, and their images only print the writing error.
TEST_F(HdfVideoWriterTest, FailedStreamsAreNamedAndWithoutVideosNothingIsMade) {
    const Stream front{"Front", 4, 2, 1, 0, 1, "uint8", 2, 0};
    {
        const std::string file = m_folder + "/none.h5";
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(file, 1, 8, 1, {}, false, {Info(front)}, true, true));
        const std::vector<uint8_t> image = Image(front, 0);
        writer.WriteVideoFrame(0, image.data(), static_cast<uint32_t>(image.size()), nullptr);
        EXPECT_EQ(writer.GetFailedVideos(), "");
    }
    bool passed = false;
    std::string output =
        CheckStreams(m_folder + "/none.h5", {}, {"Front", "FrontTime_ms", "Front_Cols"}, &passed);
    EXPECT_TRUE(passed) << output;

    const std::string file = m_folder + "/failed.h5";
    {
        HdfWriter writer(m_observer->GetHdfManager());
        Stream taken = front;
        taken.name = "Chn1";
        ASSERT_TRUE(writer.Create(file, 1, 8, 1, {}, true, {Info(taken), Info(front), Info(front)},
                                  true, true));
        EXPECT_EQ(writer.GetFailedVideos(), "Chn1,Front");
        testing::internal::CaptureStdout();
        for (uint32_t k = 0; k < front.frames; ++k) {
            const std::vector<uint8_t> image = Image(front, k);
            const uint64_t stamp = kFirstStamp + k * kStep;
            for (int32_t c = 0; c < 3; ++c) {
                writer.WriteVideoFrame(c, image.data(), static_cast<uint32_t>(image.size()),
                                       &stamp);
            }
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed,
                  "HdfVideoWriter ERROR: Writing failed...\n"
                  "HdfVideoWriter ERROR: Writing failed...\n"
                  "HdfVideoWriter ERROR: Writing failed...\n"
                  "HdfVideoWriter ERROR: Writing failed...\n");
    }
    output = CheckStreams(file, {front}, {}, &passed);
    EXPECT_TRUE(passed) << output;
}

// A recording that is checkpointed while images arrive opens with every image up to then, and
// the stream goes on growing after the trim.
TEST_F(HdfVideoWriterTest, CheckpointsTrimTheStreamsAndWritingGoesOn) {
    const Stream s{"Cam", 6, 4, 1, 0, 2, "uint8", 1200, 9};
    const std::string file = m_folder + "/checkpoints.h5";
    std::vector<uint8_t> frame;
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(file, 1, 8, 1, {}, true, {Info(s)}, true, true));
        for (uint32_t k = 0; k < s.frames; ++k) {
            const std::vector<uint8_t> image = Image(s, k);
            const uint64_t stamp = kFirstStamp + k * kStep;
            writer.WriteVideoFrame(0, image.data(), static_cast<uint32_t>(image.size()), &stamp);
            if (k == 999) {
                // 1000 images made a checkpoint: the bytes on disk are a recording of them all.
                std::filesystem::copy_file(file, m_folder + "/snapshot.h5");
            }
        }
    }
    bool passed = false;
    Stream sofar = s;
    sofar.frames = 1000;
    std::string output = CheckStreams(m_folder + "/snapshot.h5", {sofar}, {}, &passed);
    EXPECT_TRUE(passed) << output;
    output = CheckStreams(file, {s}, {}, &passed);
    EXPECT_TRUE(passed) << output;
}

}  // namespace
