// The camera options panel: its name and rate rules on a window with a fake core, then on the
// real core with pattern webcams, the fake FLIR library and the fake Optris wrapper: cameras
// selected into a client's recording (checked with h5py), released again, kept over a restart,
// and Optris cameras added, changed and removed through their dialogs.
#include "CoreScene.h"
#include "ModalWatch.h"
#include "PanelTestSupport.h"
#include "gui/dialogs/OptrisDialogs.h"
#include "public/CameraHandler.h"
#include "sim/BoardSim.h"
#include "support/FakeBase.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextEdit>
#include <chrono>
#include <thread>

namespace {

using GuiTest::ModalWatch;
using TestHost::Words;

// An opened camera with a given dataset name, for the selected table.
class StubCamera : public KorvantePublic::CameraHandler {
public:
    // Only GetOpenInfo gives data: the name "Stub", type USB, the given stream as dataset name,
    // and rate 2. These fill a selected row. GetInfo and GrabFrame report failure.
    StubCamera(int32_t id, std::string stream) : m_id(id), m_stream(std::move(stream)) {}
    int32_t GetId() override { return m_id; }
    std::string GetTypeName() override { return "USB"; }
    bool GetInfo(std::string&, std::string&, std::string&) override { return false; }
    bool GetOpenInfo(std::string& name, std::string& type, std::string& description,
                     std::string& stream, int32_t& rate, int32_t&, int32_t&) override {
        name = "Stub";
        type = "USB";
        description = "";
        stream = m_stream;
        rate = 2;
        return true;
    }
    bool GrabFrame(cv::Mat&) override { return false; }
    void ReColor() override {}
    bool Close() override { return true; }

private:
    int32_t m_id;
    std::string m_stream;
};

// As in the buffer tests, the window is built on first use with a factory that returns the shared
// fake core.
class CameraRulesTest : public ::testing::Test {
protected:
    VideoDockWidget& Panel() {
        if (!m_window) {
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return m_window->VideoPanel();
    }
    // Empties the selected table, then adds one stub per name with ids counting up from 0, so
    // MakeUniqueName sees these names as taken.
    void Select(const std::vector<std::string>& names) {
        Panel().ClearCameras();
        int32_t id = 0;
        for (const std::string& name : names) {
            Panel().AddSelectedCamera(std::make_shared<StubCamera>(id++, name));
        }
    }

    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
};

TEST_F(CameraRulesTest, RateEditTakesOnlyPositiveNumbers) {
    // Zero, negative numbers, text, empty input and 99999999999 (more than an int32 holds, whose
    // maximum is 2147483647) all fall back to 1. Only 25 is kept.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"0", "1"}, {"-3", "1"}, {"abc", "1"}, {"", "1"}, {"99999999999", "1"}, {"25", "25"}};
    for (const auto& [typed, shown] : cases) {
        Panel().RateEdit().setText(typed);
        Panel().checkRate();
        EXPECT_EQ(Panel().RateEdit().text(), shown) << typed;
    }
}

TEST_F(CameraRulesTest, NameEditDropsBlanksAndTheChannelNames) {
    // Blanks are removed and "Chn" or "Time_ms" is dropped. An empty result becomes "Camera".
    // "ChnTime_ms" keeps "Time_ms", so one check drops only "Chn" there, and "Time_ms" alone
    // counts as empty.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"My Cam", "MyCam"},       {"Chn5", "5"},
        {"Chn", "Camera"},         {"LeftTime_ms", "Left"},
        {"ChnTime_ms", "Time_ms"}, {"   ", "Camera"},
        {"Time_ms", "Camera"},     {"Front", "Front"}};
    for (const auto& [typed, shown] : cases) {
        Panel().NameEdit().setText(typed);
        Panel().checkName();
        EXPECT_EQ(Panel().NameEdit().text(), shown) << typed;
    }
}

TEST_F(CameraRulesTest, UniqueNamesCountUpTheTrailingDigits) {
    struct Case {
        std::vector<std::string> selected;
        const char* proposal;
        const char* unique;
    };
    // The trailing digits are read as a number and raised by one, so "Cam09" becomes "Cam10" and
    // its zero is lost. A name made only of digits gets a 0 appended. A run of digits too long to
    // count gives "Cam101", not its value plus one. A name nobody has taken stays as it is.
    const Case cases[] = {
        {{"Camera", "Camera0"}, "Camera", "Camera1"},
        {{"Cam9"}, "Cam9", "Cam10"},
        {{"Cam09"}, "Cam09", "Cam10"},
        {{"123"}, "123", "1230"},
        {{"Cam99999999999"}, "Cam99999999999", "Cam101"},
        {{"Other"}, "Camera", "Camera"},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        EXPECT_EQ(Panel().MakeUniqueName(c.proposal), c.unique) << c.proposal;
    }
    // After a selection under the edit's name the edit proposes the next one.
    Select({});
    Panel().NameEdit().setText("Camera");
    Panel().AddSelectedCamera(std::make_shared<StubCamera>(4, "Camera"));
    EXPECT_EQ(Panel().NameEdit().text(), "Camera0");
    // takeRow hands the items to the caller, who must delete them. Their texts are name, rate,
    // type, camera, description and format.
    const QList<QStandardItem*> row = Panel().SelectedModel().takeRow(0);
    QStringList texts;
    for (QStandardItem* item : row) {
        texts << item->text();
    }
    qDeleteAll(row);
    EXPECT_EQ(texts, QStringList({"Camera", "2", "USB", "Stub", "", "1920x1080"}));
}

TEST_F(CameraRulesTest, LanguageChangeResetsTheNameAndTranslatesTheHeaders) {
    Panel().NameEdit().setText("Front");
    Gui& gui = *m_window;
    GuiTest::SwitchLanguage(gui, "de");
    // The name goes into recordings: the same in every language.
    EXPECT_EQ(Panel().NameEdit().text(), "Camera");
    EXPECT_EQ(Panel().AvailableModel().headerData(0, Qt::Horizontal).toString(), "Typ");
    EXPECT_EQ(Panel().AddButton().text(), "Ausgewählte Kamera hinzufügen");
    GuiTest::SwitchLanguage(gui, "en");
    EXPECT_EQ(Panel().NameEdit().text(), "Camera");
}

// The real core with its camera stand-ins.
class CameraPanelTest : public GuiTest::CoreScene {
protected:
    // Writes a small cal.xml for the Optris cases that name one.
    void SetUp() override {
        CoreScene::SetUp();
        std::ofstream("cal.xml") << "<xml/>";
    }
    VideoDockWidget& Panel() { return m_window->VideoPanel(); }

