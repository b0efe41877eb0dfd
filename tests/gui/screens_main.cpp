// korvante-screens FOLDER: starts the main window on the real core (under Xvfb in CI) with the
// fake USB bus and the camera stand-ins, starts the server from the tool bar, lets a client open
// the board simulator (streaming a planted FMCW scene), and saves PNGs of the main window (its
// first view included), of each panel and dialog, of a message and of plot windows (raw data,
// range profile, a recording with its camera, a recording cut short while it plays) into
// FOLDER/en and again, from a fresh start in
// German, into FOLDER/de. Exits 1 when the window never shows the client and its device, a plot
// window fails or a text in a picture is cut.
#include "GuiTestSupport.h"
#include "TextFit.h"
#include "acquisition/CameraPlatform.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "fakeflir/FakeFlir.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/ServerStateBar.h"
#include "gui/WindowNumbers.h"
#include "gui/dialogs/ExtensionDialog.h"
#include "gui/dialogs/FlashDialog.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/dialogs/OptrisDialogs.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "gui/visualization/TransformationWidget.h"
#include "gui/visualization/VisOptionsDialog.h"
#include "gui/visualization/VisualizationWidget.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/LevelRecording.h"
#include "support/LevelScene.h"
#include "support/PatternCamera.h"
#include "support/QuietNotifier.h"
#include "support/RecordingFixtures.h"
#include "support/TestPaths.h"
#include "support/Watchdog.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <chrono>
#include <thread>

namespace {

using GuiTest::WithName;
using GuiTest::Word;

// Saves the widget's picture once its layout has given every text its room (on a busy machine
// a language change or a resize settles later); false when it cannot be written or a text in it
// still does not fit after a few seconds.
bool Save(QWidget& widget, const QString& folder, const char* name) {
    std::vector<std::string> clipped;
    GuiTest::WaitFor(
        [&] {
            clipped = TextFit::Clipped(widget);
            return clipped.empty();
        },
        5000);
    const QString path = folder + "/" + name;
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "korvante-screens: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", path.toUtf8().constData());
    if (!clipped.empty()) {
        std::fprintf(stderr, "korvante-screens: texts cut in %s:\n%s", path.toUtf8().constData(),
                     TextFit::Lines(clipped).c_str());
        return false;
    }
    return true;
}

// Runs act on the window find() gives once it is there: a modal dialog or a menu that the call
// after this one opens and whose own event loop runs until act closes it. The event loop is
// polled, so a busy machine only takes longer; a window not there within 30 s fails the run, and
// the poll goes on so that a late one is still closed.
void WhenShown(const char* name, bool& ok, std::function<QWidget*()> find,
               std::function<void(QWidget&)> act) {
    struct Poll {
        QTimer timer;
        QElapsedTimer clock;
        QMetaObject::Connection connection;
        bool late = false;
    };
    auto poll = std::make_shared<Poll>();
    poll->clock.start();
    poll->connection =
        QObject::connect(&poll->timer, &QTimer::timeout, [poll, name, &ok, find, act] {
            if (QWidget* window = find()) {
                poll->timer.stop();
                QObject::disconnect(poll->connection);
                act(*window);
            } else if (!poll->late && poll->clock.elapsed() > 30000) {
                std::fprintf(stderr, "korvante-screens: %s never showed\n", name);
                poll->late = true;
                ok = false;
            }
        });
    poll->timer.start(50);
}

QWidget* ModalWindow() {
    return QApplication::activeModalWidget();
}

QMenu* OpenMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Saves the next modal window once it shows, after prepare(), and closes it.
void SaveModalSoon(const QString& folder, const char* name, bool& ok,
                   std::function<void(QWidget&)> prepare = {}) {
    WhenShown(name, ok, ModalWindow, [folder, name, &ok, prepare](QWidget& modal) {
        if (prepare) {
            prepare(modal);
        }
        ok = Save(modal, folder, name) && ok;
        modal.close();
    });
}

// A dock panel on its own at a readable size.
bool SaveFloating(QDockWidget& panel, const QString& folder, const char* name, QSize size) {
    const bool floating = panel.isFloating();
    panel.show();
    panel.setFloating(true);
    panel.resize(size);
    GuiTest::Pass(150);
    const bool ok = Save(panel, folder, name);
    panel.setFloating(floating);
    return ok;
}

