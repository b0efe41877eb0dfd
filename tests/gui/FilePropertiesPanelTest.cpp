// The file properties panel: one tab per recording, replaced when shown again, closed by its
// button or with the panel; names shown as they are.
#include "gui/docks/FilePropertiesDockWidget.h"
#include "gui/docks/FilePropertyWidget.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStandardItemModel>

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
