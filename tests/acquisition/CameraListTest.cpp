// The camera list over its three kinds: USB cameras from a fake video4linux tree, FLIR cameras
// from the fake FLIR library and Optris cameras from the fake wrapper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/CameraHandler.h"
#include "acquisition/CameraList.h"
#include "acquisition/OptrisCameraHandlerWin.h"
#include "acquisition/UsbCameraHandler.h"
#include "fakeflir/FakeFlir.h"
#include "fakeoptris/FakeOptris.h"
#include "support/PatternCamera.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder: the fake video4linux class tree goes under "class",
// device nodes under "dev", and capture frames under "frames". The platform struct points the
// camera list at these paths and at the fake FLIR and Optris libraries.
class CameraListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is also made the working directory, so relative files such as "cal.xml" are
        // written into it and removed with it.
        m_folder = TestPaths::MakeTempDir("korvante-cameras");
        m_platform.videoClassRoot = m_folder + "/class";
        m_platform.videoDeviceFolder = m_folder + "/dev";
        m_platform.openCapture = PatternCamera::SequenceOpener(m_folder + "/frames");
        m_platform.flirLibrary = KORVANTE_FAKE_FLIR;
        m_platform.optrisWrapper = KORVANTE_FAKE_OPTRIS;
        // The previous working directory is saved before the switch, so TearDown can restore it.
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        // Both fakes keep their cameras across tests, so they are cleared here; otherwise cameras
        // added by an earlier test would show up in this test's list.
        FakeFlir_Reset();
        FakeOptris_Reset();
    }
    void TearDown() override {
        // The old working directory is restored before the folder is deleted, so the process is
        // never left inside a removed directory.
        fs::current_path(m_previous);
        fs::remove_all(m_folder);
    }

    // Two webcams (node 0 and 2), two FLIR cameras, one Optris camera.
    std::unique_ptr<CameraList> MakeFullList() {
        // USB ids follow the video node numbers, not the order of the names: "Cam A" is 0 and "Cam
        // B" is 2, which is why the expected lists start 0, 2.
        PatternCamera::WriteVideoClass(m_platform.videoClassRoot, {"Cam A", "Cam B"}, {0, 2});
        // The address word given here is what GetInfo later reports as the description, as
        // ListsUsbThenFlirThenOptris checks for camera 501.
        FakeFlir_AddCamera(501, "Flir One", 0x0100A8C0, 4, 4, 4, kFakeFlirMono8);
        FakeFlir_AddCamera(502, "Flir Two", 0x0200A8C0, 4, 4, 4, kFakeFlirMono8);
        // The calibration file is written into the working directory before the Optris camera is
        // added with that same relative path.
        std::ofstream("cal.xml") << "<xml/>";
        auto list = std::make_unique<CameraList>(m_platform);
        // The Optris camera is added through the list's own Optris sub-list after construction,
        // and Refresh is called only once all three kinds are in place.
        list->GetOptrisCameraList().AddCamera(700, "cal.xml", 0.9f, 1.0f, "Iron", "MinMax", false);
        list->Refresh();
        return list;
    }

    // The ids are kept in list order, so a comparison checks both which cameras are present and
    // their order.
    static std::vector<int32_t> Ids(const std::vector<CameraList::CameraPtr>& cameras) {
        std::vector<int32_t> ids;
        for (const auto& camera : cameras)
            ids.push_back(camera->GetId());
        return ids;
    }

    std::string m_folder;
    fs::path m_previous;
    CameraPlatform m_platform;
};

// The order is USB, then FLIR, then Optris, so index 2 is the first FLIR camera and index 4 is the
// Optris camera.
TEST_F(CameraListTest, ListsUsbThenFlirThenOptris) {
    auto list = MakeFullList();
    std::vector<CameraList::CameraPtr> cameras;
    list->GetCameras(cameras);
    EXPECT_EQ(Ids(cameras), (std::vector<int32_t>{0, 2, 501, 502, 700}));
    std::string name, type, description;
    ASSERT_TRUE(cameras[2]->GetInfo(name, type, description));
    EXPECT_EQ(name, "Flir One");
    EXPECT_EQ(type, "FLIR");
    EXPECT_EQ(description, "192.168.0.1");
    ASSERT_TRUE(cameras[4]->GetInfo(name, type, description));
    EXPECT_EQ(name, "Optris 700");
    EXPECT_EQ(type, "Optris");
    ASSERT_TRUE(cameras[0]->GetInfo(name, type, description));
    EXPECT_EQ(name, "Cam A");
    EXPECT_EQ(type, "USB");
}