// A mouse event at a point of the widget, as the window system hands it over.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Devices for the devices panel (a logger with warnings among them) and cameras of every kind:
// two webcams (the first one long enough for a recording), a FLIR and an Optris camera.
void SetUpStandIns(GuiTest::CoreWindow& core) {
    FakeUsb::SetBus(
        "logger speed=4 uid=0A1B2C3D:4E5F6071 cypress=0x020103 fpga=0x010002;"
        "logger speed=3 uid=00000001:00000002 cypress=0x010203 fpga=0x010002;"
        "logger speed=4 open=access;"
        "plimsel speed=3 uid=000012AB:000000FF");
    const std::string work = core.Folder() + "/cameras";
    CameraPlatform& platform = core.Cameras();
    platform.videoClassRoot = work + "/class";
    platform.videoDeviceFolder = work + "/dev";
    platform.openCapture = PatternCamera::SequenceOpener(work + "/frames");
    PatternCamera::WriteVideoClass(platform.videoClassRoot, {"HD Webcam C920", "Rear View"});
    PatternCamera::WriteSequence(work + "/frames/video0", 40, 160, 120);
    PatternCamera::WriteSequence(work + "/frames/video1", 4, 32, 24);
    platform.flirLibrary = KORVANTE_FAKE_FLIR;
    FakeFlir_AddCamera(17240501, "Blackfly BFLY-PGE-23S6C", 0x1400A8C0, 24, 32, 32, kFakeFlirMono8);
    platform.optrisWrapper = KORVANTE_FAKE_OPTRIS;
    std::ofstream(core.Folder() + "/calibration.xml") << "<xml/>";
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
    bool shown = true;
    bool closed = false;
    WhenShown(
        name, shown, [] { return qobject_cast<Dialog*>(ModalWindow()); },
        [&](QWidget& window) {
            auto& dialog = static_cast<Dialog&>(window);
            prepare(dialog);
            // A save the dialog waits for has said how it went.
            (void)GuiTest::SaveDone(dialog);
            GuiTest::Pass(100);
            saved = Save(dialog, folder, name);
            dialog.close();
            closed = true;
        });
    // The dialog opens once the recording was read off the window's thread.
    open();
    (void)GuiTest::WaitFor([&] { return closed || !shown; }, 40000);
    return saved && shown;
}

// A yard seen from above: lawn, two buildings, a road and a car park.
bool WriteMap(const QString& path) {
    QImage map(800, 600, QImage::Format_RGB32);
    map.fill(QColor(196, 214, 170));
    QPainter painter(&map);
    painter.fillRect(0, 420, 800, 90, QColor(120, 120, 124));
    painter.fillRect(60, 80, 260, 200, QColor(188, 150, 120));
    painter.fillRect(470, 60, 230, 150, QColor(170, 160, 150));
    painter.fillRect(420, 260, 340, 130, QColor(150, 150, 155));
    painter.setPen(QPen(Qt::white, 3));
    for (int x = 440; x < 760; x += 40) {
        painter.drawLine(x, 262, x, 330);
    }
    painter.setPen(QPen(Qt::white, 4, Qt::DashLine));
    painter.drawLine(0, 465, 800, 465);
    painter.end();
    return map.save(path);
}

