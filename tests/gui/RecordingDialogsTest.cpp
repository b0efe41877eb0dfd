// The attribute and parameter dialogs and the window's recording slots, mostly on a fake core
// facade: the forms a stored value is shown and entered in, which attributes OK writes and how,
// an edit that is refused, and the calls the slots make; on the real core, refused edits that
// leave the recording as it was.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "gui/AttributeText.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/WindowReasonText.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/docks/FilePropertyWidget.h"
#include "gui/docks/LogDockWidget.h"
#include "platform/FileLock.h"
#include "public/ServerReasonText.h"
#include "recording/HdfParameterNotes.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfJournal.h"
#include "support/FakeBase.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/TakenName.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>

namespace {

using AttributeText::ExactDouble;
using AttributeText::kArray32;
using AttributeText::kDouble;
using AttributeText::kDoubleArray;
using AttributeText::kFloat;
using AttributeText::kFloatArray;
using AttributeText::kInt;
using AttributeText::kInt64;
using AttributeText::kInt64Array;
using AttributeText::kIntArray;
using AttributeText::kString;
using AttributeText::kUint;
using AttributeText::kUint64;
using AttributeText::kUint64Array;
using AttributeText::kUintArray;
using AttributeText::Name;
using AttributeText::Parse;
using AttributeText::Storage;

struct TextCase {
    int32_t form;
    const char* typed;
    const char* shown;  // Format of what Parse made
};

TEST(AttributeTextTest, TypedTextBecomesTheStoredValueAndShowsBackExactly) {
    const TextCase cases[] = {
        {kString, " a;b ", " a;b "},
        {kString, "3.3", "3.3"},
        {kInt, " -12\n", "-12"},
        {kUint, "4294967295", "4294967295"},
        {kFloat, "0.1", "0.1"},
        {kFloat, "1e-45", "1.4013e-45"},  // the smallest float: its shortest exact text
        {kDouble, "2.56e-5", "2.56e-05"},
        {kDouble, "0.1", "0.1"},
        {kDouble, "1e-310", "9.99999999999997e-311"},
        {kInt64, "-9223372036854775808", "-9223372036854775808"},
        {kUint64, "18446744073709551615", "18446744073709551615"},
        {kIntArray, "1; 2;;3;", "1;2;3"},
        {kUintArray, "4294967295;7", "4294967295;7"},
        {kFloatArray, "0.5;3e38", "0.5;3e+38"},
        {kUint64Array, "1;2", "1;2"},
        {kDoubleArray, ";;", ""},
        {kDoubleArray, "1e-7; 2.56e-5", "1e-07;2.56e-05"},
    };
    for (const TextCase& c : cases) {
        ConfigData value;
        ASSERT_TRUE(Parse(c.form, c.typed, value)) << Name(c.form) << " " << c.typed;
        EXPECT_EQ(value.type, Storage(c.form)) << c.typed;
        EXPECT_EQ(AttributeText::Format(value, c.form), c.shown) << Name(c.form) << " " << c.typed;
        // What is shown reads back as the same bits.
        ConfigData again;
        ASSERT_TRUE(Parse(c.form, AttributeText::Format(value, c.form), again)) << c.shown;
        EXPECT_EQ(AttributeText::Format(again, c.form), c.shown);
    }
    ConfigData untouched = ConfigData::Int(5);
    EXPECT_FALSE(Parse(kArray32, "1;2", untouched));
    EXPECT_FALSE(Parse(-1, "1", untouched));
    EXPECT_EQ(untouched.intValue, 5);
}

// A text that is no value of its form is refused, never taken as another value (the number at
// its start, 0, or a list without the piece): the value stays as it was, and the text, or an
// array's first piece, that is none is named.
TEST(AttributeTextTest, TextThatIsNoValueOfTheFormIsRefused) {
    const struct {
        int32_t form;
        const char* typed;
        const char* bad;
    } cases[] = {
        {kInt, "3.3", "3.3"},
        {kInt, " -12xyz", "-12xyz"},
        {kInt, "letters", "letters"},
        {kInt, "", ""},
        {kInt, "2147483648", "2147483648"},  // beyond the element
        {kInt, "0x10", "0x10"},
        {kUint, "4294967296", "4294967296"},
        {kUint, "-1", "-1"},
        {kFloat, "1e39", "1e39"},
        {kDouble, "2,5", "2,5"},
        {kDouble, "1e400", "1e400"},
        // Only finite decimal numbers, none that would read as 0 without being 0.
        {kDouble, "nan", "nan"},
        {kDouble, "-inf", "-inf"},
        {kDouble, "0x10", "0x10"},
        {kDouble, "1e-400", "1e-400"},
        {kFloat, "1e-50", "1e-50"},
        {kDoubleArray, "1;infinity", "infinity"},
        {kInt64, "9223372036854775808", "9223372036854775808"},
        {kUint64, "-1", "-1"},
        {kIntArray, "1; 2;;x;3", "x"},
        {kIntArray, "1 2;3", "1 2"},
        {kUintArray, "4294967295;-1;7", "-1"},
        {kFloatArray, "0.5;abc;3e38", "abc"},
        {kInt64Array, "-1;9223372036854775808", "9223372036854775808"},
        {kDoubleArray, "1e-7;2.56e-5x", "2.56e-5x"},
    };
    for (const auto& c : cases) {
        ConfigData value = ConfigData::Int(5);
        std::string bad = "?";
        EXPECT_FALSE(Parse(c.form, c.typed, value, &bad)) << Name(c.form) << " " << c.typed;
        EXPECT_EQ(bad, c.bad) << Name(c.form) << " " << c.typed;
        EXPECT_EQ(value.type, ConfigData::kTypeInt);
        EXPECT_EQ(value.intValue, 5);
    }
}

TEST(AttributeTextTest, ArraysShowNoMoreElementsThanTheirBytesHold) {
    ConfigData value = ConfigData::IntArray({1, 2});
    value.count = 1000000;
    EXPECT_EQ(AttributeText::Format(value, kIntArray), "1;2");
    value.data.resize(7);  // a torn last element is not shown
    EXPECT_EQ(AttributeText::Format(value, kIntArray), "1");
    // Long lists parse to one byte string, whatever their length.
    std::string typed;
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < 250; ++i) {
        typed += std::to_string(i * 3) + ";";
        numbers.push_back(i * 3);
    }
    ConfigData parsed;
    ASSERT_TRUE(Parse(kIntArray, typed, parsed));
    EXPECT_EQ(parsed.count, 250u);
    EXPECT_EQ(parsed.data, ConfigData::IntArray(numbers).data);
}

TEST(AttributeTextTest, DoublesReadBackBitForBit) {
    const double values[] = {2.56e-5,
                             3e-7,
                             1.0 / 3.0,
                             -0.0,
                             76e9 + 1.0 / 3.0,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max()};
    for (double value : values) {
        const double back = std::strtod(ExactDouble(value).c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &value, 8), 0) << ExactDouble(value);
        const double viaQt = QString::fromStdString(ExactDouble(value)).toDouble();
        EXPECT_EQ(std::memcmp(&viaQt, &value, 8), 0) << ExactDouble(value);
    }
}

class RecordingDialogsTest : public ::testing::Test {
protected:
    Gui& Window() {
        if (!m_window) {
            m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        }
        return *m_window;
    }

    // The writes of the fake's attribute writer, in order.
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const std::string& call : m_fake->calls) {
            if (call.rfind("WriteAttribute", 0) == 0 || call.rfind("ReplaceAttribute", 0) == 0) {
                writes.push_back(call);
            }
        }
        return writes;
    }

    static void Enter(HdfParameterDialog& dialog, int index, const QString& name,
                      const QString& type, const QString& value) {
        dialog.ParameterSelector().setCurrentIndex(index);
        if (index == 0) {
            dialog.NameField().setText(name);
        }
        dialog.TypeSelector().setCurrentText(type);
        dialog.ValueBox().setPlainText(value);
        dialog.FormButtons().button(QDialogButtonBox::Save)->click();
    }

    static QStringList Types(HdfParameterDialog& dialog) {
        QStringList types;
        for (int i = 0; i < dialog.TypeSelector().count(); ++i) {
            types << dialog.TypeSelector().itemText(i);
        }
        return types;
    }

    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
    ModalAnswers m_answers;
};

// A recording's number reads the same in every view: Show Properties (a value, an array's
// doubles, a stored result's parameters), Manage Properties and a level's parameters, each in
// its shortest exact form. Six fixed decimals would show a 25.6 us ramp as 26 us.
TEST_F(RecordingDialogsTest, EveryViewShowsANumberAsItIsStored) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {2.56e-5, "2.56e-05"},
        {0.0009765625, "0.0009765625"},
        {4e-5, "4e-05"},
        {0.25, "0.25"},
        {1.0, "1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {76e9, "76000000000"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const QString shown = QString::fromLatin1(c.shown);
        const ParameterMap values = {{"TRampUp", ConfigData::Double(c.value)},
                                     {"CalRe", ConfigData::DoubleArray({c.value})}};
        FilePropertyWidget properties("r.h5", "File-Info:", nullptr);
        properties.SetParameters(values);
        VisualizationProperties::ComputedData stored;
        stored.name = "RangeProfile";
        stored.parameters = {c.value};
        stored.parameterCount = 1;
        properties.SetExtensions({stored});
        const QStandardItemModel& rows = properties.ParameterModel();
        QStringList texts;
        for (int row = 1; row < rows.rowCount(); ++row) {
            texts << rows.item(row, 0)->text() + " | " + rows.item(row, 1)->text();
        }
        qlonglong bits = 0;
        std::memcpy(&bits, &c.value, 8);
        EXPECT_EQ(texts,
                  QStringList({"CalRe | [ " + QString::number(bits) + " ]",
                               "CalRe (as double) | [ " + shown + " ]", "TRampUp | " + shown}));
        const QStandardItem* parameters = properties.ExtensionModel().item(0)->child(1);
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->child(0)->text(), "0: " + shown);

        HdfParameterDialog manage("r.h5", values, &Window());
        manage.ParameterSelector().setCurrentText("TRampUp");
        EXPECT_EQ(manage.ValueBox().toPlainText(), shown);
        manage.ParameterSelector().setCurrentText("CalRe");
        manage.TypeSelector().setCurrentText("double_array");
        EXPECT_EQ(manage.ValueBox().toPlainText(), shown);
        HdfCompParameterDialog level("r.h5", values, &Window());
        EXPECT_EQ(level.Line("TRampUp")->text(), shown);
        EXPECT_EQ(level.Line("CalRe")->text(), shown);
    }
}

