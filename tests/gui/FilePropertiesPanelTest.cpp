// The file properties panel: one tab per recording, replaced when shown again, closed by its
// button or with the panel; names shown as they are.
#include "gui/docks/FilePropertiesDockWidget.h"
#include "gui/docks/FilePropertyWidget.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextLayout>
#include <QTreeView>

namespace {

// A property set as a recording's reader hands it over.
class FileProperties : public VisualizationProperties {
public:
    explicit FileProperties(const std::string& name, bool opened = true) {
        general["Name"] = ConfigData::Text(name);
        if (!opened) {
            general["Status"] = ConfigData::Text("File couldn't be opened.");
            m_status = -1;
            return;
        }
        general["N"] = ConfigData::Int(256);
        general["NrChn"] = ConfigData::Int(2);
        general["Mult"] = ConfigData::Int(16);
        channelDatasets = {{"Chn1", 1000}, {"Chn2", 1000}, {"ChnTime", 1000}};
        attributes["fs"] = ConfigData::Double(2e6);
    }
    uint32_t GetMult() override { return 16; }
    uint32_t GetN() override { return 256; }
    uint32_t GetNrChn() override { return 2; }
    uint32_t GetEntryCount() override { return 1000; }
};

// The text a list cell shows, laid out as the style draws it: wrapped at word boundaries in the
// cell's width when the view wraps, each line wider than the cell shortened as the view elides,
// and only the lines the cell's height holds.
QString ShownText(const QTreeView& view, const QModelIndex& index) {
    const QString text = index.data().toString();
    const QRect cell = view.visualRect(index);
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int width = cell.width() - 2 * margin;
    QTextLayout layout(text, view.font());
    QTextOption option;
    option.setWrapMode(view.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const QFontMetrics metrics(view.font());
    QStringList lines;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
        if (height > cell.height()) {
            break;
        }
        lines << metrics.elidedText(text.mid(line.textStart(), line.textLength()).trimmed(),
                                    view.textElideMode(), width);
    }
    layout.endLayout();
    return lines.join(' ');
}

class FilePropertiesPanelTest : public ::testing::Test {
protected:
    FilePropertiesPanelTest() : m_panel("File Properties", &m_window) {
        m_panel.hide();
    }

    void Show(const std::string& path, bool opened = true) {
        m_panel.ShowFile(path, std::make_shared<FileProperties>(path, opened));
    }

    QStringList Tabs() {
        QStringList names;
        for (int i = 0; i < m_panel.Tabs().count(); ++i) {
            names << m_panel.Tabs().tabText(i);
        }
        return names;
    }

    QMainWindow m_window;
    FilePropertiesDockWidget m_panel;
};

TEST_F(FilePropertiesPanelTest, ShowingARecordingAgainReplacesItsTab) {
    Show("/rec/a.h5");
    EXPECT_TRUE(m_panel.isVisibleTo(&m_window));
    Show("/rec/b.h5");
    Show("/rec/c.h5");
    Show("/rec/a.h5");
    EXPECT_EQ(Tabs(), QStringList({"b.h5", "c.h5", "a.h5"}));
    m_panel.close(0);
    Show("/rec/b.h5");
    EXPECT_EQ(Tabs(), QStringList({"c.h5", "a.h5", "b.h5"}));
    // The set is filled from, not kept: its channel list is left whole.
    auto properties = std::make_shared<FileProperties>("/rec/d.h5");
    m_panel.ShowFile("/rec/d.h5", properties);
    EXPECT_EQ(properties->channelDatasets.size(), 3u);
    EXPECT_EQ(m_panel.View(3)->DatasetModel().item(0)->text(), "Chn1 - Chn2 (1000 Frames)");
    EXPECT_EQ(m_panel.View(3)->Value(3), "256 x 2 x 16");
    // No set for a shown path: its tab goes, none comes.
    m_panel.ShowFile("/rec/c.h5", nullptr);
    EXPECT_EQ(Tabs(), QStringList({"a.h5", "b.h5", "d.h5"}));
}

// A recording shown comes to the front, and only the front tab's page is shown: a page shown
// behind it would paint its captions over the front one's.
TEST_F(FilePropertiesPanelTest, TheNewestTabIsInFrontAndTheOnlyPageShown) {
    m_window.show();
    for (const char* path : {"/rec/a.h5", "/rec/b.h5", "/rec/c.h5"}) {
        Show(path);
        EXPECT_EQ(m_panel.Tabs().currentWidget(), m_panel.View(m_panel.Tabs().count() - 1))
            << path;
    }
    Show("/rec/a.h5", false);
    EXPECT_EQ(Tabs(), QStringList({"b.h5", "c.h5", "a.h5"}));
    EXPECT_EQ(m_panel.Tabs().currentIndex(), 2);
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_EQ(m_panel.View(tab)->isVisibleTo(&m_window), tab == 2) << tab;
    }
}

