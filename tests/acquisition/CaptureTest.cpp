// The capture plug-in as the server uses it: loaded on the first open, an image sequence read
// in order, and a device that is not there refused without a crash.
#include "acquisition/Capture.h"
#include "support/PatternCamera.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

TEST(CaptureTest, PluginReadsASequenceInOrderAndRefusesAMissingDevice) {
    PatternCamera::WriteSequence("frames", 3, 32, 24);
    std::unique_ptr<Capture> sequence =
        Capture::OpenSequence(PatternCamera::SequencePath("frames"));
    ASSERT_NE(sequence, nullptr) << Capture::PluginError();
    EXPECT_EQ(Capture::PluginError(), "");
    ASSERT_TRUE(sequence->IsOpened());
    EXPECT_EQ(sequence->Width(), 32);
    EXPECT_EQ(sequence->Height(), 24);
    for (uint32_t k = 0; k < 3; ++k) {
        cv::Mat image;
        ASSERT_TRUE(sequence->Read(image)) << k;
        ASSERT_EQ(image.type(), CV_8UC3);
        EXPECT_EQ(PatternCamera::FrameNumber(image.data), k);
        const cv::Mat written = PatternCamera::ReadImage("frames", k);
        ASSERT_EQ(written.size(), image.size());
        EXPECT_EQ(cv::norm(written, image, cv::NORM_INF), 0.0) << k;
    }
    cv::Mat end;
    EXPECT_FALSE(sequence->Read(end));

    std::unique_ptr<Capture> missing = Capture::OpenDevice(9999);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsOpened());
}
