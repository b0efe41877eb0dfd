// The window as a user first meets it: a start in a fresh folder writes no settings, the first
// view shows the whole tool bar and every panel on a 1280 x 800 screen, panels shown on demand
// keep it there, and the size the user leaves is kept without those panels; and every text of the
// window, its panels and dialogs is whole, in English and in German.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "TextFit.h"
#include "gui/Gui.h"
#include "gui/ServerStateBar.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/ExtensionDialog.h"
#include "gui/dialogs/FlashDialog.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/dialogs/OptrisDialogs.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/dialogs/VisualizationDialog.h"
#include "gui/visualization/VisOptionsDialog.h"
#include "gui/visualization/VisualizationWidget.h"
#include "recording/HdfParameterNotes.h"
#include "support/FakeBase.h"
#include "support/RecordingFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lets the posted layout and language events reach every widget.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

const QRect kSmallScreen(0, 0, 1280, 800);

// --- A start in a fresh folder -------------------------------------------------------------

TEST(FirstStartTest, FreshFolderStartWritesNoRecordingSettings) {
    GuiTest::CoreWindow core("korvante-first");
    Gui& window = core.Build();
    FileBrowserDockWidget& browser = window.FileBrowserPanel();
    // The browser shows the working folder with its one file, and the server keeps no folder.
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        return browser.Model().rowCount(browser.Tree().rootIndex()) == 0 &&
               browser.GetPath() == fs::current_path().string();
    })) << "the browser never showed the working folder";
    EXPECT_EQ(browser.GetLogName(), "Log");
    window.UpdateView();
    EXPECT_FALSE(fs::exists("KorvanteHdf.conf")) << FileText("KorvanteHdf.conf");

    // Logging turned on in the window logs under the name the panel shows.
    browser.LogBox().click();
    const std::string settings = FileText("KorvanteHdf.conf");
    EXPECT_NE(settings.find("Hdf-LogDataPortToFile: true\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Hdf-Log-Filename: Log\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Hdf-Path: \n"), std::string::npos) << settings;
}

// --- The first view and the size kept -------------------------------------------------------

struct FirstViewGeometryCase {
    QRect available;
    QRect view;
};

TEST(FirstViewGeometryTest, TakesTheScreenBelowATitleBarUpToALargestSize) {
    const FirstViewGeometryCase cases[] = {
        {QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)},
        {QRect(0, 24, 1366, 744), QRect(0, 54, 1366, 714)},
        {QRect(0, 0, 1920, 1080), QRect(160, 55, 1600, 1000)},
        {QRect(1920, 0, 2560, 1440), QRect(2400, 235, 1600, 1000)},
    };
    for (const FirstViewGeometryCase& c : cases) {
        EXPECT_EQ(Gui::FirstViewGeometry(c.available), c.view) << c.available.width();
    }
}

// The offscreen platform's 12 pt font is larger than a desktop's: the window is measured in the
// font Qt gives it on an X display without a desktop theme, as the screenshots are.
class FirstViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_font = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    }
    void TearDown() override {
        m_window.reset();
        QApplication::setFont(m_font);
    }
    Gui& Window() {
        if (!m_window) {
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return *m_window;
    }
    // The window shown in its first view on a 1280 x 800 screen.
    Gui& ShowOnSmallScreen() {
        Gui& window = Window();
        window.setGeometry(Gui::FirstViewGeometry(kSmallScreen));
        window.show();
        Settle();
        return window;
    }

    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
    QFont m_font;
};

TEST_F(FirstViewTest, WithoutAStoredSizeTheWindowTakesTheScreen) {
    // The test screen is smaller than the panels need in height; its width decides.
    const QRect view =
        Gui::FirstViewGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    Gui& window = Window();
    EXPECT_EQ(window.width(), view.width());
    EXPECT_GE(window.height(), view.height());
    // The camera options are in front; the device list shares their place.
    EXPECT_TRUE(window.tabifiedDockWidgets(&window.VideoPanel()).contains(&window.DevicesPanel()));
    EXPECT_EQ(window.dockWidgetArea(&window.DevicesPanel()), Qt::RightDockWidgetArea);
}

TEST_F(FirstViewTest, TheSizeTheUserLeavesIsKept) {
    Gui& window = Window();
    window.show();
    window.resize(1100, 790);
    window.DevicesPanel().raise();
    Settle();
    window.close();
    m_window.reset();
    Gui& again = Window();
    again.show();
    Settle();
    EXPECT_EQ(again.size(), QSize(1100, 790));
    EXPECT_FALSE(again.DevicesPanel().visibleRegion().isEmpty());
}