// A refusal names the path first and the reason last. However narrow the panel, every word of
// the reason stays in view (in German, cutting the middle would cut "nicht"); only a path wider
// than the panel is shortened, and the tool tip holds the whole sentence.
TEST_F(FilePropertiesPanelTest, ARefusalKeepsEveryWordOfItsReasonAtAnyWidth) {
    const std::string path =
        "/tmp/korvante-recordings/a-long-campaign-folder/with-a-long-sub-folder/measurement.h5";
    const QString reason = QString::fromUtf8("Datei %1 konnte nicht geöffnet werden.")
                               .arg(QString::fromStdString(path));
    m_window.setCentralWidget(new QWidget);
    m_window.addDockWidget(Qt::LeftDockWidgetArea, &m_panel);
    m_window.show();
    m_panel.ShowRefusal(path, reason);
    const QTreeView* list = nullptr;
    for (const QTreeView* tree : m_panel.View(0)->findChildren<QTreeView*>()) {
        if (tree->model() == &m_panel.View(0)->DatasetModel()) {
            list = tree;
        }
    }
    ASSERT_NE(list, nullptr);
    // Held across the resizes' event processing.
    const QPersistentModelIndex cell = m_panel.View(0)->DatasetModel().index(0, 0);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), reason);
    for (const int width : {1400, 420, 240, 420}) {
        SCOPED_TRACE(width);
        m_window.resize(width + 200, 420);
        m_window.resizeDocks({&m_panel}, {width}, Qt::Horizontal);
        QCoreApplication::processEvents();
        const QString shown = ShownText(*list, cell);
        EXPECT_TRUE(shown.startsWith("Datei ")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(" konnte nicht geöffnet werden.")))
            << shown.toStdString();
        EXPECT_EQ(shown == reason, width == 1400) << shown.toStdString();
        EXPECT_LE(list->visualRect(cell).bottom(), list->viewport()->height())
            << "the list shows the row's last line";
    }
}

// The lists take the height their rows need: an empty camera or extension list one line, the
// channel summary its line, and the parameters the rest, every one of them in view.
TEST_F(FilePropertiesPanelTest, EmptyListsTakeOneLineAndTheParametersTheRest) {
    auto properties = std::make_shared<FileProperties>("/rec/a.h5");
    for (int i = 0; i < 12; ++i) {
        properties->attributes["Param" + std::to_string(i)] = ConfigData::Int(i);
    }
    m_window.setCentralWidget(new QWidget);
    m_window.addDockWidget(Qt::LeftDockWidgetArea, &m_panel);
    m_window.resize(700, 720);
    m_window.show();
    m_panel.ShowFile("/rec/a.h5", properties);
    FilePropertyWidget& view = *m_panel.View(0);
    const auto list = [&](const QStandardItemModel& model) {
        for (QTreeView* tree : view.findChildren<QTreeView*>()) {
            if (tree->model() == &model) {
                return tree;
            }
        }
        return static_cast<QTreeView*>(nullptr);
    };
    const QTreeView* parameters = list(view.ParameterModel());
    ASSERT_NE(parameters, nullptr);
    const int rows = view.ParameterModel().rowCount();  // the UID row and 13 values
    const int rowHeight = parameters->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        return parameters->viewport()->height() >= rows * rowHeight;
    })) << "the parameters list shows " << parameters->viewport()->height() / rowHeight
        << " of its " << rows << " rows";
    for (const QStandardItemModel* model :
         {&view.DatasetModel(), &view.CameraModel(), &view.ExtensionModel()}) {
        const QTreeView* tree = list(*model);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(model->rowCount(), 1);
        EXPECT_LE(tree->height(), 2 * rowHeight + 2 * tree->frameWidth())
            << model->item(0)->text().toStdString();
        EXPECT_GE(tree->viewport()->height(), rowHeight) << model->item(0)->text().toStdString();
    }
}

TEST_F(FilePropertiesPanelTest, LastTabClosedHidesThePanelAndClosingThePanelClosesAllTabs) {
    Show("/rec/a.h5");
    m_panel.close(0);
    EXPECT_EQ(m_panel.Tabs().count(), 0);
    EXPECT_FALSE(m_panel.isVisibleTo(&m_window));
    Show("/rec/a.h5");
    Show("/rec/b.h5");
    EXPECT_TRUE(m_panel.isVisibleTo(&m_window));
    QCloseEvent close;
    QCoreApplication::sendEvent(&m_panel, &close);
    EXPECT_EQ(m_panel.Tabs().count(), 0);
    Show("/rec/b.h5");
    EXPECT_EQ(Tabs(), QStringList({"b.h5"}));
}

TEST_F(FilePropertiesPanelTest, NamesAreShownAsTheyAreAndAFailedRecordingShowsItsStatus) {
    Show("plain.h5");
    FilePropertyWidget* view = m_panel.View(0);
    EXPECT_EQ(view->GetName(), "plain.h5");
    EXPECT_EQ(view->Value(0), "plain.h5");
    EXPECT_EQ(view->Value(1), "plain.h5");

    Show("/rec/<b>x & y.h5", false);
    EXPECT_EQ(m_panel.Tabs().tabText(1), "<b>x && y.h5");  // shown as "<b>x & y.h5"
    view = m_panel.View(1);
    EXPECT_EQ(view->Value(0), "<b>x & y.h5");
    int labels = 0;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text() == "<b>x & y.h5") {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            ++labels;
        }
    }
    EXPECT_EQ(labels, 1);
    EXPECT_TRUE(view->RowShown(0));
    EXPECT_TRUE(view->RowShown(1));
    for (int row = 2; row < 6; ++row) {
        EXPECT_FALSE(view->RowShown(row)) << row;
    }
    EXPECT_EQ(view->DatasetModel().rowCount(), 1);
    EXPECT_EQ(view->DatasetModel().item(0)->text(), "File couldn't be opened.");
}

}  // namespace
