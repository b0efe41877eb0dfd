// The window on the real core meets root attributes of every datatype class
// (support/AttributeTypes.h): File Properties lists each, a value our writers' types hold as its
// value and any other as one it cannot show (notes written with h5py among them), and Manage
// Properties shows the same without letting the latter be edited. And a one-channel recording's
// calibration (arrays of one double each): Manage Properties -> Range Profile shows it, and a
// Save without a change keeps every bit of every attribute the file held. Names the file holds
// (a right-to-left mark, a newline, bytes that are no UTF-8) show in both dialogs on their line,
// and a value typed for such an attribute is kept under the name as the file holds it.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "gui/AttributeText.h"
#include "gui/FileText.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/docks/FilePropertyWidget.h"
#include "support/AttributeTypes.h"
#include "support/LevelRecording.h"
#include "support/QuietNotifier.h"
#include "support/ReplayFuzz.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <hdf5.h>

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The dialog's first text of a stored value, in the form it first shows it in.
QString ShownText(const ConfigData& value) {
    using namespace AttributeText;
    switch (value.type) {
        case ConfigData::kTypeText:
            return QString::fromStdString(value.data);
        case ConfigData::kTypeInt:
            return QString::fromStdString(Format(value, kInt));
        case ConfigData::kTypeDouble:
            return QString::fromStdString(Format(value, kDouble));
        case ConfigData::kTypeIntArray:
            return QString::fromStdString(Format(value, kArray32));
        case ConfigData::kTypeDoubleArray:
            return QString::fromStdString(Format(value, kArray64));
        case ConfigData::kTypeUInt64:
        case ConfigData::kTypeWhole:
        case ConfigData::kTypeWholeArray:
            return QString::fromStdString(Format(value, WholeForm(value)));
        default:
            return QString();
    }
}

// Every root attribute of the file at path: its type's encoding and its stored bytes.
std::map<std::string, std::string> StoredAttributes(const std::string& path) {
    std::map<std::string, std::string> stored;
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_GE(file, 0) << path;
    H5Aiterate2(
        file, H5_INDEX_NAME, H5_ITER_INC, nullptr,
        [](hid_t location, const char* name, const H5A_info_t*, void* out) -> herr_t {
            const hid_t attribute = H5Aopen(location, name, H5P_DEFAULT);
            const hid_t type = H5Aget_type(attribute);
            const hid_t space = H5Aget_space(attribute);
            size_t size = 0;
            H5Tencode(type, nullptr, &size);
            std::string bytes(size, '\0');
            H5Tencode(type, &bytes[0], &size);
            std::string value(
                static_cast<size_t>(H5Sget_simple_extent_npoints(space)) * H5Tget_size(type),
                '\0');
            if (!value.empty()) {
                H5Aread(attribute, type, &value[0]);
            }
            (*static_cast<std::map<std::string, std::string>*>(out))[name] = bytes + value;
            H5Sclose(space);
            H5Tclose(type);
            H5Aclose(attribute);
            return 0;
        },
        &stored);
    H5Fclose(file);
    return stored;
}

// The rows of the first File Properties tab: name, and the value as shown.
std::map<QString, QString> ParameterRows(Gui& gui) {
    std::map<QString, QString> rows;
    FilePropertyWidget* view = gui.FilePropertiesPanel().View(0);
    EXPECT_NE(view, nullptr);
    const QStandardItemModel* model = view != nullptr ? &view->ParameterModel() : nullptr;
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
        rows[model->item(row, 0)->text()] = model->item(row, 1)->text();
    }
    return rows;
}

class AttributeTypesWindow : public ::testing::Test {
protected:
    AttributeTypesWindow() : m_observer(&m_notifier) {}

    GuiTest::CoreWindow m_scene{"korvante-gui-types"};
    QuietNotifier m_notifier;
    Observer m_observer;  // writes the recordings
    ModalAnswers m_answers;
};

TEST_F(AttributeTypesWindow, PropertiesAndTheirDialogShowEachValueOrThatItCannot) {
    const std::string path = m_scene.Folder() + "/table.h5";
    ASSERT_EQ(ReplayFuzz::WriteOwn(m_observer.GetHdfManager(), "table.h5", 2), "");
    ASSERT_EQ(AttributeTypes::AddTable(path), "");
    Gui& gui = m_scene.Build();
    std::vector<std::pair<std::string, ConfigData>> table;
    for (const AttributeTypes::Element& element : AttributeTypes::Elements()) {
        for (const uint32_t count : AttributeTypes::kCounts) {
            table.emplace_back(AttributeTypes::Name(element, count),
                               AttributeTypes::Expected(element, count));
        }
    }

    gui.ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    const std::map<QString, QString> rows = ParameterRows(gui);
    for (const auto& [name, expected] : table) {
        const auto row = rows.find(QString::fromStdString(name));
        ASSERT_NE(row, rows.end()) << name;
        EXPECT_EQ(row->second == FilePropertyWidget::NoValueText(),
                  expected.type == AttributeText::kNoValueType)
            << name << ": " << row->second.toStdString();
        // A 64-bit integer is the writer's array of doubles, one element as well.
        EXPECT_EQ(rows.count(QString::fromStdString(name + " (as double)")),
                  expected.type == ConfigData::kTypeDoubleArray ? 1u : 0u)
            << name;
    }

    bool shown = false;
    m_answers.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<HdfParameterDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        for (const auto& [name, expected] : table) {
            const int index = dialog->ParameterSelector().findText(QString::fromStdString(name));
            ASSERT_GT(index, 0) << name;
            dialog->ParameterSelector().setCurrentIndex(index);
            if (expected.type == AttributeText::kNoValueType) {
                EXPECT_EQ(dialog->ValueBox().toPlainText(), FilePropertyWidget::NoValueText())
                    << name;
                EXPECT_FALSE(dialog->ValueBox().isEnabled()) << name;
                EXPECT_FALSE(dialog->TypeSelector().isEnabled()) << name;
            } else {
                EXPECT_EQ(dialog->ValueBox().toPlainText(), ShownText(expected)) << name;
                EXPECT_TRUE(dialog->ValueBox().isEnabled()) << name;
            }
        }
        shown = true;
        dialog->close();
    });
    gui.ManageFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    EXPECT_TRUE(shown);
}