    // "type|name" per available row, "name|rate|type|camera|format" per selected row.
    static QStringList Rows(QStandardItemModel& model, std::initializer_list<int> columns) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList texts;
            for (int column : columns) {
                texts << model.item(row, column)->text();
            }
            rows << texts.join('|');
        }
        return rows;
    }
    QStringList Available() { return Rows(Panel().AvailableModel(), {0, 1}); }
    QStringList Selected() { return Rows(Panel().SelectedModel(), {0, 1, 2, 3, 5}); }

    // Ticks column 0 of every row whose name matches, not only the first.
    void Tick(QStandardItemModel& model, const QString& name, int nameColumn) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.item(row, nameColumn)->text() == name) {
                model.item(row, 0)->setCheckState(Qt::Checked);
            }
        }
    }
    // Returns -1 when no row has the name.
    int RowOf(QStandardItemModel& model, const QString& name, int nameColumn) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.item(row, nameColumn)->text() == name) {
                return row;
            }
        }
        return -1;
    }
    // Runs the Optris menu of a table row and chooses an action.
    void ChooseFromMenu(QTableView& view, int row, const QString& action, bool selected) {
        QTimer::singleShot(0, [action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* entry : menu->actions()) {
                if (entry->text() == action) {
                    menu->setActiveAction(entry);
                }
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        });
        const QPoint point = view.visualRect(view.model()->index(row, 0)).center();
        if (selected) {
            Panel().displayContextMenuSelected(point);
        } else {
            Panel().displayContextMenuAvailable(point);
        }
    }
};