// Of the five nodes, only 3 and 5 are kept. "PI IMAGER" is excluded by name, the nameless node is
// skipped, "Meta" (node 6) has its index file overwritten to 1 and is dropped as a secondary node,
// and "notvideo7" is not a video entry.
TEST_F(CameraListTest, UsbEnumerationSkipsExcludedNamelessAndSecondaryNodes) {
    PatternCamera::WriteVideoClass(m_platform.videoClassRoot,
                                   {"Front", "PI IMAGER", "", "Back", "Meta"}, {3, 0, 1, 5, 6});
    std::ofstream(m_platform.videoClassRoot + "/video6/index") << "1\n";
    fs::create_directories(m_platform.videoClassRoot + "/notvideo7");
    CameraList list(m_platform);
    std::vector<CameraList::CameraPtr> cameras;
    list.GetCameras(cameras);
    ASSERT_EQ(Ids(cameras), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(cameras[0]->GetName(), "Front");
    EXPECT_EQ(cameras[1]->GetName(), "Back");
}

// GetInfo answers only while the camera is closed and GetOpenInfo only while it is open. Close
// resets the rate to -1 and the format to empty, and an open with rate 0 leaves the camera closed.
TEST_F(CameraListTest, CameraOpensAndClosesWithItsValues) {
    PatternCamera::WriteVideoClass(m_platform.videoClassRoot, {"Cam A"});
    UsbCameraHandler camera("Cam A", 0);
    std::string name, type, description, stream;
    int32_t rate = 0, width = 0, height = 0;
    EXPECT_TRUE(camera.GetInfo(name, type, description));
    EXPECT_FALSE(camera.GetOpenInfo(name, type, description, stream, rate, width, height));
    camera.Open(5, "Front", 640, 480);
    EXPECT_FALSE(camera.GetInfo(name, type, description));
    ASSERT_TRUE(camera.GetOpenInfo(name, type, description, stream, rate, width, height));
    EXPECT_EQ(stream, "Front");
    EXPECT_EQ(rate, 5);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(camera.GetRate(), 5);
    EXPECT_EQ(camera.GetFormat(), "Front");
    camera.Close();
    EXPECT_EQ(camera.GetRate(), -1);
    EXPECT_EQ(camera.GetFormat(), "");
    camera.Open(0, "Zero", 640, 480);
    EXPECT_FALSE(camera.IsOpen());
    EXPECT_TRUE(camera.GetInfo(name, type, description));
}

TEST_F(CameraListTest, OpenCameraMovesItToTheOpenListAndCloseBack) {
    auto list = MakeFullList();
    CameraList::CameraPtr handler;
    std::string typeName;
    // Opening id 2 takes it out of the general list and puts it in the open list.
    ASSERT_TRUE(list->OpenCamera(2, 4, "Front", handler, typeName, 640, 480));
    EXPECT_EQ(typeName, "USB");
    std::vector<CameraList::CameraPtr> open, all;
    list->GetOpenCameras(open);
    list->GetCameras(all);
    EXPECT_EQ(Ids(open), (std::vector<int32_t>{2}));
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0, 501, 502, 700}));
    // Closing with the wrong id fails and leaves camera 2 open.
    EXPECT_FALSE(list->CloseCamera(0, handler));
    ASSERT_TRUE(list->CloseCamera(2, handler));
    EXPECT_EQ(handler->GetId(), 2);
    list->GetOpenCameras(open);
    list->GetCameras(all);
    EXPECT_TRUE(open.empty());
    // A closed camera goes back at the end of the list, not at its old place.
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0, 501, 502, 700, 2}));
}

// Refused opens: the answer and what stays open.
struct OpenCase {
    const char* what;
    int32_t id;
    int32_t rate;
    // This is the return value OpenCamera is expected to give for the case.
    bool opened;
};

