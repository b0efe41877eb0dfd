// The target options dialog on a window over a fake core: loading a value into its controls,
// Save with its checks and where it writes, the map preview with the radar marker, and the
// browser of saved option sets.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "gui/visualization/VisOptionsDialog.h"
#include "support/FakeBase.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// Joins the texts of a menu's actions in menu order with ", ", so a whole context menu can be
// checked with one comparison, such as "Use Config, Duplicate, Rename, Delete".
QString ActionTexts(const QMenu& menu) {
    QStringList entries;
    for (QAction* action : menu.actions()) {
        entries << action->text();
    }
    return entries.join(", ");
}

// Reads a whole file into one string. The duplicate test compares a copy with its source through
// it.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Swaps item texts in pairs, as a translation may: text compared with file names would save
// blue for red, outline for filled and plus for cross.
class SwappingTranslator : public QTranslator {
public:
    // Returns an empty QString for any other context or any unlisted text, and Qt treats that as
    // no translation, so those texts keep their source wording. The table is symmetric: each
    // listed name and its partner trade places.
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static const std::map<std::string, std::string> swaps = {
            {"Red", "Blue"},       {"Blue", "Red"},     {"DarkRed", "Green"},
            {"Green", "DarkRed"},  {"Filled", "Outline"}, {"Outline", "Filled"},
            {"Cross", "Plus"},     {"Plus", "Cross"},   {"Black", "Yellow"},
            {"Yellow", "Black"}};
        if (qstrcmp(context, "VisOptionsDialog") != 0) {
            return {};
        }
        const auto found = swaps.find(source);
        return found == swaps.end() ? QString() : QString::fromStdString(found->second);
    }
    // No translation file is loaded, so the base class would report itself empty. This override
    // says the translator has entries; its table is built into translate.
    bool isEmpty() const override { return false; }
};

// Each test gets a new Gui built over one FakeBase, and a dialog given that window. Tests that
// need a fresh dialog replace m_dialog but keep the window, so options the window holds carry
// across cases.
class VisOptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory hands back the same fake core whatever notifier it is passed.
        m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
        m_dialog = std::make_unique<VisOptionsDialog>(m_window.get());
    }
    void TearDown() override {
        // The dialog was built with the window, so it is destroyed first and never outlives that
        // window.
        m_dialog.reset();
        m_window.reset();
    }

    // Each helper dereferences findChild's result without a check, so the object name must match
    // the dialog's child exactly.
    QLineEdit& Edit(const char* name) { return *m_dialog->findChild<QLineEdit*>(name); }
    QCheckBox& Box(const char* name) { return *m_dialog->findChild<QCheckBox*>(name); }
    QComboBox& Choice(const char* name) { return *m_dialog->findChild<QComboBox*>(name); }
    // setText alone does not emit editingFinished. Emitting it here stands in for the user
    // confirming the field, so handlers on that signal run, such as the scale recalculation and
    // the marker move. Tests that only call setText check what Save reads without those handlers.
    void Type(const char* name, const QString& text) {
        Edit(name).setText(text);
        emit Edit(name).editingFinished();
    }
    // The text of the refusal the dialog showed in its error box, as GuiTestSupport's
    // TakeShownError gives it.
    QString Error() { return TakeShownError(m_dialog->ErrorBox()); }
    // The absolute path of a name in the working folder. The window holds saved paths in this
    // form, while the file records the relative name.
    static std::string Here(const std::string& name) {
        return QDir::current().filePath(QString::fromStdString(name)).toStdString();
    }
    // Saves; the value as the file holds it (a record read back), or nullopt when nothing was
    // written.
    std::optional<TargetOptions> SaveAndRead(const std::string& file = "TargetOptions.conf") {
        // The dialog is shown first, so the later visibility checks can tell a successful save,
        // which hides it, from a refusal, which leaves it open.
        m_dialog->show();
        m_dialog->save();
        // A file left by an earlier save would read as a success, so the looping tests remove
        // TargetOptions.conf before each case.
        if (!fs::exists(file)) {
            return std::nullopt;
        }
        // The value is read from the file rather than the dialog, so it is the record as written.
        // ReadTargetOptions' result is not checked here.
        TargetOptions read;
        ReadTargetOptions(file, read);
        return read;
    }
    // The file system model fills in on the event loop, so this waits until the path has an index
    // whose parent is the tree's root, that is, until the entry is listed in the folder the
    // browser shows. WaitFor's result is ignored, so a timeout returns whatever index was last
    // seen.
    QModelIndex Entry(const std::string& name) {
        const QString path = QString::fromStdString(Here(name));
        QModelIndex index;
        GuiTest::WaitFor([&] {
            index = m_dialog->Model().index(path);
            return index.isValid() &&
                   m_dialog->Model().parent(index) == m_dialog->Tree().rootIndex();
        });
        return index;
    }
    // Fills a throwaway menu the way the dialog fills its context menu. An invalid index stands
    // for a click on empty space.
    QString MenuOf(const QModelIndex& entry) {
        QMenu menu;
        m_dialog->FillMenu(menu, entry);
        return ActionTexts(menu);
    }
    // Triggers the action whose text matches, as a user would pick it. If there is no such entry
    // the test fails but goes on.
    void Choose(const QModelIndex& entry, const QString& text) {
        QMenu menu;
        m_dialog->FillMenu(menu, entry);
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    // This is declared before the window so it exists when SetUp's factory hands it out. A shared
    // pointer lets the window and the test hold the same fake.
    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
    std::unique_ptr<VisOptionsDialog> m_dialog;
    // Answers for the modal prompts the browser opens. Type and Press queue them, and Done reports
    // whether every queued answer was used.
    ModalAnswers m_answers;
};