// A recording annotated with h5py as users do (tests/recording/h5py_notes.py: a text of variable
// length, a list of texts, a float32 array, an int16, a bool): the window opens it, and File
// Properties lists each note as a value it cannot show, but the int16, a whole number of its own
// type.
TEST_F(AttributeTypesWindow, NotesWrittenWithH5pyShowAsValuesItCannotShow) {
    const std::string path = m_scene.Folder() + "/noted.h5";
    ASSERT_EQ(ReplayFuzz::WriteOwn(m_observer.GetHdfManager(), "noted.h5", 2), "");
    int status = -1;
    const std::string written =
        TestPaths::RunScript("tests/recording/h5py_notes.py", "write '" + path + "'", &status);
    ASSERT_EQ(status, 0) << written;
    Gui& gui = m_scene.Build();
    gui.ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    const std::map<QString, QString> rows = ParameterRows(gui);
    for (const char* note : {"note", "tags", "gain", "ok"}) {
        const auto row = rows.find(note);
        ASSERT_NE(row, rows.end()) << note;
        EXPECT_EQ(row->second, FilePropertyWidget::NoValueText()) << note;
    }
    ASSERT_EQ(rows.count("count"), 1u);
    EXPECT_EQ(rows.at("count"), "7");
}

TEST_F(AttributeTypesWindow, OneChannelCalibrationIsShownAndAnUnchangedSaveKeepsEveryBit) {
    LevelRecording::Setup one;
    one.nrChn = 1;
    one.calRe = {0.5};
    one.calIm = {-0.25};
    const std::string path = m_scene.Folder() + "/one.h5";
    ASSERT_TRUE(LevelRecording::Write(&m_observer, "one.h5", one, false));
    const auto before = StoredAttributes(path);
    ASSERT_EQ(before.count("CalRe"), 1u);
    Gui& gui = m_scene.Build();

    QString calRe;
    QString calIm;
    m_answers.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<HdfCompParameterDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        calRe = dialog->Line("CalRe")->text();
        calIm = dialog->Line("CalIm")->text();
        dialog->Buttons().button(QDialogButtonBox::Save)->click();
        ASSERT_TRUE(GuiTest::SaveDone(*dialog));
    });
    gui.ManageFilePropertiesRP(path);
    ASSERT_TRUE(GuiTest::WorkDone(gui));
    EXPECT_EQ(calRe, "0.5");
    EXPECT_EQ(calIm, "-0.25");
    // Nothing changed, so nothing was written: the level's parameters the file lacks stay
    // absent, and every stored one keeps its bits.
    EXPECT_EQ(StoredAttributes(path), before);
}

TEST(AttributeNamesInDialogs, NamesFromTheFileStayOnTheirLineAndKeepTheirBytes) {
    const std::vector<std::string> names = {"Gain\xE2\x80\xAE (dB)", "Two\nlines", "Lat\xE9"};
    ParameterMap values;
    for (const std::string& name : names) {
        values[name] = ConfigData::Int(1);
    }
    HdfParameterDialog manage("r.h5", values, nullptr);
    HdfCompParameterDialog level("r.h5", values, nullptr);
    const auto onItsLine = [](const QString& text) {
        return !text.contains(QChar(0x202E)) && !text.contains(QLatin1Char('\n'));
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QString shown = FileText::Shown(name);
        ASSERT_TRUE(onItsLine(shown));
        const int index = manage.ParameterSelector().findText(shown, Qt::MatchExactly);
        ASSERT_GT(index, 0);
        manage.ParameterSelector().setCurrentIndex(index);
        EXPECT_EQ(manage.NameField().text(), shown);
        // A refusal names the field as shown; a value taken is the file's attribute's.
        manage.ValueBox().setPlainText("x");
        manage.FormButtons().button(QDialogButtonBox::Save)->click();
        EXPECT_TRUE(manage.Message().text().startsWith(shown + " takes "))
            << manage.Message().text().toStdString();
        manage.ParameterSelector().setCurrentIndex(index);
        manage.ValueBox().setPlainText("7");
        manage.FormButtons().button(QDialogButtonBox::Save)->click();
        EXPECT_EQ(manage.Attributes().at(name).intValue, 7);

        ASSERT_NE(level.Line(name), nullptr);
        level.Line(name)->setText("y");
    }
    EXPECT_EQ(manage.Attributes().size(), names.size());
    QStringList labels;
    for (const QLabel* label : level.findChildren<QLabel*>()) {
        labels << label->text();
    }
    level.save();
    for (const std::string& name : names) {
        const QString shown = FileText::Shown(name);
        EXPECT_TRUE(labels.contains(shown)) << name;
        EXPECT_TRUE(level.Message().text().contains(shown + " takes ")) << name;
    }
    for (const QString& text : labels + QStringList{level.Message().text()}) {
        EXPECT_FALSE(text.contains(QChar(0x202E))) << text.toStdString();
    }
}

}  // namespace
