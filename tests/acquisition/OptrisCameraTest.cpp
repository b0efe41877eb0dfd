// Optris cameras against the fake wrapper: the settings file round trip, the add/set/remove
// rules, options of a streaming camera, and the name tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/CameraHandler.h"
#include "acquisition/OptrisCameraHandlerWin.h"
#include "acquisition/OptrisCameraList.h"
#include "fakeoptris/FakeOptris.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder holding the settings path and a real calibration file,
// and TearDown removes the whole folder.
class OptrisCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeOptris_Reset();
        m_folder = TestPaths::MakeTempDir("korvante-optris");
        m_settings = m_folder + "/KorvanteOptris.conf";
        m_calibration = m_folder + "/cal.xml";
        // The temporary stream is flushed and closed at the end of the statement, so the
        // calibration file exists before any AddCamera checks for it.
        std::ofstream(m_calibration) << "<xml/>";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Each call builds a fresh list that reads the same settings file, which is how the tests
    // stand for a restart of the program.
    std::unique_ptr<OptrisCameraList> MakeList() {
        return std::make_unique<OptrisCameraList>(KORVANTE_FAKE_OPTRIS, m_settings);
    }
    std::string ReadSettings() const {
        std::ifstream in(m_settings);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // lock() is not checked here; every handler is assumed alive while the list that owns it
    // exists.
    static std::vector<int32_t> ListedIds(OptrisCameraList& list) {
        std::vector<std::weak_ptr<CameraHandler>> cameras;
        list.AppendCameras(cameras);
        std::vector<int32_t> ids;
        for (const auto& camera : cameras)
            ids.push_back(camera.lock()->GetId());
        return ids;
    }

    std::string m_folder;
    std::string m_settings;
    std::string m_calibration;
};

TEST_F(OptrisCameraTest, SettingsFileRoundTrip) {
    {
        auto list = MakeList();
        ASSERT_TRUE(list->IsWrapperLoaded());
        ASSERT_TRUE(list->AddCamera(1234, m_calibration, 0.95f, 1.0f, "Iron", "Sigma3", false));
        // "iron" and "bogus" are not exact names, so the expected file holds the fallbacks Medical
        // and MinMax.
        ASSERT_TRUE(list->AddCamera(77, m_calibration, 0.5f, 0.125f, "iron", "bogus", true));
        // The options overwrite record 1234 in place, and it stays first in the file. 0.875 and
        // 0.75 are exact binary fractions, so their printed text is exact.
        list->SetCameraOptions(1234, 0.875f, 0.75f, "RainbowHi", "Manual", true);
    }
    EXPECT_EQ(ReadSettings(),
              "Serialnumber: 1234\n"
              "Calibrationfile: " +
                  m_calibration +
                  "\n"
                  "Emissivity: 0.875\n"
                  "Transmissivity: 0.75\n"
                  "ColoringPalette: RainbowHi\n"
                  "ScalingMethod: Manual\n"
                  "RawData: yes\n"
                  "Serialnumber: 77\n"
                  "Calibrationfile: " +
                  m_calibration +
                  "\n"
                  "Emissivity: 0.5\n"
                  "Transmissivity: 0.125\n"
                  "ColoringPalette: Medical\n"
                  "ScalingMethod: MinMax\n"
                  "RawData: yes\n");
    // No temporary file may be left beside the settings file after the writes.
    EXPECT_EQ(TestPaths::TemporariesOf(m_settings), std::vector<std::string>{});
    auto reread = MakeList();
    const auto configurations = reread->GetConfigurations();
    ASSERT_EQ(configurations.size(), 2u);
    EXPECT_EQ(configurations[0].serial, 1234u);
    EXPECT_EQ(configurations[0].calibrationFile, m_calibration);
    EXPECT_FLOAT_EQ(configurations[0].emissivity, 0.875f);
    EXPECT_FLOAT_EQ(configurations[0].transmissivity, 0.75f);
    // The indices follow the name tables: RainbowHi is 10 and Manual is 1, while record 77's
    // fallbacks are Medical 8 and MinMax 2.
    EXPECT_EQ(configurations[0].palette, 10);
    EXPECT_EQ(configurations[0].scaling, 1);
    EXPECT_TRUE(configurations[0].raw);
    EXPECT_EQ(configurations[1].serial, 77u);
    EXPECT_EQ(configurations[1].palette, 8);
    EXPECT_EQ(configurations[1].scaling, 2);
    // Cameras are listed in the order of their records in the file.
    EXPECT_EQ(ListedIds(*reread), (std::vector<int32_t>{1234, 77}));
    float emissivity = 0, transmissivity = 0;
    std::string palette, scaling;
    bool raw = false;
    reread->GetCameraOptions(77, emissivity, transmissivity, palette, scaling, raw);
    EXPECT_FLOAT_EQ(emissivity, 0.5f);
    EXPECT_EQ(palette, "Medical");
    EXPECT_EQ(scaling, "MinMax");
    EXPECT_TRUE(raw);
}