// A default TargetOptions fills the controls. The config name field shows only the file name and
// cannot be edited. With no web map chosen, the scale is typed by hand, so latitude and zoom are
// disabled.
TEST_F(VisOptionsDialogTest, DefaultsAreShownAndTheBrowserOpensTheWorkingFolder) {
    m_dialog->SetTargetOptions(TargetOptions{});
    EXPECT_EQ(m_dialog->windowTitle(), "Visualization Options");
    EXPECT_EQ(Edit("currentConfig").text(), "TargetOptions.conf");
    EXPECT_FALSE(Edit("currentConfig").isEnabled());
    EXPECT_EQ(Edit("path").text(), QDir::currentPath());
    EXPECT_EQ(m_dialog->Folder(), QDir::currentPath());
    ASSERT_EQ(m_dialog->Tabs().count(), 3);
    EXPECT_EQ(m_dialog->Tabs().tabText(0), "Map Options");
    EXPECT_EQ(m_dialog->Tabs().tabText(1), "Target Options");
    EXPECT_EQ(m_dialog->Tabs().tabText(2), "Tracker Options");
    EXPECT_EQ(Choice("colorPosFast").currentText(), "Blue");
    EXPECT_EQ(Choice("fillPosFast").currentText(), "Filled");
    EXPECT_EQ(Choice("colorPosSlow").currentText(), "DarkBlue");
    EXPECT_EQ(Choice("colorNegFast").currentText(), "Red");
    EXPECT_EQ(Choice("colorNegSlow").currentText(), "DarkRed");
    EXPECT_EQ(Choice("centerShape").currentText(), "Plus");
    EXPECT_EQ(Choice("detectionsFill").currentText(), "Outline");
    EXPECT_EQ(Edit("minX").text(), "-20.0");
    EXPECT_EQ(Edit("scale").text(), "0.597164");
    EXPECT_EQ(Edit("zoom").text(), "18.0");
    EXPECT_EQ(Edit("targetSize").text(), "5");
    EXPECT_TRUE(Edit("scale").isEnabled());
    EXPECT_FALSE(Edit("latitude").isEnabled());
    EXPECT_FALSE(Edit("zoom").isEnabled());
}

// The edits are applied with setText only. check receives the value read back from the written
// file.
struct EditCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits;
    std::function<void(const TargetOptions&)> check;
    const char* language = "en";  // whose number format the edits are typed in
};

// Each case builds a new dialog on the same window under its own default locale, applies its edits
// and saves. Worked example for "y swapped then clamped": 5 and -3 are put in order as -3 to 5,
// then the lower end is raised to 0, giving 0 to 5. When both y ends lie below 0 (-5 and -2), the
// expected result is 0 to 20.
TEST_F(VisOptionsDialogTest, SavedValuesPutRangesInOrderAndTakeTheWindowsNumbers) {
    const EditCase cases[] = {
        {"x range swapped",
         {{"minX", "10"}, {"maxX", "-10"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.MinX, -10.0);
             EXPECT_EQ(o.MaxX, 10.0);
         }},
        {"y below 0 clamped",
         {{"minY", "-5"}, {"maxY", "10"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.MinY, 0.0);
             EXPECT_EQ(o.MaxY, 10.0);
         }},
        {"y all below 0",
         {{"minY", "-5"}, {"maxY", "-2"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.MinY, 0.0);
             EXPECT_EQ(o.MaxY, 20.0);
         }},
        {"y swapped then clamped",
         {{"minY", "5"}, {"maxY", "-3"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.MinY, 0.0);
             EXPECT_EQ(o.MaxY, 5.0);
         }},
        {"equal ends",
         {{"minX", "3"}, {"maxX", "3"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.MinX, 3.0);
             EXPECT_EQ(o.MaxX, 3.0);
         }},
        {"German decimal comma everywhere",
         {{"threshold", "1,5"},
          {"scale", "0,25"},
          {"latitude", "48,5"},
          {"longitude", "-9,25"},
          {"zoom", "17,5"},
          {"orientation", "12,5"},
          {"maxX", "1.000"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.VelocityThres, 1.5);
             EXPECT_FLOAT_EQ(o.mPerPx, 0.25f);
             EXPECT_FLOAT_EQ(o.Lat, 48.5f);
             EXPECT_FLOAT_EQ(o.Lng, -9.25f);
             EXPECT_EQ(o.Zoom, 17.5);
             EXPECT_FLOAT_EQ(o.Orient, 12.5f);
             EXPECT_EQ(o.MaxX, 1000.0);  // a thousand, as a German writes it
         },
         "de"},
        {"English groups",
         {{"threshold", "1,500.5"}, {"minX", "-2,000"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.VelocityThres, 1500.5);
             EXPECT_EQ(o.MinX, -2000.0);
         }},
        {"whole numbers and the map",
         {{"targetSize", "9"},
          {"lineWidth", "2"},
          {"radarX", "-4"},
          {"radarY", "17"},
          {"map", "maps/a b.png"}},
         [](const TargetOptions& o) {
             EXPECT_EQ(o.LineWidth, 2);
             EXPECT_EQ(o.PosX, -4);
             EXPECT_EQ(o.PosY, 17);
             EXPECT_EQ(o.Map, "maps/a b.png");
         }},
    };
    // A default-constructed QLocale copies the current default, which is put back after the loop
    // so later tests read numbers in it.
    const QLocale before;
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        fs::remove("TargetOptions.conf");
        // A new dialog per case, so no edit from an earlier case carries over.
        m_dialog = std::make_unique<VisOptionsDialog>(m_window.get());
        m_dialog->SetTargetOptions(TargetOptions{});
        for (const auto& [name, text] : c.edits) {
            Edit(name).setText(QString::fromUtf8(text));
        }
        const auto saved = SaveAndRead();
        ASSERT_TRUE(saved.has_value()) << Error().toStdString();
        c.check(*saved);
        // The file records the relative name, while the window (checked below) holds the absolute
        // path.
        EXPECT_EQ(saved->Path, "TargetOptions.conf");
        // The window holds the same value, its TargetSize included, under the path written.
        const TargetOptions current = m_window->CurrentTargetOptions();
        EXPECT_EQ(current.Path, Here("TargetOptions.conf"));
        EXPECT_EQ(current.MinX, saved->MinX);
        EXPECT_EQ(current.MaxY, saved->MaxY);
        // Only the case that edits targetSize expects 9; every other case keeps the default of 5.
        EXPECT_EQ(current.TargetSize, std::string(c.name) == "whole numbers and the map" ? 9 : 5);
        // A successful save hides the dialog.
        EXPECT_FALSE(m_dialog->isVisible());
    }
    QLocale::setDefault(before);
}

