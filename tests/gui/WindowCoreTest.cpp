// The main window on the real core: the tool bar starts and stops the server, a client and the
// board simulator drive the activity tree over loopback, and closing the window joins every
// thread the core started.
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/ServerStateBar.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QMenu>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Names of this process's threads (as the kernel keeps them, cut to 15 characters).
std::multiset<std::string> ThreadNames() {
    std::multiset<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

using GuiTest::Word;

// Texts of the activity tree's entries, depth first, indented by depth.
void Collect(const QTreeWidgetItem* item, int depth, QStringList& out) {
    out << QString(depth * 2, ' ') + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) {
        Collect(item->child(i), depth + 1, out);
    }
}

QStringList Entries(Gui& gui) {
    QStringList out;
    QTreeWidget& tree = gui.ActivityPanel().Tree();
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        Collect(tree.topLevelItem(i), 0, out);
    }
    return out;
}

class WindowCoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_threadsBefore = ThreadNames(); }

    // The window on a core whose settings file names this first data port.
    void Build(int dataPortStart = 6000) { m_core.Build(dataPortStart); }

    void TearDown() override {
        // The next test starts in English.
        if (m_core.Built()) {
            for (QAction* action : m_core.Window().LanguageMenu()->actions()) {
                if (action->data().toString() == "en") {
                    action->trigger();
                }
            }
        }
    }

    Gui& Window() { return m_core.Window(); }
    ServerStateBar& Bar() { return *Window().ToolBar(); }

    bool WaitForEntries(const QStringList& expected) {
        return GuiTest::WaitFor([&] { return Entries(Window()) == expected; });
    }

    std::string ConfFile() {
        std::ifstream in("Korvante.conf");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::multiset<std::string> m_threadsBefore;
    GuiTest::CoreWindow m_core;
};

TEST_F(WindowCoreTest, ToolBarStartsAndStopsTheServer) {
    Build(6100);
    ASSERT_EQ(Bar().PortEdit()->text(), QString::number(m_core.Port()));
    Bar().StartAction()->trigger();
    ASSERT_NE(Bar().StatusLabel(), nullptr) << Bar().ErrorLabel().text().toStdString();
    EXPECT_TRUE(Bar().StatusLabel()->text().startsWith(
        QString("Korvante State: Running. Listening on 127.0.0.1:%1").arg(m_core.Port())));
    // The configured first data port is left as it was.
    EXPECT_NE(ConfFile().find("DataPort-Start: 6100"), std::string::npos) << ConfFile();
    ASSERT_GE(m_core.ConnectClient(), 0);
    EXPECT_TRUE(WaitForEntries({"Korvante", "  Client 127.0.0.1"}));

    // A second start while running fails with the core's message in the error line.
    std::string status;
    EXPECT_FALSE(Window().StartServer(status, "127.0.0.1", m_core.Port(), 4, 6100));
    EXPECT_EQ(Bar().ErrorLabel().text(), "Error: Korvante could not be started.");

    Bar().StopAction()->trigger();
    EXPECT_EQ(Bar().StatusLabel(), nullptr);
    EXPECT_TRUE(WaitForEntries({}));
    m_core.CloseClient();
    EXPECT_LT(Loopback::ConnectTo(m_core.Port()), 0);
}

TEST_F(WindowCoreTest, StateTextsNameTheProgramOnceInEveryLanguage) {
    Build();
    const QString endpoint = QString("127.0.0.1:%1").arg(m_core.Port());
    Bar().StartAction()->trigger();
    ASSERT_NE(Bar().StatusLabel(), nullptr);
    EXPECT_EQ(Bar().StatusLabel()->text(), "Korvante State: Running. Listening on " + endpoint);
    Bar().StopAction()->trigger();
    for (QAction* action : Window().LanguageMenu()->actions()) {
        if (action->data().toString() == "de") {
            action->trigger();
        }
    }
    Bar().StartAction()->trigger();
    ASSERT_NE(Bar().StatusLabel(), nullptr);
    EXPECT_EQ(Bar().StatusLabel()->text(),
              QString::fromUtf8("Korvante Zustand: Läuft. Wartet auf ") + endpoint);
}