// Zero and negative rates are refused just like an unknown id, and FLIR and Optris cameras open
// like USB ones.
const OpenCase kOpenCases[] = {
    {"listed camera", 0, 1, true},   {"unknown id", 42, 1, false},  {"rate 0", 0, 0, false},
    {"negative rate", 0, -1, false}, {"FLIR camera", 502, 3, true}, {"Optris camera", 700, 2, true},
};

TEST_F(CameraListTest, OpenRefusesUnknownIdsAndClosedRates) {
    auto list = MakeFullList();
    for (const OpenCase& c : kOpenCases) {
        CameraList::CameraPtr handler;
        std::string typeName;
        EXPECT_EQ(list->OpenCamera(c.id, c.rate, "S", handler, typeName, 640, 480), c.opened)
            << c.what;
        // Every opened case is closed again, so the next case starts with an empty open list.
        if (c.opened) {
            EXPECT_TRUE(list->CloseCamera(c.id, handler)) << c.what;
        }
        std::vector<CameraList::CameraPtr> open;
        list->GetOpenCameras(open);
        EXPECT_TRUE(open.empty()) << c.what;
    }
}

// With FLIR camera 501 open, the second FLIR camera and the Optris camera after it are refused,
// while USB camera 0, which comes before them, still opens.
TEST_F(CameraListTest, WhileAFlirCameraIsOpenOnlyCamerasBeforeTheFlirCamerasOpen) {
    auto list = MakeFullList();
    CameraList::CameraPtr handler;
    std::string typeName;
    ASSERT_TRUE(list->OpenCamera(501, 2, "Flir", handler, typeName, 640, 480));
    EXPECT_EQ(typeName, "FLIR");
    EXPECT_FALSE(list->OpenCamera(502, 2, "Flir2", handler, typeName, 640, 480));
    EXPECT_FALSE(list->OpenCamera(700, 2, "Ir", handler, typeName, 640, 480));
    EXPECT_TRUE(list->OpenCamera(0, 2, "Usb", handler, typeName, 640, 480));
}

// A Refresh while camera 0 is open lists it again in the general list as the same handler object.
// A second open is refused and leaves the first open's format untouched, and closing does not add
// a duplicate entry (unlike the append seen when no Refresh happened).
TEST_F(CameraListTest, RefreshListsAnOpenCameraAgainButNeverOpensItTwice) {
    auto list = MakeFullList();
    CameraList::CameraPtr handler;
    std::string typeName;
    ASSERT_TRUE(list->OpenCamera(0, 2, "Front", handler, typeName, 640, 480));
    const CameraList::CameraPtr opened = handler;
    list->Refresh();
    std::vector<CameraList::CameraPtr> open, all;
    list->GetOpenCameras(open);
    list->GetCameras(all);
    EXPECT_EQ(Ids(open), (std::vector<int32_t>{0}));
    ASSERT_EQ(Ids(all), (std::vector<int32_t>{0, 2, 501, 502, 700}));
    // The same device keeps its handler: no second capture on it.
    EXPECT_EQ(all[0], opened);
    EXPECT_FALSE(list->OpenCamera(0, 3, "Again", handler, typeName, 640, 480));
    EXPECT_EQ(opened->GetFormat(), "Front");
    ASSERT_TRUE(list->CloseCamera(0, handler));
    list->GetCameras(all);
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0, 2, 501, 502, 700}));
}

// Registering the same Optris camera twice lists it only once, at the end after the cameras from
// the refresh.
TEST_F(CameraListTest, RegisteredCameraIsListedOnce) {
    auto list = MakeFullList();
    std::ofstream("cal2.xml") << "<xml/>";
    auto camera =
        list->GetOptrisCameraList().AddCamera(701, "cal2.xml", 0.9f, 1.0f, "Iron", "MinMax", true);
    ASSERT_TRUE(camera);
    list->RegisterCamera(camera);
    list->RegisterCamera(camera);
    std::vector<CameraList::CameraPtr> all;
    list->GetCameras(all);
    EXPECT_EQ(Ids(all), (std::vector<int32_t>{0, 2, 501, 502, 700, 701}));
}

}  // namespace
