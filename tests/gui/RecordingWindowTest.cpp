// Recordings in the main window on the real core: attribute and parameter dialogs write what
// h5py and the core read back, recordings a client writes are not deleted or renamed, and the
// browser's conversion writes exactly the file it names.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/ServerStateBar.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/docks/FilePropertyWidget.h"
#include "gui/visualization/VisualizationWidget.h"
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"
#include "support/WaitingPipe.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class RecordingWindowTest : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        m_port = Loopback::FreePort();
        std::ofstream("Korvante.conf")
            << "IP: 127.0.0.1\nPort: " << m_port
            << "\nMax: 4\nAuto-Start: no\nDataPort-Start: " << TestHost::FreeDataPortSeries()
            << "\n";
        m_records = m_folder + "/rec";
        fs::create_directory(m_records);
        m_window = std::make_unique<Gui>(ProgramSetup::MakeCore);
        m_window->SetHdfTime(false);
        Panel().SetPath(m_records);
    }
    void TearDown() override {
        m_window.reset();
        RecordingFolder::TearDown();
    }

    FileBrowserDockWidget& Panel() { return m_window->FileBrowserPanel(); }
    // A recording's path as the server names it: in the working folder, the plain name.
    std::string File(const std::string& name) const {
        return m_records.empty() ? name : m_records + "/" + name;
    }

    // Starts the server from the tool bar and connects the client.
    void StartServerAndConnect(TestHost::Client& client) {
        m_window->ToolBar()->StartAction()->trigger();
        ASSERT_NE(m_window->ToolBar()->StatusLabel(), nullptr)
            << "the server did not start on port " << m_port << ": "
            << m_window->ToolBar()->ErrorLabel().text().toStdString();
        ASSERT_TRUE(client.Connect(m_port));
    }

    // Opens the board through the client and starts the recording `name` (whole words) of its
    // frames, 64 x 2 x 4, without a frame limit.
    void RecordBoard(TestHost::Client& client, BoardSim& board, const std::string& name) {
        ASSERT_EQ(name.size() % 4, 0u);
        ASSERT_EQ(
            client.Command(ServerCommand::kOpenByType,
                           TestHost::OpenBoardPayload(board.GetCommandPort(), board.GetDataPort())),
            TestHost::OkReply());
        for (const auto& [key, value] : {std::pair<std::string, uint32_t>{"N", 64}, {"NrChn", 2}}) {
            ASSERT_EQ(client.Command(ServerCommand::kSetConfig,
                                     WireBytes::ConfigPayload(ConfigWireType::kInt, key,
                                                              WireBytes::Word(value))),
                      TestHost::OkReply());
        }
        ASSERT_EQ(client.Command(ServerCommand::kSetMult, WireBytes::Word(4)), TestHost::OkReply());
        WireBytes::Bytes create = TestHost::Words({0, static_cast<uint32_t>(name.size())});
        create.insert(create.end(), name.begin(), name.end());
        create = WireBytes::Concat(create, TestHost::Words({0, 0}));
        ASSERT_EQ(client.Command(CurrentDeviceCommand::kCreateFile, create),
                  TestHost::TextReply(File(name + ".h5")));
    }

    // A raw recording of three frames, written by the server's own writer.
    void Write(const std::string& name, const ParameterMap& attributes) {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create(File(name), 2, 8, 2, attributes, false, {}, true, true));
        std::vector<uint8_t> frame;
        for (uint64_t f = 0; f < 3; ++f) {
            RecordingPattern::FillFrame(frame, f, 8, 2, 2);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
    }

    // The root attributes as h5py reads them: "name|dtype|value" per line.
    static std::vector<std::string> H5pyAttributes(const std::string& file) {
        return TestPaths::ScriptLines("tests/gui/dump_attributes.py", "'" + file + "'");
    }

    // The text the panel's error box shows ("" when none), then closes it.
    QString Error() { return TakeShownError(Panel().ErrorBox()); }

    std::string m_records;
    int m_port = 0;
    std::unique_ptr<Gui> m_window;
    ModalAnswers m_answers;
};

// Fills the attribute form and saves it as the user does.
void Enter(HdfParameterDialog& dialog, const QString& name, const QString& type,
           const QString& value) {
    const int existing = dialog.ParameterSelector().findText(name, Qt::MatchExactly);
    dialog.ParameterSelector().setCurrentIndex(existing < 0 ? 0 : existing);
    if (existing < 0) {
        dialog.NameField().setText(name);
    }
    dialog.TypeSelector().setCurrentText(type);
    dialog.ValueBox().setPlainText(value);
    dialog.FormButtons().button(QDialogButtonBox::Save)->click();
}

std::string Int64Bits(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, 8);
    return std::to_string(bits);
}

struct AttributeCase {
    const char* name;
    const char* type;
    const char* typed;
    std::string h5py;  // the line h5py reads back
};