// The state line of a running server and the error line follow every language change, not only
// the next start.
TEST_F(WindowCoreTest, StateAndErrorLinesFollowEveryLanguageChange) {
    Build();
    const QString endpoint = QString("127.0.0.1:%1").arg(m_core.Port());
    Bar().StartAction()->trigger();
    ASSERT_NE(Bar().StatusLabel(), nullptr);
    // A second start while running fails and says so in the error line.
    std::string status;
    EXPECT_FALSE(Window().StartServer(status, "127.0.0.1", m_core.Port(), 4, 6000));
    const struct {
        const char* language;
        QString state;
        QString error;
    } steps[] = {
        {"de", QString::fromUtf8("Korvante Zustand: Läuft. Wartet auf ") + endpoint,
         "Fehler: Korvante konnte nicht gestartet werden."},
        {"en", "Korvante State: Running. Listening on " + endpoint,
         "Error: Korvante could not be started."},
        {"de", QString::fromUtf8("Korvante Zustand: Läuft. Wartet auf ") + endpoint,
         "Fehler: Korvante konnte nicht gestartet werden."},
    };
    for (const auto& step : steps) {
        GuiTest::SwitchLanguage(Window(), step.language);
        ASSERT_NE(Bar().StatusLabel(), nullptr);
        EXPECT_EQ(Bar().StatusLabel()->text(), step.state) << step.language;
        EXPECT_EQ(Bar().ErrorLabel().text(), step.error) << step.language;
    }
    // A start clears the error line; a language change brings back none.
    Bar().StopAction()->trigger();
    Bar().StartAction()->trigger();
    GuiTest::SwitchLanguage(Window(), "en");
    EXPECT_EQ(Bar().ErrorLabel().text(), "");
    EXPECT_EQ(Bar().StatusLabel()->text(), "Korvante State: Running. Listening on " + endpoint);
}

// Data ports that do not start at 6000: their range follows the address in the window's language,
// from a start in either language and at every change after it.
TEST_F(WindowCoreTest, TheDataPortRangeIsSaidInEveryLanguage) {
    Build(6100);
    const QString endpoint = QString("127.0.0.1:%1").arg(m_core.Port());
    const QString english = "Korvante State: Running. Listening on " + endpoint +
                            " (Using DataPort-Range: 6100 - 6199)";
    const QString german = QString::fromUtf8("Korvante Zustand: Läuft. Wartet auf ") + endpoint +
                           " (Datenport-Bereich: 6100 - 6199)";
    for (const char* start : {"en", "de"}) {
        GuiTest::SwitchLanguage(Window(), start);
        Bar().StartAction()->trigger();
        ASSERT_NE(Bar().StatusLabel(), nullptr) << Bar().ErrorLabel().text().toStdString();
        for (const char* language : {start, "de", "en", "de"}) {
            GuiTest::SwitchLanguage(Window(), language);
            EXPECT_EQ(Bar().StatusLabel()->text(), QString(language) == "de" ? german : english)
                << "started in " << start << ", now " << language;
        }
        Bar().StopAction()->trigger();
    }
}

TEST_F(WindowCoreTest, ClientAndBoardAppearInTheTreeAndVanishWhenTheClientLeaves) {
    Build();
    Window().show();
    ASSERT_TRUE(m_core.Start());
    ASSERT_TRUE(m_core.OpenBoard());
    const BoardSim& board = m_core.Board();
    EXPECT_TRUE(
        WaitForEntries({"Korvante", "  Client 127.0.0.1", "    Device 0 (123456789ABCDEF0)"}))
        << Entries(Window()).join('|').toStdString();
    const std::string opened = "Open Halbrin2 127.0.0.1 [" +
                               std::to_string(board.GetCommandPort()) + ", " +
                               std::to_string(board.GetDataPort()) + "].";
    EXPECT_TRUE(GuiTest::WaitFor([&] {
        return Window().LogPanel().View().toPlainText().contains(QString::fromStdString(opened));
    }));
    // The device is registered for the window under the id its entry carries.
    QTreeWidgetItem* device = Window().ActivityPanel().Tree().topLevelItem(0)->child(0)->child(0);
    const auto entry = ActivityDockWidget::ReadEntry(device);
    EXPECT_EQ(entry.kind, ActivityDockWidget::ActivityDevice);
    EXPECT_NE(Window().Notifier().GetDevice(static_cast<uint64_t>(entry.id)), nullptr);

    m_core.CloseClient();
    EXPECT_TRUE(WaitForEntries({"Korvante"})) << Entries(Window()).join('|').toStdString();
    EXPECT_TRUE(GuiTest::WaitFor(
        [&] { return Window().Notifier().GetDevice(static_cast<uint64_t>(entry.id)) == nullptr; }));
}