bool SaveTargetOptions(Gui& window, const std::string& work, const QString& folder) {
    const QString sets = QString::fromStdString(work + "/targetsets");
    QDir().mkpath(sets);
    bool ok = WriteMap(sets + "/yard.png");
    TargetOptions options;
    options.Map = (sets + "/yard.png").toStdString();
    options.Path = (sets + "/yard.targetconf").toStdString();
    options.UseOSM = true;
    options.Lat = 48.137f;
    options.Lng = 11.575f;
    options.Zoom = 19.0;
    options.PosX = 330;
    options.PosY = 400;
    options.Orient = 20.0f;
    options.MaxY = 40.0;
    ok = WriteTargetOptions(options.Path, options) && ok;
    TargetOptions night = options;
    night.ColorPosFast = Qt::yellow;
    ok = WriteTargetOptions((sets + "/night.targetconf").toStdString(), night) && ok;
    QDir().mkpath(sets + "/archive");
    window.SetTargetOptions(options.Path, options);
    ok = SaveDialog<VisOptionsDialog>(
             folder, "dialog-targets-map.png", [&] { window.configTargetsAndTracker(); },
             [&](VisOptionsDialog& dialog) {
                 GuiTest::WaitFor([&] {
                     return dialog.Model().rowCount(dialog.Tree().rootIndex()) == 3;
                 });
                 dialog.Tree().sortByColumn(0, Qt::AscendingOrder);
                 dialog.Tabs().setCurrentIndex(1);
                 GuiTest::Pass(100);
                 ok = Save(dialog, folder, "dialog-targets-targets.png") && ok;
                 dialog.Tabs().setCurrentIndex(2);
                 GuiTest::Pass(100);
                 ok = Save(dialog, folder, "dialog-targets-tracker.png") && ok;
                 const QModelIndex set = dialog.Model().index(sets + "/night.targetconf");
                 const QPoint at = dialog.Tree().visualRect(set).center();
                 WhenShown("dialog-targets-menu.png", ok, OpenMenu, [&](QWidget& window) {
                     auto& menu = static_cast<QMenu&>(window);
                     menu.setActiveAction(menu.actions().front());
                     GuiTest::Pass(100);
                     ok = SaveScreen(dialog, QSize(dialog.width(), 320), folder,
                                     "dialog-targets-menu.png") &&
                          ok;
                     menu.close();
                 });
                 dialog.displayContextMenu(at);
                 dialog.Tabs().setCurrentIndex(0);
             }) &&
         ok;
    return ok;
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

// The window at 1280x800 with the right-hand panels closed, as a user on such a screen makes room
// for plot windows; the panels come back and the size is restored at the end of the scope.
class RoomForPlots {
public:
    explicit RoomForPlots(Gui& window) : m_window(window), m_size(window.size()) {
        m_window.resize(1280, 800);
        for (QDockWidget* panel : Panels()) {
            panel->hide();
        }
    }
    ~RoomForPlots() {
        for (QDockWidget* panel : Panels()) {
            panel->show();
        }
        // The devices share their place with the camera options, which stay in front.
        m_window.VideoPanel().raise();
        m_window.resize(m_size);
    }
    RoomForPlots(const RoomForPlots&) = delete;
    RoomForPlots& operator=(const RoomForPlots&) = delete;

private:
    std::vector<QDockWidget*> Panels() {
        return {&m_window.LogPanel(), &m_window.VideoPanel(), &m_window.DevicesPanel()};
    }

    Gui& m_window;
    QSize m_size;
};

// The warnings of a buffer: a second client opens a data logger, sets Mult 4 while the logger
// counts its frames by 1, and opens a port that it never reads. The buffer runs full and sees
// frame errors; its page shows both in front, then the client leaves and its buffer goes.
bool SaveBufferWarnings(GuiTest::CoreWindow& core, const QString& folder) {
    BufferStateDockWidget& panel = core.Window().BufferStatePanel();
    const int client = Loopback::ConnectTo(core.Port());
    const auto set = [&](const char* name, uint32_t value) {
        return GuiTest::Command(client, ServerCommand::kSetConfig,
                                WireBytes::Str(WireBytes::ConfigPayload(ConfigWireType::kInt, name,
                                                                        WireBytes::Word(value)))) ==
               GuiTest::OkReply();
    };
    bool ok = client >= 0 &&
              GuiTest::Command(client, ServerCommand::kOpenByType, Word(0) + Word(0)) ==
                  GuiTest::OkReply() &&
              set("N", 256) && set("NrChn", 4) &&
              GuiTest::Command(client, ServerCommand::kSetMult, Word(4)) == GuiTest::OkReply();
    const std::string reply = ok ? GuiTest::Command(client, PortCommand::kOpenDataPort,
                                                    Word(0) + Word(8) + Word(4) + Word(0))
                                 : "";
    const std::string name = "Dataport: " + std::to_string(GuiTest::WordAt(reply, 4));
    const BufferStatePage* page = nullptr;
    ok = reply.size() == 20 && GuiTest::WaitFor([&] {
             page = panel.FindPage(name);
             return page != nullptr && page->warningShown && page->frameErrorShown;
         }) &&
         ok;
    if (ok) {
        panel.Tabs().setCurrentWidget(const_cast<QWidget*>(&page->page));
        ok = SaveFloating(panel, folder, "panel-buffer.png", QSize(420, 260));
    } else {
        std::fprintf(stderr, "korvante-screens: the logger's buffer showed no warnings (%s)\n",
                     GuiTest::ReplyText(reply).c_str());
    }
    if (client >= 0) {
        ::close(client);
    }
    return GuiTest::WaitFor([&] { return panel.FindPage(name) == nullptr; }) && ok;
}

// Plot windows as a user opens them: the raw data of the port that streams (its window open since
// the first view), the range profiles of a range-profile port, and a recording with its camera
// stepped a few entries on.
bool SavePlotWindows(GuiTest::CoreWindow& core, const QString& folder) {
    using namespace LevelScene;
    Gui& window = core.Window();
    const RoomForPlots room(window);
    bool ok = window.VisualizationWindows().size() == 1;
    if (ok) {
        VisualizationWidget* plot = window.VisualizationWindows().front();
        GuiTest::WaitFor([&] { return !plot->FrameNumberField().text().isEmpty(); }, 5000);
        GuiTest::Pass(300);
        ok = Save(*plot, folder, "plot-raw.png");
    } else {
        std::fprintf(stderr, "korvante-screens: the raw-data window is gone\n");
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
    const std::string maps = core.Command(CurrentDeviceCommand::kOpenPort, Word(3) + Word(0));
    {
        PortReader reader(GuiTest::WordAt(maps, 4));
        VisualizationWidget* plot =
            Visualize(window, Activity::ActivityRangeDoppler, Activity::ActivityNone);
        ok = reader.Connected() && plot != nullptr && ok;
        if (plot != nullptr) {
            GuiTest::WaitFor([&] { return !plot->FrameNumberField().text().isEmpty(); }, 5000);
            GuiTest::Pass(300);
            ok = Save(*plot, folder, "plot-range-doppler.png") && ok;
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
    if (!GuiTest::WorkDone(window) || window.VisualizationWindows().size() != 1) {
        return false;
    }
    VisualizationWidget& recording = *window.VisualizationWindows().front();
    for (int i = 0; i < 3; ++i) {
        recording.next();
    }
    recording.PropertiesDock().show();
    GuiTest::Pass(400);
    ok = Save(recording, folder, "plot-recording.png") && ok;

    // A recording a plot window reads is not renamed: the message the user gets.
    FileBrowserDockWidget& browser = window.FileBrowserPanel();
    browser.renameFile(QString::fromStdString(core.Folder() + "/demo.h5"));
    if (GuiTest::WaitFor([&] { return browser.ErrorBox().isVisible(); }, 5000)) {
        GuiTest::Pass(100);
        ok = Save(browser.ErrorBox(), folder, "message-in-use.png") && ok;
        browser.ErrorBox().close();
    } else {
        std::fprintf(stderr, "korvante-screens: renaming a recording in use showed no message\n");
        ok = false;
    }

    // Its menu meanwhile: what would change it or open it again is off, and the entry pointed
    // at says why in its tip.
    const QModelIndex demo =
        browser.Model().index(QString::fromStdString(core.Folder() + "/demo.h5"));
    if (!demo.isValid()) {
        std::fprintf(stderr, "korvante-screens: the browser does not list demo.h5\n");
        return false;
    }
    WhenShown("filebrowser-menu-shown.png", ok, OpenMenu, [&](QWidget& shown) {
        auto& menu = static_cast<QMenu&>(shown);
        QAction* manage = nullptr;
        for (QAction* action : menu.actions()) {
            if (manage == nullptr && action->menu() != nullptr) {
                manage = action;  // the first submenu: Manage Properties
            }
        }
        menu.setActiveAction(manage);
        QMenu& entries = *manage->menu();
        entries.popup(menu.mapToGlobal(menu.actionGeometry(manage).topRight()));
        GuiTest::Pass(200);
        QAction* all = entries.actions().front();
        entries.setActiveAction(all);
        const QRect row = entries.actionGeometry(all);
        QToolTip::showText(entries.mapToGlobal(row.topRight() + QPoint(8, 0)), all->toolTip(),
                           &entries);
        GuiTest::Pass(300);
        QRect area(browser.mapToGlobal(QPoint(0, 0)), browser.size());
        area = area.united(menu.geometry()).united(entries.geometry());
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible()) {
                area = area.united(top->geometry());
            }
        }
        ok = SaveScreen(browser, area.size(), folder, "filebrowser-menu-shown.png") && ok;
        QToolTip::hideText();
        entries.close();
        menu.close();
    });
    browser.displayContextMenu(browser.Tree().visualRect(demo).center());
    return ok;
}

// A street map of our own drawing: blocks, two roads crossing and a park.
bool DrawStreetMap(const QString& path) {
    QImage map(600, 450, QImage::Format_RGB32);
    map.fill(QColor(242, 239, 233));
    QPainter painter(&map);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 225, 190));
    painter.drawRect(380, 40, 170, 120);
    painter.setBrush(QColor(217, 208, 201));
    for (int x = 20; x < 600; x += 95) {
        for (int y = 190; y < 450; y += 85) {
            if (x < 260 || x > 340) {
                painter.drawRect(x, y, 70, 60);
            }
        }
    }
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(270, 0, 60, 450);
    painter.drawRect(0, 160, 600, 26);
    painter.setPen(QPen(QColor(230, 190, 90), 2, Qt::DashLine));
    painter.drawLine(300, 0, 300, 450);
    painter.end();
    return map.save(path);
}