TEST_F(RecordingWindowTest, AttributeFormsWriteWhatH5pyReadsAndShowItAgain) {
    Write("attrs.h5", {{"Operator", ConfigData::Text("night shift")},
                       {"Gain", ConfigData::Double(1.5)},
                       {"Cal", ConfigData::DoubleArray({0.5})},
                       {"Uid_High", ConfigData::Int(26)},
                       {"Uid_Low", ConfigData::Int(43)}});
    const AttributeCase cases[] = {
        {"S", "string", "hello world", "S|int8|hello world"},
        {"I", "int", "42", "I|int32|[42]"},
        {"Z", "int", " -7\n", "Z|int32|[-7]"},
        {"U", "uint", "4294967295", "U|int32|[-1]"},
        {"F", "float", "1.5", "F|int32|[1069547520]"},
        {"D", "double", "2.56e-5", "D|float64|[2.56e-05]"},
        {"L", "int64", "4607182418800017408", "L|float64|[1.0]"},
        {"IA", "int_array", "1; 2;;3", "IA|int32|[1, 2, 3]"},
        {"DA", "double_array", "0.5;1e-7",
         "DA|int64|[" + Int64Bits(0.5) + ", " + Int64Bits(1e-7) + "]"},
        {"Gain", "double", "3.25", "Gain|float64|[3.25]"},
    };
    QStringList offered;
    QString emptyName;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        for (int i = 0; i < dialog.ParameterSelector().count(); ++i) {
            offered << dialog.ParameterSelector().itemText(i);
        }
        Enter(dialog, "", "int", "5");
        emptyName = dialog.Message().text();
        for (const AttributeCase& c : cases) {
            Enter(dialog, c.name, c.type, c.typed);
        }
        dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    m_window->ManageFileProperties(File("attrs.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_TRUE(m_answers.Done());
    // Without the identity words and the reader's text copies of double arrays.
    EXPECT_EQ(offered, QStringList({"Add New Parameter", "Cal", "Gain", "Operator"}));
    EXPECT_EQ(emptyName, "Please enter a name.");
    const std::vector<std::string> lines = H5pyAttributes(File("attrs.h5"));
    for (const AttributeCase& c : cases) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.h5py), lines.end()) << c.h5py;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Operator|int8|night shift"), lines.end());

    // Reopened, each stored value shows in its storage's first form and converts on choice.
    struct Shown {
        const char* name;
        std::string first;  // "form=value" as the attribute is shown first
        const char* other;
        std::string converted;  // "form=value" once the other form is chosen
    };
    const Shown shown[] = {{"F", "int=1069547520", "float", "float=1.5"},
                           {"D", "double=2.56e-05", "int64", "int64=" + Int64Bits(2.56e-5)},
                           {"L", "double=1", "uint64", "uint64=4607182418800017408"},
                           {"IA", "array32=1;2;3", "uint_array", "uint_array=1;2;3"},
                           {"DA", "array64=" + Int64Bits(0.5) + ";" + Int64Bits(1e-7),
                            "double_array", "double_array=0.5;1e-07"}};
    std::vector<std::string> seen;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        for (const Shown& s : shown) {
            dialog.ParameterSelector().setCurrentText(s.name);
            seen.push_back(dialog.TypeSelector().currentText().toStdString() + "=" +
                           dialog.ValueBox().toPlainText().toStdString());
            dialog.TypeSelector().setCurrentText(s.other);
            seen.push_back(dialog.TypeSelector().currentText().toStdString() + "=" +
                           dialog.ValueBox().toPlainText().toStdString());
        }
        dialog.DialogButtons().button(QDialogButtonBox::Cancel)->click();
    });
    m_window->ManageFileProperties(File("attrs.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    std::vector<std::string> expected;
    for (const Shown& s : shown) {
        expected.push_back(s.first);
        expected.push_back(s.converted);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(RecordingWindowTest, CancelLeavesTheRecordingAsItWas) {
    Write("kept.h5", {{"Gain", ConfigData::Double(1.5)}});
    const std::string before = ReadFile(File("kept.h5"));
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        Enter(dialog, "New", "string", "x");
        Enter(dialog, "Gain", "double", "9");
        dialog.DialogButtons().button(QDialogButtonBox::Cancel)->click();
    });
    m_window->ManageFileProperties(File("kept.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("fs")->setText("1");
        dialog.Buttons().button(QDialogButtonBox::Cancel)->click();
    });
    m_window->ManageFilePropertiesRP(File("kept.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_answers.Done());
    EXPECT_EQ(ReadFile(File("kept.h5")), before);
}

TEST_F(RecordingWindowTest, ShowPropertiesOpensATabOfTheRecording) {
    Write("shown.h5", {{"fs", ConfigData::Double(2e6)}});
    m_window->ShowFileProperties(File("shown.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    FilePropertiesDockWidget& panel = m_window->FilePropertiesPanel();
    EXPECT_FALSE(panel.isHidden());
    ASSERT_EQ(panel.Tabs().count(), 1);
    EXPECT_EQ(panel.Tabs().tabText(0), "shown.h5");
    EXPECT_EQ(panel.View(0)->DatasetModel().item(0)->text(), "Chn1 - Chn2 (6 Frames)");
    // The recording is not held open once its tab shows.
    m_answers.Press(QMessageBox::Yes);
    Panel().deleteFile(QString::fromStdString(File("shown.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_FALSE(fs::exists(File("shown.h5")));
}

// A tab of a recording shows what an edit saved as soon as the dialog closes (the attributes'
// dialog and a level's), in its place; the tab in front stays in front.
TEST_F(RecordingWindowTest, APropertiesTabShowsWhatAnEditSaved) {
    Write("edited.h5", {{"Gain", ConfigData::Double(2.8)}});
    Write("other.h5", {});
    m_window->ShowFileProperties(File("edited.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    m_window->ShowFileProperties(File("other.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    FilePropertiesDockWidget& panel = m_window->FilePropertiesPanel();
    const auto value = [&](const QString& name) {
        const QStandardItemModel& model = panel.View(0)->ParameterModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.item(row, 0)->text() == name) {
                return model.item(row, 1)->text();
            }
        }
        return QString();
    };
    ASSERT_EQ(panel.Tabs().tabText(0), "edited.h5");
    EXPECT_EQ(value("Gain"), "2.8");
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        Enter(dialog, "Gain", "double", "3.1");
        dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    m_window->ManageFileProperties(File("edited.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_TRUE(m_answers.Done());
    EXPECT_EQ(panel.Tabs().tabText(0), "edited.h5");
    EXPECT_EQ(value("Gain"), "3.1");
    m_answers.Then([](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("fs")->setText("1.5");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    m_window->ManageFilePropertiesRP(File("edited.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_TRUE(m_answers.Done());
    EXPECT_EQ(value("fs"), "1.5");
    EXPECT_EQ(panel.Tabs().count(), 2);
    EXPECT_EQ(panel.Tabs().tabText(panel.Tabs().currentIndex()), "other.h5");
}

// A recording an engineer added a dataset and a group of their own to with h5py: Show
// Properties lists its one camera stream, nothing of theirs as a camera, and its numbers as
// they are stored.
TEST_F(RecordingWindowTest, ShowPropertiesListsOnlyCameraStreamsAsCameras) {
    ASSERT_EQ(RecordingFixtures::Make(m_records, {"users_own"}), "");
    m_window->ShowFileProperties(File("users_own.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    FilePropertiesDockWidget& panel = m_window->FilePropertiesPanel();
    ASSERT_EQ(panel.Tabs().count(), 1);
    const FilePropertyWidget& view = *panel.View(0);
    QStringList cameras;
    const QStandardItemModel& model = view.CameraModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        cameras << model.item(row)->text();
        for (int child = 0; child < model.item(row)->rowCount(); ++child) {
            cameras << "  " + model.item(row)->child(child)->text();
        }
    }
    EXPECT_EQ(cameras, QStringList({"Front  (9 Frames)", "  Rate (in Frms): 4",
                                    "  Format: 2 x 3 (1 Channel)", "  Type: CV_8UC1"}));
    std::map<QString, QString> parameters;
    for (int row = 0; row < view.ParameterModel().rowCount(); ++row) {
        parameters[view.ParameterModel().item(row, 0)->text()] =
            view.ParameterModel().item(row, 1)->text();
    }
    EXPECT_EQ(parameters["TRampUp"], "2.56e-05");
    EXPECT_EQ(parameters["FuSca"], "0.0009765625");
    EXPECT_EQ(parameters["Tp"], "4e-05");
    EXPECT_EQ(parameters["CalRe (as double)"], "[ 1, 1, 1 ]");
}

TEST_F(RecordingWindowTest, ParametersSavedUnchangedKeepEveryBitAndEditsReachTheLevel) {
    const ParameterMap stored = {
        {"TRampUp", ConfigData::Double(2.56e-5)},
        {"fs", ConfigData::Double(3e-7)},
        {"fStrt", ConfigData::Double(76.0e9 + 1.0 / 3.0)},
        {"FuSca", ConfigData::Double(1.0 / 3.0)},
        {"CalRe", ConfigData::DoubleArray({1.0 / 3.0, -2.5e-9, 7.0})},
        {"CalIm", ConfigData::DoubleArray({0.0, 1e-300, -0.1})},
        {"Range_IniN", ConfigData::Int(-7)},
    };
    Write("params.h5", stored);
    auto attributes = [&] {
        return HdfPropertyReader(true, File("params.h5"), m_observer->GetHdfManager()).attributes;
    };
    // Saved unchanged, the recording stays as it was to the byte: the rows it did not hold
    // (shown with their defaults) are not added either.
    const std::string before = ReadFile(File("params.h5"));
    m_answers.Then([](QWidget* widget) {
        qobject_cast<HdfCompParameterDialog*>(widget)
            ->Buttons()
            .button(QDialogButtonBox::Save)
            ->click();
    });
    m_window->ManageFilePropertiesRP(File("params.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_TRUE(m_answers.Done());
    EXPECT_TRUE(ReadFile(File("params.h5")) == before);
    ParameterMap after = attributes();
    EXPECT_EQ(after.count("Range_RMax"), 0u);

    // Lines that are no values of their kind are refused, the recording left as it was; once
    // they are, the changes are saved.
    bool stayed = false;
    m_answers.Then([&stayed](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("fs")->setText("2e6");
        dialog.Line("CalRe")->setText("1; 2;;x;3");
        dialog.Line("Range_IniN")->setText("1.5");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        stayed = dialog.isVisible();
        dialog.Line("CalRe")->setText("1; 2;;3");
        // A value the level refuses is refused as well.
        dialog.Line("Range_IniN")->setText(" -2 ");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        stayed = stayed && dialog.isVisible();
        dialog.Line("Range_IniN")->setText(" 2 ");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    m_window->ManageFilePropertiesRP(File("params.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(stayed);
    after = attributes();
    EXPECT_EQ(after["fs"].doubleValue, 2e6);
    EXPECT_EQ(after["CalRe"].GetDoubles(), std::vector<double>({1.0, 2.0, 3.0}));
    EXPECT_EQ(after["Range_IniN"].intValue, 2);
    // The lines left as they were keep every bit.
    for (const char* name : {"TRampUp", "fStrt", "FuSca", "CalIm"}) {
        const ConfigData& value = stored.at(name);
        const ConfigData& back = after[name];
        EXPECT_EQ(back.type, value.type) << name;
        EXPECT_EQ(std::memcmp(&back.doubleValue, &value.doubleValue, 8), 0) << name;
        EXPECT_EQ(back.data, value.data) << name;
    }
    EXPECT_EQ(after.count("Range_RMax"), 0u);
}

TEST_F(RecordingWindowTest, RecordingAClientWritesIsNeitherDeletedNorRenamed) {
    BoardSim::Settings paced;
    paced.frameRate = 200.0;  // a small recording is enough
    BoardSim board(paced);
    ASSERT_TRUE(board.Start());
    TestHost::Client client;
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect(client));
    ASSERT_NO_FATAL_FAILURE(RecordBoard(client, board, "live"));

    const QString live = QString::fromStdString(File("live.h5"));
    // Its menu reads it while it is written, and leaves the writer alone.
    QModelIndex entry;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        entry = Panel().Model().index(live);
        return entry.isValid();
    }));
    QMenu menu;
    Panel().FillMenu(menu, entry);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
    const QString written = "live.h5 is in use and cannot be changed now: it is being written.";
    Panel().deleteFile(live);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), written);
    Panel().renameFile(live);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), written);
    EXPECT_TRUE(fs::exists(File("live.h5")));

    // Closed once a frame is in the file.
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        return TestHost::ReadRecordedRows(File("live.h5"), "ChnTime").rows >= 1;
    })) << "the recording never held a frame";
    EXPECT_EQ(client.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    ASSERT_TRUE(client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile));
    client.Close();
    // Whole and sound for h5py.
    bool passed = false;
    const std::string json =
        "{\"n\": 64, \"nrChn\": 2, \"mult\": 4, \"frames\": \"file\", \"minFrames\": 1, "
        "\"pattern\": \"board\", \"raw\": true, \"standard\": true, "
        "\"measurementStart\": true, \"anyProperties\": true, \"properties\": [], "
        "\"stampsBetween\": [1500000000000, 4000000000000], \"fileName\": \"" +
        File("live.h5") + "\"}";
    const std::string output = Check(File("live.h5"), json, &passed);
    EXPECT_TRUE(passed) << output;
    m_answers.Press(QMessageBox::Yes);
    Panel().deleteFile(live);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), "");
    EXPECT_FALSE(fs::exists(File("live.h5")));
}

// A recording a plot window shows is not replaced by a client's "Create File" of its name, nor
// renamed (which says who holds it); its properties still show. Once the window is closed, it
// can be replaced.
TEST_F(RecordingWindowTest, RecordingAPlotWindowShowsIsNotReplacedByAClient) {
    Write("shown.h5", {});
    const std::string shown = ReadFile(File("shown.h5"));
    BoardSim board;
    ASSERT_TRUE(board.Start());
    m_window->ToolBar()->StartAction()->trigger();
    TestHost::Client client;
    ASSERT_TRUE(client.Connect(m_port));
    ASSERT_EQ(
        client.Command(ServerCommand::kOpenByType,
                       TestHost::OpenBoardPayload(board.GetCommandPort(), board.GetDataPort())),
        TestHost::OkReply());
    WireBytes::Bytes create = TestHost::Words({0, 5});
    create.insert(create.end(), {'s', 'h', 'o', 'w', 'n'});
    create = WireBytes::Concat(create, TestHost::Words({0, 3}));
    create.resize((create.size() + 3) / 4 * 4, 0);

    m_window->Visualize(ActivityDockWidget::ActivityFile, "shown.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_EQ(m_window->VisualizationWindows().size(), 1);
    EXPECT_EQ(client.Command(CurrentDeviceCommand::kCreateFile, create),
              TestHost::ErrorReply("File creation failed. Recording is open and cannot be "
                                   "replaced."));
    EXPECT_EQ(ReadFile(File("shown.h5")), shown);
    Panel().renameFile(QString::fromStdString(File("shown.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), "shown.h5 is in use and cannot be changed now: a plot window shows it.");
    m_window->ShowFileProperties(File("shown.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_EQ(m_window->FilePropertiesPanel().Tabs().count(), 1);
    EXPECT_EQ(m_window->FilePropertiesPanel().View(0)->DatasetModel().item(0)->text(),
              "Chn1 - Chn2 (6 Frames)");

    m_window->closeVisualizations();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->IsRecordingInUse(File("shown.h5")); }))
        << "the closed plot window still holds the recording";
    EXPECT_EQ(client.Command(CurrentDeviceCommand::kCreateFile, create),
              TestHost::TextReply(File("shown.h5")));
    EXPECT_TRUE(client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile));
    EXPECT_NE(ReadFile(File("shown.h5")), shown);
}

// An edit refused because the recording is held in this process says who holds it, in the
// dialog (which keeps the change on screen) and in the Server Log, in English and German: a
// client's replay, then a plot window too, then the plot window alone. Once both let go, the
// same OK saves the change.
TEST_F(RecordingWindowTest, AnEditOfAHeldRecordingSaysWhoHoldsIt) {
    Write("held.h5", {{"fs", ConfigData::Double(2e6)}});
    const std::string before = ReadFile(File("held.h5"));
    TestHost::Client client;
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect(client));
    WireBytes::Bytes replay = TestHost::Words({0, 0, 4});
    replay.insert(replay.end(), {'h', 'e', 'l', 'd'});
    ASSERT_TRUE(TestHost::ParseReplayReply(client.Command(FileCommand::kReplayFile, replay)).ok);

    const QString prefix = "Writing the attributes failed: ";
    const QString still = "\nStill to be written: Operator";
    QStringList said;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        Enter(dialog, "Operator", "string", "bench 4");
        const auto ok = [&] {
            dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
            said << dialog.Message().text();
        };
        ok();
        // The change stays on screen, as typed.
        EXPECT_EQ(dialog.NameField().text(), "Operator");
        EXPECT_EQ(dialog.ValueBox().toPlainText(), "bench 4");
        GuiTest::SwitchLanguage(*m_window, "de");
        ok();
        GuiTest::SwitchLanguage(*m_window, "en");
        m_window->Visualize(ActivityDockWidget::ActivityFile, "held.h5", 0);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        ok();
        EXPECT_EQ(client.Command(FileCommand::kStopReplay), TestHost::OkReply());
        ok();
        m_window->closeVisualizations();
        EXPECT_TRUE(GuiTest::WaitFor([&] { return !m_window->IsRecordingInUse(File("held.h5")); }))
            << "the closed plot window still holds the recording";
        ok();
        EXPECT_FALSE(dialog.isVisible());
        dialog.close();
    });
    m_window->ManageFileProperties(File("held.h5"));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_answers.Done());
    const char* const heldByReplay =
        "Recording is open and cannot be changed: a client's replay holds it.";
    const char* const heldByReplayAndShown =
        "Recording is open and cannot be changed: a client's replay holds it, and a plot window "
        "shows it.";
    const char* const shownInPlotWindow =
        "Recording is open and cannot be changed: a plot window shows it.";
    const QStringList expected = {
        prefix + heldByReplay + still,
        QString::fromUtf8("Schreiben der Attribute fehlgeschlagen: Die Aufnahme ist geöffnet und "
                          "kann nicht geändert werden: die Wiedergabe eines Clients hält sie.\n"
                          "Noch zu schreiben: Operator"),
        prefix + heldByReplayAndShown + still, prefix + shownInPlotWindow + still};
    EXPECT_EQ(said.mid(0, 4), expected);
    m_window->UpdateView();
    const QString log = m_window->LogPanel().View().toPlainText();
    for (const char* held : {heldByReplay, heldByReplayAndShown, shownInPlotWindow}) {
        EXPECT_TRUE(log.contains(QString::fromStdString(File("held.h5") + ": ") + held)) << held;
    }
    HdfPropertyReader reader(true, File("held.h5"), m_observer->GetHdfManager());
    EXPECT_EQ(reader.attributes["Operator"].data, "bench 4");
    EXPECT_NE(ReadFile(File("held.h5")), before);
}

// A recording's plot window opens maximised in the middle area of a 1280 x 800 window; restored,
// it lies inside that area with every control in reach, detach at the end of its first row.
TEST_F(RecordingWindowTest, ARestoredPlotWindowFitsTheMiddleAreaWithEveryControl) {
    Write("shown.h5", {});
    m_window->resize(1280, 800);
    m_window->show();
    QCoreApplication::processEvents();
    m_window->Visualize(ActivityDockWidget::ActivityFile, "shown.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    ASSERT_EQ(m_window->VisualizationWindows().size(), 1);
    VisualizationWidget& plot = *m_window->VisualizationWindows().front();
    auto* holder = qobject_cast<QMdiSubWindow*>(plot.parentWidget());
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->isMaximized());
    holder->showNormal();
    QCoreApplication::processEvents();
    const QMdiArea& area = *m_window->findChild<QMdiArea*>();
    EXPECT_TRUE(area.viewport()->rect().contains(holder->geometry()))
        << holder->width() << " x " << holder->height() << " at " << holder->x() << ", "
        << holder->y() << " in " << area.viewport()->width() << " x " << area.viewport()->height();
    EXPECT_TRUE(holder->rect().contains(QRect(plot.mapTo(holder, QPoint()), plot.size())));
    for (QToolBar* bar : plot.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QToolButton* more : bar->findChildren<QToolButton*>("qt_toolbar_ext_button")) {
            EXPECT_FALSE(more->isVisible()) << "an overflow button";
        }
        EXPECT_TRUE(!bar->isVisible() || plot.rect().contains(bar->geometry()));
    }
    EXPECT_TRUE(plot.DetachButton().isVisible());
    EXPECT_TRUE(plot.StepEdit()->isVisible());
}

// A recording's plot windows name it in the language chosen, and again after every change of
// language: opened in English or in German, in the middle area (and its frame) or moved out into
// a dock of their own, a recording's raw data and its stored range profiles.
TEST_F(RecordingWindowTest, PlotWindowTitlesFollowTheLanguage) {
    Write("Rec1.h5", {});
    Write("RecDE.h5", {});
    ASSERT_EQ(RecordingFixtures::Make(m_records, {"version2_results"}), "");
    m_window->resize(1280, 800);
    m_window->show();
    std::set<VisualizationWidget*> seen;
    // The window the last visualise action opened.
    const auto opened = [&] {
        VisualizationWidget* found = nullptr;
        for (VisualizationWidget* window : m_window->VisualizationWindows()) {
            if (seen.insert(window).second) {
                found = window;
            }
        }
        return found;
    };
    m_window->Visualize(ActivityDockWidget::ActivityFile, "Rec1.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    VisualizationWidget* const rec1 = opened();
    ASSERT_NE(rec1, nullptr) << TakeShownError(m_window->ErrorBox()).toStdString();
    EXPECT_EQ(rec1->windowTitle(), "Visualize Rec1.h5");
    GuiTest::SwitchLanguage(*m_window, "de");
    m_window->Visualize(ActivityDockWidget::ActivityFile, "RecDE.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    VisualizationWidget* const recDe = opened();
    ASSERT_NE(recDe, nullptr) << TakeShownError(m_window->ErrorBox()).toStdString();
    m_window->VisualizeRP(ActivityDockWidget::ActivityFile, "version2_results.h5", 0,
                          VisualizationData::kRangeProfile);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    VisualizationWidget* const profiles = opened();
    ASSERT_NE(profiles, nullptr) << TakeShownError(m_window->ErrorBox()).toStdString();
    // Each language's titles, and where they show: the window, and the middle area's frame of the
    // window or the dock it was moved out into.
    const auto titles = [&](const QString& rec1Title, const QString& recDeTitle,
                            const QString& profilesTitle, const char* language) {
        for (auto [window, title] : {std::pair<VisualizationWidget*, QString>{rec1, rec1Title},
                                     {recDe, recDeTitle},
                                     {profiles, profilesTitle}}) {
            EXPECT_EQ(window->windowTitle(), title) << language;
            ASSERT_NE(window->parentWidget(), nullptr);
            EXPECT_EQ(window->parentWidget()->windowTitle(), title) << language;
        }
    };
    const QString rec1De = QString::fromUtf8("Rec1.h5 visualisieren");
    const QString recDeDe = QString::fromUtf8("RecDE.h5 visualisieren");
    const QString profilesDe =
        QString::fromUtf8("Range Profile von version2_results.h5 visualisieren");
    titles(rec1De, recDeDe, profilesDe, "de");
    rec1->detach();
    ASSERT_NE(qobject_cast<QDockWidget*>(rec1->parentWidget()), nullptr);
    EXPECT_EQ(rec1->MaximizeButton().toolTip(), "Maximieren");
    GuiTest::SwitchLanguage(*m_window, "en");
    titles("Visualize Rec1.h5", "Visualize RecDE.h5",
           "Visualize Range Profile of version2_results.h5", "en");
    EXPECT_EQ(rec1->MaximizeButton().toolTip(), "Maximize");
    GuiTest::SwitchLanguage(*m_window, "de");
    titles(rec1De, recDeDe, profilesDe, "de again");
    // Back in the middle area, its frame takes the title of the language now chosen.
    rec1->detach();
    GuiTest::SwitchLanguage(*m_window, "en");
    titles("Visualize Rec1.h5", "Visualize RecDE.h5",
           "Visualize Range Profile of version2_results.h5", "en again");
    m_window->closeVisualizations();
}

// The file model reads a file's size once, when the file appears; a recording grows long after.
// The two ways the browser comes to the recording folder: a folder named by its path, and the
// working folder of a window whose server keeps no folder (shown as ".").
struct FollowCase {
    const char* name;
    bool workingFolder;
};

void PrintTo(const FollowCase& c, std::ostream* out) {
    *out << c.name;
}

class FollowTest : public RecordingWindowTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowTest, SizesAndDatesFollowARecordingThatGrowsAndEnds) {
    if (GetParam().workingFolder) {
        m_window.reset();
        fs::remove("KorvanteHdf.conf");
        m_records.clear();
        m_window = std::make_unique<Gui>(ProgramSetup::MakeCore);
        m_window->SetHdfTime(false);
        ASSERT_EQ(Panel().GetPath(), m_folder);
    }
    m_window->show();
    BoardSim::Settings paced;
    paced.frameRate = 200.0;
    BoardSim board(paced);
    ASSERT_TRUE(board.Start());
    TestHost::Client client;
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect(client));
    ASSERT_NO_FATAL_FAILURE(RecordBoard(client, board, "grow"));

    const QString path = QFileInfo(QString::fromStdString(File("grow.h5"))).absoluteFilePath();
    QFileSystemModel& model = Panel().Model();
    QModelIndex row;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        row = model.index(path);
        return row.isValid() && model.size(row) > 0;
    })) << "the recording was never listed";
    const qint64 listed = model.size(row);
    // The list follows the file while it is written...
    EXPECT_TRUE(GuiTest::WaitFor([&] { return model.size(model.index(path)) > listed; }))
        << "the size stayed at " << listed << " bytes while the recording grew to "
        << QFileInfo(path).size();
    // ...and shows its final size and date once it is closed.
    EXPECT_EQ(client.Command(CurrentDeviceCommand::kCloseFile), TestHost::OkReply());
    ASSERT_TRUE(client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile));
    const QFileInfo closed(path);
    EXPECT_TRUE(GuiTest::WaitFor([&] {
        const QModelIndex shown = model.index(path);
        return model.size(shown) == closed.size() &&
               model.lastModified(shown) == closed.lastModified() &&
               model.index(path, 1).data().toString() ==
                   QLocale::system().formattedDataSize(closed.size());
    })) << "the list shows "
        << model.index(path, 1).data().toString().toStdString() << " for the closed recording of "
        << closed.size() << " bytes";
    client.Close();
}

INSTANTIATE_TEST_SUITE_P(Folders, FollowTest,
                         ::testing::Values(FollowCase{"NamedFolder", false},
                                           FollowCase{"WorkingFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingWindowTest, OptionsReachTheServerAndAClientsChangesReachThePanel) {
    Panel().TimeBox().click();
    Panel().LogBox().click();
    Panel().LevelBox(4).click();
    QLineEdit& name = Panel().LogNameEdit();
    name.setText("PortLog");
    name.setModified(true);
    name.editingFinished();
    const std::string settings = ReadFile("KorvanteHdf.conf");
    for (const char* line : {"Hdf-Path: ", "Hdf-AddTime: true", "Hdf-LogDataPortToFile: true",
                             "Hdf-Log-Filename: PortLog", "Hdf-Log-Level: 4"}) {
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
    }
    EXPECT_NE(settings.find("Hdf-Path: " + m_records + "\n"), std::string::npos);
    name.setText("tab\tname");
    name.setModified(true);
    name.editingFinished();
    EXPECT_TRUE(Error().contains("plain file name"));
    EXPECT_EQ(name.text(), "PortLog");
    EXPECT_EQ(ReadFile("KorvanteHdf.conf"), settings);

    TestHost::Client client;
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect(client));
    const std::string other = m_folder + "/other";
    fs::create_directory(other);
    WireBytes::Bytes path(other.begin(), other.end());
    path.resize((path.size() + 3) / 4 * 4, ' ');
    ASSERT_EQ(client.Command(ServerCommand::kSetHdfPath, path), TestHost::OkReply());
    ASSERT_EQ(client.Command(ServerCommand::kSetHdfTime, WireBytes::Word(0)), TestHost::OkReply());
    WireBytes::Bytes log = TestHost::Words({1, 9});
    log.insert(log.end(), {'C', 'l', 'i', 'e', 'n', 't', 'L', 'o', 'g'});
    log = WireBytes::Concat(log, WireBytes::Word(2));
    log.resize((log.size() + 3) / 4 * 4, 0);  // the level follows the name; whole words
    ASSERT_EQ(client.Command(ServerCommand::kSetDataPortLog, log), TestHost::OkReply());
    EXPECT_TRUE(GuiTest::WaitFor(
        [&] {
            return Panel().GetPath() == other && !Panel().GetTime() &&
                   Panel().GetLogName() == "ClientLog" && Panel().GetLogLevel() == 2;
        },
        3000))
        << Panel().GetPath() << " " << Panel().GetTime() << " " << Panel().GetLogName() << " "
        << Panel().GetLogLevel();
    EXPECT_TRUE(Panel().GetLog());
    EXPECT_EQ(Panel().PathEdit().text().toStdString(), other);
}

struct WindowConversionCase {
    const char* typed;
    bool stamped;
    const char* made;  // the shape of the new file, nullptr: refused
};

TEST_F(RecordingWindowTest, ConversionFromTheMenuWritesExactlyTheNamedFile) {
    ASSERT_EQ(RecordingFixtures::Make(m_records, {"version2", "version2_split"}), "");
    const std::string split = ReadFile(File("version2_split.h5"));
    // An older recording offers the conversion.
    QMenu menu;
    QModelIndex entry;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        entry = Panel().Model().index(QString::fromStdString(File("version2.h5")));
        return entry.isValid();
    }));
    Panel().FillMenu(menu, entry);
    // Completed once the recording has been read (its first open is checked first).
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
    QCoreApplication::processEvents();
    ASSERT_GE(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), "Update File Version");
    // One of the current layout whose version was taken away is refused by every reader (its
    // channels are rows, which format 1 does not hold): neither shown nor converted; its entry,
    // greyed, says why, as the readers do.
    Write("plain.h5", {});
    int status = -1;
    const std::string dropped = TestPaths::RunScript("tests/recording/set_version.py",
                                                     "drop '" + File("plain.h5") + "'", &status);
    ASSERT_EQ(status, 0) << dropped;
    RecordingSummary plain;
    ASSERT_TRUE(m_window->Summaries().Find(File("plain.h5"), plain, std::chrono::seconds(30)));
    EXPECT_FALSE(plain.readable);
    QModelIndex plainEntry;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        plainEntry = Panel().Model().index(QString::fromStdString(File("plain.h5")));
        return plainEntry.isValid();
    }));
    QMenu plainMenu;
    Panel().FillMenu(plainMenu, plainEntry);
    QAction* update = nullptr;
    for (QAction* action : plainMenu.actions()) {
        update = action->text() == "Update File Version" ? action : update;
    }
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(update->toolTip().toStdString(),
              "plain.h5 cannot be read: File " + File("plain.h5") +
                  " couldn't be opened: it holds no Korvante_Version, and its channels are rows; "
                  "a recording holds the version text \"3.0.0\".");
    ASSERT_TRUE(fs::remove(File("plain.h5")));

    const WindowConversionCase cases[] = {
        {"conv", false, "conv.h5"},
        {"recxyz", false, "recxyz.h5"},
        {"version2", false, nullptr},
        {"version2_split.h5", false, nullptr},
        {"stamped", true, "stamped_##############.h5"},
    };
    for (const WindowConversionCase& c : cases) {
        SCOPED_TRACE(c.typed);
        m_window->SetHdfTime(c.stamped);
        std::set<std::string> before;
        for (const auto& file : fs::directory_iterator(m_records)) {
            before.insert(file.path().filename().string());
        }
        QString result;
        bool ended = false;
        m_answers.Type(c.typed);
        if (c.made != nullptr) {
            m_answers.Then([&](QWidget* widget) {
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    result = box->text();
                }
                ended = true;
                widget->close();
            });
        }
        Panel().updateFile(QString::fromStdString(File("version2.h5")));
        if (c.made == nullptr) {
            EXPECT_EQ(Error(), "File already exists.");
            EXPECT_TRUE(m_answers.Done());
            continue;
        }
        ASSERT_TRUE(GuiTest::WaitFor([&] { return ended; }));
        EXPECT_EQ(result, "HDF-File version2 was successfully updated.");
        std::vector<std::string> made;
        for (const auto& file : fs::directory_iterator(m_records)) {
            if (before.count(file.path().filename().string()) == 0) {
                made.push_back(file.path().filename().string());
            }
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(HasShape(made[0], c.made)) << made[0];
        // The new recording is listed and reads as one of the current format.
        EXPECT_TRUE(GuiTest::WaitFor([&] {
            return Panel().Model().index(QString::fromStdString(File(made[0]))).isValid();
        }));
        EXPECT_FALSE(m_window->UpdateFileVersion(File(made[0])));
    }
    EXPECT_EQ(ReadFile(File("version2_split.h5")), split);
    EXPECT_FALSE(fs::exists(File("rec.h5")));
}

