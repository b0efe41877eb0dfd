// The main window alone, on a fake core facade: construction, tool bar, setting slots, activity
// actions, languages, dialogs.
#include "GuiTestSupport.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/Gui.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/ServerStateBar.h"
#include "support/FakeBase.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <filesystem>

namespace {

using Activity = ActivityDockWidget::Activity;

// Fixture with a fake facade and a window built on first use. The window reads the fake's answers
// while it is being constructed, so each test sets the fake's fields before its first `Window()`
// or `Bar()` call.
class MainWindowTest : public ::testing::Test {
protected:
    // Builds the window on the fake (tests set the fake's answers first).
    Gui& Window() {
        if (!m_window) {
            // The factory ignores the notifier it is handed and returns the shared fake, so the
            // test reads the very calls the window made.
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return *m_window;
    }

    // Calling this builds the window too, if it is not built yet.
    ServerStateBar& Bar() { return *Window().ToolBar(); }

    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
};

// Action texts in menu order, so that whole menus can be compared at once.
QStringList MenuTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* action : actions) {
        texts << action->text();
    }
    return texts;
}

TEST_F(MainWindowTest, ConstructionBuildsPanelsMenusToolBarAndTimer) {
    Gui& gui = Window();
    EXPECT_EQ(gui.windowTitle(), "Korvante");
    EXPECT_EQ(gui.objectName(), "Korvante");
    EXPECT_FALSE(gui.windowIcon().isNull());
    // Object names are checked along with titles because Qt's saveState and restoreState identify
    // dock widgets by objectName.
    const std::vector<std::pair<QDockWidget*, QString>> panels = {
        {&gui.ActivityPanel(), "ActivityDock"},
        {&gui.BufferStatePanel(), "BufferStateDock"},
        {&gui.FileBrowserPanel(), "FileBrowserDock"},
        {&gui.FilePropertiesPanel(), "FilePropertiesDock"},
        {&gui.LogPanel(), "LogDock"},
        {&gui.VideoPanel(), "VideoDock"},
        {&gui.DevicesPanel(), "DevicesDock"},
        {&gui.ExtensionDebugPanel(), "ExtensionDebugDock"}};
    const QStringList titles = {"Server Activity",   "Buffer State",        "File Browser",
                                "File Properties",   "Server Log",          "Camera Options",
                                "Connected Devices", "Extension Debug Tree"};
    // `titles` is indexed in the same order as `panels`.
    for (size_t i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i].first->objectName(), panels[i].second);
        EXPECT_EQ(panels[i].first->windowTitle(), titles[static_cast<int>(i)]);
        EXPECT_EQ(panels[i].first->parentWidget(), &gui);
    }
    // The buffer state, file properties and extension debug panels start hidden. The View menu
    // check below shows they are not listed there; the debug panel is reached by Ctrl+D instead.
    EXPECT_TRUE(gui.BufferStatePanel().isHidden());
    EXPECT_TRUE(gui.FilePropertiesPanel().isHidden());
    EXPECT_TRUE(gui.ExtensionDebugPanel().isHidden());
    EXPECT_FALSE(gui.ActivityPanel().isHidden());
    EXPECT_FALSE(gui.LogPanel().isHidden());
    EXPECT_EQ(gui.dockWidgetArea(&gui.ActivityPanel()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(gui.dockWidgetArea(&gui.LogPanel()), Qt::RightDockWidgetArea);
    EXPECT_EQ(MenuTexts(gui.menuBar()->actions()),
              QStringList({"Extensions", "Options", "View", "Info", "Language"}));
    // Five entries, one for each panel that is not in the hidden list above.
    EXPECT_EQ(MenuTexts(gui.ViewMenu()->actions()),
              QStringList({"Server Activity", "File Browser", "Server Log", "Camera Options",
                           "Connected Devices"}));
    EXPECT_EQ(MenuTexts(gui.OptionsMenu()->actions()),
              QStringList({"Visualization", "Targets/Tracker"}));
    EXPECT_TRUE(gui.OptionsMenu()->actions().at(1)->isEnabled());
    EXPECT_EQ(Bar().objectName(), "ServerState");
    EXPECT_EQ(Bar().windowTitle(), "Server State");
    // The refresh timer runs from construction at 40 ms, that is 25 refreshes a second.
    EXPECT_TRUE(gui.RefreshTimer().isActive());
    EXPECT_EQ(gui.RefreshTimer().interval(), 40);
    // The core puts the program's name in front of these texts itself.
    EXPECT_EQ(m_fake->failureMessages,
              std::vector<std::string>({"is already running...", "not running.",
                                        "State: Creation failed.", "State: Couldn't start.",
                                        "State: Usb Session couldn't be started."}));
    // The state texts are also handed over during construction, in English because no other
    // language has been chosen.
    EXPECT_EQ(m_fake->stateMessages,
              std::vector<std::string>(
                  {"State: Running. Listening on", "State: Stopped.", "Using DataPort-Range:"}));
    // Without auto-start, building the window starts nothing.
    EXPECT_EQ(m_fake->Count("StartServer"), 0);
    EXPECT_TRUE(Bar().ErrorLabel().text().isEmpty());

    // Ctrl+D shows the hidden extension debug panel.
    QShortcut* shortcut = gui.findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL + Qt::Key_D));
    // Emitting `activated` runs what the key press would run.
    emit shortcut->activated();
    EXPECT_FALSE(gui.ExtensionDebugPanel().isHidden());
}