// One field set to one text, and the whole refusal expected for it.
struct RefusedCase {
    const char* edit;
    const char* text;
    std::string message;
};

// Each message is the field's label, the form that field takes (real for double fields, single
// with its range for float fields, whole with its range for int fields), then what was wrong. Only
// one field is edited per case, so the refusal always names that field. In English, "1,5" is
// refused for the threshold because the comma is read as a group separator.
TEST_F(VisOptionsDialogTest, NonNumbersAndNonPositiveSizesAreRefusedNamingTheField) {
    // A unit is joined at its solidus (U+2060), so the message keeps it on one line.
    // The form a field takes, as the refusals say it.
    const std::string real = " takes a finite decimal number, written as -1,234.5 or 2.5e-3: ";
    const std::string single =
        " takes a finite decimal number from -3.4028235e+38 to 3.4028235e+38, written as "
        "-1,234.5 or 2.5e-3: ";
    const std::string whole =
        " takes a whole number from -2147483648 to 2147483647, written as -1,234 or 5: ";
    const std::string velocity = "Velocity-Threshold (m/\u2060s)";
    const std::string scale = "Scale (m/\u2060px)";
    const RefusedCase cases[] = {
        {"minX", "abc", "X-Range (m)" + real + "\"abc\" is not such a value."},
        {"threshold", "", velocity + real + "the field is empty."},
        {"threshold", "1,5", velocity + real + "\"1,5\" is not such a value."},
        {"targetSize", "0", "Target-Size must be greater than 0."},
        {"targetSize", "2,5", "Target-Size" + whole + "\"2,5\" is not such a value."},
        {"lineWidth", "-1", "Track-Line (Color, Width) must be greater than 0."},
        {"scale", "0", scale + " must be greater than 0."},
        {"scale", "1e60", scale + single + "\"1e60\" is not such a value."},
        {"scale", "nan", scale + single + "\"nan\" is not such a value."},
        {"radarX", "1.5", "Radar-Position (x and y)" + whole + "\"1.5\" is not such a value."},
        {"orientation", "north",
         "Radar-Orientation (°)" + single + "\"north\" is not such a value."},
    };
    // The window starts with MinX -7 under kept.conf. Every refusal must leave that value
    // untouched.
    TargetOptions before;
    before.MinX = -7.0;
    m_window->SetTargetOptions("kept.conf", before);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + "=" + c.text);
        m_dialog = std::make_unique<VisOptionsDialog>(m_window.get());
        m_dialog->SetTargetOptions(TargetOptions{});
        Edit(c.edit).setText(QString::fromUtf8(c.text));
        // A refused save writes no file and the dialog stays open, as the next checks confirm.
        EXPECT_FALSE(SaveAndRead().has_value());
        EXPECT_EQ(Error().toStdString(), c.message);
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_EQ(m_window->CurrentTargetOptions().MinX, -7.0);
    }
}