TEST_F(WindowCoreTest, DataPortAppearsUnderItsDeviceWhileItStreams) {
    const int dataPortStart = TestHost::FreeDataPortSeries();
    Build(dataPortStart);
    Window().show();
    ASSERT_TRUE(m_core.Start());
    ASSERT_TRUE(m_core.OpenBoard());
    ASSERT_TRUE(m_core.SetInt("N", 64));
    ASSERT_TRUE(m_core.SetInt("NrChn", 2));
    // Device 0, 8 frames of buffer, 4 frames per block, no packet limit.
    const std::string reply = m_core.Command(0x6130, Word(0) + Word(8) + Word(4) + Word(0));
    ASSERT_EQ(reply.size(), 20u);
    const uint32_t port = TestHost::WordAt(WireBytes::Bytes(reply.begin(), reply.end()), 4);
    const int data = Loopback::ConnectTo(static_cast<int>(port));
    ASSERT_GE(data, 0);
    std::string frame(64 * 2 * 2 * 4, '\0');
    ASSERT_TRUE(Loopback::ReadExactly(data, frame.data(), frame.size()));
    const QStringList withPort = {"Korvante", "  Client 127.0.0.1",
                                  "    Device 0 (123456789ABCDEF0)",
                                  "      Data-Port " + QString::number(port)};
    EXPECT_TRUE(WaitForEntries(withPort)) << Entries(Window()).join('|').toStdString();

    m_core.CloseClient();
    EXPECT_TRUE(WaitForEntries({"Korvante"})) << Entries(Window()).join('|').toStdString();
    ::close(data);
}

TEST_F(WindowCoreTest, ClosingTheWindowJoinsEveryThreadOfTheCore) {
    Build();
    ASSERT_TRUE(m_core.StartBoard());
    const std::multiset<std::string> withBoard = ThreadNames();
    Window().show();
    ASSERT_TRUE(m_core.Start());
    ASSERT_TRUE(m_core.OpenBoard());
    ASSERT_TRUE(
        WaitForEntries({"Korvante", "  Client 127.0.0.1", "    Device 0 (123456789ABCDEF0)"}));
    EXPECT_EQ(ThreadNames().count("ClientHandler"), 1u);
    EXPECT_EQ(ThreadNames().count("Korvante"), 1u);

    Window().close();
    // The server's threads are joined by the close; the core's window thread lives with the
    // facade until the window is destroyed.
    auto coreThreadsGone = [] {
        const auto names = ThreadNames();
        return names.count("ClientHandler") == 0 && names.count("Korvante") == 0;
    };
    EXPECT_TRUE(GuiTest::WaitFor(coreThreadsGone, 5000));
    m_core.DestroyWindow();
    // A joined thread can stay listed for a moment until the kernel reaps it.
    std::multiset<std::string> after;
    GuiTest::WaitFor(
        [&] {
            after = ThreadNames();
            return after.count("WindowHandler") == 0 && after.size() <= withBoard.size();
        },
        5000);
    EXPECT_EQ(after.count("WindowHandler"), 0u);
    for (const std::string& name : after) {
        EXPECT_LE(after.count(name), withBoard.count(name) + m_threadsBefore.count(name)) << name;
    }
}

}  // namespace
