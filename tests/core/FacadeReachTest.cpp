// Every operation of the core facade, in its order, reached through the facade alone: one row per
// operation with the effect the main window can observe. The core is real (registry, device list,
// server settings, recording settings, camera list with the pattern webcam and the fake Optris
// wrapper); only the device behind an activity key is a probe that counts its close calls.
#include "acquisition/CameraHandler.h"
#include "acquisition/CameraPlatform.h"
#include "core/KorvanteBase.h"
#include "core/ThreadBase.h"
#include "core/UpdaterBase.h"
#include "fakeoptris/FakeOptris.h"
#include "public/HdfReader.h"
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfWriter.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/CloseCountingDevice.h"
#include "support/Loopback.h"
#include "support/PatternCamera.h"
#include "support/RecordingNotifier.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using CameraPtr = std::shared_ptr<KorvantePublic::CameraHandler>;

// True when the peer closed the connection within the wait.
bool ClosedByPeer(int socket) {
    // Waits up to ten seconds for the socket to become readable; a timeout or a poll error counts
    // as not closed.
    pollfd wait{socket, POLLIN, 0};
    if (::poll(&wait, 1, 10000) != 1) {
        return false;
    }
    // Reading one byte tells the cases apart: recv gives 0 on an orderly close and -1 on an error,
    // both counted as closed, while an arriving byte means the peer is still talking.
    char byte = 0;
    return ::recv(socket, &byte, 1, 0) <= 0;
}

// Working folder with a recording, one pattern webcam and the fake Optris wrapper; the facade is
// made after them, as the program makes it after its folders are in place.
class FacadeReach : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty bus means no device exists at start, so the RescanDevices row can tell its
        // plugged device apart from the ones present at setup.
        FakeUsb::SetBus("");  // devices come only from the rescan's row
        // Every relative file name below, such as the configuration files, the calibration file
        // and the recording, lands in this folder because it becomes the working directory.
        m_folder = TestPaths::MakeTempDir("korvante-reach");
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        // Clears the fake Optris wrapper's state so nothing left by an earlier test leaks into the
        // camera rows.
        FakeOptris_Reset();
        // Camera discovery is pointed at folders inside the working folder, so only the pattern
        // webcams written here are found.
        CameraPlatform platform = CameraPlatform::Default();
        platform.videoClassRoot = m_folder + "/class";
        platform.videoDeviceFolder = m_folder + "/dev";
        platform.openCapture = PatternCamera::SequenceOpener(m_folder + "/frames");
        platform.optrisWrapper = KORVANTE_FAKE_OPTRIS;
        // A video class with one entry makes the pattern webcam camera 0; the RefreshCameras row
        // rewrites this class with a second entry.
        PatternCamera::WriteVideoClass(platform.videoClassRoot, {"Pattern"});
        // The 8 and 6 here are the same numbers the OpenCamera row passes as its last two
        // arguments.
        PatternCamera::WriteSequence(m_folder + "/frames/video0", 4, 8, 6);
        // The platform is installed before CreateBase, because the facade is made after its
        // folders and devices are in place.
        CameraPlatform::SetCurrent(platform);
        m_port = Loopback::FreePort();
        // Written before the facade is made, so the getter rows read exactly these values:
        // loopback address, the free port, four clients, no auto-start and data ports from 6000.
        std::ofstream("Korvante.conf") << "IP: 127.0.0.1\nPort: " << m_port
                                       << "\nMax: 4\nAuto-Start: no\nDataPort-Start: 6000\n";
        // A placeholder calibration file whose name the AddOptrisCamera call in the RegisterCamera
        // row passes.
        std::ofstream("cal.xml") << "<xml/>";
        m_core = CreateBase(&m_notifier);
        // The recording is made through the core's own HDF manager; the 8 passed here is what the
        // GetFileProperties row reads back from GetN, and fStrt is what the GetFileParamsRP row
        // expects.
        HdfWriter writer(m_core->GetObserver().GetHdfManager());
        ASSERT_TRUE(writer.Create("rec.h5", 2, 8, 4, {{"fStrt", ConfigData::Double(76e9)}}, false,
                                  {}, true, true));
    }
    void TearDown() override {
        // The core is dropped first, while the working folder still exists, and only then are the
        // bus, platform and working directory restored and the folder removed.
        m_core.reset();
        FakeUsb::SetBus("");
        // Restores the default platform so later tests in the process do not see this folder.
        CameraPlatform::SetCurrent(CameraPlatform::Default());
        fs::current_path(m_previous);
        fs::remove_all(m_folder);
    }

    std::string m_folder;
    fs::path m_previous;
    int m_port = 0;
    // Declared before m_core so it is destroyed after the core, which holds a pointer to it.
    RecordingNotifier m_notifier;
    std::shared_ptr<KorvanteBase> m_core;
};

