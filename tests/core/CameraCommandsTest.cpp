// The camera commands of a client session, in process: the camera table, selecting cameras,
// the video flags and the Optris round trip, with the USB pattern camera and the fake wrapper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/CameraHandler.h"
#include "acquisition/CameraList.h"
#include "acquisition/CameraPlatform.h"
#include "acquisition/DeviceList.h"
#include "core/ClientHandler.h"
#include "core/ClientList.h"
#include "core/CommandResponse.h"
#include "core/Observer.h"
#include "fakeoptris/FakeOptris.h"
#include "support/PatternCamera.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"
#include "support/WireText.h"

namespace {

namespace fs = std::filesystem;

// The text must be no longer than length; it is padded with spaces to that width, as the fixed
// palette and scaling fields need.
std::string Padded(const std::string& text, size_t length) {
    return text + std::string(length - text.size(), ' ');
}

// Select camera: id, rate, name length, name, then optional width and height.
std::string Select(uint32_t id, uint32_t rate, const std::string& name, bool size = true) {
    // Each word is 4 bytes (the 36-byte update below is three words, 12 + 8 bytes of text and one
    // word), and the name length counts bytes of the name that follows.
    std::string payload = WireText::Words({id, rate, static_cast<uint32_t>(name.size())}) + name;
    return size ? payload + WireText::Words({640, 480}) : payload;
}

// Optris layout: id, emissivity, transmissivity, palette, scaling, raw, then the path.
std::string Optris(uint32_t id, const std::string& palette, const std::string& scaling,
                   const std::string& path) {
    // An add payload is 36 bytes before the path, the same layout an update uses without any path.
    return WireText::Words({id, 1, 0}) + Padded(palette, 12) + Padded(scaling, 8) +
           WireText::Words({0}) + path;
}

// Working folder, camera stand-ins and a session, in the order they must be made.
struct Scene {
    // The working folder is made current first, so relative files such as cal.xml and
    // KorvanteOptris.conf land in it, and the platform is pointed at folders inside it before any
    // session looks for cameras.
    explicit Scene(bool withCameras) : folder(TestPaths::MakeTempDir("korvante-camcmd")) {
        previous = fs::current_path();
        fs::current_path(folder);
        FakeOptris_Reset();
        CameraPlatform platform = CameraPlatform::Default();
        platform.videoClassRoot = folder + "/class";
        platform.videoDeviceFolder = folder + "/dev";
        platform.openCapture = PatternCamera::SequenceOpener(folder + "/frames");
        if (withCameras) {
            // One video class entry named Pattern becomes the USB camera with id 0, and the fake
            // wrapper stands in for Optris cameras; without these the session finds no camera at
            // all.
            PatternCamera::WriteVideoClass(platform.videoClassRoot, {"Pattern"});
            platform.optrisWrapper = KORVANTE_FAKE_OPTRIS;
        }
        CameraPlatform::SetCurrent(platform);
    }
    // The default platform and the previous working folder are restored before the folder is
    // removed.
    ~Scene() {
        CameraPlatform::SetCurrent(CameraPlatform::Default());
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    std::string folder;
    fs::path previous;
};

class CameraCommandsTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the scene first, then the notifier, the registry
    // that reports to it, the device list over the registry and last the session that uses both,
    // and they are torn down in reverse.
    explicit CameraCommandsTest(bool withCameras = true)
        : m_scene(withCameras),
          m_registry(&m_notifier),
          m_devices(&m_registry),
          m_session(std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, &m_devices,
                                                    &m_registry)) {}