// --- Panels shown on demand -----------------------------------------------------------------

// A raw port of a client on the board: its buffer's page opens the buffer state panel.
void OpenRawPort(GuiTest::CoreWindow& core) {
    ASSERT_TRUE(core.Start());
    ASSERT_TRUE(core.OpenBoard());
    ASSERT_TRUE(core.SetInt("N", 64) && core.SetInt("NrChn", 4));
    const std::string reply = core.Command(
        0x6130, GuiTest::Word(0) + GuiTest::Word(8) + GuiTest::Word(16) + GuiTest::Word(0));
    ASSERT_EQ(reply.size(), 20u) << "the port did not open";
    ASSERT_TRUE(GuiTest::WaitFor([&] { return core.Window().BufferStatePanel().isVisible(); }));
}

// The properties of a recording beside the browser, a port's buffer and the extension debug tree
// in the left column: their content scrolls, the window stays on the screen.
TEST_F(FirstViewTest, PanelsShownOnDemandNeverPushTheWindowPastTheScreen) {
    GuiTest::CoreWindow core("korvante-room");
    Gui& window = core.Build();
    window.setGeometry(Gui::FirstViewGeometry(kSmallScreen));
    window.show();
    Settle();
    const QSize view = window.size();
    ASSERT_EQ(RecordingFixtures::Make(core.Folder(), {"version2_results"}), "");
    window.ShowFileProperties(core.Folder() + "/version2_results.h5");
    ASSERT_TRUE(GuiTest::WorkDone(window));
    ASSERT_EQ(window.FilePropertiesPanel().Tabs().count(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenRawPort(core));
    window.ShowDebug();
    Settle();
    EXPECT_EQ(window.size(), view)
        << "the window grew to " << window.width() << " x " << window.height();
    EXPECT_LE(window.minimumSizeHint().height(), view.height());
}

// A stored layout brings back the panels, not the buffer state, file properties and extension
// debug panels that were shown at the close, and it holds no plot window moved out of the window.
TEST_F(FirstViewTest, StoredLayoutBringsBackNoPanelShownOnDemandNorPlotWindow) {
    GuiTest::CoreWindow core("korvante-stored");
    Gui& window = core.Build();
    window.setGeometry(Gui::FirstViewGeometry(kSmallScreen));
    window.show();
    ASSERT_EQ(RecordingFixtures::Make(core.Folder(), {"version2_results"}), "");
    window.ShowFileProperties(core.Folder() + "/version2_results.h5");
    ASSERT_TRUE(GuiTest::WorkDone(window));
    ASSERT_NO_FATAL_FAILURE(OpenRawPort(core));
    window.ShowDebug();
    window.Visualize(ActivityDockWidget::ActivityFile, "version2_results.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(window));
    ASSERT_EQ(window.VisualizationWindows().size(), 1);
    window.VisualizationWindows().front()->detach();
    Settle();
    QStringList messages;
    {
        const GuiTest::QtMessages collected;
        window.close();
        messages = collected.Lines();
    }
    EXPECT_TRUE(messages.filter("saveState").isEmpty()) << messages.join('\n').toStdString();
    core.DestroyWindow();

    Gui& again = core.Build();
    again.show();
    Settle();
    for (QDockWidget* panel :
         std::vector<QDockWidget*>{&again.BufferStatePanel(), &again.FilePropertiesPanel(),
                                   &again.ExtensionDebugPanel()}) {
        EXPECT_FALSE(panel->isVisible()) << panel->objectName().toStdString();
    }
    for (QDockWidget* panel :
         std::vector<QDockWidget*>{&again.ActivityPanel(), &again.FileBrowserPanel(),
                                   &again.LogPanel(), &again.VideoPanel()}) {
        EXPECT_TRUE(panel->isVisible()) << panel->objectName().toStdString();
    }
}

// --- Every text whole, in both languages ----------------------------------------------------

struct WindowCase {
    const char* name;
    std::function<void(FakeBase&)> before;  // the fake's answers, before the window is made
    std::function<void(Gui&)> after;        // what the user does in the window
};

BufferInfo FullBuffer() {
    BufferInfo info;
    info.id = 7;
    info.name = "Range Profile Port 6100";
    info.bufferSize = 64;
    info.n = 1024;
    info.nrChn = 16;
    info.mult = 128;
    info.usbNrTx = 1024;
    return info;
}

const WindowCase kWindowCases[] = {
    {"Stopped", {}, {}},
    {"UsbFailed", [](FakeBase& fake) { fake.usbStarted = false; }, {}},
    {"StartFailed", [](FakeBase& fake) { fake.startOk = false; },
     [](Gui& gui) { gui.ToolBar()->StartAction()->trigger(); }},
    {"Running",
     [](FakeBase& fake) {
         fake.startText =
             "Korvante State: Running. Listening on 192.168.100.200:65000 (Using DataPort-Range: "
             "16000 - 16099)";
     },
     [](Gui& gui) { gui.ToolBar()->StartAction()->trigger(); }},
    {"BufferFull",
     {},
     [](Gui& gui) {
         BufferStatus status;
         status.id = 7;
         status.available = 64;
         status.activity = 100;
         status.frameError = "3 [7]";
         gui.BufferStatePanel().AddBuffers({FullBuffer()});
         gui.BufferStatePanel().UpdateBuffers({status});
     }},
};

class TextsFitTest : public FirstViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        if (m_window) {
            GuiTest::SwitchLanguage(*m_window, "en");
        }
        FirstViewTest::TearDown();
    }
    const QString Language() const { return QString::fromLatin1(GetParam()); }
};