TEST_F(RecordingDialogsTest, FormsFollowTheStorageOfEachAttribute) {
    ConfigData longCount = ConfigData::IntArray({4, 5});
    longCount.count = 9;
    HdfParameterDialog dialog("r.h5",
                              {{"Arr", longCount},
                               {"Big", ConfigData::UInt64(5)},
                               {"Int", ConfigData::Int(-2)},
                               {"Text", ConfigData::Text("<b>t</b>")}},
                              &Window());
    EXPECT_EQ(dialog.windowTitle(), "Manage File Attributes");
    EXPECT_EQ(Types(dialog).size(), 13);
    dialog.ParameterSelector().setCurrentIndex(1);  // "Arr"
    EXPECT_EQ(Types(dialog), QStringList({"array32", "int_array", "uint_array", "float_array"}));
    EXPECT_EQ(dialog.TypeSelector().currentText(), "array32");
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "4;5");
    dialog.FormButtons().button(QDialogButtonBox::Save)->click();
    EXPECT_EQ(dialog.Message().text(), "Please select a valid type");
    dialog.ValueBox().setPlainText("typed but not saved");
    dialog.TypeSelector().setCurrentText("uint_array");
    EXPECT_EQ(Types(dialog), QStringList({"int_array", "uint_array", "float_array"}));
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "4;5");
    dialog.ParameterSelector().setCurrentIndex(3);  // "Int"
    EXPECT_EQ(Types(dialog), QStringList({"int", "uint", "float"}));
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "-2");
    dialog.TypeSelector().setCurrentText("uint");
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "4294967294");
    dialog.ParameterSelector().setCurrentIndex(2);  // "Big": its own type alone
    EXPECT_EQ(dialog.NameField().text(), "Big");
    EXPECT_EQ(Types(dialog), QStringList({"uint64"}));
    EXPECT_FALSE(dialog.TypeSelector().isEnabled());
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "5");
    dialog.ParameterSelector().setCurrentIndex(4);  // "Text"
    EXPECT_EQ(Types(dialog), QStringList({"string"}));
    EXPECT_FALSE(dialog.TypeSelector().isEnabled());
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "<b>t</b>");
    dialog.ParameterSelector().setCurrentIndex(1);  // back to "Arr": its form was chosen
    EXPECT_EQ(Types(dialog), QStringList({"int_array", "uint_array", "float_array"}));
    EXPECT_EQ(dialog.TypeSelector().currentText(), "uint_array");

    Enter(dialog, 0, "Int", "int", "1");
    EXPECT_EQ(dialog.Message().text(), "Parameter already exists. Please enter a new name.");
    EXPECT_EQ(dialog.NameField().text(), "Int");
}

TEST_F(RecordingDialogsTest, OkWritesEachChangedAttributeOnceWithItsLastValue) {
    m_fake->writerOpens = true;
    HdfParameterDialog dialog("/rec/r.h5",
                              {{"A", ConfigData::Int(1)}, {"Same", ConfigData::Int(4)}}, &Window());
    dialog.show();
    Enter(dialog, 1, "", "int", "2");
    EXPECT_EQ(dialog.Message().text(), "Parameter successfully updated.");
    Enter(dialog, 1, "", "int", "3");
    Enter(dialog, 0, "N", "string", "x");
    EXPECT_EQ(dialog.Message().text(), "Parameter successfully created.");
    Enter(dialog, 3, "", "string", "y");
    dialog.TypeSelector().setCurrentText("uint");  // a form alone changes nothing
    dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(GuiTest::SaveDone(dialog));
    EXPECT_EQ(Writes(),
              std::vector<std::string>({"ReplaceAttribute(A,1,3)", "WriteAttribute(N,y)"}));
    EXPECT_TRUE(m_fake->Called("GetFilePropertyWriter(/rec/r.h5)"));
    EXPECT_FALSE(dialog.isVisible());

    // A change the dialog has no earlier value for is not written.
    bool saved = false;
    Window().SetFileAttributes(
        "/rec/r.h5", FileIdentity{}, {{"B", {kInt, true, false}}}, {{"B", ConfigData::Int(1)}}, {},
        &Window(), [&](const Gui::EditResult& result) {
            saved = result.outcome == KorvantePublic::EditOutcome::kSaved && result.written.empty();
        });
    ASSERT_TRUE(GuiTest::WorkDone(Window()));
    EXPECT_TRUE(saved);
    EXPECT_EQ(Writes().size(), 2u);
}

// One OK is one edit: a refusal (the recording in use, or a write failed) saves none of it,
// keeps the dialog open with every change still to be written on screen (an empty form shows
// the first of them as typed, and the message names them) and says why, whole; a retry writes
// all of it again. German too.
TEST_F(RecordingDialogsTest, ARefusedEditSaysWhyAndARetryWritesItWhole) {
    HdfParameterDialog dialog("/rec/r.h5", {{"Gain", ConfigData::Int(1)}}, &Window());
    dialog.show();
    Enter(dialog, 0, "B", "string", "bench 4");
    Enter(dialog, 1, "", "uint", "3");  // "Gain"
    Enter(dialog, 0, "A", "int", "1");
    EXPECT_EQ(dialog.NameField().text(), "");  // the form is ready for the next parameter
    // The dialog keeps its size as the window manager may: the reason wraps inside it.
    dialog.setFixedSize(dialog.size());
    QLabel& message = dialog.Message();
    auto whole = [&] {
        QCoreApplication::processEvents();
        return message.isVisible() && message.width() >= message.minimumSizeHint().width() &&
               message.height() >= message.heightForWidth(message.width());
    };
    dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();  // the recording is in use
    ASSERT_TRUE(GuiTest::SaveDone(dialog));
    EXPECT_EQ(message.text(),
              "Writing the attributes failed: Recording is open and cannot be changed.\n"
              "Still to be written: A, B, Gain");
    EXPECT_TRUE(whole());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.ParameterSelector().currentText(), "A");
    EXPECT_EQ(dialog.NameField().text(), "A");
    EXPECT_EQ(dialog.TypeSelector().currentText(), "int");
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "1");
    dialog.ParameterSelector().setCurrentText("Gain");
    EXPECT_EQ(dialog.TypeSelector().currentText(), "uint");
    EXPECT_EQ(dialog.ValueBox().toPlainText(), "3");
    // A form that shows something stays as it is.
    m_fake->writerOpens = true;
    m_fake->failingAttributes = {"B"};
    GuiTest::SwitchLanguage(Window(), "de");
    dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(GuiTest::SaveDone(dialog));
    EXPECT_EQ(message.text(), QString::fromUtf8("Schreiben der Attribute fehlgeschlagen: Die "
                                                "Parameter konnten nicht geschrieben werden.\n"
                                                "Noch zu schreiben: A, B, Gain"));
    EXPECT_TRUE(whole());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.ParameterSelector().currentText(), "Gain");
    GuiTest::SwitchLanguage(Window(), "en");
    m_fake->failingAttributes.clear();
    dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(GuiTest::SaveDone(dialog));
    EXPECT_FALSE(dialog.isVisible());
    // The write that failed ended the first attempt; the retry wrote all of it.
    EXPECT_EQ(Writes(),
              std::vector<std::string>({"WriteAttribute(A,1)", "WriteAttribute(B,bench 4)",
                                        "WriteAttribute(A,1)", "WriteAttribute(B,bench 4)",
                                        "ReplaceAttribute(Gain,1,3)"}));
    EXPECT_EQ(m_fake->Count("Commit"), 2);
    EXPECT_TRUE(m_fake->Called("Commit(failed)"));
    EXPECT_EQ(m_fake->calls.back(), "Commit");
}

