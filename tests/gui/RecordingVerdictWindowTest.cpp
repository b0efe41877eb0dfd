// The window judges a recording as the checker and every replay do, on the real core: a file
// every reader refuses (a version text that is no version, an attribute's or a dataset's
// element type, the chunking, a missing channel) is greyed in the browser's menu with the
// checker's reason, its properties tab gives that reason in place of values, and Manage
// Properties says it instead of opening a dialog; a file the readers take is offered as good.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/docks/FilePropertyWidget.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QStandardItemModel>
#include <QTextEdit>

#include <fstream>
#include <memory>
#include <string>

namespace {

class RecordingVerdictWindowTest : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        std::ofstream("Korvante.conf")
            << "IP: 127.0.0.1\nPort: " << Loopback::FreePort()
            << "\nMax: 4\nAuto-Start: no\nDataPort-Start: " << TestHost::FreeDataPortSeries()
            << "\n";
        m_records = m_folder + "/rec";
        std::filesystem::create_directory(m_records);
        m_window = std::make_unique<Gui>(ProgramSetup::MakeCore);
        m_window->FileBrowserPanel().SetPath(m_records);
    }
    void TearDown() override {
        m_window.reset();
        RecordingFolder::TearDown();
    }

    std::string PathOf(const std::string& fixture) const {
        return m_records + "/" + fixture + ".h5";
    }

    // What korvante-hdfcheck says of the file by hand: its reason, "" where it passes.
    static std::string CheckerReason(const std::string& path) {
        int status = -1;
        const std::string said = TestPaths::RunCapture(
            "'" + TestPaths::BinPath("korvante-hdfcheck") + "' < '" + path + "'", &status);
        const std::string refused = "refused: ";
        if (status != 1 || said.rfind(refused, 0) != 0 || said.back() != '\n') {
            return "";
        }
        return said.substr(refused.size(), said.size() - refused.size() - 1);
    }

    // The recording's menu once the window has read what it offers: its Visualize entry.
    QAction* FilledVisualize(QMenu& menu, const std::string& path) {
        FileBrowserDockWidget& panel = m_window->FileBrowserPanel();
        QModelIndex entry;
        EXPECT_TRUE(GuiTest::WaitFor([&] {
            entry = panel.Model().index(QString::fromStdString(path));
            return entry.isValid();
        })) << "the browser listing "
            << path;
        panel.FillMenu(menu, entry);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
        QCoreApplication::processEvents();
        for (QAction* action : menu.actions()) {
            if (action->text() == "Visualize") {
                return action;
            }
        }
        ADD_FAILURE() << "no Visualize entry";
        return nullptr;
    }

    // The first row of the properties tab of the recording, shown anew.
    QString PropertiesFirstRow(const std::string& path) {
        FilePropertiesDockWidget& properties = m_window->FilePropertiesPanel();
        properties.CloseAll();
        m_window->ShowFileProperties(path);
        EXPECT_TRUE(GuiTest::WorkDone(*m_window));
        if (properties.Tabs().count() != 1) {
            ADD_FAILURE() << properties.Tabs().count() << " tabs";
            return QString();
        }
        return properties.View(0)->DatasetModel().item(0)->text();
    }

    int LoggedLines(const std::string& text) {
        m_window->UpdateView();
        return m_window->LogPanel()
            .View()
            .toPlainText()
            .split('\n')
            .filter(QString::fromStdString(text))
            .size();
    }

    std::string m_records;
    std::unique_ptr<Gui> m_window;
    ModalAnswers m_answers;
};

TEST_F(RecordingVerdictWindowTest, MenuPropertiesAndManagePropertiesGiveTheCheckersReason) {
    const struct {
        const char* fixture;
        const char* reasonHolds;  // a part of the checker's reason, that it names the fault
    } cases[] = {
        {"verdict_version_abc", "Korvante_Version holds \"abc\""},
        {"verdict_n_int16", "Korvante_N is not an array of one int32"},
        {"verdict_chn_float32", "Chn1 holds float32"},
        {"verdict_chn_chunks_true", "Chn1 is not stored in chunks of whole rows."},
        {"verdict_chn_missing", "it holds no Chn2"},
        {"verdict_result_int32", "Extension_RangeProfile holds int32"},
    };
    std::vector<std::string> fixtures = {"verdict_result_int16"};
    for (const auto& c : cases) {
        fixtures.push_back(c.fixture);
    }
    ASSERT_EQ(RecordingFixtures::Make(m_records, fixtures), "");
    using Manage = void (Gui::*)(std::string);
    const std::pair<const char*, Manage> manages[] = {
        {"All", &Gui::ManageFileProperties},
        {"Range Profile", &Gui::ManageFilePropertiesRP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = PathOf(c.fixture);
        const std::string reason = CheckerReason(path);
        ASSERT_NE(reason.find(c.reasonHolds), std::string::npos) << reason;
        const std::string refusal = "File " + path + " couldn't be opened: " + reason;

        QMenu menu;
        QAction* visualize = FilledVisualize(menu, path);
        ASSERT_NE(visualize, nullptr);
        EXPECT_FALSE(visualize->isEnabled());
        EXPECT_EQ(visualize->toolTip().toStdString(),
                  std::string(c.fixture) + ".h5 cannot be read: " + refusal);

        EXPECT_EQ(PropertiesFirstRow(path).toStdString(), refusal);
        for (const auto& [entry, manage] : manages) {
            QString said;
            m_answers.Press(QMessageBox::Ok, &said);
            (m_window.get()->*manage)(path);
            ASSERT_TRUE(GuiTest::WorkDone(*m_window));
            EXPECT_EQ(said.toStdString(), refusal) << entry;
        }
        EXPECT_TRUE(m_answers.Done());
        // Said once, whichever action met it first.
        EXPECT_EQ(LoggedLines(refusal), 1);
    }

    // What every reader takes is offered and shown.
    const std::string good = PathOf("verdict_result_int16");
    ASSERT_EQ(CheckerReason(good), "");
    QMenu menu;
    QAction* visualize = FilledVisualize(menu, good);
    ASSERT_NE(visualize, nullptr);
    EXPECT_TRUE(visualize->isEnabled());
    EXPECT_EQ(PropertiesFirstRow(good).toStdString(),
              "Chn1 - Chn3 (" +
                  std::to_string(RecordingFixtures::kFrames * RecordingFixtures::kMult) +
                  " Frames)");
}

// The German window says in German that a plot window did not open, whatever words of the
// server's follow.
TEST_F(RecordingVerdictWindowTest, TheGermanWindowLeadsAFailedVisualizationInGerman) {
    ASSERT_EQ(RecordingFixtures::Make(m_records, {"verdict_chn_float32"}), "");
    const std::string path = PathOf("verdict_chn_float32");
    GuiTest::SwitchLanguage(*m_window, "de");
    m_window->FileBrowserPanel().visualizeFile(QString::fromStdString(path));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    const std::string said = TakeShownError(m_window->ErrorBox()).toStdString();
    GuiTest::SwitchLanguage(*m_window, "en");
    const std::string lead =
        "Die Visualisierung ist fehlgeschlagen: Datei " + path + " konnte nicht geöffnet werden: ";
    EXPECT_EQ(said.rfind(lead, 0), 0u) << said;
    EXPECT_GT(said.size(), lead.size()) << said;
}

}  // namespace