TEST_F(CameraPanelTest, SelectedCamerasGoIntoAClientsRecordingAndStaySelected) {
    m_setup.webcams = {"Front Cam", "Rear Cam"};
    m_setup.flirSerials = {501};
    Gui& gui = Build();
    gui.resize(1200, 900);
    gui.show();
    EXPECT_EQ(Available(), QStringList({"USB|Front Cam", "USB|Rear Cam", "FLIR|Flir 501"}));
    EXPECT_TRUE(Selected().isEmpty());

    for (const char* name : {"Front Cam", "Rear Cam", "Flir 501"}) {
        Tick(Panel().AvailableModel(), name, 1);
    }
    Panel().RateEdit().setText("2");
    Panel().WidthEdit().setText("32");
    Panel().HeightEdit().setText("24");
    // Emitting released() runs the add slot directly, without a click on screen.
    Panel().AddButton().released();
    // The three ticked cameras come out as Camera, Camera1 and Camera2, and the edit then proposes
    // Camera0.
    EXPECT_EQ(Selected(),
              QStringList({"Camera|2|USB|Front Cam|32x24", "Camera1|2|USB|Rear Cam|32x24",
                           "Camera2|2|FLIR|Flir 501|32x24"}));
    EXPECT_TRUE(Available().isEmpty());
    EXPECT_EQ(Panel().NameEdit().text(), "Camera0");
    // The FLIR camera goes back.
    Tick(Panel().SelectedModel(), "Camera2", 0);
    Panel().RemoveButton().released();
    EXPECT_EQ(Available(), QStringList({"FLIR|Flir 501"}));
    EXPECT_EQ(Selected().size(), 2);
    // "Update" rebuilds both tables from the server as they are.
    Panel().UpdateButton().released();
    EXPECT_EQ(Selected(),
              QStringList({"Camera|2|USB|Front Cam|32x24", "Camera1|2|USB|Rear Cam|32x24"}));
    EXPECT_EQ(Available(), QStringList({"FLIR|Flir 501"}));

    // The switches reach the server.
    Panel().HdfVideoBox().click();
    Panel().LogVideoBox().click();
    Panel().VisVideoBox().click();
    EXPECT_TRUE(gui.Notifier().GetVisualizeVideo());
    EXPECT_NE(ReadFile("KorvanteHdf.conf").find("Hdf-AddVideo: true"), std::string::npos);

    // A client records the board: both streams are in the file.
    BoardSim::Settings settings;
    settings.n = 16;
    settings.nrChn = 2;
    settings.mult = 2;
    settings.frameRate = 200.0;
    BoardSim board(settings);
    ASSERT_TRUE(board.Start());
    gui.SetHdfPath(m_folder);
    gui.SetHdfTime(false);
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect());
    ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    ASSERT_EQ(m_client.Command(ServerCommand::kSetMult, WireBytes::Word(2)), TestHost::OkReply());
    // The times before and after the recording bracket the stamps the checker expects in its
    // frames.
    const auto before = std::chrono::system_clock::now();
    const std::string file = m_folder + "/cams.h5";
    // The command is built from words, then the characters of "cams", then more words. The reply
    // is the file path.
    WireBytes::Bytes create = Words({0, 4});
    for (char c : std::string("cams")) {
        create.push_back(static_cast<uint8_t>(c));
    }
    create = WireBytes::Concat(create, Words({0, 40}));
    ASSERT_EQ(m_client.Command(CurrentDeviceCommand::kCreateFile, create),
              TestHost::TextReply(file));
    ASSERT_TRUE(m_client.WaitUntilFinished(CurrentDeviceCommand::kQueryFile));
    const auto after = std::chrono::system_clock::now();
    // Gives milliseconds since the epoch as decimal text.
    const auto ms = [](auto time) {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    };
    std::string json = "{\"streams\": [";
    for (const char* name : {"Camera", "Camera1"}) {
        // Worked example: "Camera" has its terminator at name[6], so the first object gets no
        // comma. "Camera1" has '1' there, so the second object starts with ", ".
        json += std::string(name[6] ? ", " : "") + "{\"name\": \"" + name +
                "\", \"cols\": 32, \"rows\": 24, \"channels\": 3, \"type\": 16, \"rate\": 2, "
                "\"dtype\": \"uint8\", \"frames\": \"file\", \"minFrames\": 1, "
                "\"risingNumbers\": true, \"stampsBetween\": [" +
                ms(before) + ", " + ms(after) + "]}";
    }
    // Camera2 went back to available before the recording, so the checker expects no stream of
    // that name.
    json += "], \"absent\": [\"Camera2\"]}";
    bool passed = false;
    const std::string output =
        TestPaths::CheckRecording("check_video_streams.py", file, json, &passed);
    EXPECT_TRUE(passed) << output;
    m_client.Close();

    // A new window on the same settings opens the two cameras again.
    Gui& again = Build();
    EXPECT_EQ(Selected(),
              QStringList({"Camera|2|USB|Front Cam|32x24", "Camera1|2|USB|Rear Cam|32x24"}));
    EXPECT_EQ(Available(), QStringList({"FLIR|Flir 501"}));
    EXPECT_TRUE(again.VideoPanel().GetHdfVideo());
    EXPECT_TRUE(again.VideoPanel().GetLogVideo());
    EXPECT_FALSE(again.VideoPanel().GetDPVideo());
}