// A save written but not confirmed as saved is said in the system's words, not as a failure: the
// dialog offers nothing to write again, only Close, the attribute dialog and a level's alike.
// Each edit is bound to the file its dialog read: the attributes to that file as read, a level's
// parameters to that file.
TEST_F(RecordingDialogsTest, ASaveNotConfirmedIsSaidAndNotOfferedAgain) {
    const Reason unconfirmed = Reason::Of<ReasonId::kNotConfirmedBecause>(
        Reason::Of<ReasonId::kCutNotSynced>("r.h5-journal", "Input/output error"));
    const QString said = QString::fromUtf8(
        "The edit could not be confirmed as saved: r.h5-journal could not be synced once it was "
        "cut (Input/output error): the edit is in the recording, but a power cut may still undo "
        "it; the next open settles it.");
    m_fake->writerOpens = true;
    m_fake->writerUnconfirmed = unconfirmed;
    HdfParameterDialog dialog("/rec/r.h5", {{"Gain", ConfigData::Int(1)}}, &Window());
    dialog.show();
    Enter(dialog, 0, "Note", "string", "kept");
    dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(GuiTest::SaveDone(dialog));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Message().text(), said);
    EXPECT_EQ(dialog.DialogButtons().button(QDialogButtonBox::Ok), nullptr);
    EXPECT_FALSE(dialog.ParameterSelector().isEnabled());
    EXPECT_EQ(Writes(), std::vector<std::string>({"WriteAttribute(Note,kept)"}));
    EXPECT_TRUE(m_fake->Called("Bind(as read)"));
    EXPECT_EQ(m_fake->Count("Commit"), 1);
    ASSERT_NE(dialog.DialogButtons().button(QDialogButtonBox::Close), nullptr);
    dialog.DialogButtons().button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(dialog.isVisible());

    m_fake->fileParamUnconfirmed = unconfirmed;
    HdfCompParameterDialog level("/rec/r.h5", {{"fs", ConfigData::Double(1e6)}}, &Window());
    level.show();
    level.Line("fs")->setText("2e6");
    level.Buttons().button(QDialogButtonBox::Save)->click();
    ASSERT_TRUE(GuiTest::SaveDone(level));
    EXPECT_TRUE(level.isVisible());
    EXPECT_EQ(level.Message().text(), said);
    EXPECT_EQ(level.Buttons().button(QDialogButtonBox::Save), nullptr);
    EXPECT_FALSE(level.Line("fs")->isEnabled());
    EXPECT_EQ(m_fake->writtenFileParams.at("fs").doubleValue, 2e6);
    EXPECT_TRUE(m_fake->fileParamsBound);
    ASSERT_NE(level.Buttons().button(QDialogButtonBox::Close), nullptr);
    level.Buttons().button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(level.isVisible());
}

// Many changes still to be written are named in a line or two: the first few, each name cut.
TEST_F(RecordingDialogsTest, ARefusedEditNamesAFewOfItsChanges) {
    HdfParameterDialog dialog("/rec/r.h5", {}, &Window());
    const std::string longName(300, 'n');
    for (const std::string& name :
         {std::string("a"), std::string("b"), std::string("c"), std::string("d"), longName,
          std::string("p"), std::string("q")}) {
        Enter(dialog, 0, QString::fromStdString(name), "int", "1");
    }
    dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(GuiTest::SaveDone(dialog));
    EXPECT_EQ(dialog.Message().text(),
              "Writing the attributes failed: Recording is open and cannot be changed.\n"
              "Still to be written: a, b, c, d, " +
                  QString(40, 'n') + QChar(0x2026) + ", " + QChar(0x2026));
}

// Every refusal of an edit the window can show reads in German: the writer's own texts, and
// those with a reason after their colon, each part worded in its place (a reason of an open with
// its figures in the language's number format, the journal's words) and the system's words as
// they are. In English each reads as the server says it.
TEST_F(RecordingDialogsTest, EveryRefusalOfAnEditReadsInGerman) {
    using Id = ReasonId;
    const auto opened = [](const Reason& why) {
        return Reason::Of<Id::kEditNotOpenedBecause>(why);
    };
    const auto written = [](const Reason& why) { return Reason::Of<Id::kWriteFailedBecause>(why); };
    const auto checked = [](const Reason& why) { return Reason::Of<Id::kNotCheckedBecause>(why); };
    const auto refused = [](const Reason& why) {
        return Reason::Of<Id::kServerRefusesBecause>(why);
    };
    Reason::Size end;
    Reason::Size said;
    ServerReasonText::Sizes(1500000, 2700000, end, said);
    const std::pair<Reason, const char*> cases[] = {
        {Reason::Of<Id::kRecordingOpen>(),
         "Die Aufnahme ist geöffnet und kann nicht geändert werden."},
        {Reason::Of<Id::kLockedElsewhere>(),
         "Die Aufnahme kann nicht geändert werden: ein anderes Programm hält eine Sperre auf sie."},
        {opened(Reason::Of<Id::kLocked>()),
         "Die Datei konnte nicht geöffnet werden: ein anderes Programm hält eine Sperre auf sie."},
        {opened(Reason::Of<Id::kForeignLink>("/tmp/share/cal.h5", "nobody", "/tmp")),
         "Die Datei konnte nicht geöffnet werden: /tmp/share/cal.h5 ist ein Link des Benutzers "
         "nobody, erreicht über /tmp, einen Ordner, den andere Benutzer als der des Servers ändern "
         "dürfen; ab einem solchen Ordner folgt der Server nur Links seines eigenen Benutzers oder "
         "von root."},
        {written(Reason::Of<Id::kInTheWay>("cal.h5-journal")),
         "Die Parameter konnten nicht geschrieben werden: cal.h5-journal steht im Weg."},
        {written(Reason::Of<Id::kSystemWords>("No space left on device")),
         "Die Parameter konnten nicht geschrieben werden: No space left on device."},
        {written(Reason::Of<Id::kNoJournalPlace>()),
         "Die Parameter konnten nicht geschrieben werden: neben ihr kann kein Journal angelegt "
         "werden."},
        {checked(Reason::Of<Id::kReadFailed>("Input/output error")),
         "Die geänderte Aufnahme konnte nicht geprüft werden: ein Lesen aus ihr ist "
         "fehlgeschlagen (Input/output error)."},
        {checked(Reason::Of<Id::kOverBudget>(512)),
         "Die geänderte Aufnahme konnte nicht geprüft werden: die jetzt geöffneten Aufnahmen "
         "belegen die ganzen 512 MiB für geprüfte Aufnahmen; bitte erneut versuchen, sobald eine "
         "davon geschlossen ist."},
        {checked(Reason::Of<Id::kShortOfMemory>()),
         "Die geänderte Aufnahme konnte nicht geprüft werden: dem Programm fehlten Speicher oder "
         "Dateideskriptoren für sie; bitte später erneut versuchen."},
        // What the walk found, in German throughout: each part a reason of its own.
        {refused(Reason::Of<Id::kHoldsStructure>(Reason::Of<Id::kWalkHeapHeaderUnknown>())),
         "Die Aufnahme wäre eine, die der Server ablehnt: sie enthält einen Heap-Kopf, den kein "
         "Schreiber schreibt."},
        {opened(Reason::Of<Id::kHoldsStructure>(Reason::Of<Id::kWalkAttributeNamed>(
             "Gain",
             Reason::Of<Id::kWalkAttributeDatatype>(Reason::Of<Id::kTypeEnumerationSize>())))),
         "Die Datei konnte nicht geöffnet werden: sie enthält ein Attribut „Gain“ mit einem "
         "Datentyp, der eine Aufzählung hat, deren Größe nicht die ihres Basistyps ist."},
        {opened(Reason::Of<Id::kDatasetHolds>(
             "Chn1",
             Reason::Of<Id::kWalkReachedTwice>(Reason::Of<Id::kWalkObjectHeader>(), "4096"))),
         "Die Datei konnte nicht geöffnet werden: ihr Datensatz Chn1 enthält einen Objektkopf bei "
         "Adresse 4096, die der Durchlauf zweimal erreicht."},
        {opened(Reason::Of<Id::kChannelFlags>("Chn1",
                                              Reason::Of<Id::kElementReservedFlags>("int16"))),
         "Die Datei konnte nicht geöffnet werden: Chn1 enthält int16 mit gesetzten reservierten "
         "Flag-Bits; eine Aufnahme hält ihre Kanäle als einfaches int16, ohne gesetzte Flag-Bits."},
        {refused(Reason::Of<Id::kStructureBytesBound>(ServerReasonText::Bound(256u << 20))),
         "Die Aufnahme wäre eine, die der Server ablehnt: ihre Strukturen brauchen mehr Platz, "
         "als die einer Aufnahme dürfen: 256 MiB."},
        {opened(Reason::Of<Id::kCutShort>(end, said)),
         "Die Datei konnte nicht geöffnet werden: sie endet bei 1,5 MB, wo ihr Superblock 2,7 MB "
         "angibt."},
        {opened(Reason::Of<Id::kNotHdf5>()),
         "Die Datei konnte nicht geöffnet werden: sie ist keine HDF5-Datei."},
        {opened(Reason::Of<Id::kHeaderBlockBound>(ServerReasonText::Bound(1u << 20))),
         "Die Datei konnte nicht geöffnet werden: sie enthält einen Block eines Objektkopfs, der "
         "größer ist, als eine Aufnahme haben darf: 1 MiB."},
        {opened(Reason::Of<Id::kVariableText>("Korvante_Version")),
         "Die Datei konnte nicht geöffnet werden: Korvante_Version ist Text variabler Länge; eine "
         "Aufnahme hält ihn als Array von 1-Byte-Ganzzahlen, eine je Zeichen."},
        // What a recording holds where the file holds something else.
        {opened(Reason::Of<Id::kVersionText>("Korvante_Version", "abc", "3.0.0")),
         "Die Datei konnte nicht geöffnet werden: Korvante_Version enthält \"abc\"; eine Aufnahme "
         "hält den Versionstext \"3.0.0\"."},
        {opened(Reason::Of<Id::kGeometryValue>("Korvante_N", -16)),
         "Die Datei konnte nicht geöffnet werden: Korvante_N enthält -16; eine Aufnahme hält es "
         "als Array aus einem int32 von mindestens 1."},
        {opened(Reason::Of<Id::kChannelMissing>("Chn4")),
         "Die Datei konnte nicht geöffnet werden: sie enthält kein Chn4; eine Aufnahme hält einen "
         "Datensatz für jeden ihrer NrChn Kanäle."},
        {opened(Reason::Of<Id::kNotInRows>("Chn1")),
         "Die Datei konnte nicht geöffnet werden: Chn1 ist nicht in Chunks ganzer Zeilen "
         "gespeichert."},
        {Reason::Of<Id::kHeaderBound>(65472),
         "Die Aufnahme enthielte einen größeren Attributwert, als ihr Header aufnehmen "
         "kann: 65472 Byte."},
        {Reason::Of<Id::kFreeSpaceUnchecked>(),
         "Die Änderung braucht die Freispeicherverwaltung der Aufnahme, die dieses Programm nicht "
         "prüft (das neueste HDF5-Format führt sie bei vielen Attributen): Werte lassen sich an "
         "Ort und Stelle ändern, Attribute aber nicht hinzufügen, entfernen oder in der Größe "
         "ändern."},
        {Reason::Of<Id::kCannotLock>(),
         "Die Aufnahme kann nicht geändert werden: ihr Dateisystem kann keine Dateien sperren."},
        {written(Reason::Of<Id::kChanged>()),
         "Die Parameter konnten nicht geschrieben werden: die Aufnahme wurde geändert, während "
         "sie bearbeitet wurde; bitte erneut versuchen."},
        {written(Reason::Of<Id::kHardLinked>()),
         "Die Parameter konnten nicht geschrieben werden: die Aufnahme hat mehr als einen Namen "
         "(einen harten Link), und nur eine Aufnahme mit einem Namen wird bearbeitet."},
        {written(Reason::Of<Id::kNotLockedToSave>()),
         "Die Parameter konnten nicht geschrieben werden: das Speichern hält die Sperre der "
         "Aufnahme nicht."},
        {opened(Reason::Of<Id::kOthersJournalSticky>("cal.h5-journal", "nobody")),
         "Die Datei konnte nicht geöffnet werden: cal.h5-journal steht im Weg: es gehört dem "
         "Benutzer nobody, nicht dem Besitzer der Aufnahme, und in diesem Ordner mit Sticky-Bit "
         "darf nur dieser Benutzer es entfernen."},
        {opened(Reason::Of<Id::kJournalUnreadable>("cal.h5-journal", "Permission denied")),
         "Die Datei konnte nicht geöffnet werden: cal.h5-journal konnte nicht gelesen werden: "
         "Permission denied."},
        {written(Reason::Of<Id::kNotKeptSticky>("cal.h5-journal", "nobody")),
         "Die Parameter konnten nicht geschrieben werden: cal.h5-journal konnte nicht angelegt "
         "werden: es gehörte dem Benutzer nobody, und in diesem Ordner mit Sticky-Bit zählt nur "
         "ein Journal des Besitzers der Aufnahme."},
    };
    GuiTest::SwitchLanguage(Window(), "de");
    for (const auto& [reason, german] : cases) {
        EXPECT_EQ(WindowReasonText::Words(reason), QString::fromUtf8(german))
            << ServerReasonText::Fill(reason);
    }
    GuiTest::SwitchLanguage(Window(), "en");
    for (const auto& [reason, german] : cases) {
        EXPECT_EQ(WindowReasonText::Words(reason).toStdString(), ServerReasonText::Fill(reason));
    }
}

