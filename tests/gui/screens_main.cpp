// korvante-screens FOLDER: starts the main window on the real core (under Xvfb in CI), starts
// the server from the tool bar, lets a client open the board simulator (streaming a planted
// FMCW scene) and a pattern camera, and saves PNGs of the main window, of each built panel and
// dialog, and of plot windows (raw data, range profile, a recording with its camera) into
// FOLDER. Exits 1 when the window never shows the client and its device or a plot window fails.
#include "GuiTestSupport.h"
#include "core/CommandCodes.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/ServerStateBar.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/LevelScene.h"
#include "support/PatternCamera.h"
#include "support/TestPaths.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDockWidget>
#include <QLineEdit>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using GuiTest::WithName;
using GuiTest::Word;

bool Save(QWidget& widget, const QString& folder, const char* name) {
    const QString path = folder + "/" + name;
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "korvante-screens: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", path.toUtf8().constData());
    return true;
}

int TreeSize(QTreeWidget& tree) {
    int count = 0;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        ++count;
    }
    return count;
}

using Activity = ActivityDockWidget::Activity;

// Chooses "Visualize" (or the entry's own level) on the first activity entry of this kind, as
// its context menu does; the plot window that opened, or null.
VisualizationWidget* Visualize(Gui& window, Activity kind, Activity choice) {
    const int before = window.VisualizationWindows().size();
    GuiTest::WaitFor([&] {
        QTreeWidget& tree = window.ActivityPanel().Tree();
        for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
            const ActivityDockWidget::Entry entry = ActivityDockWidget::ReadEntry(*it);
            if (entry.kind != kind) {
                continue;
            }
            for (const auto& menu : ActivityDockWidget::MenuFor(entry)) {
                if (menu.action == ActivityDockWidget::MenuAction::Visualize &&
                    menu.kind == choice) {
                    window.ActivityPanel().Run(menu, entry);
                    return true;
                }
            }
        }
        return false;
    });
    return window.VisualizationWindows().size() == before + 1 ? window.VisualizationWindows().back()
                                                              : nullptr;
}

// Reads a data port's blocks on a thread of its own until Stop, so the port keeps streaming.
class PortReader {
public:
    explicit PortReader(uint32_t port) : m_socket(Loopback::ConnectTo(static_cast<int>(port))) {
        if (m_socket >= 0) {
            m_thread = std::thread([this] {
                char bytes[65536];
                while (::read(m_socket, bytes, sizeof(bytes)) > 0) {
                }
            });
        }
    }
    ~PortReader() {
        if (m_socket >= 0) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_thread.join();
            ::close(m_socket);
        }
    }
    bool Connected() const { return m_socket >= 0; }

private:
    int m_socket;
    std::thread m_thread;
};

bool Ok(GuiTest::CoreWindow& core, uint16_t code, const std::string& payload) {
    return core.Command(code, payload) == GuiTest::OkReply();
}

// Closes the current device's port and waits until it has finished.
bool ClosePort(GuiTest::CoreWindow& core) {
    return Ok(core, CurrentDeviceCommand::kCloseDataPort, "") &&
           GuiTest::WaitFor([&] { return Ok(core, CurrentDeviceCommand::kQueryDataPort, ""); });
}

