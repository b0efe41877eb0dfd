// The extension dialog: its parameter text and library name rules, and on the real core the
// settings it saves, with which a client's extension port starts the extension process.
#include "CoreScene.h"
#include "ModalWatch.h"
#include "PanelTestSupport.h"
#include "gui/dialogs/ExtensionDialog.h"
#include "platform/ExtensionFolder.h"
#include "sim/BoardSim.h"
#include "sim/ExtensionSim.h"
#include "support/ExtensionProcesses.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocale>

namespace {

using GuiTest::ModalWatch;

// The parameters are numbers as the window's language writes them, each read whole: a piece that
// is none (or a number only at its start) is refused, naming it, never skipped or cut.
TEST(ExtensionDialogRules, ParameterTextGivesItsNumbersInOrderOrIsRefused) {
    // Each case sets the default locale to its language and expects either the numbers in order or
    // a refusal that names one piece. For example, "de" reads "1.000" as 1000 and "0,5" as 0.5,
    // while the German case "0.5" is refused.
    const struct {
        const char* language;
        const char* text;
        std::vector<double> values;
        const char* refused;  // the piece named; empty: taken
    } cases[] = {
        {"en", "1; 2;;3.5", {1, 2, 3.5}, ""},
        {"en", "", {}, ""},
        {"en", ";", {}, ""},
        {"en", " 7 ;.5;1,000", {7, 0.5, 1000}, ""},
        {"de", "0,5;1.000;-2,5e-3", {0.5, 1000, -2.5e-3}, ""},
        {"en", "1; 2;;x;3.5", {}, "\"x\""},
        {"en", "-0.25;4abc", {}, "\"4abc\""},
        {"en", "1e999", {}, "\"1e999\""},
        {"de", "0.5", {}, "\"0.5\""},
    };
    // QLocale::setDefault changes the locale for the whole process, so the prior default is kept
    // here and restored after the loop; otherwise later tests would read numbers in the last
    // case's language.
    const QLocale before;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.text);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        std::vector<double> values;
        QString refusal;
        const bool read =
            ExtensionDialog::ReadParameters(QString::fromUtf8(c.text), values, refusal);
        // A read must succeed exactly when the case names no refused piece. The refusal text is
        // streamed so that a failing case shows what the dialog said.
        EXPECT_EQ(read, *c.refused == '\0') << refusal.toStdString();
        if (read) {
            EXPECT_EQ(values, c.values);
        } else {
            // A refusal must quote the offending piece and start with the shared rule. So "1;
            // 2;;x;3.5" fails on "x" as a whole, rather than giving the numbers before it.
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refused))) << refusal.toStdString();
            EXPECT_TRUE(
                refusal.startsWith("Parameters takes values separated by \";\", each a finite "
                                   "decimal number"))
                << refusal.toStdString();
        }
    }
    QLocale::setDefault(before);
}

TEST(ExtensionDialogRules, LibraryNamesNeedTheirEnding) {
    // Endings count only when they are lowercase and at the very end of the whole path. ".SO", a
    // trailing space, "libradar.so.1" and a ".so" directory in the middle are all refused.
    const std::vector<std::pair<const char*, bool>> cases = {{"/opt/ext/libradar.so", true},
                                                             {"radar.dll", true},
                                                             {"radar.DLL", false},
                                                             {"radar.SO", false},
                                                             {"radar", false},
                                                             {"/opt/ext.so/radar", false},
                                                             {"libradar.so.1", false},
                                                             {"radar.so ", false}};
    for (const auto& [path, accepted] : cases) {
        EXPECT_EQ(ExtensionDialog::HasLibraryEnding(path), accepted) << path;
    }
}