// Each level's slot opens its parameters; Save hands on only the lines the user changed, each as
// typed, bound to the file the read opened, and a line typed to read as its value again is no
// change. A long array's text runs far past a line edit's default 32,767 characters: changed at
// its end, it keeps every other value.
TEST_F(RecordingDialogsTest, LevelSlotsOpenTheParametersOfTheirLevelAndSaveWhatChanged) {
    m_fake->fileParamsReadable = true;
    // No file is at the path: only the read can tell which it opened.
    m_fake->fileParamsRead.file.inode = 4711;
    m_fake->fileParamsRead.file.born = true;
    m_fake->fileParamsRead.file.birth = 99;
    std::vector<double> longValues(9000);
    for (size_t i = 0; i < longValues.size(); ++i) {
        longValues[i] = static_cast<double>(i) / 3.0;
    }
    m_fake->fileParams = {{"Gain", ConfigData::Double(3e-7)},
                          {"Cal", ConfigData::DoubleArray({1.0 / 3.0, 2.56e-5})},
                          {"Count", ConfigData::Int(-4)},
                          {"Long", ConfigData::DoubleArray(longValues)}};
    Gui& gui = Window();
    const std::pair<const char*, void (Gui::*)(std::string)> levels[] = {
        {"RP", &Gui::ManageFilePropertiesRP},
        {"RD", &Gui::ManageFilePropertiesRD},
        {"DL", &Gui::ManageFilePropertiesDL},
        {"TT", &Gui::ManageFilePropertiesTT}};
    for (const auto& [level, slot] : levels) {
        SCOPED_TRACE(level);
        QStringList shown;
        m_answers.Then([&](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
            EXPECT_EQ(dialog.windowTitle(), "Manage Computation Parameters");
            EXPECT_TRUE(dialog.Notes().isHidden());
            for (const char* name : {"Cal", "Count", "Gain"}) {
                shown << dialog.Line(name)->text();
            }
            dialog.Buttons().button(QDialogButtonBox::Save)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
        });
        (gui.*slot)("/rec/r.h5");
        ASSERT_TRUE(GuiTest::WorkDone(gui));
        EXPECT_TRUE(m_fake->Called(std::string("GetFileParams") + level + "(/rec/r.h5)"));
        EXPECT_EQ(m_fake->calls.back(), "SetFileParam(/rec/r.h5,0)");
        EXPECT_EQ(shown, QStringList({"0.3333333333333333;2.56e-05", "-4", "3e-07"}));
    }
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("Gain")->setText("3.0e-7");  // the same value
        dialog.Line("Count")->setText("-5");
        dialog.Line("Long")->setText(dialog.Line("Long")->text() + ";7");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    gui.ManageFilePropertiesTT("/rec/r.h5");
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    EXPECT_TRUE(m_answers.Done());
    EXPECT_EQ(m_fake->calls.back(), "SetFileParam(/rec/r.h5,2)");
    EXPECT_EQ(m_fake->fileParamsBoundTo.inode, 4711u);
    EXPECT_TRUE(m_fake->fileParamsBoundTo.born);
    EXPECT_EQ(m_fake->fileParamsBoundTo.birth, 99);
    EXPECT_EQ(m_fake->writtenFileParams.at("Count").intValue, -5);
    longValues.push_back(7.0);
    EXPECT_EQ(m_fake->writtenFileParams.at("Long").GetDoubles(), longValues);
    // A recording that cannot be read opens no dialog: a message says why.
    m_fake->fileParamsReadable = false;
    QString said;
    m_answers.Press(QMessageBox::Ok, &said);
    gui.ManageFilePropertiesRP("/rec/r.h5");
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    EXPECT_EQ(m_fake->calls.back(), "GetFileParamsRP(/rec/r.h5)");
    EXPECT_EQ(said, "File /rec/r.h5 couldn't be opened.");
}

// A level's Save that is refused keeps the dialog open with every line as typed, says why and
// names what is still to be written, in the window's language; a retry saves the same changes.
// The reason is read whole also where the level's lines take all the height the dialog may have
// (the tracker's 22): the lines scroll.
TEST_F(RecordingDialogsTest, ARefusedLevelSaveKeepsTheDialogAndSaysWhy) {
    m_fake->fileParamsReadable = true;
    m_fake->fileParams = {{"Count", ConfigData::Int(-4)}, {"Gain", ConfigData::Double(0.5)}};
    for (int i = 0; i < 20; ++i) {
        m_fake->fileParams.emplace("Track_" + std::to_string(i), ConfigData::Int(i));
    }
    m_fake->fileParamRefusal = Reason::Of<ReasonId::kHeldByReplay>();
    Gui& gui = Window();
    QStringList said;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("Gain")->setText("0.75");
        dialog.Line("Count")->setText("3");
        QAbstractButton& save = *dialog.Buttons().button(QDialogButtonBox::Save);
        save.click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        said << dialog.Message().text();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Line("Gain")->text(), "0.75");
        EXPECT_EQ(dialog.Line("Count")->text(), "3");
        // The reason wraps inside the dialog, whole.
        QCoreApplication::processEvents();
        QLabel& message = dialog.Message();
        EXPECT_TRUE(message.isVisible());
        EXPECT_LE(dialog.height(), 400);
        EXPECT_GE(message.height(), message.heightForWidth(message.width()));
        EXPECT_GE(message.width(), message.minimumSizeHint().width());
        // The German window reads numbers as a German writes them.
        GuiTest::SwitchLanguage(gui, "de");
        dialog.Line("Gain")->setText(QString::fromUtf8("0,75"));
        save.click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        said << dialog.Message().text();
        GuiTest::SwitchLanguage(gui, "en");
        dialog.Line("Gain")->setText("0.75");
        m_fake->fileParamRefusal = Reason{};
        save.click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        EXPECT_FALSE(dialog.isVisible());
    });
    gui.ManageFilePropertiesDL("/rec/r.h5");
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    EXPECT_TRUE(m_answers.Done());
    EXPECT_EQ(said,
              QStringList({"Saving the parameters failed: Recording is open and cannot be changed: "
                           "a client's replay holds it.\nStill to be written: Count, Gain",
                           QString::fromUtf8("Speichern der Parameter fehlgeschlagen: Die Aufnahme "
                                             "ist geöffnet und kann nicht geändert werden: die "
                                             "Wiedergabe eines Clients hält sie.\nNoch zu "
                                             "schreiben: Count, Gain")}));
    EXPECT_EQ(m_fake->Count("SetFileParam(/rec/r.h5,2)"), 3);
    EXPECT_EQ(m_fake->writtenFileParams.at("Gain").doubleValue, 0.75);
    EXPECT_EQ(m_fake->writtenFileParams.at("Count").intValue, 3);
}