// A recording that fails its checks (here cut short) says why as the server tells a client:
// one log line per state of its file, the reason in its properties tab and when its attributes
// are to be managed, and in German the same reason in German. Visualize stays off.
TEST_F(RecordingWindowTest, ARefusedRecordingSaysWhyAsTheServerTellsAClient) {
    Write("cut.h5", {{"Gain", ConfigData::Double(1.5)}});
    const std::string path = File("cut.h5");
    const uintmax_t whole = fs::file_size(path);
    fs::resize_file(path, whole / 2);
    Reason::Size ends;
    Reason::Size declared;
    ServerReasonText::Sizes(whole / 2, whole, ends, declared);
    const std::string reason =
        ServerReasonText::CouldNotOpen(path, Reason::Of<ReasonId::kCutShort>(ends, declared));
    auto logged = [&] {
        m_window->UpdateView();
        return m_window->LogPanel()
            .View()
            .toPlainText()
            .split('\n')
            .filter(QString::fromStdString("File " + path + " couldn't be opened"))
            .size();
    };
    // Listed as it is now: the list follows a file that changed size.
    auto entry = [&] { return Panel().Model().index(QString::fromStdString(path)); };
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        return entry().isValid() &&
               static_cast<uintmax_t>(Panel().Model().size(entry())) == fs::file_size(path);
    }));
    for (int menus = 0; menus < 2; ++menus) {
        QMenu menu;
        Panel().FillMenu(menu, entry());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(menu.actions().back()->text(), "Visualize");
        EXPECT_FALSE(menu.actions().back()->isEnabled());
        EXPECT_EQ(logged(), 1);
    }
    m_window->ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    FilePropertiesDockWidget& properties = m_window->FilePropertiesPanel();
    ASSERT_EQ(properties.Tabs().count(), 1);
    EXPECT_EQ(properties.View(0)->DatasetModel().item(0)->text().toStdString(), reason);
    QString said;
    m_answers.Press(QMessageBox::Ok, &said);
    m_window->ManageFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(said.toStdString(), reason);
    EXPECT_EQ(logged(), 1);
    // Cut again: another state of the file.
    fs::resize_file(path, fs::file_size(path) / 2);
    m_window->ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(logged(), 2);

    GuiTest::SwitchLanguage(*m_window, "de");
    m_window->ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    const std::string german = properties.View(0)->DatasetModel().item(0)->text().toStdString();
    GuiTest::SwitchLanguage(*m_window, "en");
    EXPECT_TRUE(HasShape(german, "Datei " + path +
                                     " konnte nicht geöffnet werden: sie endet bei +,# kB, wo "
                                     "ihr Superblock +,# kB angibt."))
        << german;
}