// One operation of the facade and what it must have done, seen from outside the facade.
struct Reach {
    const char* operation;
    // The check gets the facade and the fixture; the rows here ignore the fixture argument and
    // reach shared state through their captures instead.
    std::function<void(KorvantePublic::Base&, FacadeReach&)> check;
};

// Rows follow the facade's order except where a row needs the effect of a later operation.
TEST_F(FacadeReach, EveryOperationReachesItsPart) {
    // Rows call the core only through the public facade type; only the GetDevices row looks past
    // it, at the observer, to compare counts.
    KorvantePublic::Base& core = *m_core;
    const std::string conf = "Korvante.conf";
    // Filled by the StartServer row and used by the StopReplay and DisconnectClient rows, so those
    // rows depend on their order.
    int client = -1;
    uint64_t clientKey = 0;
    auto device = std::make_shared<CloseCountingDevice>();
    // The probe's address is its activity key, the same convention the observer tests use for
    // ClosePort and CloseFile.
    const auto deviceKey = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(device.get()));
    // Set by the RegisterCamera row and compared in the GetCameras row.
    CameraPtr optris;

    const std::vector<Reach> rows = {
        {"GetVersion", [](auto& c, auto&) { EXPECT_EQ(c.GetVersion(), "3.4.11"); }},
        {"GetUsedLibraries",
         [](auto& c, auto&) {
             // The stale entry shows that the call replaces the vector's contents and does not
             // append to them.
             std::vector<std::string> names{"stale"};
             c.GetUsedLibraries(names);
             EXPECT_EQ(names, (std::vector<std::string>{"FLIR Flycapture", "OPTRIS IRImager",
                                                        "Internal Computation"}));
         }},
        // Without USB devices on this machine the session still starts.
        {"IsUsbSessionStarted", [](auto& c, auto&) { EXPECT_TRUE(c.IsUsbSessionStarted()); }},
        {"GetDevices",
         [this](auto& c, auto&) {
             // The seeded default record must be gone afterwards, so the facade's list is compared
             // with the registry's count.
             std::vector<KorvantePublic::DeviceRecord> mine{KorvantePublic::DeviceRecord{}},
                 registry;
             c.GetDevices(mine);  // replaces what the vector held
             m_core->GetObserver().GetDevices(registry);
             EXPECT_EQ(mine.size(), registry.size());
         }},
        {"RescanDevices",
         [](auto& c, auto&) {
             std::vector<KorvantePublic::DeviceRecord> before, after;
             c.GetDevices(before);
             // Plugged after setup, so only RescanDevices can have found it; the count must grow
             // by exactly one.
             FakeUsb::Plug("plimsel uid=00000007:00000008");  // found by the rescan alone
             c.RescanDevices();
             c.GetDevices(after);
             ASSERT_EQ(after.size(), before.size() + 1);
             // A device on this path is not a data logger, matching the observer test where a
             // plimsel record has dataLogger false.
             EXPECT_FALSE(after.back().dataLogger);
             EXPECT_EQ(after.back().uidLow, 8u);  // read from the device itself
         }},
        {"FlashDevice",
         [&](auto& c, auto&) {
             // Both the probe device and a null device give no flashing object back.
             EXPECT_EQ(c.FlashDevice(device, "first.s19", "second.s19"), nullptr);
             EXPECT_EQ(c.FlashDevice(nullptr, "first.s19", "second.s19"), nullptr);
         }},
        {"SetStateMessages", [](auto& c, auto&) { c.SetStateMessages("up", "down", "ports"); }},
        {"StartServer",
         [&](auto& c, auto&) {
             bool ok = false;
             // The reply is built from the "up" text set by the previous row, followed by the
             // configured address and port.
             EXPECT_EQ(c.StartServer(ok), "Korvante up 127.0.0.1:" + std::to_string(m_port));
             ASSERT_TRUE(ok);
             client = Loopback::ConnectTo(m_port);
             ASSERT_GE(client, 0);
             // The server reports the accepted connection through the notifier; the first number
             // of that AddClient call is the key the next rows use.
             ASSERT_TRUE(m_notifier.WaitForCount("AddClient", 1));
             clientKey = m_notifier.CallsOf("AddClient")[0].Number(0);
         }},
        // Clients and data ports by the key of their activity entries (server still running).
        {"ClosePort",
         [&](auto& c, auto&) {
             // Registering the probe with the notifier is what lets the facade find the device by
             // its key.
             m_notifier.AddDevice(device);
             c.ClosePort(deviceKey);
             // An unknown key reaches nothing, so the close count stays at one.
             c.ClosePort(deviceKey + 1);  // unknown key: nothing
             EXPECT_EQ(device->portCloses, 1);
         }},
        {"CloseFile",
         [&](auto& c, auto&) {
             // CloseFile touches only the file side: the port count from the previous row stays at
             // one.
             c.CloseFile(deviceKey);
             EXPECT_EQ(device->fileCloses, 1);
             EXPECT_EQ(device->portCloses, 1);
         }},
        {"StopReplay",
         [&](auto& c, auto&) {
             // A session without a replay stays connected.
             c.StopReplay(clientKey);
             // A zero from a 100 ms poll means neither data nor a close arrived, so the session is
             // still open.
             pollfd wait{client, POLLIN, 0};
             EXPECT_EQ(::poll(&wait, 1, 100), 0);
         }},
        {"DisconnectClient",
         [&](auto& c, auto&) {
             // Disconnecting must both close the peer's socket and report the removal through
             // RemoveClient.
             c.DisconnectClient(clientKey);
             EXPECT_TRUE(ClosedByPeer(client));
             EXPECT_TRUE(m_notifier.WaitForCount("RemoveClient", 1));
         }},
        {"StopServer",
         [this](auto& c, auto&) {
             // The "down" text set by SetStateMessages forms the stop reply.
             EXPECT_EQ(c.StopServer(), "Korvante down");
             // A failed connect proves the listening socket is gone; a stray success is closed so
             // it does not leak.
             const int late = Loopback::ConnectTo(m_port);
             EXPECT_LT(late, 0);  // nobody listens any more
             if (late >= 0) {
                 ::close(late);
             }
         }},
        {"SetFailureMessages",
         [](auto& c, auto&) {
             // Stopping an already stopped server answers with a built-in text until failure
             // messages are set; afterwards the second of the five texts replaces it.
             EXPECT_EQ(c.StopServer(), "Korvante not running.");
             c.SetFailureMessages("a", "b", "c", "d", "e");
             EXPECT_EQ(c.StopServer(), "Korvante b");
         }},
        {"GetAutoStart", [](auto& c, auto&) { EXPECT_FALSE(c.GetAutoStart()); }},
        {"GetIp", [](auto& c, auto&) { EXPECT_EQ(c.GetIp(), "127.0.0.1"); }},
        {"GetPort", [this](auto& c, auto&) { EXPECT_EQ(c.GetPort(), m_port); }},
        {"GetMaxClients", [](auto& c, auto&) { EXPECT_EQ(c.GetMaxClients(), 4); }},
        {"GetDataPortStart", [](auto& c, auto&) { EXPECT_EQ(c.GetDataPortStart(), 6000); }},
        {"SetServer",
         [&](auto& c, auto&) {
             // The new port and client maximum are written back to the configuration file at once,
             // as adjacent lines; GetPort has already run, so it still saw the first port.
             EXPECT_TRUE(c.SetServer("127.0.0.1", 8123, 3));
             EXPECT_NE(TestPaths::ReadWhole(conf).find("Port: 8123\nMax: 3\n"), std::string::npos);
         }},
        {"SetAutoStart",
         [&](auto& c, auto&) {
             c.SetAutoStart(true);
             EXPECT_TRUE(c.GetAutoStart());
             // The yes or no form of Auto-Start is the same one written by the fixture.
             EXPECT_NE(TestPaths::ReadWhole(conf).find("Auto-Start: yes\n"), std::string::npos);
         }},
        {"SetDataPortStart",
         [&](auto& c, auto&) {
             c.SetDataPortStart(6300);
             EXPECT_EQ(c.GetDataPortStart(), 6300);
             EXPECT_NE(TestPaths::ReadWhole(conf).find("DataPort-Start: 6300\n"),
                       std::string::npos);
         }},
        // Recordings by name.
        {"GetFileProperties",
         [](auto& c, auto&) {
             auto properties = c.GetFileProperties("rec.h5");
             ASSERT_NE(properties, nullptr);
             // Matches the 8 given to HdfWriter::Create in SetUp.
             EXPECT_EQ(properties->GetN(), 8u);
             // A name with no file gives a null result, not an empty object.
             EXPECT_EQ(c.GetFileProperties("missing.h5"), nullptr);
         }},
        {"GetFileParamsRP",
         [](auto& c, auto&) {
             ParameterMap params;
             ASSERT_TRUE(c.GetFileParamsRP("rec.h5", params));
             // The value written in SetUp as fStrt comes back unchanged.
             EXPECT_EQ(params["fStrt"].doubleValue, 76e9);
         }},
        {"GetFileParamsRD",
         [](auto& c, auto&) {
             ParameterMap params;
             EXPECT_TRUE(c.GetFileParamsRD("rec.h5", params));
             EXPECT_FALSE(params.empty());
         }},
        {"GetFileParamsDL",
         [](auto& c, auto&) {
             ParameterMap params;
             EXPECT_TRUE(c.GetFileParamsDL("rec.h5", params));
             EXPECT_FALSE(params.empty());
         }},
        {"GetFileParamsTT",
         [](auto& c, auto&) {
             ParameterMap params;
             EXPECT_TRUE(c.GetFileParamsTT("rec.h5", params));
             // A missing recording makes the call return false, the same parameter map being
             // reused.
             EXPECT_FALSE(c.GetFileParamsTT("missing.h5", params));
         }},
        {"SetFileParam",
         [](auto& c, auto&) {
             // Adds a text attribute that the following GetFileProperties call must already see.
             c.SetFileParam("rec.h5", {{"Operator", ConfigData::Text("night shift")}});
             auto properties = c.GetFileProperties("rec.h5");
             ASSERT_NE(properties, nullptr);
             EXPECT_EQ(properties->attributes["Operator"].data, "night shift");
         }},
        {"CreateHdfReader",
         [](auto& c, auto&) {
             // Levels 0 to 4 only.
             for (int level : {5, -1}) {
                 // The streamed level identifies which case failed.
                 EXPECT_EQ(c.CreateHdfReader(level, "rec.h5", 0), nullptr) << level;
             }
         }},
        {"GetAvailableFileData",
         [](auto& c, auto&) {
             std::vector<VisualizationData::DataType> kinds;
             // The recording from SetUp holds raw data only, so exactly one kind is reported.
             ASSERT_TRUE(c.GetAvailableFileData("rec.h5", kinds));
             EXPECT_EQ(kinds,
                       std::vector<VisualizationData::DataType>{VisualizationData::kRawData});
         }},
        {"GetFileVersion",
         [](auto& c, auto&) {
             std::string version;
             bool current = false;
             // A recording written by this build reports version 3.0.0 and is marked current.
             ASSERT_TRUE(c.GetFileVersion("rec.h5", version, current));
             EXPECT_EQ(version, "3.0.0");
             EXPECT_TRUE(current);
         }},
        {"GetFilePropertyWriter",
         [](auto& c, auto&) {
             std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
             ASSERT_TRUE(c.GetFilePropertyWriter("rec.h5", writer));
             // The attribute is written through the writer and must be committed to be kept.
             EXPECT_TRUE(writer->WriteAttribute("Site", ConfigData::Text("hall 2")));
             Reason error;
             EXPECT_EQ(writer->Commit(error), KorvantePublic::EditOutcome::kSaved)
                 << ServerReasonText::Fill(error);
             // The recording is read back only after the writer's last reference is dropped.
             writer.reset();
             EXPECT_EQ(c.GetFileProperties("rec.h5")->attributes["Site"].data, "hall 2");
         }},
        {"UpdateHdfFile",
         [](auto& c, auto&) {
             // An update from a file that does not exist returns null and must not leave the
             // target behind.
             EXPECT_EQ(c.UpdateHdfFile("missing.h5", "new.h5"), nullptr);
             EXPECT_FALSE(fs::exists("new.h5"));
         }},
        {"IsRecordingOpen",
         [](auto& c, auto&) {
             // A recording counts as open only while an object from it is alive; "./rec.h5" and
             // "rec.h5" name the same recording.
             EXPECT_FALSE(c.IsRecordingOpen("rec.h5"));
             auto properties = c.GetFileProperties("rec.h5");
             EXPECT_TRUE(c.IsRecordingOpen("./rec.h5"));
             properties.reset();
             EXPECT_FALSE(c.IsRecordingOpen("rec.h5"));
         }},
        {"GetRecordingUse",
         [](auto& c, auto&) {
             EXPECT_FALSE(c.GetRecordingUse("rec.h5").open);
             // The reader a plot window holds.
             auto reader = c.CreateHdfReader(0, "rec", 0);
             ASSERT_TRUE(reader && reader->IsValid());
             const RecordingUse use = c.GetRecordingUse("./rec.h5");
             // A reader marks the recording as shown only, not as replayed or written.
             EXPECT_TRUE(use.open && use.shown);
             EXPECT_FALSE(use.replayed || use.written);
         }},
        {"SettleRecording",
         [](auto& c, auto&) {
             Reason why;
             // With no journal file beside it the recording settles; the reason is printed only on
             // failure.
             EXPECT_TRUE(c.SettleRecording("rec.h5", &why)) << ServerReasonText::Fill(why);
             std::ofstream("rec.h5-journal") << "journal";
             // A journal with a second hard link cannot be settled, and the reason names that
             // second link.
             fs::create_hard_link("rec.h5-journal", "spare");
             EXPECT_FALSE(c.SettleRecording("rec.h5", &why));
             EXPECT_EQ(ServerReasonText::Fill(why),
                       "rec.h5-journal is in the way: it has a second name, spare; once that "
                       "name is removed, the next open settles it.");
             // Both names are removed so later rows see the recording without a journal.
             fs::remove("rec.h5-journal");
             fs::remove("spare");
         }},
        {"MakeRecordingFileName",
         [](auto& c, auto&) {
             const std::string made = c.MakeRecordingFileName("next");
             // The made name ends in the given name plus ".h5"; a name reaching a parent folder
             // gives an empty result.
             EXPECT_EQ(made.substr(made.size() - 7), "next.h5") << made;
             EXPECT_EQ(c.MakeRecordingFileName("../next"), "");
         }},
        // Cameras: the pattern webcam is camera 0.
        {"RegisterCamera",
         [&](auto& c, auto&) {
             // The number 700 used here is the key by which the ReColor, GetOptrisSettings and
             // RemoveOptrisCamera rows reach this camera.
             optris = c.AddOptrisCamera(700, "cal.xml", 0.9f, 1.0f, "Iron", "MinMax", false);
             ASSERT_NE(optris, nullptr);
             c.RegisterCamera(optris);
             // A second registration of the same handler must not add a second entry, which the
             // GetCameras row checks with a count of two.
             c.RegisterCamera(optris);  // listed once
         }},
        {"GetCameras",
         [&](auto& c, auto&) {
             std::vector<CameraPtr> cameras;
             c.GetCameras(cameras);
             ASSERT_EQ(cameras.size(), 2u);
             // The pattern webcam stays at index 0 and the registered Optris camera follows it.
             EXPECT_EQ(cameras[1], optris);
         }},
        {"OpenCamera",
         [](auto& c, auto&) {
             CameraPtr handler;
             std::string type;
             // Opening gives a handler and its type; a second open of the same camera fails while
             // it is open.
             ASSERT_TRUE(c.OpenCamera(0, 4, "Front", handler, &type, 8, 6));
             EXPECT_NE(handler, nullptr);
             EXPECT_EQ(type, "USB");
             EXPECT_FALSE(c.OpenCamera(0, 4, "Again", handler, &type, 8, 6));
         }},
        {"GetOpenCameras",
         [](auto& c, auto&) {
             std::vector<CameraPtr> cameras{nullptr};
             // The null seed stays in front, so one open camera makes two entries.
             c.GetOpenCameras(cameras);  // appends
             ASSERT_EQ(cameras.size(), 2u);
             EXPECT_NE(cameras[1], nullptr);
         }},
        {"CloseCamera",
         [](auto& c, auto&) {
             CameraPtr handler;
             // Closing gives back the handler that was open, after which no camera is listed as
             // open.
             ASSERT_TRUE(c.CloseCamera(0, handler));
             EXPECT_NE(handler, nullptr);
             std::vector<CameraPtr> cameras;
             c.GetOpenCameras(cameras);
             EXPECT_TRUE(cameras.empty());
         }},
        {"RefreshCameras",
         [this](auto& c, auto&) {
             // The class now lists two webcams; after the refresh they and the Optris camera make
             // three.
             PatternCamera::WriteVideoClass(m_folder + "/class", {"Pattern", "Second"});
             c.RefreshCameras();
             std::vector<CameraPtr> cameras;
             c.GetCameras(cameras);
             EXPECT_EQ(cameras.size(), 3u);
         }},
        {"AddOptrisCamera",
         [](auto&, auto&) {
             // Added by the RegisterCamera row; the settings file follows.
             EXPECT_NE(TestPaths::ReadWhole("KorvanteOptris.conf").find("700"), std::string::npos);
         }},
        {"ReColorOptrisCam",
         [](auto& c, auto&) { c.ReColorOptrisCam(700, 0.5f, 0.75f, "Rainbow", "Sigma1", true); }},
        {"GetOptrisSettings",
         [](auto& c, auto&) {
             float emissivity = 0, transmissivity = 0;
             std::string palette, scaling;
             bool raw = false;
             // The values read back are those set by the ReColorOptrisCam row, not those given
             // when the camera was added.
             c.GetOptrisSettings(700, emissivity, transmissivity, palette, scaling, raw);
             EXPECT_EQ(emissivity, 0.5f);
             EXPECT_EQ(transmissivity, 0.75f);
             EXPECT_EQ(palette, "Rainbow");
             EXPECT_EQ(scaling, "Sigma1");
             EXPECT_TRUE(raw);
         }},
        {"RemoveOptrisCamera",
         [](auto& c, auto&) {
             c.RemoveOptrisCamera(700);
             // Removing the camera also removes its number from the settings file.
             EXPECT_EQ(TestPaths::ReadWhole("KorvanteOptris.conf").find("700"), std::string::npos);
         }},
        // Extensions.
        {"SetExtensionParam",
         [](auto& c, auto&) {
             const double values[] = {1.5, 2.5};
             // Parameters can be set for slot 3 before any extension file is set there; selection
             // 7 and the two values come back in the GetExtensionParam row.
             EXPECT_TRUE(c.SetExtensionParam(3, 7, 2, values));
         }},
        {"SetExtension",
         [](auto& c, auto&) {
             std::ofstream("ext.so") << "x";
             EXPECT_TRUE(c.SetExtension(3, fs::absolute("ext.so").string()));
             // A relative name of a file that does not exist is refused.
             EXPECT_FALSE(c.SetExtension(3, "missing.so"));
         }},
        {"GetExtension",
         [](auto& c, auto&) {
             std::string file;
             ASSERT_TRUE(c.GetExtension(3, file));
             // The absolute path given in the SetExtension row is returned unchanged.
             EXPECT_EQ(file, fs::absolute("ext.so").string());
         }},
        {"GetExtensionParam",
         [](auto& c, auto&) {
             // On entry count is the room in values, four here; on return it holds how many were
             // stored, two.
             uint32_t selection = 0, count = 4;
             double values[4] = {};
             ASSERT_TRUE(c.GetExtensionParam(3, selection, count, values));
             EXPECT_EQ(selection, 7u);
             ASSERT_EQ(count, 2u);
             EXPECT_EQ(values[1], 2.5);
         }},
        // Recording settings.
        {"FileExists",
         [](auto& c, auto&) {
             // Relative names are looked up in the working folder, where rec.h5 lies.
             EXPECT_TRUE(c.FileExists("rec.h5"));
             EXPECT_FALSE(c.FileExists("missing.h5"));
         }},
        {"AddHdfCamera", [](auto& c, auto&) { c.AddHdfCamera("Front", 4, 1, 0, 640, 480); }},
        {"GetHdfCameras",
         [](auto& c, auto&) {
             std::vector<HdfCameraRecord> records;
             c.GetHdfCameras(records);
             ASSERT_EQ(records.size(), 1u);
             EXPECT_EQ(records[0].name, "Front");
             // The record keeps the name and width given in the AddHdfCamera row.
             EXPECT_EQ(records[0].width, 640);
         }},
        {"IsHdfDataSetUnique",
         [](auto& c, auto&) {
             // A name already used by a recording camera is not unique.
             EXPECT_FALSE(c.IsHdfDataSetUnique("Front"));
             EXPECT_TRUE(c.IsHdfDataSetUnique("Rear"));
         }},
        {"RemoveHdfCamera",
         [](auto& c, auto&) {
             c.AddHdfCamera("Rear", 2, 1, 1, 320, 240);
             // Removal is by index: removing 0 drops "Front" and keeps the "Rear" added just
             // before.
             c.RemoveHdfCamera(0);
             std::vector<HdfCameraRecord> records;
             c.GetHdfCameras(records);
             ASSERT_EQ(records.size(), 1u);
             EXPECT_EQ(records[0].name, "Rear");
         }},
        {"ClearHdfCameras",
         [](auto& c, auto&) {
             c.ClearHdfCameras();
             std::vector<HdfCameraRecord> records;
             c.GetHdfCameras(records);
             EXPECT_TRUE(records.empty());
         }},
        {"GetHdfVideo", [](auto& c, auto&) { EXPECT_FALSE(c.GetHdfVideo()); }},
        {"SetHdfVideo",
         [](auto& c, auto&) {
             c.SetHdfVideo(true);
             EXPECT_TRUE(c.GetHdfVideo());
         }},
        {"SetHdfTime",
         [](auto& c, auto&) {
             const std::string before = TestPaths::ReadWhole("KorvanteHdf.conf");
             c.SetHdfTime(true);
             // The recording settings file changes on the call itself, with no separate save.
             EXPECT_NE(TestPaths::ReadWhole("KorvanteHdf.conf"), before);  // saved at once
         }},
        {"GetHdfTime", [](auto& c, auto&) { EXPECT_TRUE(c.GetHdfTime()); }},
        {"SetHdfPath",
         [](auto& c, auto&) {
             fs::create_directory("records");
             // Only an existing folder is accepted, so it is created first.
             EXPECT_TRUE(c.SetHdfPath(fs::absolute("records").string()));
         }},
        {"GetHdfPath",
         [](auto& c, auto&) { EXPECT_EQ(c.GetHdfPath(), fs::absolute("records").string()); }},
        {"GetLogVideo", [](auto& c, auto&) { EXPECT_FALSE(c.GetLogVideo()); }},
        {"SetLogVideo",
         [](auto& c, auto&) {
             c.SetLogVideo(true);
             EXPECT_TRUE(c.GetLogVideo());
         }},
        {"GetDPVideo", [](auto& c, auto&) { EXPECT_FALSE(c.GetDPVideo()); }},
        {"SetDPVideo",
         [](auto& c, auto&) {
             c.SetDPVideo(true);
             EXPECT_TRUE(c.GetDPVideo());
         }},
        {"SetDPLogName",
         [](auto& c, auto&) {
             EXPECT_TRUE(c.SetDPLogName("portlog"));
             EXPECT_EQ(c.GetDPLogName(), "portlog");
             // A name that cannot name a recording is refused and changes nothing.
             for (const char* refused : {"../up", "a/b", "tab\there", ".."}) {
                 // Parent references, separators, tabs and ".." are refused; the name set before
                 // is kept each time.
                 EXPECT_FALSE(c.SetDPLogName(refused)) << refused;
             }
             EXPECT_EQ(c.GetDPLogName(), "portlog");
         }},
        {"SetDPLog",
         [](auto& c, auto&) {
             c.SetDPLog(true);
             // The 99 seed is irrelevant here; only the returned enabled state is checked.
             uint32_t level = 99;
             EXPECT_TRUE(c.GetDPLog(level));
         }},
        {"SetDPLogLevel",
         [](auto& c, auto&) {
             c.SetDPLogLevel(2);
             uint32_t level = 0;
             // The level set just before comes back through the output argument.
             c.GetDPLog(level);
             EXPECT_EQ(level, 2u);
         }},
        {"GetDPLog",
         [](auto& c, auto&) {
             c.SetDPLog(false);
             uint32_t level = 0;
             // After disabling, the call reports false.
             EXPECT_FALSE(c.GetDPLog(level));
         }},
    };
    // Rows run in table order and share state through their captures, so each row may rely on what
    // earlier rows left.
    for (const Reach& row : rows) {
        // Labels every failure with the operation of the row that made it.
        SCOPED_TRACE(row.operation);
        row.check(core, *this);
        // An ASSERT inside a row only leaves its lambda, so the loop stops here: later rows depend
        // on effects the failed row did not produce.
        if (HasFatalFailure()) {
            break;
        }
    }
    // DisconnectClient closed only the server side, so the test's own socket is closed here.
    if (client >= 0) {
        ::close(client);
    }
}

}  // namespace