TEST_P(TextsFitTest, MainWindowInItsFirstView) {
    for (const WindowCase& c : kWindowCases) {
        m_fake = std::make_shared<FakeBase>();
        if (c.before) {
            c.before(*m_fake);
        }
        m_window.reset();
        GuiTest::SwitchLanguage(Window(), Language());
        Gui& window = ShowOnSmallScreen();
        if (c.after) {
            c.after(window);
            Settle();
        }
        // Nothing made the window larger than the screen.
        EXPECT_EQ(window.size(), Gui::FirstViewGeometry(kSmallScreen).size()) << c.name;
        const std::vector<std::string> clipped = TextFit::Clipped(window);
        EXPECT_TRUE(clipped.empty()) << c.name << ":\n" << TextFit::Lines(clipped);
        window.close();
    }
}

struct TextDialogCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(Gui&)> make;
};

ParameterMap SomeAttributes() {
    return {{"Operator", ConfigData::Text("night shift")},
            {"CalRe", ConfigData::DoubleArray({1.0, 1.0, 1.0})},
            {"fStrt", ConfigData::Double(76e9)}};
}

const TextDialogCase kTextDialogCases[] = {
    {"About",
     [](Gui& gui) {
         auto about = std::make_unique<AboutDialog>(&gui);
         about->SetVersion("3.4.11");
         about->SetLibraries({"FLIR Flycapture", "OPTRIS IRImager", "Internal Computation"});
         return std::unique_ptr<QWidget>(std::move(about));
     }},
    {"Extension",
     [](Gui& gui) {
         auto dialog = std::make_unique<ExtensionDialog>(&gui);
         const double values[] = {0.5, 10, -0.25};
         dialog->SetValues("libradar.so", 3, 3, values);
         return std::unique_ptr<QWidget>(std::move(dialog));
     }},
    {"Flash",
     [](Gui& gui) {
         auto dialog = std::make_unique<FlashDialog>(&gui);
         dialog->SetTitle("Gantrel 0 (0A1B2C3D4E5F6071)");
         return std::unique_ptr<QWidget>(std::move(dialog));
     }},
    {"OptrisAdd",
     [](Gui& gui) {
         auto dialog = std::make_unique<OptrisAddDialog>(&gui);
         dialog->SerialEdit().setText("18070045");
         return std::unique_ptr<QWidget>(std::move(dialog));
     }},
    {"OptrisChange",
     [](Gui& gui) {
         return std::unique_ptr<QWidget>(std::make_unique<OptrisChangeDialog>(
             "Optris 18070045", 18070045, 0.95f, 1.0f, "AlarmBlueHi", "MinMax", true, &gui));
     }},
    {"Attributes",
     [](Gui& gui) {
         return std::unique_ptr<QWidget>(
             std::make_unique<HdfParameterDialog>("r.h5", SomeAttributes(), &gui));
     }},
    {"Parameters",
     [](Gui& gui) {
         return std::unique_ptr<QWidget>(
             std::make_unique<HdfCompParameterDialog>("r.h5", SomeAttributes(), &gui));
     }},
    {"ParametersNoted",
     [](Gui& gui) {
         const ParameterNote note = HdfParameterNotes::Scalar("fStrt", "", false, "0");
         return std::unique_ptr<QWidget>(std::make_unique<HdfCompParameterDialog>(
             "r.h5", SomeAttributes(), &gui, std::vector<ParameterNote>{note}));
     }},
    {"Visualization",
     [](Gui& gui) {
         return std::unique_ptr<QWidget>(std::make_unique<VisualizationDialog>(&gui));
     }},
    {"Progress",
     [](Gui& gui) {
         auto progress = std::make_unique<ProgressDialog>(
             0, 100, "Progress of updating the firmware of Gantrel 0 (0A1B2C3D4E5F6071)", &gui);
         progress->SetValue(52);
         progress->SetText("Programming Flash (500 of 958)...");
         return std::unique_ptr<QWidget>(std::move(progress));
     }},
};

