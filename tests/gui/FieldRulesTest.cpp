// The window's fields take what the server takes, as the user wrote it: numbers in the number
// format of the window's language, read whole (WindowNumbers); a computation parameter's line
// takes what its level takes, by the level's rule, and says the rule; a stored value the level
// refuses is shown as stored with a note; and every integer type a recording holds (h5py's int8
// to uint64, scalars and arrays) is shown, entered and written back as itself.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "gui/AttributeText.h"
#include "gui/WindowNumbers.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/dialogs/TypedValue.h"
#include "recording/HdfPropertyReader.h"
#include "support/LevelRecording.h"
#include "support/QuietNotifier.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QErrorMessage>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The window's language's number format for the life of one object.
class NumbersOf {
public:
    explicit NumbersOf(const char* language) { QLocale::setDefault(QLocale(language)); }
    ~NumbersOf() { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

TEST(WindowNumbersTest, ANumberIsReadAsTheWindowsLanguageWritesItOrNotAtAll) {
    const struct {
        const char* language;
        const char* typed;
        bool whole;
        const char* read;  // the C text; null: refused
    } cases[] = {
        {"de", "3,5", false, "3.5"},
        {"de", "1.000", false, "1000"},  // a thousand
        {"de", "-1.234.567,25e-3", false, "-1234567.25e-3"},
        {"de", " +7 ", true, "7"},
        {"de", "3.5", false, nullptr},  // a point groups thousands
        {"de", "1.2.3", false, nullptr},
        {"de", "1.000,5", true, nullptr},
        {"en", "3.5", false, "3.5"},
        {"en", "1,000", true, "1000"},
        {"en", ".5", false, ".5"},
        {"en", "2.", false, "2."},
        {"en", "3,5", false, nullptr},
        {"en", "1,00", true, nullptr},
        {"en", "1000,000", true, nullptr},
        {"en", "1e3", true, nullptr},
        {"en", "3.3", true, nullptr},
        {"en", "0x10", false, nullptr},
        {"en", "nan", false, nullptr},
        {"en", "inf", false, nullptr},
        {"en", "1e", false, nullptr},
        {"en", "-", false, nullptr},
        {"en", "", false, nullptr},
        {"en", "5 5", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " \"" + c.typed + "\"");
        NumbersOf numbers(c.language);
        std::string read = "untouched";
        EXPECT_EQ(WindowNumbers::Read(QString::fromUtf8(c.typed), read, c.whole),
                  c.read != nullptr);
        EXPECT_EQ(read, c.read != nullptr ? c.read : "untouched");
    }
    // Shown as the language writes it, without groups; read back as itself.
    NumbersOf german("de");
    EXPECT_EQ(WindowNumbers::Number(-2.56e-5), "-2,56e-05");
    EXPECT_EQ(WindowNumbers::Number(int64_t{-1000000}), "-1000000");
    EXPECT_EQ(WindowNumbers::ShownList("0.5;-1e-07"), "0,5;-1e-07");
    double value = 0.0;
    EXPECT_TRUE(WindowNumbers::ReadFinite(WindowNumbers::Number(1.0 / 3.0), value));
    EXPECT_EQ(value, 1.0 / 3.0);
    EXPECT_FALSE(WindowNumbers::ReadFinite("1e-400", value));  // would read as 0
    EXPECT_FALSE(WindowNumbers::ReadFinite("1e400", value));
    int64_t whole = 0;
    EXPECT_TRUE(WindowNumbers::ReadWhole("2.147.483.647", 1, INT32_MAX, whole));
    EXPECT_EQ(whole, INT32_MAX);
    EXPECT_FALSE(WindowNumbers::ReadWhole("2.147.483.648", 1, INT32_MAX, whole));
    EXPECT_FALSE(WindowNumbers::ReadWhole("0", 1, INT32_MAX, whole));
}

// A whole number of its own integer type takes exactly that type's range, and keeps its type
// code, integer type and shape; a number outside is refused naming the range.
TEST(WindowNumbersTest, WholeNumbersTakeTheirOwnTypesRange) {
    using Integer = ConfigData::Integer;
    NumbersOf english("en");
    const struct {
        ConfigData like;
        const char* typed;
        const char* shown;  // as the field shows what was read; null: refused
        const char* range;  // what the refusal names
    } cases[] = {
        {ConfigData::UInt64(5), "18446744073709551615", "18446744073709551615", ""},
        {ConfigData::UInt64(5), "-1", nullptr, "from 0 to 18446744073709551615"},
        {ConfigData::UInt64(5), "18446744073709551616", nullptr, "from 0 to 18446744073709551615"},
        {ConfigData::Whole(Integer::kInt16, 1, true), "-32,768", "-32768", ""},
        {ConfigData::Whole(Integer::kInt16, 1, true), "32768", nullptr, "from -32768 to 32767"},
        {ConfigData::Whole(Integer::kInt8, 1, true), "-129", nullptr, "from -128 to 127"},
        {ConfigData::Whole(Integer::kUInt8, 1, true), "255", "255", ""},
        {ConfigData::Whole(Integer::kUInt32, 1, false), "4294967296", nullptr,
         "from 0 to 4294967295"},
        {ConfigData::Whole(Integer::kInt64, 1, true), "-9223372036854775808",
         "-9223372036854775808", ""},
        {ConfigData::WholeArray(Integer::kUInt16, std::string(4, '\0'), 2), "1; 65,535", "1;65535",
         ""},
        {ConfigData::WholeArray(Integer::kUInt16, std::string(4, '\0'), 2), "1;65536", nullptr,
         "each a whole number from 0 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int32_t form = AttributeText::WholeForm(c.like);
        ConfigData read;
        QString refusal;
        const bool taken =
            TypedValue::Read("Count", form, QString::fromUtf8(c.typed), read, refusal, &c.like);
        ASSERT_EQ(taken, c.shown != nullptr) << refusal.toStdString();
        if (taken) {
            EXPECT_EQ(TypedValue::Shown(read, form), c.shown);
            EXPECT_EQ(read.type, c.like.type);
            EXPECT_EQ(read.integer, c.like.integer);
            EXPECT_EQ(read.scalar, c.like.scalar);
        } else {
            EXPECT_TRUE(refusal.startsWith("Count takes ")) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(c.range)) << refusal.toStdString();
        }
    }
}

class FieldRules : public ::testing::Test {
protected:
    FieldRules() : m_observer(&m_notifier) {}

    // Writes a recording the levels take, with `changed` among its parameters.
    std::string Recording(const std::string& name, const ParameterMap& changed = {}) {
        EXPECT_TRUE(
            LevelRecording::Write(&m_observer, name, LevelRecording::Setup(), false, changed));
        return m_scene.Folder() + "/" + name;
    }

    // The Python script's output run on the file: h5py is another program that reads it.
    static std::string H5py(const std::string& script, const std::string& path) {
        int status = -1;
        const std::string output = TestPaths::RunCapture(
            TestPaths::Python() + " -c '" + script + "' " + path + " 2>&1", &status);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    GuiTest::CoreWindow m_scene{"korvante-gui-fields"};
    QuietNotifier m_notifier;
    Observer m_observer;
    ModalAnswers m_answers;
};

// Integers of every type h5py writes, without dimensions and as arrays, are shown with their
// type's name and read back in its range; a value outside is refused naming the range, and OK
// writes each back as the same type and shape, which h5py reads as typed.
TEST_F(FieldRules, EveryIntegerTypeAFileHoldsIsShownAndWrittenAsItself) {
    const std::string path = Recording("types.h5");
    H5py(
        "import h5py, numpy as np, sys\n"
        "f = h5py.File(sys.argv[1], \"r+\")\n"
        "f.attrs[\"u64\"] = np.array([5], np.uint64)\n"
        "f.attrs[\"s_u64\"] = np.uint64(7)\n"
        "f.attrs[\"i8\"] = np.int8(-3)\n"
        "f.attrs[\"u8\"] = np.uint8(200)\n"
        "f.attrs[\"i16\"] = np.array([-300], np.int16)\n"
        "f.attrs[\"u32\"] = np.array([4000000000], np.uint32)\n"
        "f.attrs[\"i64\"] = -5\n"
        "f.attrs[\"u16s\"] = np.array([1, 65535], np.uint16)\n"
        "f.close()",
        path);
    Gui& gui = m_scene.Build();
    const struct {
        const char* name;
        const char* type;
        const char* shown;
        const char* outside;  // refused, naming the range and the piece
        const char* bad;
        const char* range;
        const char* typed;  // then taken
    } cases[] = {
        {"u64", "uint64", "5", "-1", "-1", "from 0 to 18446744073709551615",
         "18446744073709551615"},
        {"s_u64", "uint64", "7", "18446744073709551616", "18446744073709551616",
         "from 0 to 18446744073709551615", "0"},
        {"i8", "int8", "-3", "128", "128", "from -128 to 127", "-128"},
        {"u8", "uint8", "200", "256", "256", "from 0 to 255", "255"},
        {"i16", "int16", "-300", "-32769", "-32769", "from -32768 to 32767", "-32768"},
        {"u32", "uint32", "4000000000", "-1", "-1", "from 0 to 4294967295", "4294967295"},
        {"i64", "int64", "-5", "9223372036854775808", "9223372036854775808",
         "from -9223372036854775808 to 9223372036854775807", "-9223372036854775808"},
        {"u16s", "uint16_array", "1;65535", "1;-2", "-2", "each a whole number from 0 to 65535",
         "7;8;65535"},
    };
    QStringList said;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            dialog.ParameterSelector().setCurrentText(c.name);
            EXPECT_EQ(dialog.TypeSelector().currentText(), c.type);
            EXPECT_FALSE(dialog.TypeSelector().isEnabled());
            EXPECT_EQ(dialog.ValueBox().toPlainText(), c.shown);
            dialog.ValueBox().setPlainText(c.outside);
            dialog.FormButtons().button(QDialogButtonBox::Save)->click();
            const QString refusal = dialog.Message().text();
            EXPECT_TRUE(refusal.startsWith(QString::fromLatin1(c.name) + " takes "))
                << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(c.range)) << refusal.toStdString();
            EXPECT_TRUE(refusal.endsWith(QString("\"%1\" is not such a value.").arg(c.bad)))
                << refusal.toStdString();
            dialog.ValueBox().setPlainText(c.typed);
            dialog.FormButtons().button(QDialogButtonBox::Save)->click();
            said << dialog.Message().text();
        }
        dialog.DialogButtons().button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        EXPECT_FALSE(dialog.isVisible()) << dialog.Message().text().toStdString();
    });
    gui.ManageFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    ASSERT_TRUE(m_answers.Done());
    for (const QString& message : said) {
        EXPECT_EQ(message, "Parameter successfully updated.");
    }
    EXPECT_EQ(
        H5py("import h5py, sys\n"
             "f = h5py.File(sys.argv[1], \"r\")\n"
             "for n in (\"u64\", \"s_u64\", \"i8\", \"u8\", \"i16\", \"u32\", \"i64\", \"u16s\"):\n"
             "    a = f.attrs[n]\n"
             "    print(n, a.dtype.str, a.shape, a.tolist())",
             path),
        "u64 <u8 (1,) [18446744073709551615]\n"
        "s_u64 <u8 () 0\n"
        "i8 |i1 () -128\n"
        "u8 |u1 () 255\n"
        "i16 <i2 (1,) [-32768]\n"
        "u32 <u4 (1,) [4294967295]\n"
        "i64 <i8 () -9223372036854775808\n"
        "u16s <u2 (3,) [7, 8, 65535]\n");
}