// The recording window in the middle area of the first view, every panel beside it: its tool bar
// keeps the detach button and every control in view. Moved out of the window, a double click on
// its title (Qt draws it on X) leaves it floating and the main window as large as it was.
bool SaveRecordingInFirstView(Gui& window, const QString& folder) {
    if (window.VisualizationWindows().size() != 1) {
        std::fprintf(stderr, "korvante-screens: the recording window is gone\n");
        return false;
    }
    VisualizationWidget& recording = *window.VisualizationWindows().front();
    recording.PropertiesDock().hide();
    GuiTest::Pass(300);
    bool ok = Save(window, folder, "main-recording.png");
    const QSize size = window.size();
    recording.detach();
    auto* dock = qobject_cast<QDockWidget*>(recording.parentWidget());
    if (dock == nullptr || !dock->isFloating()) {
        std::fprintf(stderr, "korvante-screens: the recording window did not move out\n");
        return false;
    }
    GuiTest::Pass(300);
    const QPoint title(dock->width() / 2, 6);
    SendMouse(*dock, QEvent::MouseButtonPress, title, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*dock, QEvent::MouseButtonRelease, title, Qt::LeftButton, Qt::NoButton);
    SendMouse(*dock, QEvent::MouseButtonDblClick, title, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*dock, QEvent::MouseButtonRelease, title, Qt::LeftButton, Qt::NoButton);
    GuiTest::Pass(300);
    if (!dock->isFloating() || window.size() != size) {
        std::fprintf(stderr,
                     "korvante-screens: a double click on the title of the moved-out recording "
                     "window docked it (floating %d, window %d x %d, was %d x %d)\n",
                     dock->isFloating() ? 1 : 0, window.width(), window.height(), size.width(),
                     size.height());
        ok = false;
    }
    recording.detach();
    return ok;
}