TEST_F(OptrisCameraTest, ReadingStopsAtAPartialOrUnreadableRecord) {
    // A complete record with CRLF line ends; each case below appends to it or spoils part of it.
    const std::string record =
        "Serialnumber: 5\r\nCalibrationfile: c.xml\r\nEmissivity: 1\r\n"
        "Transmissivity: 1\r\nColoringPalette: GrayBW\r\n"
        "ScalingMethod: Sigma1\r\nRawData: no\r\n";
    struct Case {
        const char* what;
        std::string text;
        size_t records;
    };
    // A partial trailing record is dropped, and a bad field in a record ends reading there,
    // keeping the records before it.
    const Case cases[] = {
        {"one record, CRLF", record, 1},
        {"partial second record", record + "Serialnumber: 6\nCalibrationfile: c\n", 1},
        {"serial not a number", "Serialnumber: x\n" + record.substr(record.find("Cal")), 0},
        {"emissivity not a number",
         record + "Serialnumber: 6\nCalibrationfile: c\nEmissivity: e\nTransmissivity: 1\n"
                  "ColoringPalette: Iron\nScalingMethod: Manual\nRawData: no\n",
         1},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        const auto configurations = OptrisCameraList::ReadConfigurations(in);
        EXPECT_EQ(configurations.size(), c.records) << c.what;
        if (!configurations.empty()) {
            EXPECT_EQ(configurations[0].palette, 3) << c.what;
            EXPECT_EQ(configurations[0].scaling, 3) << c.what;
            // "c.xml" without a trailing carriage return shows that CRLF line ends are trimmed.
            // GrayBW and Sigma1 both map to 3.
            EXPECT_EQ(configurations[0].calibrationFile, "c.xml") << c.what;
        }
    }
}

TEST_F(OptrisCameraTest, NameTables) {
    const char* palettes[] = {"AlarmBlue",  "AlarmBlueHi", "GrayBW",  "GrayWB",
                              "AlarmGreen", "Iron",        "IronHi",  "Medical",
                              "Rainbow",    "RainbowHi",   "AlarmRed"};
    // Palette indices run from 1 to 11 in this order, and the name and index lookups must invert
    // each other.
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(OptrisCameraList::GetPaletteIndex(palettes[i]), i + 1);
        EXPECT_EQ(OptrisCameraList::GetPaletteName(i + 1), palettes[i]);
    }
    // The lookup is case-sensitive: "IRON" falls back to Medical (8), as do the out-of-range
    // indices 0 and 12.
    EXPECT_EQ(OptrisCameraList::GetPaletteIndex("IRON"), 8);
    EXPECT_EQ(OptrisCameraList::GetPaletteName(0), "Medical");
    EXPECT_EQ(OptrisCameraList::GetPaletteName(12), "Medical");
    EXPECT_EQ(OptrisCameraList::GetScalingIndex("Sigma3"), 4);
    // Scaling falls back to MinMax: "sigma3" gives index 2, and index 5 gives the name "MinMax".
    EXPECT_EQ(OptrisCameraList::GetScalingIndex("sigma3"), 2);
    EXPECT_EQ(OptrisCameraList::GetScalingName(5), "MinMax");
}

TEST_F(OptrisCameraTest, AddRefusals) {
    auto list = MakeList();
    ASSERT_TRUE(list->AddCamera(1234, m_calibration, 1.0f, 1.0f, "Iron", "MinMax", false));
    const std::string saved = ReadSettings();
    // Already listed; calibration file missing; a path that would break the settings file.
    EXPECT_FALSE(list->AddCamera(1234, m_calibration, 1.0f, 1.0f, "Iron", "MinMax", false));
    EXPECT_FALSE(list->AddCamera(1, m_folder + "/missing.xml", 1.0f, 1.0f, "Iron", "MinMax", 0));
    // The file with a newline in its name really exists, so only the path rule can refuse it.
    std::ofstream(m_folder + "/bad\nname.xml") << "x";
    EXPECT_FALSE(list->AddCamera(2, m_folder + "/bad\nname.xml", 1.0f, 1.0f, "Iron", "MinMax", 0));
    // None of the three refusals may change the settings file.
    EXPECT_EQ(ReadSettings(), saved);
    // A removed serial cannot come back before the program restarts.
    list->RemoveCamera(1234);
    // Removing the only camera leaves an empty settings file.
    EXPECT_EQ(ReadSettings(), "");
    EXPECT_FALSE(list->AddCamera(1234, m_calibration, 1.0f, 1.0f, "Iron", "MinMax", false));
    // A fresh list, standing for a restart, accepts serial 1234 again.
    EXPECT_TRUE(MakeList()->AddCamera(1234, m_calibration, 1.0f, 1.0f, "Iron", "MinMax", 0));
}