// In German the cameras are recorded under the same dataset names as in English.
TEST_F(CameraPanelTest, DatasetNamesStayTheSameInGerman) {
    m_setup.webcams = {"Front Cam", "Rear Cam"};
    Gui& gui = Build();
    GuiTest::SwitchLanguage(gui, "de");
    ASSERT_EQ(Panel().AddButton().text(), "Ausgewählte Kamera hinzufügen");
    Tick(Panel().AvailableModel(), "Front Cam", 1);
    Tick(Panel().AvailableModel(), "Rear Cam", 1);
    Panel().WidthEdit().setText("32");
    Panel().HeightEdit().setText("24");
    Panel().AddButton().released();
    EXPECT_EQ(Selected(),
              QStringList({"Camera|1|USB|Front Cam|32x24", "Camera1|1|USB|Rear Cam|32x24"}));
    // The stored dataset names are the English ones even while the window shows German.
    const std::string settings = ReadFile("KorvanteHdf.conf");
    EXPECT_NE(settings.find("Hdf-DataSet: Camera\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Hdf-DataSet: Camera1\n"), std::string::npos) << settings;
    EXPECT_EQ(Panel().NameEdit().text(), "Camera0");
}

TEST_F(CameraPanelTest, NamesAndSizesThatCannotBeRecordedAreRefused) {
    m_setup.webcams = {"Front Cam"};
    Build();
    Tick(Panel().AvailableModel(), "Front Cam", 1);
    struct Case {
        const char* name;
        const char* width;
        const char* height;
        const char* refusal;
    };
    const Case cases[] = {
        {"a/b", "32", "24", "The Hdf-Name may not contain \"/\" or control characters."},
        {"Line\x01", "32", "24", "The Hdf-Name may not contain \"/\" or control characters."},
        {"Front", "abc", "24", "Width and Height must be whole numbers from 1 to 65535."},
        {"Front", "32", "0", "Width and Height must be whole numbers from 1 to 65535."},
        {"Front", "70000", "24", "Width and Height must be whole numbers from 1 to 65535."},
    };
    for (const Case& c : cases) {
        // Hiding the box first means its visibility afterwards comes from this case alone.
        Panel().RefusalBox().hide();
        Panel().NameEdit().setText(c.name);
        Panel().WidthEdit().setText(c.width);
        Panel().HeightEdit().setText(c.height);
        Panel().AddButton().released();
        EXPECT_TRUE(Panel().RefusalBox().isVisible()) << c.name;
        auto* text = Panel().RefusalBox().findChild<QTextEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->toPlainText(), c.refusal) << c.name;
        EXPECT_TRUE(Selected().isEmpty());
        // No refused case reaches the stored settings, the control-character name included.
        EXPECT_EQ(ReadFile("KorvanteHdf.conf").find("Line"), std::string::npos);
    }
    // The slot refuses the same without a word.
    EXPECT_FALSE(m_window->SelectCamera(0, 1, "a/b", 32, 24));
    EXPECT_FALSE(m_window->SelectCamera(0, 1, "Front", 0, 24));
    EXPECT_TRUE(m_window->SelectCamera(0, 1, "Front", 32, 24));
    // The first accepted selection opened camera 0, so a second selection of it is refused.
    EXPECT_FALSE(m_window->SelectCamera(0, 1, "Front", 32, 24));  // open already
}