// A text file named as a recording, deep in folders, shown in a narrow panel: the reason wraps
// and every word of it stays (in German the middle of the sentence holds "nicht"). Then three
// recordings shown one after another: the newest tab in front, and no other tab's captions
// painted over it.
bool SaveRefusalAndThreeTabs(Gui& window, const std::string& records, const QString& folder) {
    const std::string deep = records + "/campaign-north-field/run-07-after-rain";
    std::filesystem::create_directories(deep);
    const std::string notes = deep + "/notes.h5";
    std::ofstream(notes) << "Notes of the test drive, not a recording.\n";
    window.ShowFileProperties(notes);
    (void)GuiTest::WorkDone(window);
    GuiTest::Pass(200);
    bool ok = SaveFloating(window.FilePropertiesPanel(), folder,
                           "panel-fileproperties-refused-narrow.png", QSize(300, 360));
    window.FilePropertiesPanel().close();
    const std::string third = records + "/drive-2.h5";
    std::filesystem::copy_file(records + "/version2.h5", third,
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"version2.h5", "version2_results.h5", "drive-2.h5"}) {
        window.ShowFileProperties(records + "/" + name);
        (void)GuiTest::WorkDone(window);
        GuiTest::Pass(100);
    }
    // Wide enough for the three tabs, which a narrow panel scrolls.
    ok = SaveFloating(window.FilePropertiesPanel(), folder, "panel-fileproperties-three.png",
                      QSize(560, 620)) &&
         ok;
    window.FilePropertiesPanel().close();
    std::filesystem::remove(third);
    return ok;
}

// A recording an engineer annotated with h5py (a note, a dataset and a group of their own):
// one camera stream, nothing of theirs among the cameras, and its ramp and scale, numbers far
// below 1, as they are stored.
bool SaveUsersOwn(Gui& window, const std::string& records, const QString& folder) {
    const std::string made = RecordingFixtures::Make(records, {"users_note"});
    if (!made.empty()) {
        std::fprintf(stderr, "korvante-screens: %s\n", made.c_str());
        return false;
    }
    window.ShowFileProperties(records + "/users_note.h5");
    (void)GuiTest::WorkDone(window);
    GuiTest::Pass(200);
    const bool ok = SaveFloating(window.FilePropertiesPanel(), folder,
                                 "panel-fileproperties-own.png", QSize(480, 620));
    window.FilePropertiesPanel().close();
    return ok;
}

// The only plot window, on the fixture recording `fixture` made in the recording folder, once it
// shows its first entry; null (and said why) when the recording or its window is missing.
VisualizationWidget* OpenFixture(Gui& window, const std::string& work, const std::string& fixture) {
    window.closeVisualizations();
    const std::string made = RecordingFixtures::Make(work, {fixture});
    if (!made.empty()) {
        std::fprintf(stderr, "korvante-screens: %s\n", made.c_str());
        return nullptr;
    }
    window.Visualize(Activity::ActivityFile, QString::fromStdString(fixture + ".h5"), 0);
    if (!GuiTest::WorkDone(window) || window.VisualizationWindows().size() != 1) {
        std::fprintf(stderr, "korvante-screens: %s.h5 opened no window\n", fixture.c_str());
        return nullptr;
    }
    VisualizationWidget* plot = window.VisualizationWindows().front();
    GuiTest::WaitFor([&] { return !plot->FrameNumberField().text().isEmpty(); }, 5000);
    return plot;
}

// Manage Properties > All on a recording its plot window holds open: a value changed, Save, and
// OK. The edit is refused, and the dialog says so and stays open.
bool SaveRefusedEdit(Gui& window, const std::string& work, const QString& folder) {
    const RoomForPlots room(window);
    if (OpenFixture(window, work, "version2") == nullptr) {
        return false;
    }
    const bool ok = SaveDialog<HdfParameterDialog>(
        folder, "dialog-attributes-refused.png",
        [&] { window.ManageFileProperties(work + "/version2.h5"); },
        [](HdfParameterDialog& dialog) {
            dialog.ParameterSelector().setCurrentText("CalRe");
            dialog.TypeSelector().setCurrentText("double_array");
            // Numbers as the window's language writes them.
            dialog.ValueBox().setPlainText(WindowNumbers::ShownList("0.98;1;1.02"));
            dialog.FormButtons().button(QDialogButtonBox::Save)->click();
            dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
        });
    // A level's Save refused alike: the dialog keeps what was typed and says why.
    const bool level = SaveDialog<HdfCompParameterDialog>(
        folder, "dialog-parameters-refused.png",
        [&] { window.ManageFilePropertiesRP(work + "/version2.h5"); },
        [](HdfCompParameterDialog& dialog) {
            dialog.Line("fs")->setText(WindowNumbers::Shown("2.5e6"));
            dialog.Line("Range_RMax")->setText("12");
            dialog.Buttons().button(QDialogButtonBox::Save)->click();
        });
    window.closeVisualizations();
    // The Server Log says both refusals, each line wrapped to the panel's width.
    GuiTest::Pass(300);
    const bool log = Save(window.LogPanel(), folder, "panel-log-refused.png");
    return ok && level && log;
}