TEST_F(OptrisCameraTest, WithoutTheWrapperThereAreNoOptrisCameras) {
    std::ofstream(m_settings) << "Serialnumber: 5\nCalibrationfile: " << m_calibration
                              << "\nEmissivity: 1\nTransmissivity: 1\nColoringPalette: Iron\n"
                                 "ScalingMethod: MinMax\nRawData: no\n";
    // The empty path, a bare file name and the other vendor's library all fail to load the
    // wrapper, so the existing record is neither read nor added to.
    for (const std::string& wrapper : {std::string(), std::string("libkorvante_fakeoptris.so"),
                                       std::string(KORVANTE_FAKE_FLIR)}) {
        OptrisCameraList list(wrapper, m_settings);
        EXPECT_FALSE(list.IsWrapperLoaded()) << wrapper;
        EXPECT_TRUE(list.GetConfigurations().empty()) << wrapper;
        EXPECT_FALSE(list.AddCamera(6, m_calibration, 1.0f, 1.0f, "Iron", "MinMax", false));
    }
}

// The configured calibration file does not exist yet, so the camera cannot start.
TEST_F(OptrisCameraTest, CameraThatFailsToStartStaysConfiguredAndIsRetriedOnRefresh) {
    const std::string later = m_folder + "/later.xml";
    std::ofstream(m_settings) << "Serialnumber: 9\nCalibrationfile: " << later
                              << "\nEmissivity: 1\nTransmissivity: 1\nColoringPalette: Iron\n"
                                 "ScalingMethod: MinMax\nRawData: no\n";
    auto list = MakeList();
    // The record stays configured even though no handler is listed for it.
    EXPECT_EQ(list->GetConfigurations().size(), 1u);
    EXPECT_TRUE(ListedIds(*list).empty());
    std::ofstream(later) << "<xml/>";
    // Once the calibration file exists, Enumerate starts the configured camera.
    list->Enumerate();
    EXPECT_EQ(ListedIds(*list), (std::vector<int32_t>{9}));
}

// The camera first streams colour frames of 160 by 120; new options are held back until ReColor
// and apply at once when nothing streams.
TEST_F(OptrisCameraTest, OptionsOfAStreamingCameraApplyWhenItsBufferEnds) {
    auto list = MakeList();
    auto camera = list->AddCamera(42, m_calibration, 0.9f, 1.0f, "Iron", "MinMax", false);
    ASSERT_TRUE(camera);
    cv::Mat frame;
    ASSERT_TRUE(camera->GrabFrame(frame));
    EXPECT_EQ(frame.type(), CV_8UC3);
    EXPECT_EQ(frame.cols, 160);
    EXPECT_EQ(frame.rows, 120);
    // 6 is Iron's index in the palette table.
    EXPECT_EQ(frame.at<cv::Vec3b>(5, 5)[0], 6);  // Iron

    list->SetCameraOptions(42, 0.5f, 0.5f, "Rainbow", "Sigma1", true);
    FakeOptrisState state{};
    ASSERT_TRUE(FakeOptris_GetState(42, &state));
    // Setting options while streaming must not recolour yet, and the next frame still uses the old
    // palette and format.
    EXPECT_EQ(state.reColorCalls, 0);
    ASSERT_TRUE(camera->GrabFrame(frame));
    EXPECT_EQ(frame.type(), CV_8UC3);
    EXPECT_EQ(frame.at<cv::Vec3b>(5, 5)[0], 6);

    camera->ReColor();  // the frame buffer ended
    ASSERT_TRUE(FakeOptris_GetState(42, &state));
    EXPECT_EQ(state.reColorCalls, 1);
    // After ReColor the fake holds Rainbow (9), and raw data turns the frame into 16-bit
    // single-channel.
    EXPECT_EQ(state.palette, 9);
    ASSERT_TRUE(camera->GrabFrame(frame));
    EXPECT_EQ(frame.type(), CV_16UC1);
    EXPECT_EQ(frame.at<uint16_t>(5, 5), 1009);

    // While it does not stream, new options apply at once.
    camera->ReColor();
    list->SetCameraOptions(42, 0.5f, 0.5f, "GrayBW", "Sigma1", false);
    ASSERT_TRUE(FakeOptris_GetState(42, &state));
    EXPECT_EQ(state.reColorCalls, 2);
    // The second ReColor and the later SetCameraOptions together leave the fake with two ReColor
    // calls and GrayBW (3).
    EXPECT_EQ(state.palette, 3);
}

TEST_F(OptrisCameraTest, FrameSizeFromTheLibraryIsChecked) {
    auto list = MakeList();
    auto camera = list->AddCamera(43, m_calibration, 0.9f, 1.0f, "Iron", "MinMax", false);
    ASSERT_TRUE(camera);
    cv::Mat frame;
    // A zero width must make the grab fail.
    FakeOptris_SetFrameSize(0, 120);
    EXPECT_FALSE(camera->GrabFrame(frame));
    // A width and height that each fill 32 bits would overflow their product; the grab must fail
    // and leave the frame empty.
    FakeOptris_SetFrameSize(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_FALSE(camera->GrabFrame(frame));
    EXPECT_TRUE(frame.empty());
}

}  // namespace
