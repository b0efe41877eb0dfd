// The webcam played by an image sequence, as the test host and the tests give it to the server:
// it keeps streaming past its last image, and a folder without images stays without one.
#include "sim/SequenceCamera.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <vector>

#include "support/PatternCamera.h"
#include "support/TestPaths.h"

namespace {

class SequenceCameraTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string m_folder = TestPaths::MakeTempDir("korvante-sequence");
};

TEST_F(SequenceCameraTest, StartsAgainWithTheFirstImageAfterTheLast) {
    PatternCamera::WriteSequence(m_folder + "/video0", 3, 32, 24);
    const std::vector<CaptureOpener> openers = {
        PatternCamera::SequenceOpener(m_folder),
        [this](int32_t index) {
            return SequenceCamera::Open(m_folder + "/video" + std::to_string(index));
        },
    };
    for (size_t o = 0; o < openers.size(); ++o) {
        SCOPED_TRACE(o == 0 ? "the tests' opener" : "the test host's opener");
        std::unique_ptr<Capture> camera = openers[o](0);
        ASSERT_NE(camera, nullptr) << Capture::PluginError();
        ASSERT_TRUE(camera->IsOpened());
        EXPECT_EQ(camera->Width(), 32);
        EXPECT_EQ(camera->Height(), 24);
        for (uint32_t k = 0; k < 8; ++k) {
            cv::Mat image;
            ASSERT_TRUE(camera->Read(image)) << "read " << k;
            EXPECT_EQ(PatternCamera::FrameNumber(image.data), k % 3) << "read " << k;
        }
    }
}

TEST_F(SequenceCameraTest, AFolderWithoutImagesDeliversNone) {
    std::filesystem::create_directories(m_folder + "/video0");
    std::unique_ptr<Capture> camera = SequenceCamera::Open(m_folder + "/video0");
    ASSERT_NE(camera, nullptr);
    cv::Mat image;
    EXPECT_FALSE(camera->IsOpened() && camera->Read(image));
    EXPECT_FALSE(camera->Read(image));
}

}  // namespace