// A parameter stored in a form the level does not take is named below the lines with what it
// holds and what replays take instead (in the words of the replay's Server Log line, in the
// window's language), also in its line's tool tip. A Save leaves it unless its line was typed
// in, even to the value shown.
TEST_F(RecordingDialogsTest, ALevelDialogNamesWhatItCannotTakeAndSavesItOnlyWhenTyped) {
    using Id = ReasonId;
    const ParameterNote scalar = HdfParameterNotes::Scalar("Thres_Mult", "3", false, "2");
    const ParameterNote other = HdfParameterNotes::StoredOtherwise(
        "Np", "", Reason::Of<Id::kHeldDouble>(), Reason::Of<Id::kExpectedInt>(), "");
    const ParameterNote dimensions = HdfParameterNotes::StoredOtherwise(
        "Ang_NFFT", "", Reason::Of<Id::kHeldDimensions>(2), Reason::Of<Id::kExpectedInt>(), "512");
    const ParameterNote whole = HdfParameterNotes::WholeNumbers("CalIm", "1", "5e-324");
    m_fake->fileParamsReadable = true;
    m_fake->fileParams = {{"Thres_Mult", ConfigData::Double(2.0)},
                          {"Np", ConfigData::Int(0)},
                          {"Ang_NFFT", ConfigData::Int(512)},
                          {"CalIm", ConfigData::DoubleArray({0.0})}};
    m_fake->fileParamNotes = {scalar, other, dimensions, whole};
    const char* const english[] = {
        "Thres_Mult (stored: 3) is a scalar, not the 1-element array a recording holds; the "
        "default 2 is used.",
        "Np is a double, where a recording holds one 32-bit integer; it counts as absent.",
        "Ang_NFFT is an array of 2 dimensions, where a recording holds one 32-bit integer; the "
        "default 512 is used.",
        "CalIm holds 64-bit integers that look like whole numbers (1); a recording takes them as "
        "the bits of doubles, 1 as 5e-324.",
        "Save replaces such a value only where you change its line."};
    // The window's English is the server's.
    for (size_t i = 0; i < m_fake->fileParamNotes.size(); ++i) {
        EXPECT_EQ(ServerReasonText::Fill(m_fake->fileParamNotes[i].words), english[i]);
    }
    Gui& gui = Window();
    QString shown;
    QString tip;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        shown = dialog.Notes().text();
        tip = dialog.Line("Thres_Mult")->toolTip();
        EXPECT_EQ(dialog.Line("Thres_Mult")->text(), "2");
        EXPECT_TRUE(dialog.Line("Gain") == nullptr);
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    gui.ManageFilePropertiesDL("/rec/r.h5");
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    EXPECT_EQ(shown, QStringList({english[0], english[1], english[2], english[3], english[4]})
                         .join('\n'));
    // The tool tip says the note, then what the level takes.
    EXPECT_EQ(tip, QString::fromLatin1(english[0]) + "\nThres_Mult must be a finite number");
    EXPECT_EQ(m_fake->calls.back(), "SetFileParam(/rec/r.h5,0)");

    GuiTest::SwitchLanguage(gui, "de");
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        shown = dialog.Notes().text();
        // Typed over with the value shown, as a user's keys do.
        dialog.Line("Thres_Mult")->selectAll();
        dialog.Line("Thres_Mult")->insert("2");
        EXPECT_TRUE(dialog.Line("Thres_Mult")->isModified());
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    gui.ManageFilePropertiesDL("/rec/r.h5");
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    GuiTest::SwitchLanguage(gui, "en");
    EXPECT_EQ(shown, QString::fromUtf8(
                         "Thres_Mult (gespeichert: 3) ist ein Skalar, nicht das Array aus einem "
                         "Element, das eine Aufnahme enthält; der Vorgabewert 2 wird verwendet.\n"
                         "Np ist ein Double, wo eine Aufnahme eine 32-Bit-Ganzzahl enthält; er "
                         "gilt als nicht vorhanden.\n"
                         "Ang_NFFT ist ein Array mit 2 Dimensionen, wo eine Aufnahme eine "
                         "32-Bit-Ganzzahl enthält; der Vorgabewert 512 wird verwendet.\n"
                         "CalIm enthält 64-Bit-Ganzzahlen, die wie ganze Zahlen aussehen (1); eine "
                         "Aufnahme nimmt sie als die Bits von Doubles, 1 als 5e-324.\n"
                         "Speichern ersetzt einen solchen Wert nur, wo Sie seine Zeile ändern."));
    EXPECT_EQ(m_fake->Count("SetFileParam(/rec/r.h5,1)"), 1);
    EXPECT_EQ(m_fake->writtenFileParams.at("Thres_Mult").doubleValue, 2.0);
}

TEST_F(RecordingDialogsTest, ContentsAndVersionComeFromTheCore) {
    Gui& gui = Window();
    m_fake->fileData["/rec/a.h5"] = {VisualizationData::kRawData,
                                     VisualizationData::kTargetTracker};
    m_fake->fileVersionCurrent = {{"/rec/a.h5", true}, {"/rec/old.h5", false}};
    std::vector<VisualizationData::DataType> kinds;
    EXPECT_TRUE(gui.GetAvailableFileData("/rec/a.h5", kinds));
    EXPECT_EQ(kinds, m_fake->fileData["/rec/a.h5"]);
    EXPECT_FALSE(gui.GetAvailableFileData("/rec/none.h5", kinds));
    EXPECT_FALSE(gui.UpdateFileVersion("/rec/a.h5"));
    EXPECT_TRUE(gui.UpdateFileVersion("/rec/old.h5"));
    EXPECT_FALSE(gui.UpdateFileVersion("/rec/none.h5"));
    m_fake->openRecordings = {"/rec/a.h5"};
    EXPECT_TRUE(gui.IsRecordingInUse("/rec/a.h5"));
    EXPECT_FALSE(gui.IsRecordingInUse("/rec/old.h5"));
    gui.SetFilePropertiesOpen("/rec/old.h5");
    EXPECT_TRUE(gui.IsRecordingInUse("/rec/old.h5"));
}

// The program's core, telling the file each level's Save was bound to, and playing what another
// program does right before the Range Profile's parameters are read.
class BindingWatchCore : public KorvanteBase {
public:
    using KorvanteBase::KorvanteBase;

    bool GetFileParamsRP(const std::string& name, ParameterMap& params,
                         std::vector<ParameterNote>* notes,
                         KorvantePublic::LevelRead* read) override {
        if (beforeRead) {
            beforeRead();
        }
        return KorvanteBase::GetFileParamsRP(name, params, notes, read);
    }
    KorvantePublic::EditOutcome SetFileParam(const std::string& name, const ParameterMap& params,
                                             Reason* refusal, const FileIdentity* read) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bound = read != nullptr ? *read : FileIdentity{};
        }
        return KorvanteBase::SetFileParam(name, params, refusal, read);
    }
    FileIdentity Bound() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bound;
    }

    std::function<void()> beforeRead;  // set while no read runs

private:
    std::mutex m_mutex;
    FileIdentity m_bound;  // guarded by m_mutex
};

// The file at `path` as an open of it identifies it (with its birth time, where kept).
FileIdentity OpenedIdentity(const std::string& path) {
    FileIdentity identity;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0) << path;
    if (descriptor >= 0) {
        EXPECT_TRUE(FileIdentity::Of(descriptor, identity));
        ::close(descriptor);
    }
    return identity;
}

// The dialogs on the real core. A replace the header cannot take (CalRe of 4 values given 9,000
// in its double form) is refused whole and says why, in the dialog and the Server Log, CalRe as
// it was, also after Cancel; a retry with valid values is saved. A level's Save of 9,000 values
// is refused whole too, and its log line says why.
class RecordingDialogsOnTheCore : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier* notifier) {
            auto core = std::make_shared<BindingWatchCore>(notifier);
            m_core = core.get();
            m_coreRecordings = &core->GetObserver().GetHdfManager();
            return std::shared_ptr<KorvantePublic::Base>(core);
        });
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create(kFile, 1, 8, 1,
                                  {{"CalRe", ConfigData::DoubleArray({0.5, 1, 2, 4})}}, false, {},
                                  true, true));
    }
    void TearDown() override {
        m_window.reset();
        RecordingFolder::TearDown();
    }

    // Whether the window's refresh shows a line the core logs now: the window keeps answering.
    bool Answers(const std::string& line) {
        m_window->Notifier().AddLogMessage(line);
        return GuiTest::WaitFor([&] {
            return m_window->LogPanel().View().toPlainText().contains(QString::fromStdString(line));
        });
    }

    std::vector<double> CalRe() {
        HdfPropertyReader reader(true, kFile, Manager());
        return reader.attributes["CalRe"].GetDoubles();
    }
    // How often the Server Log says this.
    int Logged(const std::string& line) {
        m_window->UpdateView();
        return m_window->LogPanel().View().toPlainText().count(QString::fromStdString(line));
    }

    static constexpr const char* kFile = "cal.h5";
    const std::string m_tooLarge =
        "The recording would hold an attribute value larger than its header can take: 65472 "
        "bytes.";
    HdfManager* m_coreRecordings = nullptr;  // of the window's core
    BindingWatchCore* m_core = nullptr;      // the window's
    std::unique_ptr<Gui> m_window;
    ModalAnswers m_answers;
};

