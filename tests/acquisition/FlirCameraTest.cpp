// FLIR cameras against the fake FLIR library: stride-respecting copies, one context per camera,
// enumeration that keeps its handlers and rescans after an empty bus; the vendor libraries' loads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/CameraHandler.h"
#include "acquisition/FlirFlycaptureCameraHandler.h"
#include "acquisition/FlirFlycaptureCameraList.h"
#include "acquisition/FlirLibrary.h"
#include "acquisition/OptrisWrapper.h"
#include "fakeflir/FakeFlir.h"

namespace {

// Each test starts from a reset fake and a loaded FLIR library; ASSERT_TRUE in SetUp ends the test
// before any body code can use a null library.
class FlirCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the load, so counters such as live contexts, connections and
        // rescans start each test at zero.
        FakeFlir_Reset();
        m_library = FlirLibrary::Load(KORVANTE_FAKE_FLIR);
        ASSERT_TRUE(m_library);
    }

    // AppendCameras hands out weak pointers, and locking each one makes the test a co-owner, so
    // the handlers stay alive while it grabs or compares them; a handler already gone would show
    // up as a null entry.
    static std::vector<std::shared_ptr<CameraHandler>> Listed(FlirFlycaptureCameraList& list) {
        std::vector<std::weak_ptr<CameraHandler>> weak;
        list.AppendCameras(weak);
        std::vector<std::shared_ptr<CameraHandler>> cameras;
        for (const auto& camera : weak)
            cameras.push_back(camera.lock());
        return cameras;
    }

    std::shared_ptr<FlirLibrary> m_library;
};

// Rows lie `stride` bytes apart in the library's buffer; only the pixels may reach the image.
struct StrideCase {
    const char* what;
    uint32_t rows, cols, stride, format;
    bool grabbed;  // GrabFrame's answer
    bool image;    // a new MONO8 image was made
};

// Example: in the "wider stride" row, the 6 rows of 10 pixels lie 16 bytes apart, so 6 padding
// bytes per row must be skipped. The colour row grabs but yields no MONO8 image, and a stride
// narrower than the width makes the grab fail.
const StrideCase kStrideCases[] = {
    {"mono8, stride equals width", 6, 10, 10, kFakeFlirMono8, true, true},
    {"mono8, wider stride", 6, 10, 16, kFakeFlirMono8, true, true},
    {"mono8, one column, wide stride", 5, 1, 64, kFakeFlirMono8, true, true},
    {"mono8, odd width and stride", 7, 13, 17, kFakeFlirMono8, true, true},
    {"colour, wider stride", 4, 8, 32, kFakeFlirRgb8, true, false},
    {"mono8, stride below width", 4, 10, 8, kFakeFlirMono8, false, false},
};