// A stored value of a parameter's type that its level refuses is shown as stored, with a note
// that says the rule and what every replay does with it, in the window's language.
TEST_F(FieldRules, AStoredValueTheLevelRefusesIsShownWithItsRule) {
    const std::string path = Recording(
        "bounds.h5", {{"TT_MaxHist", ConfigData::Int(-3)},
                      {"Thres_Old", ConfigData::Double(std::numeric_limits<double>::quiet_NaN())}});
    // One element for the scene's channels: the level takes the array as absent.
    const std::string shortArray =
        Recording("short.h5", {{"CalIm", ConfigData::DoubleArray({0.5})}});
    Gui& gui = m_scene.Build();
    const struct {
        const std::string& path;
        void (Gui::*slot)(std::string);
        const char* name;
        const char* shown;
        const char* note;
    } cases[] = {
        {path, &Gui::ManageFilePropertiesTT, "TT_MaxHist", "-3",
         "TT_MaxHist (stored: -3) breaks its level's rule (TT_MaxHist must be at least 0); every "
         "replay of its level refuses it."},
        {path, &Gui::ManageFilePropertiesDL, "Thres_Old", "nan",
         "Thres_Old (stored: nan) breaks its level's rule (Thres_Old must lie from 0 to 1); the "
         "default 0.95 is used."},
        {shortArray, &Gui::ManageFilePropertiesRP, "CalIm", "0.5",
         "CalIm breaks its level's rule (CalIm must hold at least 4 elements, one per channel); "
         "every replay of its level refuses it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QString notes;
        QString tip;
        m_answers.Then([&](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
            shown = dialog.Line(c.name)->text();
            notes = dialog.Notes().text();
            tip = dialog.Line(c.name)->toolTip();
            dialog.close();
        });
        (gui.*c.slot)(c.path);
        ASSERT_TRUE(GuiTest::WorkDone(gui));
        ASSERT_TRUE(m_answers.Done());
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(notes.contains(c.note)) << notes.toStdString();
        EXPECT_TRUE(tip.startsWith(c.note)) << tip.toStdString();
    }
    GuiTest::SwitchLanguage(gui, "de");
    QString notes;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        notes = dialog.Notes().text();
        dialog.close();
    });
    gui.ManageFilePropertiesTT(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    GuiTest::SwitchLanguage(gui, "en");
    EXPECT_TRUE(notes.contains(QString::fromUtf8(
        "TT_MaxHist (gespeichert: -3) verletzt die Regel seiner Stufe (TT_MaxHist muss mindestens "
        "0 sein); jede Wiedergabe seiner Stufe lehnt ihn ab.")))
        << notes.toStdString();
}