// A refusal that names a field with a unit keeps the unit whole on its line, at any width of the
// message box and in either language.
TEST_F(VisOptionsDialogTest, ARefusalNeverBreaksInsideAUnit) {
    // Both languages are checked because a translated label can wrap at different points.
    for (const char* language : {"en", "de"}) {
        GuiTest::SwitchLanguage(*m_window, language);
        for (const char* edit : {"scale", "threshold"}) {
            SCOPED_TRACE(std::string(language) + " " + edit);
            m_dialog = std::make_unique<VisOptionsDialog>(m_window.get());
            m_dialog->SetTargetOptions(TargetOptions{});
            // "x" is no number in either field, so the refusal names a label with a unit.
            Edit(edit).setText("x");
            EXPECT_FALSE(SaveAndRead().has_value());
            ASSERT_TRUE(m_dialog->ErrorBox().isVisible());
            // A clone is laid out at many widths without changing the box the user sees.
            std::unique_ptr<QTextDocument> shown(
                m_dialog->ErrorBox().findChild<QTextEdit*>()->document()->clone());
            const QString text = shown->toPlainText();
            // unit is the index of "(m/" and unitEnd the index of its ")". A line ending after
            // index unit+1 and up to unitEnd splits the unit. For example, a line that ends after
            // "(m" would push "/s)" onto the next line.
            const int unit = text.indexOf(QRegularExpression("\\(m/"));
            ASSERT_GE(unit, 0) << text.toStdString();
            const int unitEnd = text.indexOf(')', unit);
            int wrapped = 0;
            // From a width that holds the longest word of the texts.
            for (int width = 140; width <= 600; width += 2) {
                shown->setTextWidth(width);
                shown->size();  // lays the text out at that width
                QTextLayout& layout = *shown->firstBlock().layout();
                // Counts the widths at which the text took more than one line. The final check
                // needs at least one, or the test would prove nothing.
                wrapped += layout.lineCount() > 1 ? 1 : 0;
                // The last line has no break after it, so only the earlier lines' ends are
                // checked.
                for (int i = 0; i + 1 < layout.lineCount(); ++i) {
                    const int end = layout.lineAt(i).textStart() + layout.lineAt(i).textLength();
                    EXPECT_FALSE(end > unit + 1 && end <= unitEnd)
                        << width << " px: " << text.left(end).toStdString() << " | "
                        << text.mid(end).toStdString();
                }
            }
            EXPECT_GT(wrapped, 0) << "the text never took two lines";
            // The box is closed so the next case's refusal opens it again.
            m_dialog->ErrorBox().close();
        }
    }
    // Later tests expect English texts.
    GuiTest::SwitchLanguage(*m_window, "en");
}

// With both web maps set, the dialog shows only Google checked, and it computes the scale from
// latitude and zoom, so the scale field is disabled.
TEST_F(VisOptionsDialogTest, OneWebMapFormulaAtATimeAndAZoomItCannotServeIsRefused) {
    TargetOptions both;
    both.UseOSM = true;
    both.UseGoogle = true;
    both.Lat = 60.0f;
    both.Zoom = 18.5;
    m_dialog->SetTargetOptions(both);
    EXPECT_TRUE(Box("googleMaps").isChecked());
    EXPECT_FALSE(Box("openStreetMap").isChecked());
    EXPECT_FALSE(Edit("scale").isEnabled());
    EXPECT_TRUE(Edit("latitude").isEnabled());
    EXPECT_EQ(Edit("scale").text(), "0.211129");  // Google Maps at 60 degrees, zoom 18.5

    // Checking OpenStreetMap unchecks Google, so only one formula is in use.
    Box("openStreetMap").setChecked(true);
    EXPECT_FALSE(Box("googleMaps").isChecked());
    EXPECT_FALSE(Edit("scale").isEnabled());
    EXPECT_EQ(Edit("scale").text(), "0.298582");  // whole zoom 18
    Type("latitude", "0");
    EXPECT_EQ(Edit("scale").text(), "0.597164");
    // A zoom of 99 is refused when typed. The scale stays the last value, and Save then reports
    // the allowed range.
    Type("zoom", "99");  // refused: the last scale stays
    EXPECT_EQ(Edit("scale").text(), "0.597164");
    EXPECT_FALSE(SaveAndRead().has_value());
    EXPECT_EQ(Error(), "Zoom-Level must lie between 0 and 30.");

    Type("zoom", "18");
    // With neither map checked, the scale is editable again and keeps its last computed value,
    // while zoom is disabled.
    Box("openStreetMap").setChecked(false);
    EXPECT_TRUE(Edit("scale").isEnabled());
    EXPECT_FALSE(Edit("zoom").isEnabled());
    EXPECT_EQ(Edit("scale").text(), "0.597164");
    Box("googleMaps").setChecked(true);
    const auto saved = SaveAndRead();
    ASSERT_TRUE(saved.has_value());
    // Google checked last wins, and OpenStreetMap is saved unchecked.
    EXPECT_TRUE(saved->UseGoogle);
    EXPECT_FALSE(saved->UseOSM);
}

