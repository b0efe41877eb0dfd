// The window judges a recording as the checker and every replay do, on the real core: a file
// every reader refuses (a version text that is no version, an attribute's or a dataset's
// element type, the chunking, a missing channel) is greyed in the browser's menu with the
// checker's reason, its properties tab gives that reason in place of values, and Manage
// Properties says it instead of opening a dialog; a file the readers take is offered as good;
// one this process writes or edits is said to be so, as a replay of it says.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "core/CommandCodes.h"
#include "gui/Gui.h"
#include "gui/ServerStateBar.h"
#include "gui/docks/FilePropertyWidget.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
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
        m_port = Loopback::FreePort();
        std::ofstream("Korvante.conf")
            << "IP: 127.0.0.1\nPort: " << m_port
            << "\nMax: 4\nAuto-Start: no\nDataPort-Start: " << TestHost::FreeDataPortSeries()
            << "\n";
        m_records = m_folder + "/rec";
        std::filesystem::create_directory(m_records);
        // The program's own core, kept at hand for the writers and editors of its recordings.
        m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier* notifier) {
            std::shared_ptr<KorvanteBase> core = CreateBase(notifier);
            m_core = core.get();
            return core;
        });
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

    // The first row of the properties tab of the recording, shown anew, and what its tool tip
    // shows.
    QString PropertiesFirstRow(const std::string& path, QString* tip = nullptr) {
        FilePropertiesDockWidget& properties = m_window->FilePropertiesPanel();
        properties.CloseAll();
        m_window->ShowFileProperties(path);
        EXPECT_TRUE(GuiTest::WorkDone(*m_window));
        if (properties.Tabs().count() != 1) {
            ADD_FAILURE() << properties.Tabs().count() << " tabs";
            return QString();
        }
        const QStandardItem* row = properties.View(0)->DatasetModel().item(0);
        if (tip != nullptr) {
            *tip = GuiTest::TipText(row->toolTip());
        }
        return row->text();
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
    int m_port = 0;
    KorvanteBase* m_core = nullptr;  // the window's
    std::unique_ptr<Gui> m_window;
    ModalAnswers m_answers;
};