// A recording cut to half its size on disk while its window plays it (the file changed while
// open): the window stops at the entry it cannot read and says so in its tool bar.
bool SaveReadFailure(Gui& window, const std::string& work, const QString& folder) {
    const RoomForPlots room(window);
    VisualizationWidget* opened = OpenFixture(window, work, "deflated");
    if (opened == nullptr) {
        return false;
    }
    VisualizationWidget& plot = *opened;
    const std::string file = work + "/deflated.h5";
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (!error) {
        std::filesystem::resize_file(file, size / 2, error);
    }
    if (error) {
        std::fprintf(stderr, "korvante-screens: %s not cut: %s\n", file.c_str(),
                     error.message().c_str());
        return false;
    }
    plot.SpeedEdit()->setText("25");
    plot.playBtnPressed();
    if (!GuiTest::WaitFor([&] { return plot.ToolShown(plot.ReadFailureLabel()); })) {
        std::fprintf(stderr, "korvante-screens: the window of the cut recording said nothing\n");
        return false;
    }
    GuiTest::Pass(300);
    const bool ok = Save(plot, folder, "plot-read-failed.png");
    window.closeVisualizations();
    return ok;
}

// Detections over a map, the map adjustment with a drag in progress, and the tracker, on a
// recording of every level in the recording folder.
bool SaveTargetWindows(GuiTest::CoreWindow& core, const QString& folder) {
    Gui& window = core.Window();
    const RoomForPlots room(window);
    bool ok = DrawStreetMap(QString::fromStdString(core.Folder() + "/street-map.png"));
    // Three targets moving as their velocity says, a map every 50 ms for 2 s, with the threshold
    // and gates of the board example: each target is listed once.
    LevelRecording::Setup setup;
    setup.mult = 16;
    setup.np = 16;
    setup.frames = 40;
    setup.framePeriod = 0.05;
    bool written = false;
    {
        QuietNotifier notifier;
        Observer observer(&notifier);
        written = LevelRecording::Write(&observer, core.Folder() + "/levels.h5", setup, false);
    }
    TargetOptions options;
    options.HideSlow = false;
    options.MinX = -30;
    options.MaxX = 30;
    options.MaxY = 50;
    options.Map = core.Folder() + "/street-map.png";
    options.PosX = 300;
    options.PosY = 430;
    options.mPerPx = 0.12f;
    window.SetTargetOptions("TargetOptions.conf", options);

    window.closeVisualizations();
    window.VisualizeDL(Activity::ActivityFile, "levels.h5", 0, VisualizationData::kRawData);
    if (!GuiTest::WorkDone(window) || window.VisualizationWindows().size() != 1) {
        std::fprintf(stderr, "korvante-screens: no detection-list window (%d written)\n",
                     written ? 1 : 0);
        return false;
    }
    VisualizationWidget& list = *window.VisualizationWindows().back();
    // A second on: the clutter map has settled and every target is listed.
    for (int i = 0; i < 20; ++i) {
        list.next();
        GuiTest::Pass(60);
    }
    GuiTest::Pass(400);
    ok = Save(list, folder, "plot-detections-map.png") && ok;
    list.collectFrames();
    for (int i = 0; i < 6; ++i) {
        list.next();
        GuiTest::Pass(120);
    }
    list.collectFrames();
    GuiTest::Pass(200);
    TransformationWidget& overlay = list.PlotStack().Overlay();
    const QPoint centre = (overlay.CornerPixel(0) + overlay.CornerPixel(3)) / 2;
    SendMouse(overlay, QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    SendMouse(overlay, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    SendMouse(overlay, QEvent::MouseMove, centre + QPoint(40, -25), Qt::NoButton, Qt::LeftButton);
    GuiTest::Pass(200);
    ok = Save(list, folder, "plot-map-overlay.png") && ok;
    SendMouse(overlay, QEvent::MouseButtonRelease, centre + QPoint(40, -25), Qt::LeftButton,
              Qt::NoButton);
    list.applyTransform();
    window.closeVisualizations();

    window.VisualizeTT(Activity::ActivityFile, "levels.h5", 0, VisualizationData::kRawData);
    if (!GuiTest::WorkDone(window) || window.VisualizationWindows().size() != 1) {
        std::fprintf(stderr, "korvante-screens: no tracker window\n");
        return false;
    }
    VisualizationWidget& tracker = *window.VisualizationWindows().back();
    for (int i = 0; i < 24; ++i) {
        tracker.next();
        GuiTest::Pass(60);
    }
    GuiTest::Pass(300);
    ok = Save(tracker, folder, "plot-tracker.png") && ok;
    window.closeVisualizations();
    return written && ok;
}

// Every window and panel in one language, into FOLDER: a fresh working folder, a fresh layout.
bool TakeScreens(const QString& folder, const QString& language) {
    QDir().mkpath(folder);
    QSettings("TALVO", "Korvante").clear();
    FakeFlir_Reset();
    bool ok = true;
    GuiTest::CoreWindow core("korvante-screens");
    SetUpStandIns(core);
    const std::string work = core.Folder();
    Gui& window = core.Build();
    // The language as a user of it finds the window: chosen before the server starts.
    for (QAction* action : window.LanguageMenu()->actions()) {
        if (action->data().toString() == language) {
            action->trigger();
        }
    }
    // The first start: no stored layout, the size the window chooses for the screen.
    window.show();
    GuiTest::Pass(200);
    ok = Save(window, folder, "main-first.png") && ok;
    BoardSim::Settings board;
    board.n = LevelScene::kN;
    board.nrChn = LevelScene::kNrChn;
    board.mult = LevelScene::kMult;
    // The moving scene of `korvante-boardsim --targets --rate 20` (frames 50 ms apart in the
    // scene), sent a little faster.
    board.makeFrame = [](uint64_t i) { return TargetScene::MovingFrame(i, 0.05); };
    board.counterInFrames = true;  // the counter a board sends at the start of every chirp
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
    // A normal session: the client reads its port, whose raw data a plot window in the middle
    // draws. The window stays open for the plot pictures.
    const PortReader raw(GuiTest::WordAt(rawPort, 4));
    VisualizationWidget* live =
        Visualize(window, Activity::ActivityDataPort, Activity::ActivityNone);
    ok = raw.Connected() && live != nullptr && ok;
    if (live != nullptr) {
        GuiTest::WaitFor([&] { return !live->FrameNumberField().text().isEmpty(); }, 5000);
    }
    // Let a refresh or two pass so every panel is painted with its content.
    GuiTest::Pass(300);
    ok = Save(window, folder, "main.png") && ok;
    ok = Save(window.ActivityPanel(), folder, "panel-activity.png") && ok;
    ok = Save(window.LogPanel(), folder, "panel-log.png") && ok;
    ok = Save(*window.ToolBar(), folder, "toolbar.png") && ok;
    window.ShowDebug();
    GuiTest::Pass(100);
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
    GuiTest::WaitFor([&] { return browser.Model().rowCount(browser.Tree().rootIndex()) == 3; });
    // On its own, wide enough for every column.
    browser.setFloating(true);
    browser.setGeometry(40, 40, 560, 440);
    GuiTest::Pass(200);
    ok = Save(browser, folder, "panel-filebrowser.png") && ok;
    // Renaming a recording: the dialog that asks for its new name.
    SaveModalSoon(folder, "dialog-rename.png", ok);
    browser.renameFile(QString::fromStdString(records + "/version2.h5"));
    // Read once before, as a recording the user opened a menu of before: its menu is complete
    // at once.
    RecordingSummary known;
    window.Summaries().Find(records + "/version2.h5", known, std::chrono::seconds(30));
    const QModelIndex older =
        browser.Model().index(QString::fromStdString(records + "/version2.h5"));
    const QPoint at = browser.Tree().visualRect(older).center();
    WhenShown("filebrowser-menu.png", ok, OpenMenu, [&](QWidget& window) {
        auto* menu = static_cast<QMenu*>(&window);
        QAction* visualize = menu->actions().back();
        menu->setActiveAction(visualize);
        if (visualize->menu() != nullptr) {
            visualize->menu()->popup(menu->mapToGlobal(menu->actionGeometry(visualize).topRight()));
        }
        GuiTest::Pass(200);
        // The panel with the menu and its submenu, wherever they opened.
        QRect area(browser.mapToGlobal(QPoint(0, 0)), browser.size());
        area = area.united(menu->geometry());
        if (visualize->menu() != nullptr) {
            area = area.united(visualize->menu()->geometry());
        }
        ok = SaveScreen(browser, area.size(), folder, "filebrowser-menu.png") && ok;
        if (visualize->menu() != nullptr) {
            visualize->menu()->close();
        }
        menu->close();
    });
    browser.displayContextMenu(at);
    browser.setFloating(false);

    // The properties of a recording with stored results, and its dialogs.
    const std::string results = records + "/version2_results.h5";
    window.ShowFileProperties(results);
    (void)GuiTest::WorkDone(window);
    GuiTest::Pass(200);
    ok = SaveFloating(window.FilePropertiesPanel(), folder, "panel-fileproperties.png",
                      QSize(480, 620)) &&
         ok;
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
    // A level's parameters that the recording holds in forms the level does not take (as h5py
    // writes a Python number), named below the lines.
    const std::string noted = records + "/h5py_parameters.h5";
    ok = RecordingFixtures::Make(records, {"h5py_parameters"}).empty() &&
         SaveDialog<HdfCompParameterDialog>(
             folder, "dialog-parameters-noted.png",
             [&] { window.ManageFilePropertiesDL(noted); }, [](HdfCompParameterDialog&) {}) &&
         ok;
    // Values their fields cannot take, refused by name with what each field takes; nothing is
    // written.
    ok = SaveDialog<HdfCompParameterDialog>(
             folder, "dialog-parameters-typed.png", [&] { window.ManageFilePropertiesDL(results); },
             [](HdfCompParameterDialog& dialog) {
                 // No number of the line's kind, and one the level refuses.
                 dialog.Line("DL_SortAsc")->setText("3.3");
                 dialog.Line("Thres_Old")->setText("nan");
                 dialog.Line("Ang_NFFT")->setText("0");
                 dialog.Buttons().button(QDialogButtonBox::Save)->click();
             }) &&
         ok;
    ok = SaveDialog<HdfParameterDialog>(
             folder, "dialog-attributes-typed.png", [&] { window.ManageFileProperties(results); },
             [](HdfParameterDialog& dialog) {
                 dialog.NameField().setText("Gains");
                 dialog.TypeSelector().setCurrentText("double_array");
                 dialog.ValueBox().setPlainText("0.98;1,02");
                 dialog.FormButtons().button(QDialogButtonBox::Save)->click();
             }) &&
         ok;
    window.FilePropertiesPanel().close();

    // A recording that fails its checks (cut short): its tab says why, as a client is told.
    const std::string cut = records + "/cut.h5";
    std::filesystem::copy_file(records + "/version2.h5", cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    window.ShowFileProperties(cut);
    (void)GuiTest::WorkDone(window);
    GuiTest::Pass(200);
    ok = SaveFloating(window.FilePropertiesPanel(), folder, "panel-fileproperties-refused.png",
                      QSize(640, 300)) &&
         ok;
    window.FilePropertiesPanel().close();
    std::filesystem::remove(cut);
    ok = SaveRefusalAndThreeTabs(window, records, folder) && ok;
    ok = SaveUsersOwn(window, records, folder) && ok;

    // The target options dialog on a saved option set with a map: its three tabs, the
    // radar marker on the map preview, and the browser's menu of a set.
    ok = SaveTargetOptions(window, work, folder) && ok;

    // The About dialog as the Info menu opens it (modal).
    SaveModalSoon(folder, "about.png", ok);
    window.info();
    // Options > Visualization.
    SaveModalSoon(folder, "dialog-visualization.png", ok);
    window.configVisualization();

    // Connected devices, as "Update" lists them.
    window.DevicesPanel().update();
    window.DevicesPanel().Tree().expandAll();
    ok = SaveFloating(window.DevicesPanel(), folder, "panel-devices.png", QSize(420, 520)) && ok;
    ok = SaveBufferWarnings(core, folder) && ok;
    // The flash dialog of the first logger, with its two files chosen.
    SaveModalSoon(folder, "dialog-flash.png", ok, [&](QWidget& modal) {
        auto& flash = dynamic_cast<FlashDialog&>(modal);
        flash.HardwareEdit().setText(QString::fromStdString(work + "/fw/hw.flash"));
        flash.SoftwareEdit().setText(QString::fromStdString(work + "/fw/sw.flash"));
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
        GuiTest::Pass(100);
        ok = Save(progress, folder, "dialog-progress.png") && ok;
    }

    // Plot windows (the raw port is read from here on).
    ok = SavePlotWindows(core, folder) && ok;
    ok = SaveRecordingInFirstView(window, folder) && ok;
    ok = SaveReadFailure(window, work, folder) && ok;
    ok = SaveRefusedEdit(window, work, folder) && ok;
    ok = SaveTargetWindows(core, folder) && ok;

    // Cameras: two webcams selected, the FLIR camera and an Optris camera available.
    window.AddOptrisCam(18070045, work + "/calibration.xml", 0.95f, 1.0f, "Iron", "MinMax", false);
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

    window.close();
    // Closing the window quits the application; without an event loop of its own that quit
    // would end every later dialog at once.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return ok;
}

// Whether the window system can start: the X11 plug-in (the default) ends the process when
// there is no display to connect to; other plug-ins (offscreen, ...) speak for themselves.
bool HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0) {
        return true;
    }
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: korvante-screens FOLDER\n"
                 "Saves pictures of the main window, its panels, dialogs and plot windows, in\n"
                 "English into FOLDER/en and in German into FOLDER/de: the window on a fake USB\n"
                 "bus with camera stand-ins, a client and the board simulator's planted scene.\n"
                 "Needs a display (tests/gui/under-xvfb.sh gives it a virtual one). Exits 1 when\n"
                 "a picture cannot be made or a text in it is cut.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    // A folder name that starts with "-" is taken for an option: "./-name" names such a folder.
    if (argc != 2 || argv[1][0] == '-') {
        Usage(stderr);
        return 2;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "korvante-screens: no display (DISPLAY is not set); "
                     "tests/gui/under-xvfb.sh gives it a virtual one\n");
        return 2;
    }
    // Ended with the place it hung before the test runner's 300 s run out.
    Watchdog::Start(240);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    // The window layout goes to a settings folder of this run, never the user's: set before
    // the application starts, which may read settings.
    const std::string settings = TestPaths::MakeTempDir("korvante-screens-settings");
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);

    QApplication application(argc, argv);
    ProgramSetup::FixNumericLocale();
    bool ok = true;
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("de")}) {
        ok = TakeScreens(folder + "/" + language, language) && ok;
    }
    std::filesystem::remove_all(settings);
    return ok ? 0 : 1;
}