TEST_F(MainWindowTest, UsbSessionFailureIsShownInTheToolBar) {
    // Set before `Bar()` builds the window, because the Usb session result is read during
    // construction.
    m_fake->usbStarted = false;
    EXPECT_EQ(Bar().ErrorLabel().text(), "Error: Usb Session could not be started.");
}

// Start from the tool bar: edits in, facade calls out. A port or a number of clients is read as
// the window's language writes numbers; one that is none starts nothing, and the bar says what
// the edit takes.
struct StartCase {
    // Used as the suffix of each instantiated test's name.
    const char* name;
    const char* address;
    const char* port;
    const char* maxClients;
    const char* serverCall;  // empty: refused, the bar's error saying `refusal`
    const char* refusal;
};

// Parameterised over StartCase, on the same lazily built window.
class ToolBarStartTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ToolBarStartTest, ReadsTheEditsAndStarts) {
    const StartCase& c = GetParam();
    Bar().AddressEdit()->setText(c.address);
    Bar().PortEdit()->setText(c.port);
    Bar().MaxClientsEdit()->setText(c.maxClients);
    Bar().StartAction()->trigger();
    // An empty `serverCall` marks a refused start: StartServer is not called, and the error label
    // carries the refusal text word for word.
    if (*c.serverCall == '\0') {
        EXPECT_FALSE(m_fake->Called("StartServer()"));
        EXPECT_EQ(Bar().ErrorLabel().text().toStdString(), c.refusal);
        return;
    }
    // On failure, the last recorded call is printed to show what SetServer received.
    EXPECT_TRUE(m_fake->Called(c.serverCall)) << m_fake->calls.back();
    EXPECT_TRUE(m_fake->Called("StartServer()"));
}