// Plot windows as a user opens them: the raw data of the port that streams, the range profiles
// of a range-profile port, and a recording with its camera stepped a few entries on.
bool SavePlotWindows(GuiTest::CoreWindow& core, const QString& folder, uint32_t rawPort) {
    using namespace LevelScene;
    Gui& window = core.Window();
    // Room for a recording window's whole tool bar beside the panels.
    const QSize size = window.size();
    window.resize(1600, 1000);
    bool ok = true;
    {
        PortReader raw(rawPort);
        VisualizationWidget* plot =
            Visualize(window, Activity::ActivityDataPort, Activity::ActivityNone);
        ok = raw.Connected() && plot != nullptr && ok;
        if (plot != nullptr) {
            GuiTest::WaitFor([&] { return !plot->FrameNumberField().text().isEmpty(); }, 5000);
            GuiTest::Pass(300);
            ok = Save(*plot, folder, "plot-raw.png") && ok;
        }
    }
    ok = ClosePort(core) && ok;
    window.closeVisualizations();
    for (const Param& p : LevelParams(kMult)) {
        ok = Ok(core, ServerCommand::kSetConfig, WireBytes::Str(ConfigBytes(p))) && ok;
    }
    const std::string reply = core.Command(CurrentDeviceCommand::kOpenPort, Word(2) + Word(0));
    {
        PortReader profiles(GuiTest::WordAt(reply, 4));
        VisualizationWidget* plot =
            Visualize(window, Activity::ActivityRangeProfile, Activity::ActivityNone);
        ok = profiles.Connected() && plot != nullptr && ok;
        if (plot != nullptr) {
            GuiTest::Pass(600);
            ok = Save(*plot, folder, "plot-range-profile.png") && ok;
            ok = Save(window, folder, "main-plot.png") && ok;
        }
    }
    ok = ClosePort(core) && ok;
    window.closeVisualizations();

    // A recording of 8 frames with the pattern camera, opened from the recording folder.
    ok = Ok(core, ServerCommand::kSetHdfPath, WithName("", core.Folder())) &&
         Ok(core, ServerCommand::kSetHdfTime, Word(0)) &&
         Ok(core, ServerCommand::kSelectCamera, WithName(Word(0) + Word(1) + Word(5), "Front")) &&
         Ok(core, ServerCommand::kSetHdfVideo, Word(1)) && ok;
    const std::string created = core.Command(
        CurrentDeviceCommand::kCreateFile, WithName(Word(0) + Word(4), "demo") + Word(0) + Word(8));
    if (created.find("demo.h5") == std::string::npos) {
        std::fprintf(stderr, "korvante-screens: the recording was not created: %s\n",
                     created.size() > 4 ? created.c_str() + 4 : "");
        ok = false;
    }
    ok = GuiTest::WaitFor([&] { return Ok(core, CurrentDeviceCommand::kQueryFile, ""); }) && ok;
    ok = Ok(core, ServerCommand::kDeselectCamera, Word(0)) && ok;
    window.Visualize(Activity::ActivityFile, "demo.h5", 0);
    if (window.VisualizationWindows().size() != 1) {
        window.resize(size);
        return false;
    }
    VisualizationWidget& recording = *window.VisualizationWindows().front();
    for (int i = 0; i < 3; ++i) {
        recording.next();
    }
    recording.PropertiesDock().show();
    GuiTest::Pass(400);
    ok = Save(recording, folder, "plot-recording.png") && ok;
    window.resize(size);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvante-screens FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    // The window layout goes to a settings folder of this run, never the user's.
    const std::string settings = TestPaths::MakeTempDir("korvante-screens-settings");
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);

    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    bool ok = true;
    {
        GuiTest::CoreWindow core("korvante-screens");
        const std::string cameras = core.Folder() + "/cameras";
        PatternCamera::WriteVideoClass(cameras + "/class", {"Pattern"});
        PatternCamera::WriteSequence(cameras + "/frames/video0", 40, 160, 120);
        core.Cameras().videoClassRoot = cameras + "/class";
        core.Cameras().openCapture = PatternCamera::SequenceOpener(cameras + "/frames");
        Gui& window = core.Build();
        window.resize(1280, 800);
        window.show();
        ok = Save(window, folder, "main-stopped.png") && ok;
        BoardSim::Settings board;
        board.n = LevelScene::kN;
        board.nrChn = LevelScene::kNrChn;
        board.mult = LevelScene::kMult;
        board.frames = LevelScene::SceneFrames(4, false);
        board.frameRate = 50.0;
        ok = core.Start() && core.OpenBoard(board) && ok;
        // N 64, NrChn 4 and a raw data port (device 0, 8 frames of buffer, 16 per block).
        const std::string rawPort =
            core.SetInt("N", LevelScene::kN) && core.SetInt("NrChn", LevelScene::kNrChn)
                ? GuiTest::Command(core.Client(), 0x6130,
                                   Word(0) + Word(8) + Word(LevelScene::kMult) + Word(0))
                : std::string();
        ok = rawPort.size() == 20 && ok;
        const bool shown =
            GuiTest::WaitFor([&] { return TreeSize(window.ActivityPanel().Tree()) >= 4; });
        if (!shown) {
            std::fprintf(stderr,
                         "korvante-screens: the client, its device and its port never showed\n");
            ok = false;
        }
        // Let a refresh or two pass so every panel is painted with its content.
        GuiTest::Pass(200);
        ok = Save(window, folder, "main.png") && ok;
        ok = Save(window.ActivityPanel(), folder, "panel-activity.png") && ok;
        ok = Save(window.LogPanel(), folder, "panel-log.png") && ok;
        ok = Save(*window.ToolBar(), folder, "toolbar.png") && ok;
        window.ShowDebug();
        GuiTest::Pass(100);
        ok = Save(window.ExtensionDebugPanel(), folder, "panel-debug.png") && ok;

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

        ok = SavePlotWindows(core, folder, GuiTest::WordAt(rawPort, 4)) && ok;

        for (QAction* action : window.LanguageMenu()->actions()) {
            if (action->data().toString() == "de") {
                action->trigger();
            }
        }
        GuiTest::Pass(200);
        ok = Save(window, folder, "main-de.png") && ok;
        window.close();
    }
    std::filesystem::remove_all(settings);
    return ok ? 0 : 1;
}