    // Each command is dispatched in process, and the reply is compared as the bytes a client would
    // receive.
    std::string Send(uint16_t code, const std::string& payload) {
        m_session->Dispatch(code, payload);
        return m_session->GetReply().Serialize();
    }
    // An empty result stands both for an empty file and for a file that cannot be opened.
    std::string Settings() const {
        std::ifstream in("KorvanteOptris.conf");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Scene m_scene;
    RecordingNotifier m_notifier;
    Observer m_registry;
    DeviceList m_devices;
    std::shared_ptr<ClientHandler> m_session;
};

// Without video class entries or an Optris wrapper, the camera table is empty and adding an Optris
// camera fails.
class NoCameras : public CameraCommandsTest {
protected:
    NoCameras() : CameraCommandsTest(false) {}
};

// Command 0x6114 lists the selected and available cameras, logging one message.
TEST_F(NoCameras, TableWithoutCamerasHasBothHeadings) {
    EXPECT_EQ(Send(0x6114, ""),
              WireText::TextReply(
                  "Selected Cameras:\n"
                  " ID         | Hdf-Name        | Rate   | Type   | Format    | Name\n"
                  "------------|-----------------|--------|--------|-----------|---------------"
                  "----\n"
                  "No cameras are selected.\n"
                  "\n\nAvailable Cameras:\n"
                  " ID         | Type   | Name\n"
                  "------------|--------|-------------------\n"
                  "No cameras are available.\n"));
    EXPECT_EQ(m_notifier.Texts("AddLogMessage"), std::vector<std::string>{"List Cameras."});
    EXPECT_EQ(Send(0x611A, Optris(5, "Iron", "MinMax", "cal.xml")),
              WireText::ErrorReply(ClientHandler::kCameraNotAdded));
}

// The Optris camera 700 shows only as available, while the selected USB camera 0 shows only under
// Selected; its 21-character name is cut to 15 in the table but kept whole in the file record.
TEST_F(CameraCommandsTest, SelectListDeselect) {
    std::ofstream("cal.xml") << "<xml/>";
    ASSERT_EQ(Send(0x611A, Optris(700, "Iron", "MinMax", "cal.xml")), WireText::OkReply());
    ASSERT_EQ(Send(0x6116, Select(0, 4, "FrontCameraStreamLong")), WireText::OkReply());
    EXPECT_EQ(Send(0x6114, ""),
              WireText::TextReply(
                  "Selected Cameras:\n"
                  " ID         | Hdf-Name        | Rate   | Type   | Format    | Name\n"
                  "------------|-----------------|--------|--------|-----------|---------------"
                  "----\n"
                  "          0 | FrontCameraStre |      4 |    USB |     640x480 | Pattern\n"
                  "\n\nAvailable Cameras:\n"
                  " ID         | Type   | Name\n"
                  "------------|--------|-------------------\n"
                  "        700 | Optris | Optris 700\n"));
    std::vector<HdfCameraRecord> records;
    m_registry.GetHdfManager().GetHdfCameras(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "FrontCameraStreamLong");
    EXPECT_EQ(records[0].videoRate, 4);
    // Type 1 is the USB camera and source 0 its id, as selected.
    EXPECT_EQ(records[0].cameraType, 1);
    EXPECT_EQ(records[0].cameraSource, 0u);
    EXPECT_EQ(records[0].width, 640);
    EXPECT_EQ(m_notifier.Count("UpdateCameras"), 1u);
    EXPECT_EQ(m_notifier.Count("AddCamera"), 1u);

    // The same name again, and the same camera under a new name.
    EXPECT_EQ(Send(0x6116, Select(0, 4, "FrontCameraStreamLong")),
              WireText::ErrorReply(ClientHandler::kDatasetNotUnique));
    EXPECT_EQ(Send(0x6116, Select(0, 4, "Other")),
              WireText::ErrorReply(ClientHandler::kCameraNotAvailable));

    // Deselecting clears the record; doing it again is still OK but sends no further
    // UpdateCameras, which stays at 2.
    EXPECT_EQ(Send(0x6117, WireText::Words({0})), WireText::OkReply());
    m_registry.GetHdfManager().GetHdfCameras(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(Send(0x6117, WireText::Words({0})), WireText::OkReply());
    EXPECT_EQ(m_notifier.Count("UpdateCameras"), 2u);

    // Without width and height the camera is asked for 1920 x 1080.
    ASSERT_EQ(Send(0x6116, Select(0, 1, "Plain", false)), WireText::OkReply());
    std::vector<CameraList::CameraPtr> open;
    m_registry.GetCameraList().GetOpenCameras(open);
    ASSERT_EQ(open.size(), 1u);
    std::string name, type, description, stream;
    int32_t rate = 0, width = 0, height = 0;
    ASSERT_TRUE(open[0]->GetOpenInfo(name, type, description, stream, rate, width, height));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // Command 0x6115 with an empty payload leaves no camera records.
    EXPECT_EQ(Send(0x6115, ""), WireText::OkReply());
    m_registry.GetHdfManager().GetHdfCameras(records);
    EXPECT_TRUE(records.empty());

    const std::vector<std::string> logs = m_notifier.Texts("AddLogMessage");
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "Korvante: Select camera 0 (Rate: 4, Format: 640x480, Name: "
                        "FrontCameraStreamLong)."),
              logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Korvante: Deselect camera 0."), logs.end());
}

// Calibration, add, update and remove of one Optris camera, each checked through the settings file
// the session writes.
TEST_F(CameraCommandsTest, OptrisAddUpdateRemoveRoundTrip) {
    fs::create_directories("calibration");
    std::ofstream("calibration/c1.xml") << "<xml/>";
    // The trailing spaces of the path are dropped in the stored settings.
    ASSERT_EQ(Send(0x611A, Optris(1234, "Iron", "Sigma3", "calibration/c1.xml  ")),
              WireText::OkReply());
    EXPECT_EQ(Settings(),
              "Serialnumber: 1234\nCalibrationfile: calibration/c1.xml\n"
              "Emissivity: 1\nTransmissivity: 0\nColoringPalette: Iron\n"
              "ScalingMethod: Sigma3\nRawData: no\n");
    // Exactly 36 bytes update; the same layout needs more to add.
    const std::string update = WireText::Words({1234, 0, 1}) + Padded("Rainbow", 12) +
                               Padded("Manual", 8) + WireText::Words({1});
    ASSERT_EQ(update.size(), 36u);
    EXPECT_EQ(Send(0x611B, update), WireText::OkReply());
    // Add needs a path after the 36 bytes, so the bare update layout is refused as an add.
    EXPECT_EQ(Send(0x611A, update), WireText::ErrorReply("Invalid Command given."));
    // Words 0 and 1 swap emissivity and transmissivity, and the last word 1 turns RawData to yes.
    EXPECT_EQ(Settings(),
              "Serialnumber: 1234\nCalibrationfile: calibration/c1.xml\n"
              "Emissivity: 0\nTransmissivity: 1\nColoringPalette: Rainbow\n"
              "ScalingMethod: Manual\nRawData: yes\n");
    // Removing empties the settings and tells the notifier to hide camera 1234; adding the same
    // serial again then fails.
    EXPECT_EQ(Send(0x611C, WireText::Words({1234})), WireText::OkReply());
    EXPECT_EQ(Settings(), "");
    EXPECT_EQ(m_notifier.Texts("HideOptrisCamera"), std::vector<std::string>{"1234"});
    EXPECT_EQ(Send(0x611A, Optris(1234, "Iron", "Sigma3", "calibration/c1.xml")),
              WireText::ErrorReply(ClientHandler::kCameraNotAdded));
    const std::vector<std::string> logs = m_notifier.Texts("AddLogMessage");
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Korvante: Add Optris camera."), 2);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Korvante: Update Optris camera."), 1);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Korvante: Remove Optris camera."), 1);
}