TEST_F(RecordingDialogsOnTheCore, ARefusedReplaceLeavesCalReAndARetryIsSaved) {
    const std::string before = ReadFile(kFile);
    QString said;
    bool stayed = false;
    auto enter = [&](const QString& values) {
        m_answers.Then([&, values](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
            dialog.ParameterSelector().setCurrentText("CalRe");
            dialog.TypeSelector().setCurrentText("double_array");
            dialog.ValueBox().setPlainText(values);
            dialog.FormButtons().button(QDialogButtonBox::Save)->click();
            dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
            said = dialog.Message().text();
            stayed = dialog.isVisible();
            dialog.DialogButtons().button(QDialogButtonBox::Cancel)->click();
        });
        m_window->ManageFileProperties(kFile);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(m_answers.Done());
    };
    QStringList many;
    for (int i = 0; i < 9000; ++i) {
        many << "1";
    }
    enter(many.join(';'));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(said.toStdString(),
              "Writing the attributes failed: " + m_tooLarge + "\nStill to be written: CalRe");
    EXPECT_EQ(Logged(std::string(kFile) + ": " + m_tooLarge), 1);
    EXPECT_TRUE(ReadFile(kFile) == before);
    // The window says it in its language; the Server Log in the server's.
    GuiTest::SwitchLanguage(*m_window, "de");
    enter(many.join(';'));
    EXPECT_EQ(said, QString::fromUtf8("Schreiben der Attribute fehlgeschlagen: Die Aufnahme "
                                      "enthielte einen größeren Attributwert, als ihr Header "
                                      "aufnehmen kann: 65472 Byte.\nNoch zu schreiben: CalRe"));
    EXPECT_EQ(Logged(std::string(kFile) + ": " + m_tooLarge), 2);
    GuiTest::SwitchLanguage(*m_window, "en");

    enter("1;2;3;4;5;6");
    EXPECT_FALSE(stayed);
    EXPECT_EQ(CalRe(), std::vector<double>({1, 2, 3, 4, 5, 6}));

    const std::string saved = ReadFile(kFile);
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("CalRe")->setText(many.join(';'));
        dialog.Line("fs")->setText("2e6");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        said = dialog.Message().text();
        stayed = dialog.isVisible();
        dialog.Buttons().button(QDialogButtonBox::Cancel)->click();
    });
    m_window->ManageFilePropertiesRP(kFile);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_answers.Done());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(said.toStdString(),
              "Saving the parameters failed: " + m_tooLarge + "\nStill to be written: CalRe, fs");
    EXPECT_EQ(Logged(std::string(kFile) + ": " + m_tooLarge), 3);
    EXPECT_TRUE(ReadFile(kFile) == saved);
}

// A value a field cannot take is refused, naming the field and what it takes, in the window's
// language: the dialog stays open with what was typed and the recording is not written. Every
// kind of field: a level's integer, double and double-array lines, and the attribute dialog's
// forms, also where OK is pressed with the value still in the form. A text field takes any text,
// as typed.
TEST_F(RecordingDialogsOnTheCore, AValueAFieldCannotTakeIsRefusedAndNothingIsWritten) {
    const std::string file = "sort.h5";
    {
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create(
            file, 1, 8, 1,
            {{"DL_SortAsc", ConfigData::Int(1)}, {"CalRe", ConfigData::DoubleArray({0.5})}}, false,
            {}, true, true));
    }
    const std::string before = ReadFile(file);
    const struct {
        void (Gui::*slot)(std::string);
        const char* name;
        const char* typed;
        const char* english;
        const char* german;
    } lines[] = {
        {&Gui::ManageFilePropertiesDL, "DL_SortAsc", "3.3",
         "DL_SortAsc takes a whole number from -2147483648 to 2147483647, written as -1,234 or 5: "
         "\"3.3\" is not such a value.",
         "DL_SortAsc erwartet eine ganze Zahl von -2147483648 bis 2147483647, geschrieben wie "
         "-1.234 oder 5: „3.3“ ist kein solcher Wert."},
        {&Gui::ManageFilePropertiesDL, "DL_NumDetections", " ",
         "DL_NumDetections takes a whole number from -2147483648 to 2147483647, written as -1,234 "
         "or 5: the field is empty.",
         "DL_NumDetections erwartet eine ganze Zahl von -2147483648 bis 2147483647, geschrieben "
         "wie -1.234 oder 5: das Feld ist leer."},
        {&Gui::ManageFilePropertiesDL, "Thres_Old", "nan",
         "Thres_Old takes a finite decimal number from -1.7976931348623157e+308 to "
         "1.7976931348623157e+308, written as -1,234.5 or 2.5e-3: \"nan\" is not such a value.",
         "Thres_Old erwartet eine endliche Dezimalzahl von -1,7976931348623157e+308 bis "
         "1,7976931348623157e+308, geschrieben wie -1.234,5 oder 2,5e-3: „nan“ ist kein solcher "
         "Wert."},
        {&Gui::ManageFilePropertiesRP, "CalRe", "1; 2x",
         "CalRe takes values separated by \";\", each a finite decimal number from "
         "-1.7976931348623157e+308 to 1.7976931348623157e+308, written as -1,234.5 or 2.5e-3: "
         "\"2x\" is not such a value.",
         "CalRe erwartet durch „;“ getrennte Werte, jeder eine endliche Dezimalzahl von "
         "-1,7976931348623157e+308 bis 1,7976931348623157e+308, geschrieben wie -1.234,5 oder "
         "2,5e-3: „2x“ ist kein solcher Wert."},
        // Hexadecimal, infinite and numbers that would read as 0 are no decimal numbers of a
        // double's range.
        {&Gui::ManageFilePropertiesRP, "fStrt", "0x10",
         "fStrt takes a finite decimal number from -1.7976931348623157e+308 to "
         "1.7976931348623157e+308, written as -1,234.5 or 2.5e-3: \"0x10\" is not such a value.",
         "fStrt erwartet eine endliche Dezimalzahl von -1,7976931348623157e+308 bis "
         "1,7976931348623157e+308, geschrieben wie -1.234,5 oder 2,5e-3: „0x10“ ist kein solcher "
         "Wert."},
        {&Gui::ManageFilePropertiesDL, "Thres_Mult", "1e-400",
         "Thres_Mult takes a finite decimal number from -1.7976931348623157e+308 to "
         "1.7976931348623157e+308, written as -1,234.5 or 2.5e-3: \"1e-400\" is not such a "
         "value.",
         "Thres_Mult erwartet eine endliche Dezimalzahl von -1,7976931348623157e+308 bis "
         "1,7976931348623157e+308, geschrieben wie -1.234,5 oder 2,5e-3: „1e-400“ ist kein "
         "solcher Wert."},
        {&Gui::ManageFilePropertiesTT, "TT_Vel_Max", "inf",
         "TT_Vel_Max takes a finite decimal number from -1.7976931348623157e+308 to "
         "1.7976931348623157e+308, written as -1,234.5 or 2.5e-3: \"inf\" is not such a value.",
         "TT_Vel_Max erwartet eine endliche Dezimalzahl von -1,7976931348623157e+308 bis "
         "1,7976931348623157e+308, geschrieben wie -1.234,5 oder 2,5e-3: „inf“ ist kein solcher "
         "Wert."},
        // A value of the line's kind that the level refuses, by the level's rule.
        {&Gui::ManageFilePropertiesRP, "Range_NFFT", "0",
         "Range_NFFT must be at least 1 (is 0): every replay would refuse it.",
         "Range_NFFT muss mindestens 1 sein (ist 0): jede Wiedergabe würde diesen Wert ablehnen."},
        {&Gui::ManageFilePropertiesRD, "Vel_NFFT", "-5",
         "Vel_NFFT must be at least 1 (is -5): every replay would refuse it.",
         "Vel_NFFT muss mindestens 1 sein (ist -5): jede Wiedergabe würde diesen Wert ablehnen."},
        {&Gui::ManageFilePropertiesDL, "Ang_NFFT", "0",
         "Ang_NFFT must be at least 1 (is 0): every replay would refuse it.",
         "Ang_NFFT muss mindestens 1 sein (ist 0): jede Wiedergabe würde diesen Wert ablehnen."},
        {&Gui::ManageFilePropertiesTT, "TT_MaxHist", "-5",
         "TT_MaxHist must be at least 0 (is -5): every replay would refuse it.",
         "TT_MaxHist muss mindestens 0 sein (ist -5): jede Wiedergabe würde diesen Wert ablehnen."},
        {&Gui::ManageFilePropertiesRP, "FuSca", "00",
         "FuSca must not be 0: every replay would refuse it.",
         "FuSca darf nicht 0 sein: jede Wiedergabe würde diesen Wert ablehnen."},
        {&Gui::ManageFilePropertiesDL, "Thres_Old", "2",
         "Thres_Old must lie from 0 to 1: every replay would take its default 0.95 instead.",
         "Thres_Old muss zwischen 0 und 1 liegen: jede Wiedergabe würde stattdessen den "
         "Vorgabewert 0,95 nehmen."},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        QStringList said;
        QStringList kept;
        bool stayed = false;
        m_answers.Then([&](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
            dialog.Line(line.name)->setText(QString::fromUtf8(line.typed));
            // A line changed as it may be beside it is not written either.
            for (const char* beside : {"Ang_Flip", "fs", "Vel_WinType", "TT_RemCnt"}) {
                if (QLineEdit* other = dialog.Line(beside)) {
                    other->setText("1");
                    break;
                }
            }
            for (const char* language : {"en", "de"}) {
                GuiTest::SwitchLanguage(*m_window, language);
                dialog.Buttons().button(QDialogButtonBox::Save)->click();
                ASSERT_TRUE(GuiTest::SaveDone(dialog));
                said << dialog.Message().text();
                kept << dialog.Line(line.name)->text();
            }
            GuiTest::SwitchLanguage(*m_window, "en");
            stayed = dialog.isVisible();
            dialog.Buttons().button(QDialogButtonBox::Cancel)->click();
        });
        (*m_window.*line.slot)(file);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(m_answers.Done());
        EXPECT_TRUE(stayed);
        EXPECT_EQ(said,
                  QStringList({QString::fromUtf8(line.english), QString::fromUtf8(line.german)}));
        EXPECT_EQ(kept,
                  QStringList({QString::fromUtf8(line.typed), QString::fromUtf8(line.typed)}));
        EXPECT_TRUE(ReadFile(file) == before);
    }

    // The attribute dialog: a fraction in an int, a piece that is no double in a double array,
    // each from the form's Save and from OK with the value still in the form.
    const struct {
        int index;  // the parameter selector's item: 0 a new attribute
        const char* name;
        const char* form;
        const char* typed;
        const char* said;
    } forms[] = {
        {-1, "DL_SortAsc", "int", "3.3",
         "DL_SortAsc takes a whole number from -2147483648 to 2147483647, written as -1,234 or 5: "
         "\"3.3\" is not such a value."},
        {0, "Gains", "double_array", "1;x",
         "Gains takes values separated by \";\", each a finite decimal number from "
         "-1.7976931348623157e+308 to 1.7976931348623157e+308, written as -1,234.5 or 2.5e-3: "
         "\"x\" is not such a value."},
        {0, "Shift", "uint", "-1",
         "Shift takes a whole number from 0 to 4294967295, written as 1,234 or 5: \"-1\" is not "
         "such a value."},
        // A computation parameter takes what its level takes, here too.
        {0, "Range_NFFT", "int", "-5",
         "Range_NFFT must be at least 1 (is -5): every replay would refuse it."},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        QStringList said;
        bool stayed = false;
        QString kept;
        m_answers.Then([&](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
            // Typed as a user's keys do.
            if (form.index < 0) {
                dialog.ParameterSelector().setCurrentText(form.name);
            } else {
                dialog.ParameterSelector().setCurrentIndex(form.index);
                dialog.NameField().insert(form.name);
            }
            dialog.TypeSelector().setCurrentText(form.form);
            dialog.ValueBox().selectAll();
            dialog.ValueBox().insertPlainText(form.typed);
            dialog.FormButtons().button(QDialogButtonBox::Save)->click();
            said << dialog.Message().text();
            dialog.Message().clear();
            dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
            said << dialog.Message().text();
            stayed = dialog.isVisible();
            kept = dialog.ValueBox().toPlainText();
            dialog.DialogButtons().button(QDialogButtonBox::Cancel)->click();
        });
        m_window->ManageFileProperties(file);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(m_answers.Done());
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, form.typed);
        EXPECT_EQ(said, QStringList({form.said, form.said}));
        EXPECT_TRUE(ReadFile(file) == before);
    }
    EXPECT_EQ(Logged(file), 0);

    // A text takes what was typed, also where it reads as a number or a list; OK takes it from
    // the form.
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        dialog.NameField().insert("Bench");
        dialog.TypeSelector().setCurrentText("string");
        dialog.ValueBox().insertPlainText(" 3.3;x ");
        dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    m_window->ManageFileProperties(file);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_answers.Done());
    HdfPropertyReader reader(true, file, Manager());
    EXPECT_EQ(reader.attributes["Bench"].type, ConfigData::kTypeText);
    EXPECT_EQ(reader.attributes["Bench"].data, " 3.3;x ");
    EXPECT_EQ(reader.attributes["DL_SortAsc"].intValue, 1);
}