TEST(ExtensionDialogRules, StoredValuesAreShownAsTheyWereSaved) {
    ExtensionDialog dialog(nullptr);
    const double values[] = {0.5, 10, -0.25};
    // Whole values are shown with a trailing point ("10.") and the others as written. The
    // remembered folder is the path up to and including its last slash.
    dialog.SetValues("/opt/ext/radar.so", 3, 3, values);
    EXPECT_EQ(dialog.PathEdit().text(), "/opt/ext/radar.so");
    EXPECT_EQ(dialog.LastFolder(), "/opt/ext/");
    EXPECT_EQ(dialog.SelectionEdit().text(), "3");
    EXPECT_EQ(dialog.ParameterEdit().text(), "0.5;10.;-0.25");
    EXPECT_EQ(dialog.windowTitle(), "Configure Extension");
    // An empty path with no values clears the parameter text and the remembered folder, so nothing
    // from the previous call carries over.
    dialog.SetValues("", 0, 0, nullptr);
    EXPECT_EQ(dialog.ParameterEdit().text(), "");
    EXPECT_EQ(dialog.LastFolder(), "");
}

class ExtensionDialogTest : public GuiTest::CoreScene {
protected:
    void SetUp() override {
        CoreScene::SetUp();
        m_extensions = m_folder + "/extensions";
        std::filesystem::create_directories(m_extensions);
        // The extensions folder gets a link named KorvanteExtension to the built extension binary
        // and a real file normal.so. This way a saved library passes the existence check that
        // missing.so and missing.dll fail.
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_extensions + "/KorvanteExtension");
        std::ofstream(m_extensions + "/normal.so") << "normal";
        ExtensionFolder::Set(m_extensions);
    }
    void TearDown() override {
        CoreScene::TearDown();
        // The folder is reset to empty after the scene is torn down, so later tests do not see
        // this test's folder.
        ExtensionFolder::Set("");
    }
    // Runs the Extensions menu's dialog with the handler and gives the texts it showed.
    void Configure(const std::function<void(ExtensionDialog&)>& handler) {
        // The handler must be queued before the menu action runs, because configExtension does not
        // return until the modal dialog closes. The cast throws std::bad_cast if another window is
        // shown.
        m_watch.Then(
            [handler](QWidget& window) { handler(dynamic_cast<ExtensionDialog&>(window)); });
        m_window->configExtension();
    }
    // All three fields are filled and Save is clicked as a user would, so the dialog's own checks
    // run on the text.
    static void Save(ExtensionDialog& dialog, const std::string& path, const char* selection,
                     const std::string& parameters) {
        dialog.PathEdit().setText(QString::fromStdString(path));
        dialog.SelectionEdit().setText(selection);
        dialog.ParameterEdit().setText(QString::fromStdString(parameters));
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
    }

    std::string m_extensions;
    ModalWatch m_watch;
};

TEST_F(ExtensionDialogTest, SavedSettingsStartTheClientsExtension) {
    Build();
    QStringList shown;
    Configure([&](ExtensionDialog& dialog) {
        shown << dialog.PathEdit().text() << dialog.SelectionEdit().text()
              << dialog.ParameterEdit().text();
        Save(dialog, m_extensions + "/normal.so", "3", "1; 2;;3.5");
    });
    // A fresh core shows an empty path, selection 0 and no parameters, and a valid save raises no
    // message box.
    EXPECT_EQ(shown, QStringList({"", "0", ""}));
    EXPECT_TRUE(m_watch.boxes.empty());
    Configure([&](ExtensionDialog& dialog) {
        shown = QStringList({dialog.PathEdit().text(), dialog.SelectionEdit().text(),
                             dialog.ParameterEdit().text()});
        dialog.Buttons().button(QDialogButtonBox::Cancel)->click();
    });
    // Reopening shows what was stored: the empty piece between ";;" is gone, and whole numbers
    // carry a point ("1.;2.;3.5").
    EXPECT_EQ(shown,
              QStringList({QString::fromStdString(m_extensions + "/normal.so"), "3", "1.;2.;3.5"}));

    // A client's extension port runs the process with the library, selection and parameters.
    BoardSim::Settings settings;
    settings.n = 32;
    settings.nrChn = 2;
    settings.mult = 1;
    BoardSim board(settings);
    ASSERT_TRUE(board.Start());
    // The simulated board must be started, and then opened on the connected server, before the
    // client can open an extension port.
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect());
    ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    const TestHost::PortReply reply = TestHost::ParsePortReply(
        m_client.Command(PortCommand::kOpenExtensionPort, TestHost::Words({0, 64, 1, 0, 0})));
    ASSERT_TRUE(reply.ok) << reply.error;
    // The started extension is looked for as the only child of this process. Its command line is
    // parsed back into the library, selection and parameters, which must equal the saved settings.
    const std::vector<pid_t> children = ExtensionProcesses::ChildrenOf(getpid());
    ASSERT_EQ(children.size(), 1u);
    ExtensionSim::Arguments arguments;
    ASSERT_TRUE(ExtensionSim::Parse(ExtensionProcesses::CommandLineOf(children[0]), arguments));
    EXPECT_EQ(arguments.library, m_extensions + "/normal.so");
    EXPECT_EQ(arguments.selection, 3u);
    EXPECT_EQ(arguments.parameters, std::vector<double>({1, 2, 3.5}));
    EXPECT_EQ(m_client.Command(PortCommand::kCloseExtensionPort, WireBytes::Word(0)),
              TestHost::OkReply());
    // The port is closed and its query is awaited before checking that no child remains, so a
    // lingering extension cannot reach the next test; an empty string means nothing was left.
    EXPECT_TRUE(m_client.WaitUntilFinished(PortCommand::kQueryExtensionPort, WireBytes::Word(0)));
    EXPECT_EQ(ExtensionProcesses::WaitUntilNothingLeft(getpid(), 20000), "");
}

