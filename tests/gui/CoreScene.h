#pragma once
// The main window on the real core as the panel tests drive it: a fresh working folder with its
// own "Korvante.conf" (a free listener port, a data-port series and its video series held for
// this process), stand-ins for every camera kind (pattern webcams from a fake video4linux tree,
// the fake FLIR library, the fake Optris wrapper), the fake USB bus the test describes, the
// firmware job's pauses shortened, and a client over loopback. Header-only.
#include "GuiTestSupport.h"
#include "acquisition/CameraPlatform.h"
#include "acquisition/UsbDeviceUpdater.h"
#include "core/CommandCodes.h"
#include "core/KorvanteBase.h"
#include "fakeflir/FakeFlir.h"
#include "fakeoptris/FakeOptris.h"
#include "gui/Gui.h"
#include "gui/ServerStateBar.h"
#include "sim/BoardSim.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/Loopback.h"
#include "support/PatternCamera.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace GuiTest {

class CoreScene : public ::testing::Test {
protected:
    // What the next Build sets up; tests change it first.
    struct Setup {
        std::string bus;                    // fake USB bus description
        std::vector<std::string> webcams;   // names of USB cameras 0, 1, ...
        std::vector<uint32_t> flirSerials;  // fake FLIR cameras
        bool optris = true;                 // the fake Optris wrapper is loaded
        int webcamImages = 300;             // images per webcam sequence (32 x 24), read in a loop
    };

    void SetUp() override {
        m_oldFolder = std::filesystem::current_path();
        m_folder = TestPaths::MakeTempDir("korvante-gui-core");
        std::filesystem::current_path(m_folder);
        FakeUsb::ClearViolations();
        FakeFlir_Reset();
        FakeOptris_Reset();
        UsbDeviceUpdater::Timing quick;
        quick.programmingModeWait = std::chrono::milliseconds(1);
        quick.erasePollInterval = std::chrono::milliseconds(1);
        quick.erasePollLimit = 3;
        UsbDeviceUpdater::SetDefaultTiming(quick);
    }

    void TearDown() override {
        m_client.Close();
        m_window.reset();
        CameraPlatform::SetCurrent(CameraPlatform::Default());
        UsbDeviceUpdater::SetDefaultTiming(UsbDeviceUpdater::Timing());
        FakeUsb::SetBus("");
        EXPECT_TRUE(FakeUsb::Violations().empty());
        std::filesystem::current_path(m_oldFolder);
        std::filesystem::remove_all(m_folder);
    }

    // The window on a core made for the setup (settings files of the folder kept).
    Gui& Build() {
        m_window.reset();
        if (m_listenPort == 0) {
            m_listenPort = Loopback::FreePort();
            m_dataPortStart = TestHost::FreeDataPortSeries();
        }
        std::ofstream("Korvante.conf")
            << "IP: 127.0.0.1\nPort: " << m_listenPort
            << "\nMax: 4\nAuto-Start: no\nDataPort-Start: " << m_dataPortStart << "\n";
        CameraPlatform platform = CameraPlatform::Default();
        platform.videoClassRoot = m_folder + "/class";
        platform.videoDeviceFolder = m_folder + "/dev";
        platform.openCapture = PatternCamera::SequenceOpener(m_folder + "/frames");
        PatternCamera::WriteVideoClass(platform.videoClassRoot, m_setup.webcams);
        for (size_t i = 0; i < m_setup.webcams.size(); ++i) {
            const std::string frames = m_folder + "/frames/video" + std::to_string(i);
            if (!std::filesystem::exists(frames)) {
                PatternCamera::WriteSequence(frames, m_setup.webcamImages, 32, 24);
            }
        }
        platform.flirLibrary = KORVANTE_FAKE_FLIR;
        FakeFlir_RemoveCameras();
        for (uint32_t serial : m_setup.flirSerials) {
            FakeFlir_AddCamera(serial, ("Flir " + std::to_string(serial)).c_str(), 0x0100A8C0, 24,
                               32, 32, kFakeFlirMono8);
        }
        platform.optrisWrapper = m_setup.optris ? KORVANTE_FAKE_OPTRIS : "";
        CameraPlatform::SetCurrent(platform);
        std::string error;
        m_busIds = FakeUsb::SetBus(m_setup.bus, &error);
        EXPECT_EQ(error, "") << m_setup.bus;
        const int videoStart = TestHost::VideoPortStart(m_dataPortStart);
        m_window = std::make_unique<Gui>([videoStart](KorvantePublic::Notifier* notifier) {
            auto core = CreateBase(notifier);
            core->GetObserver().GetPortManager().SetVideoPortStart(
                static_cast<uint32_t>(videoStart));
            return core;
        });
        return *m_window;
    }

    // Starts the server from the tool bar and connects the client.
    void StartServerAndConnect() {
        m_window->ToolBar()->StartAction()->trigger();
        ASSERT_NE(m_window->ToolBar()->StatusLabel(), nullptr)
            << "the server did not start on port " << m_listenPort << ": "
            << m_window->ToolBar()->ErrorLabel().text().toStdString();
        ASSERT_TRUE(m_client.Connect(m_listenPort));
    }

    // The client opens the board and sets N and NrChn to the board's.
    void OpenBoard(const BoardSim& board) {
        const auto open = TestHost::OpenBoardPayload(board.GetCommandPort(), board.GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        const std::pair<const char*, uint32_t> sizes[] = {{"N", board.GetSettings().n},
                                                          {"NrChn", board.GetSettings().nrChn}};
        for (const auto& [name, value] : sizes) {
            ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig,
                                       WireBytes::ConfigPayload(ConfigWireType::kInt, name,
                                                                WireBytes::Word(value))),
                      TestHost::OkReply());
        }
    }

    // The log panel's text after the next refresh.
    QString LogText() {
        m_window->UpdateView();
        return m_window->LogPanel().View().toPlainText();
    }

    std::string ReadFile(const std::string& name) const {
        std::ifstream in(m_folder + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Setup m_setup;
    std::vector<int> m_busIds;  // the fake bus's device ids, in bus order
    std::filesystem::path m_oldFolder;
    std::string m_folder;
    int m_listenPort = 0;
    int m_dataPortStart = 0;
    std::unique_ptr<Gui> m_window;
    TestHost::Client m_client;
};

}  // namespace GuiTest