// Command 0x6118 sets the file video flag and 0x6119 the Data Port flag; any non-zero word, such
// as 7, counts as yes.
TEST_F(CameraCommandsTest, VideoFlags) {
    EXPECT_EQ(Send(0x6118, WireText::Words({1})), WireText::OkReply());
    EXPECT_TRUE(m_registry.GetHdfManager().GetHdfVideo());
    EXPECT_EQ(Send(0x6119, WireText::Words({7})), WireText::OkReply());
    EXPECT_TRUE(m_registry.GetHdfManager().GetDPVideo());
    EXPECT_EQ(Send(0x6118, WireText::Words({0})), WireText::OkReply());
    EXPECT_FALSE(m_registry.GetHdfManager().GetHdfVideo());
    EXPECT_EQ(m_notifier.Texts("AddLogMessage"),
              (std::vector<std::string>{"Korvante: Add video to file? Yes.",
                                        "Korvante: Add video to Data Port? Yes.",
                                        "Korvante: Add video to file? No."}));
    // Two changes of the file flag and one of the Data Port flag give these counts.
    EXPECT_EQ(m_notifier.Count("UpdateHdfVideo"), 2u);
    EXPECT_EQ(m_notifier.Count("UpdateDPVideo"), 1u);
}

// What a client can send that must be refused, and the reply it gets.
struct HostileCase {
    const char* what;
    uint16_t code;
    std::string payload;
    std::string reply;
};