TEST_F(FlirCameraTest, GrabCopiesOnlyThePixelsOfEachRow) {
    for (const StrideCase& c : kStrideCases) {
        // The reset runs per case, so each case's camera is the only one on the bus, at index 0
        // with serial 900.
        FakeFlir_Reset();
        FakeFlir_AddCamera(900, "Mono", 0, c.rows, c.cols, c.stride, c.format);
        FlirFlycaptureCameraHandler camera(m_library, 0);
        ASSERT_TRUE(camera.IsAvailable()) << c.what;
        cv::Mat frame;
        // Two grabs into the same Mat: the second is checked against the fake's pixels for image
        // 1, so a grab that kept the earlier frame would fail.
        for (uint32_t image = 0; image < 2; ++image) {
            EXPECT_EQ(camera.GrabFrame(frame), c.grabbed) << c.what;
            // Where no MONO8 image is expected, the frame must stay empty on both grabs, whatever
            // GrabFrame answered.
            if (!c.image) {
                EXPECT_TRUE(frame.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(frame.rows, static_cast<int>(c.rows)) << c.what;
            ASSERT_EQ(frame.cols, static_cast<int>(c.cols)) << c.what;
            ASSERT_EQ(frame.type(), CV_8UC1) << c.what;
            for (uint32_t row = 0; row < c.rows; ++row) {
                for (uint32_t col = 0; col < c.cols; ++col) {
                    // Every pixel is compared with the fake's formula, so a copy that read padding
                    // or drifted by stride minus width per row fails at the first wrong column.
                    ASSERT_EQ(frame.at<uint8_t>(static_cast<int>(row), static_cast<int>(col)),
                              FakeFlir_Pixel(900, row, col, image))
                        << c.what << " row " << row << " col " << col;
                }
            }
        }
    }
}

TEST_F(FlirCameraTest, EachCameraHasItsOwnContext) {
    // Two cameras with distinct serials and addresses; the handlers are expected in the order the
    // cameras were added.
    FakeFlir_AddCamera(901, "Left", 0x0A00000A, 3, 4, 8, kFakeFlirMono8);
    FakeFlir_AddCamera(902, "Right", 0x0B00000A, 3, 4, 8, kFakeFlirMono8);
    {
        FlirFlycaptureCameraList list(m_library);
        auto cameras = Listed(list);
        ASSERT_EQ(cameras.size(), 2u);
        EXPECT_EQ(FakeFlir_LiveContexts(), 3);  // the bus's and one per camera
        EXPECT_EQ(FakeFlir_Connections(901), 1);
        EXPECT_EQ(FakeFlir_Connections(902), 1);
        cv::Mat left, right;
        ASSERT_TRUE(cameras[0]->GrabFrame(left));
        ASSERT_TRUE(cameras[1]->GrabFrame(right));
        EXPECT_EQ(left.at<uint8_t>(2, 3), FakeFlir_Pixel(901, 2, 3, 0));
        EXPECT_EQ(right.at<uint8_t>(2, 3), FakeFlir_Pixel(902, 2, 3, 0));
        EXPECT_EQ(cameras[1]->GetId(), 902);
        EXPECT_EQ(cameras[1]->GetName(), "Right");
    }
    // `cameras` and `list` both die at the closing brace, so every context, the bus's included,
    // and every connection must already be released here.
    EXPECT_EQ(FakeFlir_LiveContexts(), 0);
    EXPECT_EQ(FakeFlir_Connections(901), 0);
}

TEST_F(FlirCameraTest, ReEnumerationKeepsHandlersAndAnEmptyBusIsRescanned) {
    FakeFlir_AddCamera(903, "Cam", 0, 2, 2, 2, kFakeFlirMono8);
    FlirFlycaptureCameraList list(m_library);
    auto first = Listed(list);
    ASSERT_EQ(first.size(), 1u);
    // Opening the handler gives IsAnyCameraOpen something to report after the list re-enumerates.
    std::dynamic_pointer_cast<CameraHandler>(first[0])->Open(2, "F", 640, 480);
    list.Enumerate();
    auto second = Listed(list);
    ASSERT_EQ(second.size(), 1u);
    // Same pointer, not just same serial: Enumerate keeps the existing handler rather than
    // building a new one.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_TRUE(list.IsAnyCameraOpen());

    FakeFlir_RemoveCameras();
    list.Enumerate();
    EXPECT_TRUE(Listed(list).empty());
    // Enumerating the bus that has just emptied asks for no rescan; the next Enumerate, which
    // follows an empty result, is expected to rescan once and find the new camera.
    EXPECT_EQ(FakeFlir_Rescans(), 0u);
    FakeFlir_AddCamera(904, "New", 0, 2, 2, 2, kFakeFlirMono8);
    list.Enumerate();
    EXPECT_EQ(FakeFlir_Rescans(), 1u);
    EXPECT_EQ(Listed(list).size(), 1u);
}

TEST_F(FlirCameraTest, CameraThatCannotConnectIsNotListed) {
    FakeFlir_AddCamera(905, "Cam", 0, 2, 2, 2, kFakeFlirMono8);
    // With the connect call failing, the camera is present on the bus but must not appear in the
    // list.
    FakeFlir_Fail("fc2Connect");
    FlirFlycaptureCameraList list(m_library);
    EXPECT_TRUE(Listed(list).empty());
}

TEST_F(FlirCameraTest, LibraryLoadsOnlyWholeAndFromAnAbsolutePath) {
    // Both vendors' tables load alike: each from its own library by absolute path only, and
    // neither from the other's library, which lacks its calls.
    struct Row {
        const char* path;
        bool flir, optris;
    };
    // Only the absolute path of the matching fake loads; bare file names, the empty path and a
    // missing file are refused by both loaders.
    const Row rows[] = {
        {KORVANTE_FAKE_FLIR, true, false},
        {KORVANTE_FAKE_OPTRIS, false, true},
        {"libkorvante_fakeflir.so", false, false},
        {"libkorvante_fakeoptris.so", false, false},
        {"", false, false},
        {"/nonexistent/libflir.so", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FlirLibrary::Load(row.path) != nullptr, row.flir) << row.path;
        EXPECT_EQ(OptrisWrapper::Load(row.path) != nullptr, row.optris) << row.path;
    }
    // A list built without a library must enumerate without crashing and list nothing.
    FlirFlycaptureCameraList none(nullptr);
    none.Enumerate();
    EXPECT_TRUE(Listed(none).empty());
}

}  // namespace
