// The window as a user first meets it: a start in a fresh folder writes no settings, the first
// view shows the whole tool bar and every panel on a 1280 x 800 screen and the size the user
// leaves is kept.
#include "GuiTestSupport.h"
#include "gui/Gui.h"
#include "gui/ServerStateBar.h"
#include "support/FakeBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSettings>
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

struct ScreenCase {
    QRect available;
    QRect view;
};

TEST(FirstViewGeometryTest, TakesTheScreenBelowATitleBarUpToALargestSize) {
    const ScreenCase cases[] = {
        {QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)},
        {QRect(0, 24, 1366, 744), QRect(0, 54, 1366, 714)},
        {QRect(0, 0, 1920, 1080), QRect(160, 55, 1600, 1000)},
        {QRect(1920, 0, 2560, 1440), QRect(2400, 235, 1600, 1000)},
    };
    for (const ScreenCase& c : cases) {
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

}  // namespace
