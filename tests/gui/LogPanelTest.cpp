// The server log and extension debug panels.
#include "gui/docks/ExtensionDebugDockWidget.h"
#include "gui/docks/LogDockWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

namespace {

// One entry per text block of the view, read from the block's first character fragment; `set`
// tells whether a foreground colour was applied, which tells the view's untouched default apart
// from an explicitly applied black.
struct LineFormat {
    bool set;  // false: the view's default format, nothing applied
    int weight;
    QColor colour;
};

// The format of each appended paragraph's text.
std::vector<LineFormat> Formats(QTextEdit& view) {
    std::vector<LineFormat> formats;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        // Each appended entry is its own block, so the first fragment carries that line's format;
        // a format change inside a line would go unseen here.
        const QTextCharFormat format = block.begin().fragment().charFormat();
        formats.push_back({format.hasProperty(QTextFormat::ForegroundBrush), format.fontWeight(),
                           format.foreground().color()});
    }
    return formats;
}

class LogPanelTest : public ::testing::Test {
protected:
    QMainWindow m_window;
    // Declared after the window, so it is destroyed first and the window never deletes it as a
    // child.
    LogDockWidget m_panel{"Server Log", &m_window};
};

TEST_F(LogPanelTest, LevelsSwitchTheFormatOnlyWhereTheyChange) {
    // Levels as the expectations read them: 0 is normal black, 1 is bold black, 2 is red of normal
    // weight, and 3, unknown, leaves the previous line's format in place. The format is switched
    // only where the level differs from the line before.
    m_panel.AddLines({{"first", 0},
                      {"error", 2},
                      {"level three", 3},
                      {"normal", 0},
                      {"bold", 1},
                      {"bold too", 1}});
    EXPECT_EQ(m_panel.View().toPlainText(), "first\nerror\nlevel three\nnormal\nbold\nbold too");
    const std::vector<LineFormat> formats = Formats(m_panel.View());
    ASSERT_EQ(formats.size(), 6u);
    EXPECT_FALSE(formats[0].set);  // level 0 first: no format applied
    EXPECT_EQ(formats[1].colour, QColor(Qt::red));
    EXPECT_EQ(formats[1].weight, QFont::Normal);
    EXPECT_EQ(formats[2].colour, QColor(Qt::red));  // an unknown level keeps the format
    // Coming back from red, level 0 must apply black explicitly, unlike the first line, which kept
    // the view's default.
    EXPECT_EQ(formats[3].colour, QColor(Qt::black));
    EXPECT_EQ(formats[3].weight, QFont::Normal);
    EXPECT_EQ(formats[4].weight, QFont::Bold);
    EXPECT_EQ(formats[4].colour, QColor(Qt::black));
    EXPECT_EQ(formats[5].weight, QFont::Bold);
}

TEST_F(LogPanelTest, TextsAreShownAsPlainTextNeverAsMarkup) {
    // Tags, an image, an entity and a link: taken as markup, they would lose characters, add
    // blocks or turn text bold.
    const std::string hostile = "Set Config <b>N</b> [<img src=\"x\"> &amp; <a href=\"y\">z</a>].";
    m_panel.AddLines({{hostile, 0}, {"<h1>big</h1>", 2}});
    EXPECT_EQ(m_panel.View().toPlainText().toStdString(), hostile + "\n<h1>big</h1>");
    for (const LineFormat& format : Formats(m_panel.View())) {
        EXPECT_NE(format.weight, QFont::Bold);
    }
    // Two blocks means the heading tag opened no paragraph of its own.
    EXPECT_EQ(m_panel.View().document()->blockCount(), 2);
}

TEST_F(LogPanelTest, ClearKeepsTheLevelAndEmptyAddStillScrollsToTheEnd) {
    std::vector<LogEntry> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back({"line " + std::to_string(i), 2});
    }
    // Shown at a small size so that 300 lines overflow and the scroll bar gets a range to check.
    m_panel.resize(300, 200);
    m_panel.show();
    m_panel.AddLines(many);
    // Clears the view directly, behind the panel; the next line must still come out alone,
    // whatever level the panel remembers.
    m_panel.View().clear();
    m_panel.AddLines({{"after clear", 2}});
    EXPECT_EQ(m_panel.View().toPlainText(), "after clear");
    m_panel.AddLines(many);
    // Scrolled to the top by hand; even an empty batch must move the view back to the bottom.
    m_panel.View().verticalScrollBar()->setValue(0);
    m_panel.AddLines({});
    EXPECT_EQ(m_panel.View().verticalScrollBar()->value(),
              m_panel.View().verticalScrollBar()->maximum());
}

// A line longer than the panel is wide (a refused edit's reason after a long path) is read whole
// in the panel: it wraps, at words and inside a word wider than the panel, and nothing lies
// beyond the panel's right edge.
TEST_F(LogPanelTest, ALineWiderThanThePanelWrapsAndIsReadWhole) {
    // The run of 120 letters has no break and is wider than the 300-pixel window, so the wrap must
    // also break inside that word.
    const std::string line =
        "/tmp/" + std::string(120, 'r') +
        ".h5: The edit needs the recording's records of free space, which this program does not "
        "check (HDF5's newest format keeps them for many attributes): values can be changed in "
        "place, but attributes cannot be added, removed or resized.";
    // Docked into a shown window so that the view has a real viewport width to wrap against.
    m_window.addDockWidget(Qt::LeftDockWidgetArea, &m_panel);
    m_window.resize(300, 200);
    m_window.show();
    m_panel.AddLines({{line, 2}});
    QTextEdit& view = m_panel.View();
    // Lets the show and the dock layout settle before any width is read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.isVisible());
    EXPECT_EQ(view.toPlainText().toStdString(), line);
    // A maximum of 0 means there is no horizontal scrolling, so nothing lies past the right edge.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    const QTextBlock block = view.document()->firstBlock();
    // Asking for the bounding rectangle forces the layout, so `block.layout()` holds the wrapped
    // lines.
    view.document()->documentLayout()->blockBoundingRect(block);  // laid out now
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 3);
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
        EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), view.viewport()->width()) << i;
    }
}

// The panel takes ownership of the handed root. The test never deletes `root`, and the tree shows
// that very item, not a copy.
TEST(ExtensionDebugPanelTest, ShowsTheHandedTreeAndANullEmptiesIt) {
    QMainWindow window;
    ExtensionDebugDockWidget panel("Extension Debug Tree", &window);
    auto* root = new QTreeWidgetItem(QStringList{"Korvante"});
    new QTreeWidgetItem(new QTreeWidgetItem(root, QStringList{"Group"}), QStringList{"N:1"});
    panel.UpdateTree(std::unique_ptr<QTreeWidgetItem>(root));
    ASSERT_EQ(panel.Tree().topLevelItemCount(), 1);
    EXPECT_EQ(panel.Tree().topLevelItem(0), root);
    // Items below the root come in expanded.
    EXPECT_TRUE(root->child(0)->isExpanded());
    panel.UpdateTree(std::make_unique<QTreeWidgetItem>(QStringList{"Second"}));
    EXPECT_EQ(panel.Tree().topLevelItem(0)->text(0), "Second");
    // A null pointer empties the tree rather than adding anything.
    panel.UpdateTree(nullptr);
    EXPECT_EQ(panel.Tree().topLevelItemCount(), 0);
    // A custom policy means the panel handles the context-menu request itself.
    EXPECT_EQ(panel.Tree().contextMenuPolicy(), Qt::CustomContextMenu);
}

}  // namespace