// An array takes what its level takes, before anything is written: a calibration array needs one
// element per channel (its line's tool tip says so), and an empty list is refused as an empty
// field of one value is, in a level's dialog and in Manage Properties alike, also for an integer
// array of the file's own type; only TT_Areas takes none (no areas).
TEST_F(FieldRules, AnArrayTakesWhatItsLevelTakes) {
    const std::vector<double> areas = {-10, 10, 0, 50, -100, 100};
    const std::string path = Recording("arrays.h5", {{"TT_Areas", ConfigData::DoubleArray(areas)}});
    H5py(
        "import h5py, numpy as np, sys\n"
        "f = h5py.File(sys.argv[1], \"r+\")\n"
        "f.attrs[\"counts\"] = np.array([1, 2], np.int16)\n"
        "f.close()",
        path);
    const std::string before = TestPaths::ReadWhole(path);
    Gui& gui = m_scene.Build();
    const QString doubles =
        "values separated by \";\", each a finite decimal number from -1.7976931348623157e+308 to "
        "1.7976931348623157e+308, written as -1,234.5 or 2.5e-3";

    // The Range Profile's lines, refused together, in both languages.
    QString tip;
    QStringList said;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        tip = dialog.Line("CalRe")->toolTip();
        dialog.Line("CalRe")->clear();
        dialog.Line("CalIm")->setText("0;0;0");
        for (const char* language : {"en", "de"}) {
            GuiTest::SwitchLanguage(gui, language);
            dialog.Buttons().button(QDialogButtonBox::Save)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
            said << dialog.Message().text();
        }
        GuiTest::SwitchLanguage(gui, "en");
        dialog.close();
    });
    gui.ManageFilePropertiesRP(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    ASSERT_TRUE(m_answers.Done());
    EXPECT_EQ(tip,
              "CalRe must hold at least 4 elements, one per channel\nCalRe must be a finite number "
              "within the single-precision range");
    EXPECT_EQ(said,
              QStringList({"CalIm must hold at least 4 elements, one per channel (holds 3): every "
                           "replay would refuse it.\nCalRe takes " +
                               doubles + ": the field is empty.",
                           QString::fromUtf8(
                               "CalIm muss mindestens 4 Elemente enthalten, eines je Kanal "
                               "(enthält 3): jede Wiedergabe würde diesen Wert ablehnen.\nCalRe "
                               "erwartet durch „;“ getrennte Werte, jeder eine endliche "
                               "Dezimalzahl von -1,7976931348623157e+308 bis "
                               "1,7976931348623157e+308, geschrieben wie -1.234,5 oder 2,5e-3: das "
                               "Feld ist leer.")}));
    EXPECT_TRUE(TestPaths::ReadWhole(path) == before);

    // Manage Properties: each refused from the form, with nothing written.
    const struct {
        const char* name;
        bool added;        // a new attribute, else the stored one
        const char* form;  // null: the one its storage allows
        const char* typed;
        QString said;
    } cases[] = {
        {"CalRe", false, "double_array", "1;1",
         "CalRe must hold at least 4 elements, one per channel (holds 2): every replay would "
         "refuse it."},
        {"CalRe", false, "double_array", " ; ", "CalRe takes " + doubles + ": the field is empty."},
        {"counts", false, nullptr, "",
         "counts takes values separated by \";\", each a whole number from -32768 to 32767, "
         "written as -1,234 or 5: the field is empty."},
        {"Gains", true, "int64_array", "",
         "Gains takes values separated by \";\", each a whole number from -9223372036854775808 to "
         "9223372036854775807, written as -1,234 or 5: the field is empty."},
        {"TT_Areas", false, "double_array", "", "Parameter successfully updated."},
    };
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfParameterDialog*>(widget);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.added) {
                dialog.ParameterSelector().setCurrentIndex(0);
                dialog.NameField().setText(c.name);
            } else {
                dialog.ParameterSelector().setCurrentText(c.name);
            }
            if (c.form != nullptr) {
                dialog.TypeSelector().setCurrentText(c.form);
            }
            dialog.ValueBox().setPlainText(c.typed);
            dialog.FormButtons().button(QDialogButtonBox::Save)->click();
            EXPECT_EQ(dialog.Message().text(), c.said);
        }
        dialog.close();
    });
    gui.ManageFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    ASSERT_TRUE(m_answers.Done());
    EXPECT_TRUE(TestPaths::ReadWhole(path) == before);

    // The tracker takes no areas: saved, and the file holds none.
    bool closed = false;
    m_answers.Then([&](QWidget* widget) {
        auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
        dialog.Line("TT_Areas")->clear();
        dialog.Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(dialog));
        closed = !dialog.isVisible();
        dialog.close();
    });
    gui.ManageFilePropertiesTT(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    ASSERT_TRUE(m_answers.Done());
    EXPECT_TRUE(closed);
    EXPECT_EQ(H5py("import h5py, sys\n"
                   "print(h5py.File(sys.argv[1], \"r\").attrs[\"TT_Areas\"].shape)",
                   path),
              "(0,)\n");
}