TEST_F(ExtensionDialogTest, WrongNamesMissingFilesAndTooManyValuesAreRefused) {
    Build();
    std::string hundredAndOne;
    // The loop runs from 0 through 100, giving 101 values, one past the limit, each followed by
    // ";".
    for (int i = 0; i <= 100; ++i) {
        hundredAndOne += std::to_string(i) + ";";
    }
    struct Case {
        std::string path;
        std::string parameters;
        const char* message;
    };
    const Case cases[] = {
        {m_extensions + "/normal.DLL", "", "Library (.so or .dll) required."},
        {m_extensions + "/normal", "", "Library (.so or .dll) required."},
        {m_extensions + "/missing.so", "", "File does not exist."},
        {m_extensions + "/missing.dll", "", "File does not exist."},
        {m_extensions + "/normal.so", hundredAndOne, "At most 100 parameters are allowed."},
    };
    // Every bad case must raise a box titled and owned by the dialog, with the exact message. The
    // dialog stays visible with what was typed, so the handler closes it itself.
    for (const Case& c : cases) {
        bool open = false;
        Configure([&](ExtensionDialog& dialog) {
            Save(dialog, c.path, "1", c.parameters);
            open = dialog.isVisible();
            dialog.close();
        });
        ASSERT_FALSE(m_watch.boxes.empty()) << c.path;
        EXPECT_EQ(m_watch.boxes.back().title, "Configure Extension");
        EXPECT_EQ(m_watch.boxes.back().owner, "ExtensionDialog");
        EXPECT_EQ(m_watch.boxes.back().text, c.message) << c.path;
        EXPECT_TRUE(open) << "the dialog stays open with its contents";
        m_watch.boxes.clear();
    }
    // Nothing was stored; an empty path closes the dialog without a change.
    Configure([&](ExtensionDialog& dialog) { Save(dialog, "", "5", "1"); });
    EXPECT_TRUE(m_watch.boxes.empty());
    // The path starts as "x" so that a handler that never ran cannot pass as an empty stored path.
    QString path = "x";
    Configure([&](ExtensionDialog& dialog) {
        path = dialog.PathEdit().text();
        dialog.close();
    });
    EXPECT_EQ(path, "");
    // Exactly 100 values pass.
    hundredAndOne.erase(hundredAndOne.rfind("100;"));
    Configure([&](ExtensionDialog& dialog) {
        Save(dialog, m_extensions + "/normal.so", "1", hundredAndOne);
    });
    EXPECT_TRUE(m_watch.boxes.empty());
    int shown = 0;
    Configure([&](ExtensionDialog& dialog) {
        // Splitting the reopened text on ";" counts the stored values. There is no trailing
        // separator, so 100 means none were dropped or cut.
        shown = dialog.ParameterEdit().text().split(';').size();
        dialog.close();
    });
    EXPECT_EQ(shown, 100);
}

}  // namespace