TEST_P(TextsFitTest, EveryDialog) {
    GuiTest::SwitchLanguage(Window(), Language());
    for (const TextDialogCase& c : kTextDialogCases) {
        std::unique_ptr<QWidget> dialog = c.make(Window());
        dialog->show();
        Settle();
        const std::vector<std::string> clipped = TextFit::Clipped(*dialog);
        EXPECT_TRUE(clipped.empty()) << c.name << ":\n" << TextFit::Lines(clipped);
        dialog->close();
    }
    // The target options: each of the three tabs.
    VisOptionsDialog options(&Window());
    options.show();
    for (int tab = 0; tab < options.Tabs().count(); ++tab) {
        options.Tabs().setCurrentIndex(tab);
        Settle();
        const std::vector<std::string> clipped = TextFit::Clipped(options);
        EXPECT_TRUE(clipped.empty()) << options.Tabs().tabText(tab).toStdString() << ":\n"
                                     << TextFit::Lines(clipped);
    }
}

// The dialogs that ask for a name are as wide as their titles need: a title bar is as wide as
// its window.
TEST_P(TextsFitTest, EveryNameDialog) {
    GuiTest::SwitchLanguage(Window(), Language());
    FileBrowserDockWidget& browser = Window().FileBrowserPanel();
    const std::function<void()> opens[] = {
        [&] { browser.renameFile("/rec/rec_20190503140509.h5"); },
        [&] { browser.renameDir("/rec/2019-05"); },
        [&] { browser.createDirectory(); },
    };
    ModalAnswers answers;
    QStringList titles;
    for (const auto& open : opens) {
        answers.Then([&](QWidget* dialog) {
            Settle();
            titles << dialog->windowTitle();
            const std::vector<std::string> clipped = TextFit::Clipped(*dialog);
            EXPECT_TRUE(clipped.empty()) << TextFit::Lines(clipped);
            dialog->close();
        });
        open();
        EXPECT_TRUE(answers.Done()) << "no dialog asked for a name";
    }
    EXPECT_EQ(titles, Language() == "de"
                          ? QStringList({"Datei umbenennen", "Ordner umbenennen", "Ordner erstellen"})
                          : QStringList({"Rename File", "Rename Directory", "Create Directory"}));
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsFitTest, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A message breaks its lines between words, never inside one ("cannot be cha / nged now.").
QStringList WordsBrokenAcrossLines(QErrorMessage& box) {
    QStringList broken;
    auto* view = box.findChild<QTextEdit*>();
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const int end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
            if (end > 0 && end < text.size() && !text.at(end - 1).isSpace() &&
                text.at(end - 1).category() != QChar::Punctuation_Dash) {
                broken << text.mid(end - 3, 6);
            }
        }
    }
    return broken;
}

TEST_F(FirstViewTest, MessagesBreakTheirLinesBetweenWordsAndBelongToTheWindow) {
    Gui& window = Window();
    // A recording a plot window reads is not renamed; the window's own messages.
    const QString recording = "/rec/rec_20190503140509.h5";
    window.SetFilePropertiesOpen(recording.toStdString());
    window.FileBrowserPanel().renameFile(recording);
    ASSERT_TRUE(GuiTest::WorkDone(window));
    window.DisplayError(
        "Visualization failed: the recording rec_20190503140509.h5 holds no frames of this "
        "level.");
    const std::vector<std::pair<const char*, QErrorMessage*>> boxes = {
        {"file browser", &window.FileBrowserPanel().ErrorBox()}, {"window", &window.ErrorBox()}};
    for (const auto& [name, box] : boxes) {
        ASSERT_TRUE(GuiTest::WaitFor([&] { return box->isVisible(); })) << name << " never showed";
        Settle();
        EXPECT_EQ(WordsBrokenAcrossLines(*box).join(" | ").toStdString(), "") << name;
        // It belongs to the window it answers, under the program's name.
        EXPECT_EQ(box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr, &window)
            << name;
        EXPECT_EQ(box->windowTitle(), "Korvante") << name;
        box->close();
    }
}

}  // namespace