// "8,001" parses as 8001 because English, the language in use, writes a comma as the group
// separator. 65536 is one past the largest port, and 2147483647 is the largest int.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolBarStartTest,
    ::testing::Values(
        StartCase{"Plain", "127.0.0.1", "8001", "3", "SetServer(127.0.0.1,8001,3)", ""},
        StartCase{"Grouped", "127.0.0.1", "8,001", "3", "SetServer(127.0.0.1,8001,3)", ""},
        StartCase{"PortNoNumber", "0.0.0.0", "80a", "2", "",
                  "Port takes a whole number from 0 to 65535, written as 1,234 or 5: \"80a\" is "
                  "not such a value."},
        StartCase{"PortTooLarge", "0.0.0.0", "65536", "2", "",
                  "Port takes a whole number from 0 to 65535, written as 1,234 or 5: \"65536\" "
                  "is not such a value."},
        StartCase{"MaxNoNumber", "10.1.2.3", "9000", "x", "",
                  "Max. number of Clients takes a whole number from 0 to 2147483647, written as "
                  "1,234 or 5: \"x\" is not such a value."}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(MainWindowTest, StartKeepsTheConfiguredDataPortAndStopRestoresTheEdits) {
    // A configured data-port start of 6100 must come through the start untouched.
    m_fake->dataPortStart = 6100;
    // Markup in the start text checks that the status label shows it literally.
    m_fake->startText = "<b>Korvante State: Running.</b>";
    Bar().PortEdit()->setText("8123");
    Bar().StartAction()->trigger();
    // The data-port setting is not rewritten with a fixed number.
    EXPECT_EQ(m_fake->Count("SetDataPortStart"), 0);
    EXPECT_EQ(m_fake->dataPortStart, 6100);
    ASSERT_NE(Bar().StatusLabel(), nullptr);
    EXPECT_EQ(Bar().StatusLabel()->text(), "<b>Korvante State: Running.</b>");
    EXPECT_EQ(Bar().StatusLabel()->textFormat(), Qt::PlainText);
    // While the server runs, the bar swaps its edits for the status label, so the address edit is
    // null. After Stop the edits come back holding what was there before: port 8123 and the
    // default address 127.0.0.1.
    EXPECT_EQ(Bar().AddressEdit(), nullptr);
    EXPECT_FALSE(Bar().StartAction()->isEnabled());
    EXPECT_TRUE(Bar().StopAction()->isEnabled());
    // The activity tree shows its single root after UpdateView only while the server runs; after
    // the stop, the same call leaves the tree empty.
    Window().UpdateView();
    ASSERT_EQ(Window().ActivityPanel().Tree().topLevelItemCount(), 1);
    EXPECT_EQ(Window().ActivityPanel().Tree().topLevelItem(0)->text(0), "Korvante");

    Bar().StopAction()->trigger();
    EXPECT_TRUE(m_fake->Called("StopServer()"));
    EXPECT_EQ(Bar().StatusLabel(), nullptr);
    ASSERT_NE(Bar().PortEdit(), nullptr);
    EXPECT_EQ(Bar().PortEdit()->text(), "8123");
    EXPECT_EQ(Bar().AddressEdit()->text(), "127.0.0.1");
    EXPECT_TRUE(Bar().StartAction()->isEnabled());
    EXPECT_FALSE(Bar().StopAction()->isEnabled());
    Window().UpdateView();
    EXPECT_EQ(Window().ActivityPanel().Tree().topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, FailedStartShowsTheErrorAndKeepsTheEdits) {
    // The fake refuses the start. The edits stay, still holding 8124, and Start stays enabled for
    // another try.
    m_fake->startOk = false;
    Bar().PortEdit()->setText("8124");
    Bar().StartAction()->trigger();
    EXPECT_EQ(Bar().ErrorLabel().text(), "Error: Korvante could not be started.");
    EXPECT_EQ(Bar().ErrorLabel().textFormat(), Qt::PlainText);
    ASSERT_NE(Bar().PortEdit(), nullptr);
    EXPECT_EQ(Bar().PortEdit()->text(), "8124");
    EXPECT_TRUE(Bar().StartAction()->isEnabled());
    Window().UpdateView();
    EXPECT_EQ(Window().ActivityPanel().Tree().topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, AutoStartStartsTheServerBeforeTheTimerRuns) {
    // Auto-start and port 8200 are set before construction, so the window starts the server while
    // it is being built: SetServer with the default address and four clients, then StartServer.
    m_fake->autoStart = true;
    m_fake->port = 8200;
    Gui& gui = Window();
    EXPECT_TRUE(Bar().AutoStartBox().isChecked());
    EXPECT_EQ(m_fake->Count("SetAutoStart"), 0);  // checking the box sends nothing back
    EXPECT_TRUE(m_fake->Called("SetServer(127.0.0.1,8200,4)"));
    EXPECT_TRUE(m_fake->Called("StartServer()"));
    gui.UpdateView();
    ASSERT_EQ(gui.ActivityPanel().Tree().topLevelItemCount(), 1);
    // After the start, the debug tree also holds one root, named after the program.
    ASSERT_EQ(gui.ExtensionDebugPanel().Tree().topLevelItemCount(), 1);
    EXPECT_EQ(gui.ExtensionDebugPanel().Tree().topLevelItem(0)->text(0), "Korvante");
    // A user's click unchecks the box and, unlike the check made during construction, is sent to
    // the facade.
    Bar().AutoStartBox().click();
    EXPECT_TRUE(m_fake->Called("SetAutoStart(false)"));
}

// The file browser's first filling from the server's recording settings.
TEST_F(MainWindowTest, FileBrowserShowsCurrentFolderAndLogDefaults) {
    Gui& gui = Window();
    // "." is shown as the folder it names.
    EXPECT_EQ(gui.FileBrowserPanel().GetPath(), QDir::currentPath().toStdString());
    // With the fake's default answers, logging is off and the log name is "Log".
    EXPECT_FALSE(gui.FileBrowserPanel().GetLog());
    EXPECT_EQ(gui.FileBrowserPanel().GetLogName(), "Log");

    // Dropping the window lets the next `Window()` build a fresh one from the changed answers.
    m_window.reset();
    m_fake->hdfPath = "/data/records";
    m_fake->hdfTime = true;
    m_fake->dpLogName = "PortLog";
    m_fake->dpLog = true;
    m_fake->dpLogLevel = 4;
    Gui& second = Window();
    EXPECT_EQ(second.FileBrowserPanel().GetPath(), "/data/records");
    EXPECT_TRUE(second.FileBrowserPanel().GetTime());
    EXPECT_TRUE(second.FileBrowserPanel().GetLog());
    EXPECT_EQ(second.FileBrowserPanel().GetLogName(), "PortLog");
    // The log level is unsigned, hence `4u`.
    EXPECT_EQ(second.FileBrowserPanel().GetLogLevel(), 4u);
}

TEST_F(MainWindowTest, SettingSlotsForwardAndUpdateSlotsShow) {
    // Each setter forwards exactly one facade call, recorded as its name with the arguments in
    // parentheses.
    Gui& gui = Window();
    gui.SetHdfPath("/rec");
    gui.SetHdfTime(true);
    gui.SetHdfVideo(true);
    gui.SetLogVideo(false);
    gui.SetDPVideo(true);
    gui.SetDPLog(true);
    gui.SetDPLogLevel(5);
    gui.SetDPLogName("Name");
    gui.SetAutoStart(true);
    for (const char* call : {"SetHdfPath(/rec)", "SetHdfTime(true)", "SetHdfVideo(true)",
                             "SetLogVideo(false)", "SetDPVideo(true)", "SetDPLog(true)",
                             "SetDPLogLevel(5)", "SetDPLogName(Name)", "SetAutoStart(true)"}) {
        EXPECT_TRUE(m_fake->Called(call)) << call;
    }
    // Reports of the core arrive through the notifier.
    gui.Notifier().UpdateHdfPath("/other");
    gui.Notifier().UpdateHdfTime(true);
    gui.Notifier().UpdateDPLog(true, "Client log", 2);
    gui.Notifier().UpdateHdfVideo(true);
    gui.Notifier().UpdateDPVideo(true);
    // The log-video update is called on the window itself rather than through the notifier; both
    // paths must reach the video panel.
    gui.UpdateLogVideo(true);
    EXPECT_EQ(gui.FileBrowserPanel().GetPath(), "/other");
    EXPECT_TRUE(gui.FileBrowserPanel().GetTime());
    EXPECT_TRUE(gui.FileBrowserPanel().GetLog());
    EXPECT_EQ(gui.FileBrowserPanel().GetLogName(), "Client log");
    EXPECT_EQ(gui.FileBrowserPanel().GetLogLevel(), 2u);
    EXPECT_TRUE(gui.VideoPanel().GetHdfVideo());
    EXPECT_TRUE(gui.VideoPanel().GetDPVideo());
    EXPECT_TRUE(gui.VideoPanel().GetLogVideo());
    // The visualisation switch is read back from the notifier.
    gui.SetVisVideo(true);
    EXPECT_TRUE(gui.Notifier().GetVisualizeVideo());
    // Open file-properties views are tracked by file name; closing that name removes it from the
    // set.
    gui.SetFilePropertiesOpen("a.h5");
    EXPECT_TRUE(gui.AreFilePropertiesOpen("a.h5"));
    gui.SetFilePropertiesClosed("a.h5");
    EXPECT_FALSE(gui.AreFilePropertiesOpen("a.h5"));
}

struct CloseCase {
    // Cast to Activity in the test.
    int kind;
    const char* call;  // nullptr: no facade call
};

class CloseActivityTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseActivityTest, OneFacadeCallPerKind) {
    // The comma operator builds the window first, so the calls made during construction are
    // already in the baseline.
    const size_t before = (Window(), m_fake->calls.size());
    // 0x123456789 is 4886718345 in decimal, above 2^32, so the expected text shows the id reached
    // the facade without being cut to 32 bits.
    Window().CloseActivity(static_cast<Activity>(GetParam().kind), 0x123456789ll);
    if (GetParam().call == nullptr) {
        EXPECT_EQ(m_fake->calls.size(), before);
    } else {
        ASSERT_EQ(m_fake->calls.size(), before + 1);
        EXPECT_EQ(m_fake->calls.back(), std::string(GetParam().call) + "(4886718345)");
    }
}

// Kinds 2, 11 and 12 make no call, and kinds 5 and 7 to 10 each close a port. Kind 6 has no case.
INSTANTIATE_TEST_SUITE_P(Kinds, CloseActivityTest,
                         ::testing::Values(CloseCase{1, "DisconnectClient"}, CloseCase{2, nullptr},
                                           CloseCase{3, "StopReplay"}, CloseCase{4, "CloseFile"},
                                           CloseCase{5, "ClosePort"}, CloseCase{7, "ClosePort"},
                                           CloseCase{8, "ClosePort"}, CloseCase{9, "ClosePort"},
                                           CloseCase{10, "ClosePort"}, CloseCase{11, nullptr},
                                           CloseCase{12, nullptr}));

// The panel's actions as the menu runs them, with the entry's values.
TEST_F(MainWindowTest, PanelActionsPassTheRightIds) {
    Gui& gui = Window();
    ActivityDockWidget& panel = gui.ActivityPanel();
    using Entry = ActivityDockWidget::Entry;
    // Entry values as the expectations read them: a client closes by its third value and the other
    // kinds by their second. Kind 7 with a fifth value of 4 closes a file, as kind 4 does, and
    // kind 11 with a fifth value of 3 stops a replay, as kind 3 does.
    panel.Close(Entry{"Client 127.0.0.1", 0, 11, 1, 0, 0});
    panel.Close(Entry{"Replay", 12, 13, 3, 0, 12});
    panel.Close(Entry{"Write", 14, 15, 4, 0, 0});
    panel.Close(Entry{"Range Profile", 16, 17, 7, 4, 4});
    panel.Close(Entry{"Range Profile Port", 18, 19, 7, 0, 5});
    panel.Close(Entry{"Replay ext", 20, 21, 11, 3, 12});
    // The device entry, kind 2, makes no call, so seven closes leave six calls.
    panel.Close(Entry{"Device", 1, 22, 2, 0, 0});
    // Only the last six calls are compared, because construction recorded calls of its own.
    const std::vector<std::string> tail(m_fake->calls.end() - 6, m_fake->calls.end());
    EXPECT_EQ(tail,
              std::vector<std::string>({"DisconnectClient(11)", "StopReplay(12)", "CloseFile(14)",
                                        "CloseFile(16)", "ClosePort(18)", "StopReplay(20)"}));
    // Buffer properties of a data port open the buffer state panel, which starts hidden.
    panel.ShowProperties(Entry{"Data-Port", 1, 42, 5, 0, 0});
    EXPECT_FALSE(gui.BufferStatePanel().isHidden());
}

// The refresh can replace the tree while the menu is open; the chosen action still acts on the
// entry the menu was opened for.
TEST_F(MainWindowTest, ContextMenuActsOnTheEntryItWasOpenedFor) {
    Gui& gui = Window();
    // Shown and sized so that the tree's items have real rectangles to point at.
    gui.resize(1000, 700);
    gui.show();
    // The server must run for the tree to have a root.
    Bar().StartAction()->trigger();
    // Each activity's first number matches the second number of the activity it sits under. That
    // nests the data port under the device and the device under the client, three levels below the
    // root.
    gui.Notifier().AddActivity(0, 500, "Client 127.0.0.1", 1, 0, 0);
    gui.Notifier().AddActivity(500, 600, "Device 0", 2, 0, 0);
    gui.Notifier().AddActivity(600, 700, "Data-Port 6000", 5, 0, 0);
    gui.UpdateView();
    QTreeWidget& tree = gui.ActivityPanel().Tree();
    QTreeWidgetItem* port = tree.topLevelItem(0)->child(0)->child(0)->child(0);
    ASSERT_EQ(port->text(0), "Data-Port 6000");
    const QPoint point = tree.visualItemRect(port).center();

    QStringList shown;
    // The zero-delay timer fires inside the menu's own event loop, once the menu is open; the code
    // after it runs only when `displayContextMenu` has returned.
    QTimer::singleShot(0, [&] {
        // The client leaves and a refresh replaces the tree while the menu is open.
        gui.Notifier().RemoveActivity(500);
        // This refresh rebuilds the tree without the client, so the port item the menu was opened
        // on is gone.
        gui.UpdateView();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        shown = MenuTexts(menu->actions());
        for (QAction* action : menu->actions()) {
            if (action->text() == "Close") {
                // Close must still act on the port with the values taken when the menu opened,
                // which gives ClosePort(600).
                action->trigger();
            }
        }
        menu->close();
    });
    gui.ActivityPanel().displayContextMenu(point);
    EXPECT_EQ(shown, QStringList({"Buffer-Properties", "Visualize", "Close"}));
    EXPECT_EQ(m_fake->calls.back(), "ClosePort(600)");

    // No menu on the root or empty space.
    const size_t before = m_fake->calls.size();
    // A point low in the tree, on empty space, opens no menu and calls nothing.
    gui.ActivityPanel().displayContextMenu(QPoint(5, 600));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(m_fake->calls.size(), before);
}

TEST(LanguageChoiceTest, SystemLanguageElseEnglishElseFirst) {
    // "de" is found at 0. "fr" is absent, so English at 1 is chosen. With neither, the first
    // entry, 0, is chosen. An empty system language also falls to English, and no files at all
    // give -1.
    EXPECT_EQ(Gui::ChooseLanguage("de", {"de", "en"}), 0);
    EXPECT_EQ(Gui::ChooseLanguage("fr", {"de", "en"}), 1);
    EXPECT_EQ(Gui::ChooseLanguage("fr", {"de", "es"}), 0);
    EXPECT_EQ(Gui::ChooseLanguage("", {"de", "en"}), 1);
    EXPECT_EQ(Gui::ChooseLanguage("de", {}), -1);
    // The locale is the text after the first underscore with ".qm" removed, so region suffixes
    // such as "_BR" stay.
    EXPECT_EQ(Gui::LocaleOfFile("Korvante_de.qm"), "de");
    EXPECT_EQ(Gui::LocaleOfFile("Korvante_pt_BR.qm"), "pt_BR");
}

// Finds an action by the locale in its data, not by its shown text, which is the language's own
// name; returns null when no action matches.
QAction* LanguageAction(Gui& gui, const QString& locale) {
    for (QAction* action : gui.LanguageMenu()->actions()) {
        if (action->data().toString() == locale) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(MainWindowTest, LanguageSwitchTranslatesAtOnceAndResendsStateTexts) {
    Gui& gui = Window();
    // The test environment's system language has no file: English is chosen.
    EXPECT_EQ(gui.CurrentLanguage(), "en");
    // Two languages are offered.
    ASSERT_EQ(gui.LanguageMenu()->actions().size(), 2);
    QAction* german = LanguageAction(gui, "de");
    ASSERT_NE(german, nullptr);
    // Each language in its own words, whichever is chosen.
    EXPECT_EQ(MenuTexts(gui.LanguageMenu()->actions()), QStringList({"Deutsch", "English"}));
    EXPECT_FALSE(german->icon().isNull());
    EXPECT_TRUE(LanguageAction(gui, "en")->isChecked());
    // Started so that the status label exists and its translation can be checked.
    Bar().StartAction()->trigger();  // the state label keeps its text

    german->trigger();
    // Right after the load, before any event is processed.
    EXPECT_EQ(gui.CurrentLanguage(), "de");
    EXPECT_TRUE(german->isChecked());
    EXPECT_EQ(gui.windowTitle(), "Korvante");
    EXPECT_EQ(gui.OptionsMenu()->title(), "Optionen");
    EXPECT_EQ(MenuTexts(gui.LanguageMenu()->actions()), QStringList({"Deutsch", "English"}));
    EXPECT_EQ(MenuTexts(gui.OptionsMenu()->actions()),
              QStringList({"Visualisierung", "Ziele/Tracker"}));
    EXPECT_EQ(gui.ActivityPanel().windowTitle(), "Server-Aktivität");
    EXPECT_EQ(gui.VideoPanel().windowTitle(), "Kamera-Optionen");
    EXPECT_EQ(Bar().windowTitle(), "Serverzustand");
    EXPECT_EQ(Bar().StopAction()->text(), "Server stoppen");
    EXPECT_EQ(Bar().AutoStartLabel().text(), "Autostart?");
    EXPECT_EQ(Bar().StatusLabel()->text(), "Running");
    // The state texts are sent to the fake again, now in German.
    EXPECT_EQ(m_fake->stateMessages,
              std::vector<std::string>(
                  {"Zustand: Läuft. Wartet auf", "Zustand: Gestoppt.", "Datenport-Bereich:"}));
    EXPECT_EQ(m_fake->failureMessages[0], "läuft bereits...");
    // The posted language-change events change nothing further.
    QCoreApplication::processEvents();
    EXPECT_EQ(gui.windowTitle(), "Korvante");
    EXPECT_EQ(gui.OptionsMenu()->title(), "Optionen");

    // Choosing the current language again loads nothing.
    const int sent = m_fake->Count("SetStateMessages");
    gui.slotLanguageChanged(german);
    EXPECT_EQ(m_fake->Count("SetStateMessages"), sent);

    Bar().StopAction()->trigger();
    // After Stop the edits return, with German labels.
    EXPECT_EQ(Bar().EditorLabel(1)->text(), "Port: ");
    EXPECT_EQ(Bar().EditorLabel(2)->text(), "Max. Anzahl Clients: ");
    // Switching back restores English in the menus, the labels and the state texts sent to the
    // facade.
    LanguageAction(gui, "en")->trigger();
    EXPECT_EQ(gui.OptionsMenu()->title(), "Options");
    EXPECT_EQ(Bar().EditorLabel(2)->text(), "Max. number of Clients: ");
    EXPECT_EQ(m_fake->stateMessages[1], "State: Stopped.");
}

TEST_F(MainWindowTest, CloseStopsTheServerAndStoresTheLayout) {
    Gui& gui = Window();
    // Shown so that close() runs the close handling, which stops the server, stops the timer and
    // stores the layout.
    gui.show();
    Bar().StartAction()->trigger();
    gui.close();
    EXPECT_TRUE(m_fake->Called("StopServer()"));
    EXPECT_FALSE(gui.RefreshTimer().isActive());
    // Read from the same settings scope the window writes to; both stored values must be
    // non-empty.
    QSettings settings("TALVO", "Korvante");
    EXPECT_FALSE(settings.value("main.geometry").toByteArray().isEmpty());
    EXPECT_FALSE(settings.value("main.windowState").toByteArray().isEmpty());
    // After the close the tree stays empty, because the server has stopped.
    gui.UpdateView();
    EXPECT_EQ(gui.ActivityPanel().Tree().topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, ErrorsAreShownAsPlainText) {
    Gui& gui = Window();
    // Markup and non-ASCII letters must reach the error box unchanged.
    gui.DisplayError("Visualization failed: <b>bad</b> Größe");
    QTextEdit* text = gui.ErrorBox().findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8("<b>bad</b> Größe")));
}

TEST(DialogTest, AboutListsVersionAndLibraries) {
    AboutDialog about(nullptr);
    about.SetVersion("3.4.11 β");
    about.SetLibraries({"FLIR Flycapture", "Internal Computation"});
    EXPECT_EQ(about.VersionText(), QString::fromUtf8("Version: 3.4.11 β"));
    // "Uses: " and QCustomPlot come before the handed libraries, and stay there when the list is
    // empty.
    EXPECT_EQ(about.LibraryTexts(),
              QStringList({"Uses: ", "QCustomPlot", "FLIR Flycapture", "Internal Computation"}));
    EXPECT_EQ(about.windowTitle(), "About Korvante");
    // The dialog shows no context-help button.
    EXPECT_FALSE(about.windowFlags() & Qt::WindowContextHelpButtonHint);
    AboutDialog empty(nullptr);
    empty.SetLibraries({});
    EXPECT_EQ(empty.LibraryTexts(), QStringList({"Uses: ", "QCustomPlot"}));
}

TEST(DialogTest, AboutTitleIsTranslatedInTheDialogsOwnContext) {
    QTranslator german;
    // ASSERT stops the test before anything is installed when the file is missing.
    ASSERT_TRUE(
        german.load("Korvante_de.qm", QCoreApplication::applicationDirPath() + "/languages"));
    QCoreApplication::installTranslator(&german);
    AboutDialog about(nullptr);
    about.SetLibraries({});
    // The texts are read while the translator is installed, and it is removed before the checks so
    // it never outlives this test.
    const QString title = about.windowTitle();
    const QStringList libraries = about.LibraryTexts();
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(title, QString::fromUtf8("Über Korvante"));
    EXPECT_EQ(libraries, QStringList({"Verwendet: ", "QCustomPlot"}));
}

TEST(DialogTest, ProgressDialogIsFixedInHeightWithoutCloseButton) {
    ProgressDialog progress(0, 100, "Progress of updating the firmware of Gantrel 0", nullptr);
    progress.SetValue(40);
    progress.SetText("<i>Erasing</i>");
    EXPECT_EQ(progress.Bar().value(), 40);
    EXPECT_EQ(progress.Text().text(), "<i>Erasing</i>");
    EXPECT_EQ(progress.Text().textFormat(), Qt::PlainText);
    // Fixed at a height of 100, with a width between 450 and 600.
    EXPECT_EQ(progress.minimumSize(), QSize(450, 100));
    EXPECT_EQ(progress.maximumSize(), QSize(600, 100));
    EXPECT_FALSE(progress.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(progress.windowTitle(), "Progress of updating the firmware of Gantrel 0");
}

TEST(ProgramSetupTest, NumbersUseTheCLocaleAfterTheApplicationStarts) {
    // The test main built the QApplication and then ran the program's setup.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 1.25);
    EXPECT_STREQ(text, "1.25");
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
}

// Asking a program for help answers what it takes and where its files live, and starts nothing:
// the folder it runs in stays empty.
TEST(ProgramSetupTest, HelpNamesTheFilesAndWritesNothing) {
    // The program and its test host are each checked.
    for (const char* program : {"korvante", "korvante-testhost"}) {
        SCOPED_TRACE(program);
        const std::string folder = TestPaths::MakeTempDir("korvante-help");
        int status = -1;
        // Runs from inside the new empty folder, so any file the program wrote would land there.
        const std::string output = TestPaths::RunCapture(
            "cd '" + folder + "' && '" + TestPaths::BinPath(program) + "' --help", &status);
        EXPECT_EQ(status, 0) << output;
        // `rfind` at position 0 returns 0 only when the output starts with "usage: " and the
        // program's name.
        EXPECT_EQ(output.rfind(std::string("usage: ") + program, 0), 0u) << output;
        EXPECT_NE(output.find("Korvante.conf"), std::string::npos) << output;
        // An empty folder means asking for help wrote nothing.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