// The translator is installed only while the dialog is built, so the combo boxes carry the swapped
// texts from then on. The colours and shapes must still be saved by value: red shows as "Blue" yet
// saves as red. FillPosFast was not set, so ssDisc is what the default gives.
TEST_F(VisOptionsDialogTest, ATranslationThatRenamesTheItemsChangesNothingSaved) {
    SwappingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    m_dialog = std::make_unique<VisOptionsDialog>(m_window.get());
    QCoreApplication::removeTranslator(&translator);
    TargetOptions options;
    options.ColorPosFast = Qt::red;
    options.ColorNegFast = Qt::blue;
    options.ColorPosSlow = Qt::green;
    options.LineColor = Qt::black;
    options.FillPosSlow = QCPScatterStyle::ssCircle;
    options.CenterShape = QCPScatterStyle::ssCross;
    m_dialog->SetTargetOptions(options);
    EXPECT_EQ(Choice("colorPosFast").currentText(), "Blue");  // red, as translated
    const auto saved = SaveAndRead();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->ColorPosFast, Qt::red);
    EXPECT_EQ(saved->ColorNegFast, Qt::blue);
    EXPECT_EQ(saved->ColorPosSlow, Qt::green);
    EXPECT_EQ(saved->LineColor, Qt::black);
    EXPECT_EQ(saved->FillPosSlow, QCPScatterStyle::ssCircle);
    EXPECT_EQ(saved->FillPosFast, QCPScatterStyle::ssDisc);
    EXPECT_EQ(saved->CenterShape, QCPScatterStyle::ssCross);
}

// A set's path gives both the name shown and the browser's folder.
TEST_F(VisOptionsDialogTest, SaveWritesIntoTheFolderShownAndAFailedWriteKeepsTheDialogOpen) {
    fs::create_directories("sets/inner");
    TargetOptions options;
    options.Path = Here("sets/current.targetconf");
    options.ValidTransform = true;
    options.Transform31 = 12.5f;
    m_dialog->SetTargetOptions(options);
    EXPECT_EQ(Edit("currentConfig").text(), "current.targetconf");
    EXPECT_EQ(m_dialog->Folder().toStdString(), Here("sets"));
    // A folder typed and never confirmed does not count.
    Edit("path").setText(QString::fromStdString(Here("sets/inner")));
    Edit("map").setText("other.png");
    auto saved = SaveAndRead("sets/current.targetconf");
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(fs::exists("sets/inner/current.targetconf"));
    // ValidTransform and Transform31 have no control in these checks, yet they come back from the
    // file unchanged.
    EXPECT_TRUE(saved->ValidTransform);
    EXPECT_FLOAT_EQ(saved->Transform31, 12.5f);
    EXPECT_EQ(m_window->CurrentTargetOptions().Path, Here("sets/current.targetconf"));

    // A folder in the file's place: the write fails, the dialog says so and stays open.
    fs::create_directory("TargetOptions.conf");
    m_window->SetTargetOptions("kept.conf", TargetOptions{});
    m_dialog = std::make_unique<VisOptionsDialog>(m_window.get());
    m_dialog->SetTargetOptions(TargetOptions{});
    m_dialog->show();
    m_dialog->save();
    EXPECT_EQ(Error().toStdString(),
              "The options could not be saved to " + Here("TargetOptions.conf") + ".");
    EXPECT_TRUE(m_dialog->isVisible());
    // The window keeps the options it held before, not the absolute path a successful save would
    // give it.
    EXPECT_EQ(m_window->CurrentTargetOptions().Path, "TargetOptions.conf");
}

// Cancel hides the dialog and writes nothing. The window's MinX stays at the default of -20, even
// though "-3" was typed.
TEST_F(VisOptionsDialogTest, CancelWritesNothingAndKeepsTheWindowsOptions) {
    m_dialog->SetTargetOptions(TargetOptions{});
    m_dialog->show();
    Edit("minX").setText("-3");
    m_dialog->Buttons().button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_FALSE(fs::exists("TargetOptions.conf"));
    EXPECT_EQ(m_window->CurrentTargetOptions().MinX, -20.0);
}

// A map image of 320 x 240 pixels, shown at 640 x 480 (display scale 2).
class VisOptionsMapTest : public VisOptionsDialogTest {
protected:
    void SetUp() override {
        VisOptionsDialogTest::SetUp();
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save("map.png"));
    }
    // The radar sits at the image's centre, (160, 120), facing 30 degrees. The dialog is made
    // large enough to show the picture at twice its size, and Pass lets the layout settle.
    void Open(const std::string& map) {
        TargetOptions options;
        options.Map = map;
        options.PosX = 160;
        options.PosY = 120;
        options.Orient = 30.0f;
        m_dialog->SetTargetOptions(options);
        m_dialog->resize(900, 1400);
        m_dialog->show();
        GuiTest::Pass(50);
    }
    // The preview centres its picture, so the picture's top left lies half the spare room in from
    // each side. For example, a preview 700 px wide showing 640 px puts the picture 30 px in.
    QPoint Offset() {
        const QSize shown = m_dialog->Preview().pixmap(Qt::ReturnByValue).size();
        return {(m_dialog->Preview().width() - shown.width()) / 2,
                (m_dialog->Preview().height() - shown.height()) / 2};
    }
    // Sends a press, then a release, straight to the marker widget. The press carries the left
    // button in its buttons and the release carries none, as in a real click. The tests treat
    // marker and preview coordinates as one, so points are given as the preview offset plus a
    // picture position.
    void Click(QPointF point) {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&m_dialog->Marker(), &event);
        }
    }
};

// The texts the x, y and orientation fields should hold after the click.
struct PlaceCase {
    const char* name;
    QPointF atPicture;  // preview pixels from the picture's top left corner
    const char* x;
    const char* y;
    const char* orientation;
};