// Optris cameras by serial number, above 2^31 too, through "KorvanteOptris.conf".
TEST_F(CameraPanelTest, OptrisCameraIsAddedChangedAndRemoved) {
    Gui& gui = Build();
    gui.resize(1200, 900);
    gui.show();
    ModalWatch watch;
    // Every message box is answered Yes. watch.boxes records each box that was asked.
    watch.AnswerBoxes([](QMessageBox&) { return QMessageBox::Yes; });
    watch.Then([&](QWidget& window) {
        auto& dialog = dynamic_cast<OptrisAddDialog&>(window);
        EXPECT_EQ(dialog.windowTitle(), "Add Optris Camera");
        EXPECT_EQ(dialog.Colours().palette.currentText(), "Iron");
        EXPECT_EQ(dialog.Colours().scaling.currentText(), "MinMax");
        // 3000000000 is above 2^31, so it fits only an unsigned 32-bit value. The id is therefore
        // read back with toUInt.
        dialog.SerialEdit().setText("3000000000");
        dialog.ConfigEdit().setText(QString::fromStdString(m_folder + "/cal.xml"));
        dialog.Colours().emissivity.setText("0.95");
        dialog.Colours().palette.setCurrentText("Rainbow");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
    });
    Panel().OptrisButton().released();
    ASSERT_EQ(Available(), QStringList({"Optris|Optris 3000000000"}));
    EXPECT_EQ(Panel().AvailableModel().item(0)->data(VideoDockWidget::kIdRole).toUInt(),
              3000000000u);
    EXPECT_NE(ReadFile("KorvanteOptris.conf").find("3000000000"), std::string::npos)
        << ReadFile("KorvanteOptris.conf");

    std::string shownEmissivity, shownPalette, title;
    watch.Then([&](QWidget& window) {
        auto& dialog = dynamic_cast<OptrisChangeDialog&>(window);
        title = dialog.windowTitle().toStdString();
        shownEmissivity = dialog.Colours().emissivity.text().toStdString();
        shownPalette = dialog.Colours().palette.currentText().toStdString();
        dialog.Colours().palette.setCurrentText("GrayBW");
        // Emptying the transmissivity field must reach the camera as 1.0, as the checks below
        // show.
        dialog.Colours().transmissivity.setText("");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
    });
    ChooseFromMenu(Panel().AvailableView(), 0, "Change Settings", false);
    EXPECT_EQ(title, "Change Settings of Optris 3000000000");
    EXPECT_EQ(shownEmissivity, "0.95");
    EXPECT_EQ(shownPalette, "Rainbow");
    FakeOptrisState state{};
    ASSERT_TRUE(FakeOptris_GetState(3000000000u, &state));
    EXPECT_FLOAT_EQ(state.emissivity, 0.95f);
    EXPECT_FLOAT_EQ(state.transmissivity, 1.0f);  // an empty factor hands on 1.0
    float e = 0, t = 0;
    std::string palette, scaling;
    bool raw = true;
    // Reads the stored settings back into the out-parameters. raw is set to true first, so a false
    // afterwards was written.
    gui.GetOptrisSettings(3000000000u, e, t, palette, scaling, raw);
    EXPECT_EQ(palette, "GrayBW");
    EXPECT_EQ(scaling, "MinMax");
    EXPECT_FALSE(raw);

    ChooseFromMenu(Panel().AvailableView(), 0, "Remove", false);
    // Only the remove question raised a box; the add and change dialogs raised none.
    ASSERT_EQ(watch.boxes.size(), 1u);
    EXPECT_EQ(watch.boxes[0].title, "Confirm removal");
    EXPECT_EQ(watch.boxes[0].owner, "Gui");
    EXPECT_EQ(watch.boxes[0].text, "Do you really want to remove Optris 3000000000?");
    EXPECT_EQ(watch.boxes[0].format, Qt::PlainText);  // camera names are never markup
    EXPECT_TRUE(Available().isEmpty());
    EXPECT_EQ(ReadFile("KorvanteOptris.conf").find("3000000000"), std::string::npos);
}

