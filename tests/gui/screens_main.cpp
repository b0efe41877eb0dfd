// korvante-screens FOLDER: starts the main window on the real core (under Xvfb in CI), starts
// the server from the tool bar, lets a client open the board simulator, and saves PNGs of the
// main window and of each built panel and dialog into FOLDER. Exits 1 when the window never
// shows the client and its device.
#include "GuiTestSupport.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/ServerStateBar.h"
#include "support/TestPaths.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
    // The window layout goes to a settings folder of this run, never the user's.
    const std::string settings = TestPaths::MakeTempDir("korvante-screens-settings");
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);

    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    bool ok = true;
    {
        GuiTest::CoreWindow core("korvante-screens");
        Gui& window = core.Build();
        window.resize(1280, 800);
        window.show();
        ok = Save(window, folder, "main-stopped.png") && ok;
        ok = core.Start() && core.OpenBoard() && ok;
        // N 64, NrChn 2 and a raw data port (device 0, 8 frames of buffer, 4 per block).
        ok = core.SetInt("N", 64) && core.SetInt("NrChn", 2) &&
             Command(core.Client(), 0x6130, Word(0) + Word(8) + Word(4) + Word(0)) && ok;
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