// The preview shows the image at twice its size, so image x and y are half the click's picture
// position: (20, 240) gives 10 and 120. A click within the band along a side sets the orientation
// for that side, and in a corner the diagonal. At 49 px from the top the click is still in the
// band; at 50 it is not, so the orientation stays 30.0. A click left of the picture still places
// the radar, at x -8.
TEST_F(VisOptionsMapTest, AClickPlacesTheRadarAndNearASideTurnsItIntoTheMap) {
    Open("map.png");
    ASSERT_EQ(m_dialog->Preview().pixmap(Qt::ReturnByValue).size(), QSize(640, 480));
    EXPECT_EQ(m_dialog->Marker().Marker(), Offset() + QPoint(320, 240));
    const PlaceCase cases[] = {
        {"top left corner", {10, 10}, "5", "5", "135.0"},
        {"middle", {320, 240}, "160", "120", "30.0"},
        {"left side", {20, 240}, "10", "120", "90.0"},
        {"top side", {320, 49}, "160", "24", "180.0"},
        {"just off the top", {320, 50}, "160", "25", "30.0"},
        {"right side", {600, 240}, "300", "120", "270.0"},
        {"bottom side", {320, 470}, "160", "235", "0.0"},
        {"bottom left", {10, 470}, "5", "235", "45.0"},
        {"top right", {630, 10}, "315", "5", "225.0"},
        {"bottom right", {630, 470}, "315", "235", "315.0"},
        {"left of the picture", {-16, 240}, "-8", "120", "90.0"},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The orientation is reset before each click, so a click that sets no side shows 30.0.
        Edit("orientation").setText("30.0");
        m_dialog->Marker().SetRadarOrientation(30.0f);
        Click(QPointF(Offset()) + c.atPicture);
        EXPECT_EQ(Edit("radarX").text(), c.x);
        EXPECT_EQ(Edit("radarY").text(), c.y);
        EXPECT_EQ(Edit("orientation").text(), c.orientation);
        // The marker's turn matches the field's text for every case.
        EXPECT_EQ(m_dialog->Marker().Orientation(), Edit("orientation").text().toFloat());
    }
    // Typed edits move the marker.
    Type("radarX", "100");
    Type("radarY", "50");
    // Image (100, 50) is drawn at twice the size, giving preview (200, 100) from the picture's
    // corner.
    EXPECT_EQ(m_dialog->Marker().Marker(), Offset() + QPoint(200, 100));
    Type("orientation", "12.5");
    EXPECT_FLOAT_EQ(m_dialog->Marker().Orientation(), 12.5f);
    // As the window's language writes numbers: a German comma; an English one is no point.
    Type("orientation", "1,5");
    EXPECT_FLOAT_EQ(m_dialog->Marker().Orientation(), 12.5f);
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de")));
    Type("orientation", "-7,5");
    EXPECT_FLOAT_EQ(m_dialog->Marker().Orientation(), -7.5f);
    QLocale::setDefault(before);

    // A dialog too small for the picture shows it whole, smaller, and the marker follows.
    m_dialog->resize(500, 800);
    GuiTest::Pass(50);
    const QSize shown = m_dialog->Preview().pixmap(Qt::ReturnByValue).size();
    EXPECT_LE(shown.width(), m_dialog->Preview().width());
    EXPECT_LE(shown.height(), m_dialog->Preview().height());
    const float scale = static_cast<float>(shown.width()) / 320.0f;
    EXPECT_EQ(m_dialog->Marker().Marker(),
              Offset() + QPoint(static_cast<int>(100 * scale), static_cast<int>(50 * scale)));
}

// Without a loadable map the preview has no picture. A click, or a position sent straight to
// posChanged, leaves the radar fields as Open set them.
TEST_F(VisOptionsMapTest, WithoutAMapAClickChangesNothing) {
    Open("missing.png");
    EXPECT_TRUE(m_dialog->Preview().pixmap(Qt::ReturnByValue).isNull());
    Click(QPointF(50, 20));
    m_dialog->posChanged(QPointF(50, 20));
    EXPECT_EQ(Edit("radarX").text(), "160");
    EXPECT_EQ(Edit("radarY").text(), "120");
    EXPECT_EQ(Edit("orientation").text(), "30.0");
    // A map typed into the path edit is loaded and shown at the preview's width.
    Type("map", "map.png");
    EXPECT_EQ(m_dialog->Preview().pixmap(Qt::ReturnByValue).width(),
              m_dialog->Preview().width());
}