// Names in the browser that stand for no regular file (a pipe, a link to a pipe elsewhere) are
// never opened: their menu, Show Properties, Visualize and a parameter edit answer at once as for
// a file that cannot be opened, and nothing waited on either pipe.
TEST_F(RecordingWindowTest, PipesNamedAsRecordingsAreNeverOpened) {
    fs::create_directory(m_folder + "/elsewhere");
    WaitingPipe pipe(File("pipe.h5"));
    WaitingPipe far(m_folder + "/elsewhere/far.h5");
    ASSERT_TRUE(pipe.IsMade() && far.IsMade());
    ASSERT_EQ(::symlink((m_folder + "/elsewhere/far.h5").c_str(), File("link.h5").c_str()), 0);
    FilePropertiesDockWidget& properties = m_window->FilePropertiesPanel();
    // Both menus are filled before the browser's model has read what the names are: once it
    // knows, its filter drops their rows, and an index taken before points at nothing. Their
    // summaries are read by a worker: what it did with each name is looked at once it is done,
    // in the menu it completed.
    std::map<std::string, std::unique_ptr<QMenu>> menus;
    for (const char* name : {"pipe.h5", "link.h5"}) {
        const QString path = QString::fromStdString(File(name));
        QModelIndex entry;
        ASSERT_TRUE(GuiTest::WaitFor([&] {
            entry = Panel().Model().index(path);
            return entry.isValid();
        })) << "the browser listing "
            << name;
        menus[name] = std::make_unique<QMenu>();
        Panel().FillMenu(*menus[name], entry);
    }
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
    QCoreApplication::processEvents();
    for (const char* name : {"pipe.h5", "link.h5"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString(File(name));
        const QMenu& menu = *menus[name];
        const QList<QAction*> actions = menu.actions();
        EXPECT_TRUE(std::none_of(actions.begin(), actions.end(), [](QAction* action) {
            return action->text() == "Update File Version" && action->isEnabled();
        }));
        for (QAction* action : actions) {
            if (action->text() == "Visualize") {
                EXPECT_FALSE(action->isEnabled());
            }
        }

        // A file that cannot be opened gets a tab that says so.
        m_window->ShowFileProperties(File(name));
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        ASSERT_EQ(properties.Tabs().count(), 1);
        EXPECT_EQ(properties.View(0)->DatasetModel().item(0)->text().toStdString(),
                  "File " + File(name) + " couldn't be opened.");
        // A long path does not hide the reason: the whole text is also its tool tip.
        EXPECT_EQ(properties.View(0)->DatasetModel().item(0)->toolTip(),
                  properties.View(0)->DatasetModel().item(0)->text());
        properties.CloseAll();

        Panel().visualizeFile(path);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_EQ(TakeShownError(m_window->ErrorBox()).toStdString(),
                  "Visualization failed: File " + File(name) + " couldn't be opened.");
        bool saved = true;
        m_window->SetFileParam(File(name), FileIdentity::OfPath(File(name)),
                               {{"fs", ConfigData::Double(1e6)}}, m_window.get(),
                               [&saved](const Gui::EditResult& result) {
                                   saved = result.outcome != KorvantePublic::EditOutcome::kRefused;
                               });
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_FALSE(saved);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
    }
    EXPECT_FALSE(pipe.WasWaitedOn()) << "the window opened the pipe";
    EXPECT_FALSE(far.WasWaitedOn()) << "the window opened the pipe behind the link";
}

}  // namespace