// Each refused request must leave no open camera, no file record and no Optris settings file
// behind.
TEST_F(CameraCommandsTest, HostileRatesNamesAndPathsAreRefused) {
    std::ofstream("cal.xml") << "<xml/>";
    // The outside file is named after the temporary folder so runs do not share it, and the link
    // escape.xml points out of the working folder.
    const std::string outside = fs::path(m_scene.folder).filename().string() + "-outside.xml";
    std::ofstream("../" + outside) << "<xml/>";
    fs::create_symlink("/etc/hostname", "escape.xml");
    const std::string invalid = WireText::ErrorReply("Invalid Command given.");
    // Rates of 0, 2^31 and 2^32 - 1 are all refused; a name length past the payload and payloads
    // shorter than their fixed words are invalid commands, such as 35 bytes for an update that
    // needs 36.
    const HostileCase cases[] = {
        {"rate 0", 0x6116, Select(0, 0, "A"),
         WireText::ErrorReply(ClientHandler::kInvalidCameraRate)},
        {"negative rate", 0x6116, Select(0, 0x80000000u, "A"),
         WireText::ErrorReply(ClientHandler::kInvalidCameraRate)},
        {"largest rate", 0x6116, Select(0, 0xFFFFFFFFu, "A"),
         WireText::ErrorReply(ClientHandler::kInvalidCameraRate)},
        {"newline in name", 0x6116, Select(0, 1, "A\nB"),
         WireText::ErrorReply(ClientHandler::kInvalidDatasetName)},
        {"empty name", 0x6116, Select(0, 1, ""),
         WireText::ErrorReply(ClientHandler::kDatasetNotUnique)},
        {"unknown camera", 0x6116, Select(99, 1, "A"),
         WireText::ErrorReply(ClientHandler::kCameraNotAvailable)},
        {"name longer than the payload", 0x6116, WireText::Words({0, 1, 200}) + "A", invalid},
        {"select short", 0x6116, WireText::Words({0, 1}) + "abc", invalid},
        {"deselect short", 0x6117, "abc", invalid},
        {"flag short", 0x6118, "", invalid},
        {"remove short", 0x611C, "", invalid},
        {"update short", 0x611B, std::string(35, ' '), invalid},
        {"add without path", 0x611A, std::string(36, ' '), invalid},
        {"path above the working folder", 0x611A, Optris(1, "Iron", "MinMax", "../" + outside),
         WireText::ErrorReply(ClientHandler::kInvalidCalibrationFile)},
        {"absolute path elsewhere", 0x611A, Optris(1, "Iron", "MinMax", "/etc/hostname"),
         WireText::ErrorReply(ClientHandler::kInvalidCalibrationFile)},
        {"link out of the working folder", 0x611A, Optris(1, "Iron", "MinMax", "escape.xml"),
         WireText::ErrorReply(ClientHandler::kInvalidCalibrationFile)},
        {"control character in path", 0x611A, Optris(1, "Iron", "MinMax", "cal\x01.xml"),
         WireText::ErrorReply(ClientHandler::kInvalidCalibrationFile)},
        {"missing calibration file", 0x611A, Optris(1, "Iron", "MinMax", "missing.xml"),
         WireText::ErrorReply(ClientHandler::kCameraNotAdded)},
        {"blank path", 0x611A, Optris(1, "Iron", "MinMax", "    "),
         WireText::ErrorReply(ClientHandler::kCameraNotAdded)},
    };
    // The cases run in order on one session, so any of them that wrongly succeeded would show in
    // the checks after the loop.
    for (const HostileCase& c : cases) {
        EXPECT_EQ(Send(c.code, c.payload), c.reply) << c.what;
    }
    std::vector<CameraList::CameraPtr> open;
    m_registry.GetCameraList().GetOpenCameras(open);
    EXPECT_TRUE(open.empty());
    std::vector<HdfCameraRecord> records;
    m_registry.GetHdfManager().GetHdfCameras(records);
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(fs::exists("KorvanteOptris.conf"));
    // An absolute path inside the working folder is taken.
    EXPECT_EQ(Send(0x611A, Optris(2, "Iron", "MinMax", fs::absolute("cal.xml").string())),
              WireText::OkReply());
    // The scene removes only its own folder, so the file placed above it is removed here.
    fs::remove("../" + outside);
}

}  // namespace
