// korvante-screens FOLDER: starts the main window on the real core (under Xvfb in CI) with the
// fake USB bus and the camera stand-ins, starts the server from the tool bar, lets a client open
// the board simulator, and saves PNGs of the main window and of each built panel and dialog into
// FOLDER. Exits 1 when the window never shows the client and its device.
#include "GuiTestSupport.h"
#include "acquisition/CameraPlatform.h"
#include "fakeflir/FakeFlir.h"
#include "gui/ExtensionDialog.h"
#include "gui/FlashDialog.h"
#include "gui/Gui.h"
#include "gui/OptrisDialogs.h"
#include "gui/HdfCompParameterDialog.h"
#include "gui/HdfParameterDialog.h"
#include "gui/ProgramSetup.h"
#include "gui/ProgressDialog.h"
#include "gui/ServerStateBar.h"
#include "sim/BoardSim.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/Loopback.h"
#include "support/PatternCamera.h"
#include "support/RecordingFixtures.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using GuiTest::Word;

// True when the command got a whole reply frame.
bool Command(int socket, uint16_t code, const std::string& payload) {
    return !GuiTest::Command(socket, code, payload).empty();
}

bool Save(QWidget& widget, const QString& folder, const char* name) {
    const QString path = folder + "/" + name;
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "korvante-screens: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", path.toUtf8().constData());
    return true;
}

// Saves the next modal window once it shows, after prepare(), and closes it.
void SaveModalSoon(const QString& folder, const char* name, bool& ok,
                   std::function<void(QWidget&)> prepare = {}) {
    QTimer::singleShot(300, [folder, name, &ok, prepare] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (prepare) {
                prepare(*modal);
            }
            ok = Save(*modal, folder, name) && ok;
            modal->close();
        } else {
            std::fprintf(stderr, "korvante-screens: %s never showed\n", name);
            ok = false;
        }
    });
}

// A dock panel on its own at a readable size.
bool SaveFloating(QDockWidget& panel, const QString& folder, const char* name, QSize size) {
    const bool floating = panel.isFloating();
    panel.show();
    panel.setFloating(true);
    panel.resize(size);
    GuiTest::WaitFor([] { return false; }, 150);
    const bool ok = Save(panel, folder, name);
    panel.setFloating(floating);
    return ok;
}

// Devices for the devices panel (a logger with warnings among them) and cameras of every kind.
void SetUpStandIns(const std::string& work) {
    FakeUsb::SetBus(
        "logger speed=4 uid=0A1B2C3D:4E5F6071 cypress=0x020103 fpga=0x010002;"
        "logger speed=3 uid=00000001:00000002 cypress=0x010203 fpga=0x010002;"
        "logger speed=4 open=access;"
        "plimsel speed=3 uid=000012AB:000000FF");
    CameraPlatform platform = CameraPlatform::Default();
    platform.videoClassRoot = work + "/class";
    platform.videoDeviceFolder = work + "/dev";
    platform.openCapture = PatternCamera::SequenceOpener(work + "/frames");
    PatternCamera::WriteVideoClass(platform.videoClassRoot, {"HD Webcam C920", "Rear View"});
    for (int i = 0; i < 2; ++i) {
        PatternCamera::WriteSequence(work + "/frames/video" + std::to_string(i), 4, 32, 24);
    }
    platform.flirLibrary = KORVANTE_FAKE_FLIR;
    FakeFlir_AddCamera(17240501, "Blackfly BFLY-PGE-23S6C", 0x1400A8C0, 24, 32, 32, kFakeFlirMono8);
    platform.optrisWrapper = KORVANTE_FAKE_OPTRIS;
    CameraPlatform::SetCurrent(platform);
    std::ofstream(work + "/calibration.xml") << "<xml/>";
}

// The screen around a widget and what floats beside it (menus are windows of their own).
bool SaveScreen(QWidget& widget, const QSize& size, const QString& folder, const char* name) {
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, origin.x(), origin.y(), size.width(), size.height());
    const QString path = folder + "/" + name;
    if (!shot.save(path)) {
        std::fprintf(stderr, "korvante-screens: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", path.toUtf8().constData());
    return true;
}

// Runs a window action that opens a modal dialog, saves the dialog once it shows (after
// prepare) and closes it.
template <typename Dialog>
bool SaveDialog(const QString& folder, const char* name, const std::function<void()>& open,
                const std::function<void(Dialog&)>& prepare) {
    bool saved = false;
    QTimer::singleShot(300, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            prepare(*dialog);
            GuiTest::WaitFor([] { return false; }, 100);
            saved = Save(*dialog, folder, name);
            dialog->close();
        }
    });
    open();
    return saved;
}