// A level its parameters refuse opens no plot window; the error box says the level's reason in
// the window's language.
TEST_F(FieldRules, APlotWindowSaysTheLevelsReasonInTheWindowsLanguage) {
    Recording("noscale.h5", {{"FuSca", ConfigData::Double(0.0)}});
    Gui& gui = m_scene.Build();
    const struct {
        const char* language;
        const char* said;
    } cases[] = {
        {"en",
         "Visualization failed: Invalid parameter for Range Profile computation: FuSca must "
         "not be 0."},
        {"de",
         "Die Visualisierung ist fehlgeschlagen: Ungültiger Parameter für die Berechnung des "
         "Range Profile: FuSca darf nicht 0 sein."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        GuiTest::SwitchLanguage(gui, c.language);
        gui.VisualizeRP(ActivityDockWidget::ActivityFile, "noscale.h5", 0,
                        VisualizationData::kRawData);
        ASSERT_TRUE(GuiTest::WorkDone(gui));
        EXPECT_TRUE(gui.VisualizationWindows().isEmpty());
        QErrorMessage& box = gui.ErrorBox();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return box.isVisible(); }));
        EXPECT_EQ(box.findChild<QTextEdit*>()->toPlainText(), QString::fromUtf8(c.said));
        box.close();
    }
    GuiTest::SwitchLanguage(gui, "en");
}