TEST_F(RecordingVerdictWindowTest, MenuPropertiesAndManagePropertiesGiveTheCheckersReason) {
    const struct {
        const char* fixture;
        const char* reasonHolds;  // a part of the checker's reason, that it names the fault
        const char* name = nullptr;  // the file's, where not the fixture's: one that looks like
                                     // markup, shown as it is in every tool tip
    } cases[] = {
        {"verdict_version_abc", "Korvante_Version holds \"abc\""},
        {"verdict_n_int16", "Korvante_N is not an array of one int32"},
        {"verdict_chn_float32", "Chn1 holds float32"},
        {"verdict_chn_chunks_true", "Chn1 is not stored in chunks of whole rows."},
        {"verdict_chn_missing", "it holds no Chn2"},
        {"verdict_chn_none", "it holds no Chn1"},
        {"verdict_result_int32", "Extension_RangeProfile holds int32"},
        {"verdict_n_two", "Korvante_N is not an array of one int32", "<b>x"},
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
        const std::string name = c.name != nullptr ? c.name : c.fixture;
        const std::string path = PathOf(name);
        if (c.name != nullptr) {
            std::filesystem::rename(PathOf(c.fixture), path);
        }
        const std::string reason = CheckerReason(path);
        ASSERT_NE(reason.find(c.reasonHolds), std::string::npos) << reason;
        const std::string refusal = "File " + path + " couldn't be opened: " + reason;

        QMenu menu;
        QAction* visualize = FilledVisualize(menu, path);
        ASSERT_NE(visualize, nullptr);
        EXPECT_FALSE(visualize->isEnabled());
        EXPECT_EQ(GuiTest::TipText(visualize->toolTip()).toStdString(),
                  name + ".h5 cannot be read: " + refusal);

        QString tip;
        EXPECT_EQ(PropertiesFirstRow(path, &tip).toStdString(), refusal);
        EXPECT_EQ(tip.toStdString(), refusal);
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

// A recording this process writes (a file writer of the core) or edits is not judged until that
// is done: the menu greys it, Show Properties and Manage Properties say why in the words a
// client's replay of it is given, and the Server Log is not told of it as of a refused file.
TEST_F(RecordingVerdictWindowTest, ARecordingBeingWrittenOrEditedIsSaidSoAsAReplaySaysIt) {
    ASSERT_EQ(RecordingFixtures::Make(m_records, {"verdict_result_int16"}), "");
    m_window->ToolBar()->StartAction()->trigger();
    ASSERT_NE(m_window->ToolBar()->StatusLabel(), nullptr)
        << m_window->ToolBar()->ErrorLabel().text().toStdString();
    TestHost::Client client;
    ASSERT_TRUE(client.Connect(m_port));
    HdfManager& manager = m_core->GetObserver().GetHdfManager();
    const struct {
        const char* name;
        bool edited;  // held by an editor of its attributes, else by a writer of a new recording
        const char* words;
    } cases[] = {
        {"busy", false, " is still being written."},
        {"verdict_result_int16", true, " is being edited."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.name);
        std::unique_ptr<HdfWriter> writer;
        std::unique_ptr<HdfPropertyWriter> editor;
        if (c.edited) {
            editor = std::make_unique<HdfPropertyWriter>(path, manager);
            ASSERT_TRUE(editor->GetError().Empty());
        } else {
            writer = std::make_unique<HdfWriter>(manager);
            ASSERT_TRUE(writer->Create(path, 2, 8, 2, {}, false, {}, true, true));
            std::vector<uint8_t> frame;
            RecordingPattern::FillFrame(frame, 0, 8, 2, 2);
            const uint64_t stamp = RecordingPattern::Timestamp(0);
            writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
        const std::string said = "File " + path + c.words;

        QMenu menu;
        QAction* visualize = FilledVisualize(menu, path);
        ASSERT_NE(visualize, nullptr);
        EXPECT_FALSE(visualize->isEnabled());
        EXPECT_EQ(GuiTest::TipText(visualize->toolTip()).toStdString(),
                  std::string(c.name) + ".h5 cannot be read: " + said);
        EXPECT_EQ(PropertiesFirstRow(path).toStdString(), said);
        for (void (Gui::*manage)(std::string) :
             {&Gui::ManageFileProperties, &Gui::ManageFilePropertiesRP}) {
            QString shown;
            m_answers.Press(QMessageBox::Ok, &shown);
            (m_window.get()->*manage)(path);
            ASSERT_TRUE(GuiTest::WorkDone(*m_window));
            EXPECT_EQ(shown.toStdString(), said);
        }
        EXPECT_TRUE(m_answers.Done());
        EXPECT_EQ(LoggedLines(said), 0);

        // A client's replay, raw and of stored results, is told the same.
        const std::string name = c.name;
        const uint32_t length = static_cast<uint32_t>(name.size());
        const std::pair<uint16_t, TestHost::Bytes> replays[] = {
            {FileCommand::kReplayFile, WireBytes::WithName(TestHost::Words({0, 0, length}), name)},
            {FileCommand::kReplayExtensionFile,
             WireBytes::WithName(TestHost::Words({0, length}), name)},
        };
        for (const auto& [command, payload] : replays) {
            EXPECT_EQ(client.Command(command, payload),
                      TestHost::ErrorReply("File-Replay failed. " + said))
                << command;
        }
    }
    // Judged once written: a good recording.
    const std::string busy = PathOf("busy");
    EXPECT_EQ(CheckerReason(busy), "");
    QMenu menu;
    QAction* visualize = FilledVisualize(menu, busy);
    ASSERT_NE(visualize, nullptr);
    EXPECT_TRUE(visualize->isEnabled());
    client.Close();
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