int TreeSize(QTreeWidget& tree) {
    int count = 0;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvante-screens FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    const std::string work = TestPaths::MakeTempDir("korvante-screens");
    setenv("XDG_CONFIG_HOME", work.c_str(), 1);
    if (chdir(work.c_str()) != 0) {
        return 1;
    }
    const int port = Loopback::FreePort();
    std::ofstream("Korvante.conf")
        << "IP: 127.0.0.1\nPort: " << port
        << "\nMax: 4\nAuto-Start: no\nDataPort-Start: " << TestHost::FreeDataPortSeries() << "\n";

    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    SetUpStandIns(work);
    BoardSim board;
    if (!board.Start()) {
        return 1;
    }
    bool ok = true;
    int client = -1;
    {
        Gui window(ProgramSetup::MakeCore);
        window.resize(1280, 800);
        window.show();
        ok = Save(window, folder, "main-stopped.png") && ok;
        window.ToolBar()->StartAction()->trigger();
        client = Loopback::ConnectTo(port);
        ok = client >= 0 && Command(client, 0x6103, GuiTest::OpenBoardPayload(board)) && ok;
        // N 64, NrChn 2 and a raw data port (device 0, 8 frames of buffer, 4 per block).
        const std::string n = Word(1) + Word(1) + std::string("N   ") + Word(64);
        const std::string nrChn = Word(1) + Word(5) + std::string("NrChn   ") + Word(2);
        ok = client >= 0 && Command(client, 0x6105, n) && Command(client, 0x6105, nrChn) &&
             Command(client, 0x6130, Word(0) + Word(8) + Word(4) + Word(0)) && ok;
        const bool shown =
            GuiTest::WaitFor([&] { return TreeSize(window.ActivityPanel().Tree()) >= 4; });
        if (!shown) {
            std::fprintf(stderr,
                         "korvante-screens: the client, its device and its port never showed\n");
            ok = false;
        }
        // Let a refresh or two pass so every panel is painted with its content.
        GuiTest::WaitFor([] { return false; }, 200);
        ok = Save(window, folder, "main.png") && ok;
        ok = Save(window.ActivityPanel(), folder, "panel-activity.png") && ok;
        ok = Save(window.LogPanel(), folder, "panel-log.png") && ok;
        ok = Save(*window.ToolBar(), folder, "toolbar.png") && ok;
        window.ShowDebug();
        GuiTest::WaitFor([] { return false; }, 100);
        ok = Save(window.ExtensionDebugPanel(), folder, "panel-debug.png") && ok;

        // The file browser on a folder of recordings, with the menu of an older one.
        const std::string records = work + "/rec";
        std::filesystem::create_directory(records);
        std::filesystem::create_directory(records + "/2019-05");
        ok = RecordingFixtures::Make(records, {"version2", "version2_results"}).empty() && ok;
        FileBrowserDockWidget& browser = window.FileBrowserPanel();
        browser.SetPath(records);
        browser.SetLog(true);
        browser.SetLogName("PortLog");
        browser.SetLogLevel(3);
        GuiTest::WaitFor(
            [&] { return browser.Model().rowCount(browser.Tree().rootIndex()) == 3; });
        GuiTest::WaitFor([] { return false; }, 200);
        ok = Save(browser, folder, "panel-filebrowser.png") && ok;
        const QModelIndex older =
            browser.Model().index(QString::fromStdString(records + "/version2.h5"));
        const QPoint at = browser.Tree().visualRect(older).center();
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                ok = false;
                return;
            }
            QAction* visualize = menu->actions().back();
            menu->setActiveAction(visualize);
            if (visualize->menu() != nullptr) {
                visualize->menu()->popup(menu->mapToGlobal(
                    menu->actionGeometry(visualize).topRight()));
            }
            GuiTest::WaitFor([] { return false; }, 200);
            ok = SaveScreen(browser, QSize(browser.width() + 420, browser.height() + 50), folder,
                            "filebrowser-menu.png") &&
                 ok;
            if (visualize->menu() != nullptr) {
                visualize->menu()->close();
            }
            menu->close();
        });
        browser.displayContextMenu(at);

        // The properties of a recording with stored results, and its dialogs.
        const std::string results = records + "/version2_results.h5";
        window.ShowFileProperties(results);
        GuiTest::WaitFor([] { return false; }, 200);
        ok = Save(window.FilePropertiesPanel(), folder, "panel-fileproperties.png") && ok;
        ok = SaveDialog<HdfParameterDialog>(
                 folder, "dialog-attributes.png", [&] { window.ManageFileProperties(results); },
                 [](HdfParameterDialog& dialog) {
                     dialog.ParameterSelector().setCurrentText("CalRe");
                     dialog.TypeSelector().setCurrentText("double_array");
                 }) &&
             ok;
        ok = SaveDialog<HdfCompParameterDialog>(
                 folder, "dialog-parameters.png", [&] { window.ManageFilePropertiesRP(results); },
                 [](HdfCompParameterDialog&) {}) &&
             ok;
        window.FilePropertiesPanel().close();

        // The About dialog as the Info menu opens it (modal): saved and closed from a timer.
        QTimer::singleShot(300, [&] {
            if (QWidget* about = QApplication::activeModalWidget()) {
                ok = Save(*about, folder, "about.png") && ok;
                about->close();
            } else {
                ok = false;
            }
        });
        window.info();

        // Connected devices, as "Update" lists them.
        window.DevicesPanel().update();
        window.DevicesPanel().Tree().expandAll();
        ok =
            SaveFloating(window.DevicesPanel(), folder, "panel-devices.png", QSize(420, 520)) && ok;
        // The buffer page of the client's port, which nobody reads: it runs full.
        ok = SaveFloating(window.BufferStatePanel(), folder, "panel-buffer.png", QSize(420, 260)) &&
             ok;
        // The flash dialog of the first logger, with its two files chosen.
        SaveModalSoon(folder, "dialog-flash.png", ok, [&](QWidget& modal) {
            auto& flash = dynamic_cast<FlashDialog&>(modal);
            flash.HardwareEdit().setText(QString::fromStdString(work + "/firmware/hw.flash"));
            flash.SoftwareEdit().setText(QString::fromStdString(work + "/firmware/sw.flash"));
        });
        window.DevicesPanel().OpenFlashDialog(window.DevicesPanel().Model().index(0, 0));
        {
            ProgressDialog progress(0, 100,
                                    "Progress of updating the firmware of Gantrel 0 "
                                    "(0A1B2C3D4E5F6071)",
                                    &window);
            progress.SetValue(52);
            progress.SetText("Programming Flash (500 of 958)...");
            progress.show();
            GuiTest::WaitFor([] { return false; }, 100);
            ok = Save(progress, folder, "dialog-progress.png") && ok;
        }

        // Cameras: two webcams selected, the FLIR camera and an Optris camera available.
        window.AddOptrisCam(18070045, work + "/calibration.xml", 0.95f, 1.0f, "Iron", "MinMax",
                            false);
        VideoDockWidget& cameras = window.VideoPanel();
        for (int row = 0; row < 2; ++row) {
            cameras.AvailableModel().item(row, 0)->setCheckState(Qt::Checked);
        }
        cameras.RateEdit().setText("2");
        cameras.WidthEdit().setText("1280");
        cameras.HeightEdit().setText("720");
        cameras.addCamera();
        cameras.HdfVideoBox().setChecked(true);
        ok = SaveFloating(cameras, folder, "panel-cameras.png", QSize(640, 620)) && ok;
        SaveModalSoon(folder, "dialog-optris-add.png", ok, [](QWidget& modal) {
            auto& add = dynamic_cast<OptrisAddDialog&>(modal);
            add.SerialEdit().setText("18070045");
            add.ConfigEdit().setText("/usr/share/libirimager/cali/Cali-18070045.xml");
        });
        cameras.addOptris();
        SaveModalSoon(folder, "dialog-optris-change.png", ok);
        cameras.ChangeOptrisSettings("Optris 18070045", 18070045);
        SaveModalSoon(folder, "dialog-extension.png", ok);
        window.configExtension();

        for (QAction* action : window.LanguageMenu()->actions()) {
            if (action->data().toString() == "de") {
                action->trigger();
            }
        }
        GuiTest::WaitFor([] { return false; }, 200);
        ok = Save(window, folder, "main-de.png") && ok;
        window.close();
    }
    if (client >= 0) {
        ::close(client);
    }
    board.Stop();
    std::filesystem::remove_all(work);
    return ok ? 0 : 1;
}