// The German window shows a level's numbers with a decimal comma and reads them as a German
// writes them ("1.000,5" is a thousand and a half); the English one reads its own. The file keeps
// its numbers as they are.
TEST_F(FieldRules, ALevelDialogReadsNumbersInTheWindowsLanguage) {
    const std::string path = Recording("german.h5");
    Gui& gui = m_scene.Build();
    const struct {
        const char* language;
        const char* shown;  // TRampUp as the dialog shows it
        const char* typed;  // into Range_RMax
        double written;
    } cases[] = {{"de", "2,56e-05", "1.000,5", 1000.5}, {"en", "2.56e-05", "2,000.25", 2000.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        GuiTest::SwitchLanguage(gui, c.language);
        QString shown;
        bool closed = false;
        m_answers.Then([&](QWidget* widget) {
            auto& dialog = *qobject_cast<HdfCompParameterDialog*>(widget);
            shown = dialog.Line("TRampUp")->text();
            dialog.Line("Range_RMax")->setText(c.typed);
            dialog.Buttons().button(QDialogButtonBox::Save)->click();
            ASSERT_TRUE(GuiTest::SaveDone(dialog));
            closed = !dialog.isVisible();
        });
        gui.ManageFilePropertiesRP(path);
        ASSERT_TRUE(GuiTest::WorkDone(gui));
        ASSERT_TRUE(m_answers.Done());
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(closed);
        HdfPropertyReader reader(true, path, m_observer.GetHdfManager());
        EXPECT_EQ(reader.attributes["Range_RMax"].doubleValue, c.written);
        EXPECT_EQ(reader.attributes["TRampUp"].doubleValue, 25.6e-6);
    }
    GuiTest::SwitchLanguage(gui, "en");
}

}  // namespace