// A map typed into the dialog as it opens, or after the user made it taller: the dialog grows
// for the picture only as far as its screen has room below it (the test screen has none), so
// Save and Cancel end no lower than the screen or the dialog already reached; the picture is
// shown whole.
struct VisOptionsScreenCase {
    const char* name;
    int height;  // the dialog's height before the map; 0: as it opens
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const VisOptionsScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class VisOptionsScreenTest : public VisOptionsDialogTest,
                             public ::testing::WithParamInterface<VisOptionsScreenCase> {};

// lowest is the lower of the screen's bottom and where the dialog's frame already ends. A dialog
// made taller than the screen may keep its bottom but grow no further. bottom gives the global y
// of a widget's last pixel row.
TEST_P(VisOptionsScreenTest, AMapTypedInGrowsTheDialogNoFurtherThanItsScreen) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save("wide.png"));
    if (GetParam().height > 0) {
        m_dialog->resize(m_dialog->width(), GetParam().height);
    }
    m_dialog->show();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return m_dialog->isVisible(); }))
        << "waited for the dialog to show";
    const QRect screen = m_dialog->screen()->availableGeometry();
    const int lowest = std::max(screen.bottom(), m_dialog->frameGeometry().bottom());
    const auto bottom = [](QWidget& widget) {
        return widget.mapToGlobal(QPoint(0, widget.height() - 1)).y();
    };

    Type("map", "wide.png");
    QSize shown;
    // The layout settles on the event loop: wait until the picture sits in its preview.
    const bool settled = GuiTest::WaitFor([&] {
        shown = m_dialog->Preview().pixmap(Qt::ReturnByValue).size();
        return !shown.isEmpty() && shown.width() <= m_dialog->Preview().width() &&
               shown.height() <= m_dialog->Preview().height();
    });
    EXPECT_TRUE(settled) << "waited for the map to fit its preview: " << shown.width() << " x "
                         << shown.height() << " in " << m_dialog->Preview().width() << " x "
                         << m_dialog->Preview().height();
    EXPECT_LE(m_dialog->frameGeometry().bottom(), lowest)
        << "the dialog grew to " << m_dialog->frameGeometry().height() << " px";
    for (const auto button : {QDialogButtonBox::Save, QDialogButtonBox::Cancel}) {
        QPushButton& shownButton = *m_dialog->Buttons().button(button);
        EXPECT_LE(bottom(shownButton), lowest) << shownButton.text().toStdString();
    }
    // The whole picture, its sides as in the image.
    EXPECT_NEAR(shown.width() * 3.0 / 4.0, shown.height(), 1.0);
}

// Two cases: the dialog at its opening height, and one first resized to 700 px. The name generator
// turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Heights, VisOptionsScreenTest,
                         ::testing::Values(VisOptionsScreenCase{"AsItOpens", 0},
                                           VisOptionsScreenCase{"MadeTaller", 700}),
                         [](const auto& info) { return std::string(info.param.name); });

// Browser.

void WriteSet(const std::string& path, double minX) {
    // Default options with only MinX changed, so a copy or a loaded set can be told apart by MinX.
    TargetOptions options;
    options.MinX = minX;
    ASSERT_TRUE(WriteTargetOptions(path, options));
}

// Empty space offers only Create Directory, a folder only Rename, and a set all four actions.
// notes.txt is present, yet the root shows two rows, so the text file is not listed.
TEST_F(VisOptionsDialogTest, MenusOfEmptySpaceFoldersAndSetsAndGoingUpALinuxPath) {
    fs::create_directory("folder");
    WriteSet("a.targetconf", 1.0);
    std::ofstream("notes.txt") << "x";
    m_dialog->SetTargetOptions(TargetOptions{});
    EXPECT_EQ(MenuOf(QModelIndex()), "Create Directory");
    EXPECT_EQ(MenuOf(Entry("folder")), "Rename");
    EXPECT_EQ(MenuOf(Entry("a.targetconf")), "Use Config, Duplicate, Rename, Delete");
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] { return m_dialog->Model().rowCount(m_dialog->Tree().rootIndex()) == 2; }));

    // An unknown folder is refused both when opened directly and when confirmed in the path edit.
    // The edit is then put back to the folder still shown.
    EXPECT_FALSE(m_dialog->OpenFolder("no/such/folder"));
    Edit("path").setText("no/such/folder");
    m_dialog->cfgPathChange();
    EXPECT_EQ(Error(), "The folder no/such/folder does not exist.");
    EXPECT_EQ(m_dialog->Folder(), QDir::currentPath());
    EXPECT_EQ(Edit("path").text(), QDir::currentPath());

    // top is the first component of the working path: "/home/u/w" gives "/home". Going up from it
    // reaches "/", and going up again stays at "/".
    const QString top = "/" + QDir::currentPath().section('/', 1, 1);
    ASSERT_TRUE(m_dialog->OpenFolder(top));
    m_dialog->cfgPathUp();
    EXPECT_EQ(m_dialog->Folder(), "/");
    m_dialog->cfgPathUp();
    EXPECT_EQ(m_dialog->Folder(), "/");
    EXPECT_EQ(Edit("path").text(), "/");
}

TEST_F(VisOptionsDialogTest, DuplicatesTakeTheNextFreeCopyNameInTheSetsFolder) {
    fs::create_directory("sets");
    WriteSet("sets/a.targetconf", 3.0);
    m_dialog->SetTargetOptions(TargetOptions{});
    const QModelIndex sets = Entry("sets");
    // Double-clicking a folder opens it in the browser.
    m_dialog->doubleClick(sets);
    EXPECT_EQ(m_dialog->Folder().toStdString(), Here("sets"));
    // The first duplicate takes a_Copy. The second finds that name taken and adds another _Copy,
    // giving a_Copy_Copy. Each copy holds the source's bytes unchanged.
    m_dialog->duplicateConfig(QString::fromStdString(Here("sets/a.targetconf")));
    m_dialog->duplicateConfig(QString::fromStdString(Here("sets/a.targetconf")));
    TargetOptions copy;
    ReadTargetOptions("sets/a_Copy_Copy.targetconf", copy);
    EXPECT_EQ(copy.MinX, 3.0);
    EXPECT_TRUE(fs::exists("sets/a_Copy.targetconf"));
    EXPECT_EQ(Slurp("sets/a_Copy.targetconf"), Slurp("sets/a.targetconf"));
}