// The window never waits on a lock. While Manage Properties reads a recording another program
// holds locked, and while a Save waits for another program to let go of it, the window keeps
// answering (its refresh shows a new Server Log line), and the dialog shows it is busy with the
// lines as typed; each goes on once the lock is let go. A Save refused after the wait keeps the
// dialog open with the lines as typed, and says why.
TEST_F(RecordingDialogsOnTheCore, TheWindowAnswersWhileAReadOrASaveWaitsOnAnotherProgramsLock) {
    ASSERT_TRUE(m_window->RefreshTimer().isActive());
    m_coreRecordings->SetLocking({60000});
    const std::string before = ReadFile(kFile);
    {
        GuiTest::OtherProgramsLock writer(kFile, LOCK_EX);
        ASSERT_TRUE(writer.Held());
        bool opened = false;
        m_answers.Then([&](QWidget* widget) {
            opened = qobject_cast<HdfCompParameterDialog*>(widget) != nullptr;
            widget->close();
        });
        m_window->ManageFilePropertiesRP(kFile);
        EXPECT_TRUE(Answers("the window answers while the read waits"));
        EXPECT_FALSE(GuiTest::Idle(*m_window)) << "the read did not wait on the lock";
        EXPECT_FALSE(opened);
        writer.Release();
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(opened);
    }

    bool stayed = true;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        GuiTest::OtherProgramsLock reader(kFile, LOCK_SH);
        ASSERT_TRUE(reader.Held());
        dialog.Line("fs")->setText("2e6");
        QAbstractButton& save = *dialog.Buttons().button(QDialogButtonBox::Save);
        GuiTest::SwitchLanguage(*m_window, "de");
        save.click();
        GuiTest::SwitchLanguage(*m_window, "en");
        EXPECT_TRUE(Answers("the window answers while the save waits"));
        EXPECT_TRUE(dialog.IsBusy()) << "the save did not wait on the lock";
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(save.isEnabled());
        EXPECT_EQ(dialog.Message().text(), "Die Parameter werden gespeichert …");
        EXPECT_EQ(dialog.Line("fs")->text(), "2e6");
        // Escape does not close a dialog whose save runs.
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
        reader.Release();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        stayed = dialog.isVisible();
    });
    m_window->ManageFilePropertiesRP(kFile);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_FALSE(stayed);
    EXPECT_EQ(HdfPropertyReader(true, kFile, Manager()).attributes["fs"].doubleValue, 2e6);
    EXPECT_FALSE(ReadFile(kFile) == before);

    // Held past the wait: refused, the dialog open with the lines as typed.
    const std::string saved = ReadFile(kFile);
    m_coreRecordings->SetLocking({50});
    QString said;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        GuiTest::OtherProgramsLock reader(kFile, LOCK_SH);
        ASSERT_TRUE(reader.Held());
        dialog.Line("fs")->setText("3e6");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        said = dialog.Message().text();
        stayed = dialog.isVisible();
        EXPECT_EQ(dialog.Line("fs")->text(), "3e6");
        EXPECT_TRUE(dialog.Buttons().isEnabled());
        dialog.close();
    });
    m_window->ManageFilePropertiesRP(kFile);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(said.toStdString(),
              "Saving the parameters failed: Recording cannot be changed: another program holds a "
              "lock on it.\nStill to be written: fs");
    EXPECT_TRUE(ReadFile(kFile) == saved);
}

// Opening a plot window of a recording another program holds locked waits off the window's
// thread: the window keeps answering, and shows the plot window once the lock is let go. Held past
// the wait, the error box says why.
TEST_F(RecordingDialogsOnTheCore, APlotWindowOfALockedRecordingOpensOffTheWindowsThread) {
    ASSERT_EQ(RecordingFixtures::Make(".", {"version2"}), "");
    const std::string file = "version2.h5";
    using Activity = ActivityDockWidget::Activity;
    const struct {
        const char* name;
        std::function<void()> ask;
        std::function<bool()> shown;
    } cases[] = {
        {"a plot window", [&] { m_window->Visualize(Activity::ActivityFile, "version2.h5", 0); },
         [&] { return m_window->VisualizationWindows().size() == 1; }},
        {"a level's plot window",
         [&] {
             m_window->VisualizeRP(Activity::ActivityFile, "version2.h5", 0,
                                   VisualizationData::kRawData);
         },
         [&] { return m_window->VisualizationWindows().size() == 1; }},
    };
    m_coreRecordings->SetLocking({60000});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiTest::OtherProgramsLock writer(file, LOCK_EX);
        ASSERT_TRUE(writer.Held());
        c.ask();
        EXPECT_TRUE(Answers(std::string("the window answers while ") + c.name + " waits"));
        EXPECT_FALSE(GuiTest::Idle(*m_window)) << "the opening did not wait on the lock";
        EXPECT_TRUE(m_window->VisualizationWindows().isEmpty());
        writer.Release();
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(c.shown());
        m_window->closeVisualizations();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !m_window->IsRecordingInUse(file); }))
            << "the closed plot window still holds the recording";
    }

    m_coreRecordings->SetLocking({50});
    GuiTest::OtherProgramsLock writer(file, LOCK_EX);
    ASSERT_TRUE(writer.Held());
    m_window->Visualize(Activity::ActivityFile, "version2.h5", 0);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_window->VisualizationWindows().isEmpty());
    EXPECT_EQ(TakeShownError(m_window->ErrorBox()).toStdString(),
              "Visualization failed: File version2.h5 couldn't be opened: another program holds "
              "a lock on it.");
}