// A factor is a finite number as the window's language writes it; anything else is refused,
// saying the form the field takes.
TEST_F(CameraPanelTest, OptrisDialogsRefuseFactorsThatAreNotFinite) {
    Gui& gui = Build();
    ModalWatch watch;
    // NaN and the infinities are not finite, 1e50 lies beyond the float range named in the
    // message, "0,95" is not in the English form, and "high" is no number.
    for (const char* factor : {"nan", "inf", "-inf", "1e50", "0,95", "high"}) {
        OptrisAddDialog dialog(&gui);
        dialog.SerialEdit().setText("900");
        dialog.ConfigEdit().setText(QString::fromStdString(m_folder + "/cal.xml"));
        dialog.Colours().transmissivity.setText(factor);
        dialog.save();
        ASSERT_FALSE(watch.boxes.empty());
        EXPECT_EQ(watch.boxes.back().text,
                  "Transmissivity takes a finite decimal number from -3.4028235e+38 to "
                  "3.4028235e+38, written as -1,234.5 or 2.5e-3: \"" +
                      std::string(factor) + "\" is not such a value.");
        EXPECT_EQ(watch.boxes.back().owner, "OptrisAddDialog");
        // The palette name "Unknown" makes the dialog show "AlarmRed". The scaling given is shown
        // as it stands.
        OptrisChangeDialog change("Optris 700", 700, 1.0f, 1.0f, "Unknown", "Sigma3", true, &gui);
        EXPECT_EQ(change.Colours().palette.currentText(), "AlarmRed");
        EXPECT_EQ(change.Colours().scaling.currentText(), "Sigma3");
        change.Colours().emissivity.setText(factor);
        // Counting before the save proves that exactly one new box was raised.
        const size_t boxes = watch.boxes.size();
        change.save();
        ASSERT_EQ(watch.boxes.size(), boxes + 1);
        EXPECT_EQ(watch.boxes.back().owner, "OptrisChangeDialog");
    }
    EXPECT_TRUE(Available().isEmpty());
    EXPECT_EQ(ReadFile("KorvanteOptris.conf").find("900"), std::string::npos);
    // An empty serial field hands on 0; an empty configuration file adds nothing.
    OptrisAddDialog empty(&gui);
    empty.save();
    EXPECT_TRUE(Available().isEmpty());
    OptrisAddDialog noSerial(&gui);
    noSerial.ConfigEdit().setText(QString::fromStdString(m_folder + "/cal.xml"));
    noSerial.save();
    EXPECT_EQ(Available(), QStringList({"Optris|Optris 0"}));
}

// The tables are rebuilt while the remove question is open: the camera asked about goes, and
// only that one.
TEST_F(CameraPanelTest, RemoveQuestionOutlivesARebuildOfTheTables) {
    Gui& gui = Build();
    gui.resize(1200, 900);
    gui.show();
    gui.AddOptrisCam(700, m_folder + "/cal.xml", 1.0f, 1.0f, "Iron", "MinMax", false);
    ASSERT_EQ(Available(), QStringList({"Optris|Optris 700"}));
    ModalWatch watch;
    // While the question is open, the answer adds a webcam and rebuilds the tables, so the rows
    // move under the question. Removal must still take camera 700 and keep the new webcam.
    watch.AnswerBoxes([&](QMessageBox&) {
        // A webcam appears and the core's queued "update cameras" arrives meanwhile.
        PatternCamera::WriteVideoClass(m_folder + "/class", {"Late Cam"});
        PatternCamera::WriteSequence(m_folder + "/frames/video0", 2, 32, 24);
        gui.UpdateCameras();
        return QMessageBox::Yes;
    });
    ChooseFromMenu(Panel().AvailableView(), 0, "Remove", false);
    ASSERT_EQ(watch.boxes.size(), 1u);
    EXPECT_EQ(Available(), QStringList({"USB|Late Cam"}));
    EXPECT_EQ(ReadFile("KorvanteOptris.conf").find("700"), std::string::npos);
    // No menu on a webcam's row.
    QTimer::singleShot(0, [] { EXPECT_EQ(QApplication::activePopupWidget(), nullptr); });
    Panel().displayContextMenuAvailable(
        Panel().AvailableView().visualRect(Panel().AvailableModel().index(0, 0)).center());
}

// A stored camera record that cannot be applied at start: the camera is listed as available
// and the log says so (while a FLIR camera is open, the core opens no camera listed after
// another FLIR camera).
TEST_F(CameraPanelTest, RecordThatCannotBeOpenedListsTheCameraAsAvailable) {
    m_setup.flirSerials = {501, 502};
    Gui& first = Build();
    first.AddOptrisCam(700, m_folder + "/cal.xml", 1.0f, 1.0f, "Iron", "MinMax", false);
    // The Optris camera is selected before the FLIR one, so its record comes first. The FLIR
    // record still opens in the next window, while the Optris one cannot and is listed as
    // available instead.
    ASSERT_TRUE(first.SelectCamera(700, 1, "Thermal", 32, 24));
    ASSERT_TRUE(first.SelectCamera(501, 1, "Flir", 32, 24));
    Build();
    EXPECT_EQ(Selected(), QStringList({"Flir|1|FLIR|Flir 501|32x24"}));
    EXPECT_EQ(Available(), QStringList({"FLIR|Flir 502", "Optris|Optris 700"}));
    EXPECT_TRUE(LogText().contains(
        "  Camera Optris 700 could not be opened as Thermal; it is listed as available."))
        << LogText().toStdString();
}

}  // namespace