TEST_F(VisOptionsDialogTest, TypedNamesStayPlainNamesInTheirFolder) {
    fs::create_directories("sets/sub");
    WriteSet("sets/a.targetconf", 1.0);
    WriteSet("sets/b.targetconf", 2.0);
    TargetOptions options;
    options.Path = Here("sets/a.targetconf");
    m_dialog->SetTargetOptions(options);
    const QString a = QString::fromStdString(Here("sets/a.targetconf"));
    // A name with a separator, or "." or "..", is refused for both rename and new folder. Each
    // attempt uses up one queued answer.
    for (const char* name : {"../x.targetconf", "sub/x.targetconf", "..", "."}) {
        SCOPED_TRACE(name);
        m_answers.Type(name);
        m_dialog->renameFile(a);
        EXPECT_EQ(Error(), QString("%1 is not a plain name in this folder.").arg(name));
        m_answers.Type(name);
        m_dialog->createDirectory();
        EXPECT_EQ(Error(), QString("%1 is not a plain name in this folder.").arg(name));
    }
    // Renaming onto an existing set is refused, and the original stays. x.targetconf was never
    // created in the working folder by any "../" name.
    m_answers.Type("b.targetconf");
    m_dialog->renameFile(a);
    EXPECT_EQ(Error(), "File already exists.");
    EXPECT_TRUE(fs::exists("sets/a.targetconf"));
    EXPECT_FALSE(fs::exists("x.targetconf"));

    // A rename needs no ending; "c" is accepted as given.
    m_answers.Type("c");  // no ending added: the browser then hides it
    m_dialog->renameFile(a);
    EXPECT_TRUE(fs::exists("sets/c"));
    m_answers.Type("made");
    m_dialog->createDirectory();
    EXPECT_TRUE(fs::is_directory("sets/made"));
    // A second folder of the same name is refused.
    m_answers.Type("made");
    m_dialog->createDirectory();
    EXPECT_EQ(Error(), "Directory already exists.");
    m_answers.Type("renamed");
    m_dialog->renameDir(QString::fromStdString(Here("sets/sub")));
    EXPECT_TRUE(fs::is_directory("sets/renamed"));
    // Every queued answer has been used, so no prompt was skipped or left waiting.
    EXPECT_TRUE(m_answers.Done());
}

// The name holds markup characters. The question must show it literally, so the box is asked in
// plain text, not rich text.
TEST_F(VisOptionsDialogTest, DeleteAsksFirstWithThePlainName) {
    const std::string name = "<b>bold&amp;<b>.targetconf";
    WriteSet(name, 1.0);
    m_dialog->SetTargetOptions(TargetOptions{});
    const QString path = QString::fromStdString(Here(name));
    QString asked;
    Qt::TextFormat format = Qt::AutoText;
    // "No" keeps the file. "Yes" on the second call deletes it.
    m_answers.Press(QMessageBox::No, &asked, &format);
    m_dialog->deleteFile(path);
    EXPECT_EQ(asked.toStdString(), "Do you really want to delete " + name + "?");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(fs::exists(name));
    m_answers.Press(QMessageBox::Yes);
    m_dialog->deleteFile(path);
    EXPECT_FALSE(fs::exists(name));
}

// The broken set holds a value that cannot be read as a number.
TEST_F(VisOptionsDialogTest, UseConfigLoadsAReadableSetAndReportsOneThatCannotBeRead) {
    fs::create_directory("sets");
    WriteSet("sets/good.targetconf", -4.0);
    std::ofstream("sets/broken.targetconf") << "Targets-MinX: wide\n";
    TargetOptions options;
    options.TargetSize = 11;
    options.MinX = -6.0;
    m_dialog->SetTargetOptions(options);

    // An unreadable set is reported by its file name and changes nothing: the name, MinX and
    // target size shown all stay as before.
    m_dialog->useConfig(QString::fromStdString(Here("sets/broken.targetconf")));
    EXPECT_EQ(Error(), "The option set broken.targetconf cannot be read.");
    EXPECT_EQ(Edit("currentConfig").text(), "TargetOptions.conf");
    EXPECT_EQ(Edit("minX").text(), "-6.0");
    EXPECT_EQ(Edit("targetSize").text(), "11");

    // The set's path as the menu read it, whatever the path edit holds.
    Edit("path").setText("/");
    const QModelIndex sets = Entry("sets");
    m_dialog->doubleClick(sets);
    Edit("path").setText("/");
    Choose(Entry("sets/good.targetconf"), "Use Config");
    // The loaded set replaces every control, so the target size returns to the file's default of 5
    // and the browser stays in sets. Save then writes back to that set, and the window takes its
    // absolute path.
    EXPECT_EQ(Edit("currentConfig").text(), "good.targetconf");
    EXPECT_EQ(Edit("minX").text(), "-4.0");
    EXPECT_EQ(Edit("targetSize").text(), "5");
    EXPECT_EQ(m_dialog->Folder().toStdString(), Here("sets"));
    EXPECT_TRUE(SaveAndRead("sets/good.targetconf").has_value());
    EXPECT_EQ(m_window->CurrentTargetOptions().Path, Here("sets/good.targetconf"));
}

}  // namespace