// The window may go while a plot window's recording is opened: an opening begun is carried out,
// one not begun is dropped, and either way the recording is not left open, so another program
// may take it at once.
TEST_F(RecordingDialogsOnTheCore, TheWindowMayGoWhileAPlotWindowsRecordingIsOpened) {
    ASSERT_EQ(RecordingFixtures::Make(".", {"version2"}), "");
    m_window->Visualize(ActivityDockWidget::ActivityFile, "version2.h5", 0);
    EXPECT_FALSE(GuiTest::Idle(*m_window));
    m_window.reset();
    const GuiTest::OtherProgramsLock writer("version2.h5", LOCK_EX | LOCK_NB);
    EXPECT_TRUE(writer.Held()) << "the recording is still held";
}

// An edit lands only in the recording its dialog read. Another file renamed over it while the
// dialog is open, or copied to its name once it was removed (taking its inode number where the
// file system gives it again), refuses OK's edit that only adds "Note", and a level's Save alike,
// each saying why with every change still to be written: the level's Save is bound to the file as
// its read opened it (its birth time too), not to whatever a look at the name found. Another
// file's bytes written over it in place refuse Manage Properties' edit, while a level's Save
// writes over what the file holds. What is refused leaves the file at the name as it is.
TEST_F(RecordingDialogsOnTheCore, AnEditLandsOnlyInTheRecordingItsDialogRead) {
    const std::string other =
        "another file has taken the recording's name since its values were shown; try again.";
    const std::string changed = "the recording changed since its values were shown; try again.";
    enum class Swap { kRenamedOver, kWrittenOver, kDeletedAndCopied };
    const struct {
        const char* name;
        bool attributes;  // Manage Properties -> All, else Range Profile
        Swap swap;
        std::string said;
    } cases[] = {
        {"RenamedOverAll", true, Swap::kRenamedOver,
         "Writing the attributes failed: The parameters couldn't be written: " + other +
             "\nStill to be written: Note"},
        {"RenamedOverLevel", false, Swap::kRenamedOver,
         "Saving the parameters failed: The parameters couldn't be written: " + other +
             "\nStill to be written: fs"},
        {"WrittenOverAll", true, Swap::kWrittenOver,
         "Writing the attributes failed: The parameters couldn't be written: " + changed +
             "\nStill to be written: Note"},
        {"WrittenOverLevel", false, Swap::kWrittenOver, ""},
        {"DeletedAndCopiedAll", true, Swap::kDeletedAndCopied,
         "Writing the attributes failed: The parameters couldn't be written: " + other +
             "\nStill to be written: Note"},
        {"DeletedAndCopiedLevel", false, Swap::kDeletedAndCopied,
         "Saving the parameters failed: The parameters couldn't be written: " + other +
             "\nStill to be written: fs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".h5";
        for (const std::string& path : {file, std::string("other.h5")}) {
            HdfWriter writer(Manager());
            ASSERT_TRUE(writer.Create(path, 1, 8, 1, {{"fs", ConfigData::Double(1e6)}}, false, {},
                                      true, true));
        }
        // Its times an hour back: a change within one tick of the clock still shows.
        std::filesystem::last_write_time(
            file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
        const std::string others = ReadFile("other.h5");
        QString said;
        bool stayed = false;
        FileIdentity read;
        const auto swap = [&] {
            read = OpenedIdentity(file);
            if (c.swap == Swap::kRenamedOver) {
                std::filesystem::rename("other.h5", file);
                return;
            }
            if (c.swap == Swap::kWrittenOver) {
                std::filesystem::copy_file("other.h5", file,
                                           std::filesystem::copy_options::overwrite_existing);
            } else {
                TakenName::DeleteAndCopy("other.h5", file);
            }
            std::filesystem::remove("other.h5");
        };
        m_answers.Then([&](QWidget* widget) {
            swap();
            if (auto* dialog = qobject_cast<HdfParameterDialog*>(widget)) {
                dialog->NameField().setText("Note");
                dialog->TypeSelector().setCurrentText("string");
                dialog->ValueBox().setPlainText("added");
                dialog->FormButtons().button(QDialogButtonBox::Save)->click();
                dialog->DialogButtons().button(QDialogButtonBox::Ok)->click();
                ASSERT_TRUE(GuiTest::SaveDone(*dialog));
                said = dialog->Message().text();
            } else {
                auto& level = *qobject_cast<HdfCompParameterDialog*>(widget);
                level.Line("fs")->setText("2e6");
                level.Buttons().button(QDialogButtonBox::Save)->click();
                ASSERT_TRUE(GuiTest::SaveDone(level));
                said = level.Message().text();
            }
            stayed = widget->isVisible();
            widget->close();
        });
        c.attributes ? m_window->ManageFileProperties(file)
                     : m_window->ManageFilePropertiesRP(file);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(m_answers.Done());
        EXPECT_EQ(stayed, !c.said.empty());
        if (!c.said.empty()) {
            EXPECT_EQ(said.toStdString(), c.said);
            EXPECT_TRUE(ReadFile(file) == others);
        } else {
            EXPECT_EQ(HdfPropertyReader(true, file, Manager()).attributes["fs"].doubleValue, 2e6);
        }
        if (!c.attributes) {
            // Bound to the file the read opened: its inode, and its birth time where it has one.
            const FileIdentity bound = m_core->Bound();
            EXPECT_EQ(bound.inode, read.inode);
            EXPECT_EQ(bound.born, read.born);
            EXPECT_EQ(bound.birth, read.birth);
        }
    }
}

// The dialog is bound to the file whose values it shows: another file renamed over the recording
// as its parameters are about to be read is the one shown, and the one a Save writes into.
TEST_F(RecordingDialogsOnTheCore, ALevelDialogIsBoundToTheFileItShows) {
    const std::string file = "shown.h5";
    for (const auto& [path, fs] : {std::pair<std::string, double>{file, 1e6}, {"other.h5", 3e6}}) {
        HdfWriter writer(Manager());
        ASSERT_TRUE(
            writer.Create(path, 1, 8, 1, {{"fs", ConfigData::Double(fs)}}, false, {}, true, true));
    }
    const FileIdentity taking = OpenedIdentity("other.h5");
    m_core->beforeRead = [] { std::filesystem::rename("other.h5", "shown.h5"); };
    QString shown;
    bool closed = false;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        shown = dialog.Line("fs")->text();
        dialog.Line("fs")->setText("2e6");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        closed = !dialog.isVisible();
        dialog.close();
    });
    m_window->ManageFilePropertiesRP(file);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    m_core->beforeRead = nullptr;
    EXPECT_TRUE(m_answers.Done());
    EXPECT_EQ(shown, "3000000");
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_core->Bound().inode, taking.inode);
    EXPECT_EQ(HdfPropertyReader(true, file, Manager()).attributes["fs"].doubleValue, 2e6);
}

// A Save of the Detection List of a recording whose Thres_Mult h5py stored as a scalar 3.0: the
// dialog shows 2, what replays take, and says why; a Save that leaves the line as it is keeps the
// 3.0 (the file as it was), and typing 3 stores it in the form the level takes.
TEST_F(RecordingDialogsOnTheCore, AValueTheLevelCannotTakeIsNamedAndKeptUnlessTyped) {
    ASSERT_EQ(RecordingFixtures::Make(".", {"h5py_parameters"}), "");
    const std::string file = "h5py_parameters.h5";
    const std::string before = ReadFile(file);
    QString notes;
    QString shown;
    bool closed = false;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        notes = dialog.Notes().text();
        shown = dialog.Line("Thres_Mult")->text();
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        closed = !dialog.isVisible();
    });
    m_window->ManageFilePropertiesDL(file);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_answers.Done());
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown, "2");
    EXPECT_EQ(notes.toStdString(),
              "Ang_NFFT (stored: 64) is a 64-bit integer, where a recording holds one 32-bit "
              "integer; the default 512 is used.\nThres_Mult (stored: 3) is a scalar, not the "
              "1-element array a recording holds; the default 2 is used.\nSave replaces such a "
              "value only where you change its line.");
    EXPECT_TRUE(ReadFile(file) == before);

    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("Thres_Mult")->selectAll();
        dialog.Line("Thres_Mult")->insert("3");
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
    });
    m_window->ManageFilePropertiesDL(file);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(m_answers.Done());
    HdfPropertyReader reader(true, file, Manager());
    EXPECT_EQ(reader.attributes["Thres_Mult"].type, ConfigData::kTypeDouble);
    EXPECT_EQ(reader.attributes["Thres_Mult"].doubleValue, 3.0);
    EXPECT_EQ(reader.ParameterNotes(VisualizationData::kDetectionList).size(), 1u);  // Ang_NFFT
}

// Range Profile of a recording whose many root attributes h5py's newest format stores densely:
// a Save without a change closes the dialog and leaves the file as it was, and a change of the
// same size is saved; nothing reaches the Server Log.
TEST_F(RecordingDialogsOnTheCore, ALevelSaveOfADenseRecordingWritesWhatChangedInPlace) {
    ASSERT_EQ(RecordingFixtures::Make(".", {"latest"}), "");
    const std::string file = "latest.h5";
    const std::string before = ReadFile(file);
    std::vector<bool> closed;
    const auto save = [&](const QString& fs) {
        m_answers.Then([&, fs](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
            dialog.Line("fs")->setText(fs);
            dialog.Buttons().button(QDialogButtonBox::Save)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
            closed.push_back(!dialog.isVisible());
        });
        m_window->ManageFilePropertiesRP(file);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(m_answers.Done());
    };
    save("2000000");
    EXPECT_TRUE(ReadFile(file) == before);
    save("3e6");
    EXPECT_EQ(closed, std::vector<bool>({true, true}));
    EXPECT_EQ(HdfPropertyReader(true, file, Manager()).attributes["fs"].doubleValue, 3e6);
    EXPECT_EQ(Logged(file), 0);
}

}  // namespace
