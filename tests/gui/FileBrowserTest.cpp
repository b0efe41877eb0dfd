// The file browser panel on a fake core facade and a real folder: what it lists, the ways to a
// folder, the recording options it reports, the menu of each entry and what its actions do to
// the files.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "PanelTestSupport.h"
#include "gui/Gui.h"
#include "gui/docks/FilePropertyWidget.h"
#include "support/FakeBase.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Kinds = std::vector<VisualizationData::DataType>;

// Records the visualisation calls the browser makes on the window.
class VisualizeRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> calls;

public slots:
    void Visualize(ActivityDockWidget::Activity kind, QString name, int64_t id) {
        calls.push_back("Visualize(" + std::to_string(kind) + "," + name.toStdString() + "," +
                        std::to_string(id) + ")");
    }
    void VisualizeRP(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType source) {
        Level("VisualizeRP", kind, name, id, source);
    }
    void VisualizeRD(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType source) {
        Level("VisualizeRD", kind, name, id, source);
    }
    void VisualizeDL(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType source) {
        Level("VisualizeDL", kind, name, id, source);
    }
    void VisualizeTT(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType source) {
        Level("VisualizeTT", kind, name, id, source);
    }

private:
    void Level(const char* slot, int kind, const QString& name, int64_t id, int source) {
        calls.push_back(std::string(slot) + "(" + std::to_string(kind) + "," + name.toStdString() +
                        "," + std::to_string(id) + "," + std::to_string(source) + ")");
    }
};

// One menu as the user sees it: "text" per entry, "-" for a separator, "(off)" after a disabled
// entry, a submenu's entries in brackets, a visualise entry's source after "@".
QString Describe(const QMenu& menu) {
    QStringList parts;
    for (QAction* action : menu.actions()) {
        QString part = action->isSeparator() ? QString("-") : action->text();
        if (action->data().isValid()) {
            part += "@" + QString::number(action->data().toInt());
        }
        if (action->menu() != nullptr) {
            part += "[" + Describe(*action->menu()) + "]";
        }
        if (!action->isEnabled()) {
            part += "(off)";
        }
        parts << part;
    }
    return parts.join(", ");
}

class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TestPaths::MakeTempDir("korvante-browser");
        m_fake->hdfPath = m_folder;
        m_window = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
    }
    void TearDown() override {
        m_window.reset();
        fs::remove_all(m_folder);
    }

    FileBrowserDockWidget& Panel() { return m_window->FileBrowserPanel(); }
    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    void Touch(const std::string& name) { std::ofstream(File(name)) << name; }

    // The entry of a name in the shown folder, once the model has listed it.
    QModelIndex Entry(const std::string& name) {
        QModelIndex index;
        GuiTest::WaitFor([&] {
            index = Panel().Model().index(QString::fromStdString(File(name)));
            return index.isValid() && Panel().Model().parent(index) == Panel().Tree().rootIndex();
        });
        return index;
    }

    // Fills the menu of an entry as it stands once the window has read what the recording
    // offers (a summary read after the menu's moment completes the menu when it comes).
    void Fill(QMenu& menu, const QModelIndex& entry) {
        Panel().FillMenu(menu, entry);
        Settle();
    }
    void Settle() {
        EXPECT_TRUE(GuiTest::WaitFor([&] { return !m_window->Summaries().IsBusy(); }));
        QCoreApplication::processEvents();
    }

    QString MenuOf(const QModelIndex& entry) {
        QMenu menu;
        Fill(menu, entry);
        return Describe(menu);
    }

    // The Server Log's lines that hold the text.
    int LogLines(const std::string& text) {
        m_window->UpdateView();
        return m_window->LogPanel()
            .View()
            .toPlainText()
            .split('\n')
            .filter(QString::fromStdString(text))
            .size();
    }

    // The text the panel's error box shows ("" when none was shown since the last call).
    QString Error() { return TakeShownError(Panel().ErrorBox()); }

    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_folder;
    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_window;
    ModalAnswers m_answers;
};

TEST_F(FileBrowserTest, ListsFoldersAndRecordingsOfTheRecordingFolder) {
    Touch("run.h5");
    Touch("notes.txt");
    fs::create_directory(File("older"));
    EXPECT_EQ(Panel().GetPath(), m_folder);
    EXPECT_EQ(Panel().PathEdit().text().toStdString(), m_folder);
    // Indexes are taken again after every wait: the model moves and drops its rows meanwhile.
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] { return Panel().Model().rowCount(Panel().Tree().rootIndex()) == 2; }));
    const QModelIndex root = Panel().Tree().rootIndex();
    QStringList names;
    for (int row = 0; row < 2; ++row) {
        names << Panel().Model().index(row, 0, root).data().toString();
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"older", "run.h5"}));
    EXPECT_TRUE(Panel().Tree().isColumnHidden(2));

    // A folder entered becomes the recording folder; a file double-clicked does nothing.
    Panel().doubleClick(Entry("run.h5"));
    EXPECT_EQ(Panel().GetPath(), m_folder);
    Panel().doubleClick(Entry("older"));
    EXPECT_EQ(Panel().GetPath(), File("older"));
    EXPECT_EQ(m_fake->calls.back(), "SetHdfPath(" + File("older") + ")");
}

// The size texts the tree paints, by file name.
class PaintedSizes : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() == 1) {
            painted[index.siblingAtColumn(0).data().toString()] = index.data().toString();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable std::map<QString, QString> painted;
};

// A file copied into the folder grows in steps, and its last write may fall in the same tick of
// the file system's clock as the write the list last saw: the file's date is unchanged, its size
// is not, and the file model takes the new size without telling the tree. The row shows the
// size the file has.
TEST_F(FileBrowserTest, ARowFollowsAFileWhoseLastWriteKeptItsDate) {
    auto* spy = new PaintedSizes(&Panel().Tree());
    Panel().Tree().setItemDelegate(spy);
    m_window->show();
    const std::string path = File("copy.h5");
    const std::string first(256 * 1024, 'a');
    std::ofstream(path, std::ios::binary) << first;
    ASSERT_TRUE(Entry("copy.h5").isValid());
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        return spy->painted["copy.h5"] == QLocale::system().formattedDataSize(262144);
    })) << "the first part was never shown";
    // The whole file at once, with the date the list saw.
    struct stat seen {};
    ASSERT_EQ(::stat(path.c_str(), &seen), 0);
    const std::string whole = File("whole.tmp");
    std::ofstream(whole, std::ios::binary) << first << std::string(328672 - first.size(), 'b');
    const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, whole.c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(whole.c_str(), path.c_str()), 0);
    const QString expected = QLocale::system().formattedDataSize(328672);
    EXPECT_TRUE(GuiTest::WaitFor([&] { return spy->painted["copy.h5"] == expected; }, 5000))
        << "the row shows " << spy->painted["copy.h5"].toStdString() << " for a file of "
        << QFileInfo(QString::fromStdString(path)).size() << " bytes";
}

TEST_F(FileBrowserTest, GoingUpStopsAtTheTopAndKeepsAPathWithoutSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data/rec/day1", "/data/rec"}, {"/home", "/"}, {"/", "/"}, {"rec", "rec"}};
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(FileBrowserDockWidget::ParentFolder(from), to) << from;
    }
    fs::create_directory(File("day1"));
    Panel().SetPath(File("day1"));
    Panel().UpButton().released();
    EXPECT_EQ(Panel().GetPath(), m_folder);
    EXPECT_EQ(m_fake->calls.back(), "SetHdfPath(" + m_folder + ")");
    Panel().SetPath("/tmp");
    Panel().UpButton().released();
    EXPECT_EQ(Panel().GetPath(), "/");
    EXPECT_EQ(m_fake->calls.back(), "SetHdfPath(/)");
}

TEST_F(FileBrowserTest, TypedFolderMustExistAndAFolderTheServerNamesIsKept) {
    const size_t calls = m_fake->calls.size();
    Panel().PathEdit().setText(QString::fromStdString(File("missing")));
    Panel().PathEdit().returnPressed();
    EXPECT_TRUE(Error().contains("does not exist"));
    EXPECT_EQ(Panel().GetPath(), m_folder);
    EXPECT_EQ(Panel().PathEdit().text().toStdString(), m_folder);
    EXPECT_EQ(m_fake->calls.size(), calls);

    // A folder the server reports that is not there is shown by name and not replaced.
    m_window->UpdateHdfPath("/data/not-yet");
    EXPECT_EQ(Panel().GetPath(), "/data/not-yet");
    EXPECT_EQ(m_fake->calls.size(), calls);
}

struct LevelCase {
    int box;
    bool on;
    uint32_t sent;
    uint32_t shown;  // highest box checked afterwards
};

TEST_F(FileBrowserTest, LevelBoxesCheckBelowUncheckAboveAndSendTheLevel) {
    const LevelCase cases[] = {
        {4, true, 4, 4}, {2, false, 1, 1}, {6, true, 6, 6}, {5, false, 4, 4}, {3, false, 2, 2}};
    for (const LevelCase& c : cases) {
        Panel().LevelBox(c.box).click();
        EXPECT_EQ(m_fake->calls.back(), "SetDPLogLevel(" + std::to_string(c.sent) + ")") << c.box;
        EXPECT_EQ(Panel().GetLogLevel(), c.shown) << c.box;
        for (int level = 1; level <= 6; ++level) {
            EXPECT_EQ(Panel().LevelBox(level).isChecked(), level <= static_cast<int>(c.shown));
        }
    }
    EXPECT_FALSE(Panel().LevelBox(1).isEnabled());

    // Set from the window: nothing goes back; 0 and 1 alike; above 6 changes nothing.
    const size_t calls = m_fake->calls.size();
    Panel().SetLogLevel(5);
    EXPECT_EQ(Panel().GetLogLevel(), 5u);
    Panel().SetLogLevel(7);
    EXPECT_EQ(Panel().GetLogLevel(), 5u);
    Panel().SetLogLevel(0);
    EXPECT_EQ(Panel().GetLogLevel(), 1u);
    Panel().SetTime(true);
    Panel().SetLog(true);
    EXPECT_EQ(m_fake->calls.size(), calls);
    Panel().TimeBox().click();
    Panel().LogBox().click();
    EXPECT_EQ(std::vector<std::string>(m_fake->calls.end() - 2, m_fake->calls.end()),
              std::vector<std::string>({"SetHdfTime(false)", "SetDPLog(false)"}));
}

TEST_F(FileBrowserTest, LogNameIsReportedWhenEditingEnds) {
    QLineEdit& edit = Panel().LogNameEdit();
    EXPECT_EQ(edit.text(), "Log");
    // The default the panel shows is not sent at start-up: that would write the settings file.
    EXPECT_FALSE(m_fake->Called("SetDPLogName(Log)"));
    const int before = m_fake->Count("SetDPLogName");
    auto type = [&](const QString& text) {
        edit.setText(text);
        edit.setModified(true);
        edit.editingFinished();
    };
    edit.setText("Typing");  // every keystroke: nothing yet
    edit.editingFinished();  // editing ends without a change
    EXPECT_EQ(m_fake->Count("SetDPLogName"), before);

    type("PortLog");
    EXPECT_EQ(m_fake->calls.back(), "SetDPLogName(PortLog)");
    type("");
    EXPECT_EQ(edit.text(), "Log");
    EXPECT_EQ(m_fake->calls.back(), "SetDPLogName(Log)");
    // A name the server refuses is said and the last name it took comes back.
    type("../elsewhere");
    EXPECT_TRUE(Error().contains("plain file name"));
    EXPECT_EQ(edit.text(), "Log");
}

// A recording's file version: an older one is offered "Update File Version" where the conversion
// can read it, and shown it greyed where not (as is a refused one).
enum class FileVersion { kCurrent, kOlder, kOlderUnconvertible };

struct MenuCase {
    const char* label;
    const char* file;
    bool readable;
    Kinds kinds;
    FileVersion format;
    bool inWindow;
    const char* visualize;
};

const char* const kAllLevels =
    "Visualize[Raw Data@0, Range Profile@0, Range Doppler@0, Detection List@0, Target Tracker@0]";

const MenuCase kMenus[] = {
    {"RawOnly",
     "raw.h5",
     true,
     {VisualizationData::kRawData},
     FileVersion::kCurrent,
     false,
     kAllLevels},
    {"StoredRangeProfileOnly",
     "rp.h5",
     true,
     {VisualizationData::kRangeProfile},
     FileVersion::kCurrent,
     false,
     "Visualize[Range Profile@1, Range Doppler@1, Detection List@1, Target Tracker@1]"},
    {"RawAndDetectionList",
     "dl.h5",
     true,
     {VisualizationData::kRawData, VisualizationData::kDetectionList},
     FileVersion::kOlder,
     false,
     "Visualize[Raw Data@0, Range Profile@0, Range Doppler@0, Detection List@3, "
     "Target Tracker@3]"},
    {"ExtensionDataFirst",
     "ext.h5",
     true,
     {VisualizationData::kExtensionData, VisualizationData::kRawData},
     FileVersion::kCurrent,
     false,
     "Visualize[](off)"},
    {"Unreadable", "bad.h5", false, {}, FileVersion::kCurrent, false, "Visualize[](off)"},
    {"OlderTheConversionCannotRead",
     "plain.h5",
     true,
     {VisualizationData::kRawData},
     FileVersion::kOlderUnconvertible,
     false,
     kAllLevels},
    {"OpenInAWindow",
     "shown.h5",
     true,
     {VisualizationData::kRawData},
     FileVersion::kOlder,
     true,
     "Visualize[Raw Data@0, Range Profile@0, Range Doppler@0, Detection List@0, "
     "Target Tracker@0](off)"},
};

TEST_F(FileBrowserTest, RecordingMenusOfferTheActionsTheRecordingAllows) {
    for (const MenuCase& c : kMenus) {
        SCOPED_TRACE(c.label);
        Touch(c.file);
        const std::string path = File(c.file);
        if (c.readable) {
            m_fake->fileData[path] = c.kinds;
            m_fake->fileVersionCurrent[path] = c.format == FileVersion::kCurrent;
        }
        if (c.format == FileVersion::kOlderUnconvertible) {
            m_fake->unconvertible.insert(path);
        }
        if (c.inWindow) {
            m_window->SetFilePropertiesOpen(path);
        }
        // Rename, conversion and delete stay: they are refused at the time they act. Showing
        // the properties only reads them.
        const QString off = c.inWindow ? "(off)" : "";
        // Greyed, saying why, where the recording is refused or the conversion cannot read it.
        const bool greyed = !c.readable || c.format == FileVersion::kOlderUnconvertible;
        const QString update = c.format == FileVersion::kOlder ? "Update File Version, "
                               : greyed                        ? "Update File Version(off), "
                                                               : "";
        const QString expected =
            QString("Rename, ") + update + "Delete, -, Show Properties, Manage Properties[All" +
            off + ", Range Profile" + off + ", Range Doppler" + off + ", Detection List" + off +
            ", Target Tracker" + off + "], " + c.visualize;
        EXPECT_EQ(MenuOf(Entry(c.file)), expected);
    }
}

TEST_F(FileBrowserTest, FoldersAndEmptySpaceHaveTheirOwnMenus) {
    fs::create_directory(File("day1"));
    EXPECT_EQ(MenuOf(Entry("day1")), "Rename");
    EXPECT_EQ(MenuOf(QModelIndex()), "Create Directory");
    // A recording in a folder below is not named to the server by its name alone.
    Touch("day1/deep.h5");
    m_fake->fileData[File("day1/deep.h5")] = {VisualizationData::kRawData};
    m_fake->fileVersionCurrent[File("day1/deep.h5")] = false;
    Panel().Tree().expand(Entry("day1"));
    // Its menu settles the event loop, in which the model may move or drop the row: the entry
    // is taken by its path for the one menu, and the menu's text is what is looked at.
    const QString path = QString::fromStdString(File("day1/deep.h5"));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Panel().Model().index(path).isValid(); }))
        << "the browser listing day1/deep.h5";
    const QString menu = MenuOf(Panel().Model().index(path));
    EXPECT_TRUE(menu.endsWith("Visualize[](off)")) << menu.toStdString();
    EXPECT_FALSE(menu.contains("Update File Version")) << menu.toStdString();
}

TEST_F(FileBrowserTest, VisualizeEntriesOpenTheLevelFromItsSource) {
    VisualizeRecorder recorder;
    Panel().SetVisualizationTarget(&recorder);
    Touch("dl.h5");
    m_fake->fileData[File("dl.h5")] = {VisualizationData::kRawData,
                                       VisualizationData::kDetectionList};
    QMenu menu;
    Fill(menu, Entry("dl.h5"));
    QMenu* visualize = menu.actions().back()->menu();
    ASSERT_NE(visualize, nullptr);
    for (QAction* action : visualize->actions()) {
        action->trigger();
    }
    EXPECT_EQ(recorder.calls,
              std::vector<std::string>({"Visualize(6,dl.h5,0)", "VisualizeRP(6,dl.h5,0,0)",
                                        "VisualizeRD(6,dl.h5,0,0)", "VisualizeDL(6,dl.h5,0,3)",
                                        "VisualizeTT(6,dl.h5,0,3)"}));
}

TEST_F(FileBrowserTest, PropertyEntriesCallTheWindowWithThePath) {
    Touch("run.h5");
    m_fake->fileData[File("run.h5")] = {VisualizationData::kRawData};
    QMenu menu;
    Fill(menu, Entry("run.h5"));
    // Each read runs off the window's thread; a Manage Properties asked for while another is
    // being read is not opened inside it.
    for (QAction* action : menu.actions()) {
        if (action->text() == "Show Properties") {
            action->trigger();
            ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        } else if (action->text() == "Manage Properties") {
            for (QAction* entry : action->menu()->actions()) {
                entry->trigger();  // the fake reads nothing: no dialog opens
                ASSERT_TRUE(GuiTest::WorkDone(*m_window));
            }
        }
    }
    const std::string path = File("run.h5");
    const std::vector<std::string> expected = {
        "GetFileProperties(" + path + ")", "GetFileProperties(" + path + ")",
        "GetFileParamsRP(" + path + ")",   "GetFileParamsRD(" + path + ")",
        "GetFileParamsDL(" + path + ")",   "GetFileParamsTT(" + path + ")"};
    EXPECT_EQ(std::vector<std::string>(m_fake->calls.end() - 6, m_fake->calls.end()), expected);
    EXPECT_FALSE(m_window->FilePropertiesPanel().isHidden());
}

// The menu never waits on a recording for more than a moment: what the recording offers is read
// off the GUI thread (a new file is checked first), and a menu shown before that completes when
// it comes. An unchanged file is not read again; a changed one is.
TEST_F(FileBrowserTest, AMenuShowsAtOnceAndIsCompletedWhenTheRecordingHasBeenRead) {
    Touch("slow.h5");
    const std::string path = File("slow.h5");
    m_fake->fileData[path] = {VisualizationData::kRawData};
    m_fake->fileVersionCurrent[path] = false;
    const QString properties =
        "Show Properties, Manage Properties[All, Range Profile, Range Doppler, Detection List, "
        "Target Tracker], ";
    m_fake->HoldDescribe();
    QMenu menu;
    Panel().FillMenu(menu, Entry("slow.h5"));
    EXPECT_EQ(Describe(menu), "Rename, Delete, -, " + properties + "Visualize[](off)");
    m_fake->ReleaseDescribe();
    Settle();
    const QString complete = "Rename, Update File Version, Delete, -, " + properties + kAllLevels;
    EXPECT_EQ(Describe(menu), complete);
    EXPECT_EQ(MenuOf(Entry("slow.h5")), complete);
    EXPECT_EQ(m_fake->Described(), std::vector<std::string>({path}));
    std::ofstream(path, std::ios::app) << "grown";
    EXPECT_EQ(MenuOf(Entry("slow.h5")), complete);
    EXPECT_EQ(m_fake->Described(), std::vector<std::string>({path, path}));
}

// A menu whose recording is still being read may be cleared and filled again, or closed, before
// the summary comes: the completion of the first fill then leaves the menu alone (its actions
// were deleted), and only the menu as it stands is completed, once.
TEST_F(FileBrowserTest, AMenuClearedOrGoneBeforeItsSummaryIsCompletedOnlyAsItStands) {
    Touch("slow.h5");
    const std::string path = File("slow.h5");
    m_fake->fileData[path] = {VisualizationData::kRawData};
    m_fake->fileVersionCurrent[path] = false;
    const QModelIndex entry = Entry("slow.h5");
    m_fake->HoldDescribe();
    QMenu menu;
    Panel().FillMenu(menu, entry);
    menu.clear();
    Panel().FillMenu(menu, entry);
    {
        QMenu gone;
        Panel().FillMenu(gone, entry);
    }
    m_fake->ReleaseDescribe();
    Settle();
    EXPECT_EQ(Describe(menu),
              QString("Rename, Update File Version, Delete, -, Show Properties, Manage "
                      "Properties[All, Range Profile, Range Doppler, Detection List, Target "
                      "Tracker], ") +
                  kAllLevels);
}

// A recording the server refuses says why: one log line per state of its file, whichever action
// meets it first, a tab with the reason in place of its properties, and a message in place of
// the attribute dialog. Visualize stays off.
TEST_F(FileBrowserTest, ARefusedRecordingSaysWhyOncePerStateOfItsFile) {
    Touch("bad.h5");
    const std::string path = File("bad.h5");
    const std::string reason = "File " + path + " couldn't be opened.";
    EXPECT_TRUE(MenuOf(Entry("bad.h5")).endsWith("Visualize[](off)"));
    EXPECT_EQ(LogLines(reason), 1);
    EXPECT_TRUE(MenuOf(Entry("bad.h5")).endsWith("Visualize[](off)"));
    m_window->ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    FilePropertiesDockWidget& panel = m_window->FilePropertiesPanel();
    ASSERT_EQ(panel.Tabs().count(), 1);
    EXPECT_EQ(panel.Tabs().tabText(0), "bad.h5");
    EXPECT_EQ(panel.View(0)->DatasetModel().item(0)->text().toStdString(), reason);
    QString said;
    for (auto manage : {&Gui::ManageFileProperties, &Gui::ManageFilePropertiesRP}) {
        m_answers.Press(QMessageBox::Ok, &said);
        (m_window.get()->*manage)(path);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_EQ(said.toStdString(), reason);
    }
    EXPECT_TRUE(m_answers.Done());
    EXPECT_EQ(LogLines(reason), 1);
    // Changed on disk, it is another state of the file.
    std::ofstream(path, std::ios::app) << "changed";
    m_window->ShowFileProperties(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(LogLines(reason), 2);
    MenuOf(Entry("bad.h5"));
    EXPECT_EQ(LogLines(reason), 2);
}

TEST_F(FileBrowserTest, TypedNamesStayPlainNamesInTheirFolder) {
    Touch("run.h5");
    Touch("other.h5");
    fs::create_directory(File("day1"));
    const auto before = Listed();
    for (const char* name : {"../outside", "day1/inside", "..", ".", "a\\b", "tab\there"}) {
        m_answers.Type(name);
        Panel().renameFile(QString::fromStdString(File("run.h5")));
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(Error().contains("not a plain name")) << name;
        m_answers.Type(name);
        Panel().createDirectory();
        EXPECT_TRUE(Error().contains("not a plain name")) << name;
        m_answers.Type(name);
        Panel().renameDir(QString::fromStdString(File("day1")));
        EXPECT_TRUE(Error().contains("not a plain name")) << name;
    }
    EXPECT_EQ(Listed(), before);
    EXPECT_TRUE(fs::is_empty(File("day1")));
    EXPECT_FALSE(fs::exists(fs::path(m_folder).parent_path() / "outside"));
    EXPECT_FALSE(fs::exists(fs::path(m_folder).parent_path() / "outside.h5"));

    // Existing names are refused; a cancelled or empty name does nothing.
    m_answers.Type("other.h5");
    Panel().renameFile(QString::fromStdString(File("run.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), "File already exists.");
    m_answers.Type("day1");
    Panel().createDirectory();
    EXPECT_EQ(Error(), "Directory already exists.");
    m_answers.Type("ignored", false);
    Panel().renameFile(QString::fromStdString(File("run.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    m_answers.Type("");
    Panel().createDirectory();
    EXPECT_EQ(Listed(), before);

    // A renamed recording keeps its ending; folders are made and renamed in place.
    m_answers.Type("renamed");
    Panel().renameFile(QString::fromStdString(File("run.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    m_answers.Type("day2");
    Panel().renameDir(QString::fromStdString(File("day1")));
    m_answers.Type("new folder");
    Panel().createDirectory();
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Listed(), std::vector<std::string>({"day2", "new folder", "other.h5", "renamed.h5"}));
}

TEST_F(FileBrowserTest, DeleteAsksWithThePlainNameAndActsOnTheFileOfTheMenu) {
    const std::string name = "<b>bold<br>.h5";  // a file name cannot hold "/"
    Touch(name);
    Touch("keep.h5");
    QMenu menu;
    Fill(menu, Entry(name));
    QAction* remove = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "Delete") {
            remove = action;
        }
    }
    ASSERT_NE(remove, nullptr);

    QString question;
    Qt::TextFormat format = Qt::RichText;
    m_answers.Press(QMessageBox::No, &question, &format);
    remove->trigger();
    EXPECT_EQ(question.toStdString(), "Do you really want to delete " + name + "?");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(fs::exists(File(name)));

    // Recordings appear while the question is open and move the rows; the file asked about goes.
    m_answers.Then([&](QWidget* box) {
        Touch("<a>.h5");
        Touch("0first.h5");
        GuiTest::WaitFor([&] { return Panel().Model().rowCount(Panel().Tree().rootIndex()) == 4; },
                         2000);
        static_cast<QMessageBox*>(box)->done(QMessageBox::Yes);
    });
    remove->trigger();
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Listed(), std::vector<std::string>({"0first.h5", "<a>.h5", "keep.h5"}));
}

// A recording in use is neither deleted nor renamed, and the message says who holds it where the
// program knows, in the words a refused edit uses, in the window's language.
TEST_F(FileBrowserTest, RecordingsInUseAreNeitherDeletedNorRenamed) {
    const struct {
        const char* file;
        RecordingUse use;  // as the core knows it
        bool inWindow;     // a plot window of this window shows it
        const char* said;
    } cases[] = {
        {"busy.h5",
         {true, false, false, false},
         false,
         "busy.h5 is in use and cannot be changed now."},
        {"written.h5",
         {true, true, false, false},
         false,
         "written.h5 is in use and cannot be changed now: it is being written."},
        {"replayed.h5",
         {true, false, true, false},
         false,
         "replayed.h5 is in use and cannot be changed now: a client's replay holds it."},
        {"shown.h5",
         {},
         true,
         "shown.h5 is in use and cannot be changed now: a plot window shows it."},
        {"both.h5",
         {true, false, true, true},
         false,
         "both.h5 is in use and cannot be changed now: a client's replay holds it, and a plot "
         "window shows it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Touch(c.file);
        m_fake->recordingUses[File(c.file)] = c.use;
        if (c.use.open) {
            m_fake->openRecordings.insert(File(c.file));
        }
        if (c.inWindow) {
            m_window->SetFilePropertiesOpen(File(c.file));
        }
        const QString path = QString::fromStdString(File(c.file));
        Panel().deleteFile(path);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_EQ(Error(), c.said);
        Panel().renameFile(path);
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_EQ(Error(), c.said);
    }
    GuiTest::SwitchLanguage(*m_window, "de");
    Panel().renameFile(QString::fromStdString(File("replayed.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), QString::fromUtf8("replayed.h5 wird gerade verwendet und kann jetzt nicht "
                                         "geändert werden: die Wiedergabe eines Clients hält "
                                         "sie."));
    GuiTest::SwitchLanguage(*m_window, "en");
    // A recording a client begins while the question is open is not deleted either.
    Touch("late.h5");
    m_answers.Then([&](QWidget* box) {
        m_fake->openRecordings.insert(File("late.h5"));
        static_cast<QMessageBox*>(box)->done(QMessageBox::Yes);
    });
    Panel().deleteFile(QString::fromStdString(File("late.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_TRUE(Error().contains("is in use"));
    EXPECT_TRUE(m_answers.Done());
    EXPECT_EQ(Listed(), std::vector<std::string>({"both.h5", "busy.h5", "late.h5", "replayed.h5",
                                                  "shown.h5", "written.h5"}));
}

// While a plot window shows a recording, its properties still show; the entries that would
// change it or open it again are off and say why where the user points (tip and status line), in
// the window's language. Once the window is closed they are on again.
TEST_F(FileBrowserTest, EntriesAPlotWindowKeepsOffSayWhy) {
    Touch("shown.h5");
    const std::string path = File("shown.h5");
    m_fake->fileData[path] = {VisualizationData::kRawData};
    // Each entry that is off with its tip; "Show Properties" and the tips' visibility too.
    const auto offEntries = [&] {
        QMenu menu;
        Fill(menu, Entry("shown.h5"));
        QStringList said;
        const QList<QAction*> manage = menu.actions()[4]->menu()->actions();
        QList<QAction*> entries = {menu.actions()[3]};
        entries << manage << menu.actions().back();
        for (QAction* action : entries) {
            EXPECT_EQ(action->statusTip().isEmpty() ? action->text() : action->statusTip(),
                      action->toolTip());
            if (!action->isEnabled()) {
                said << action->text() + ": " + action->statusTip();
            }
        }
        EXPECT_TRUE(menu.toolTipsVisible());
        EXPECT_TRUE(menu.actions()[4]->menu()->toolTipsVisible());
        return said;
    };
    m_window->SetFilePropertiesOpen(path);
    const QString manage =
        "A plot window shows shown.h5: its properties can be changed once it "
        "is closed.";
    EXPECT_EQ(offEntries(),
              QStringList({"All: " + manage, "Range Profile: " + manage, "Range Doppler: " + manage,
                           "Detection List: " + manage, "Target Tracker: " + manage,
                           "Visualize: A plot window shows shown.h5 already."}));
    GuiTest::SwitchLanguage(*m_window, "de");
    const QStringList german = offEntries();
    GuiTest::SwitchLanguage(*m_window, "en");
    ASSERT_EQ(german.size(), 6);
    EXPECT_EQ(german.front(),
              QString::fromUtf8("Alle: Ein Plotfenster zeigt shown.h5: ihre Eigenschaften können "
                                "geändert werden, sobald es geschlossen ist."));
    EXPECT_EQ(german.back(), QString::fromUtf8("Visualisieren: Ein Plotfenster zeigt shown.h5 "
                                               "bereits."));
    m_window->SetFilePropertiesClosed(path);
    EXPECT_EQ(offEntries(), QStringList());
}

// A recording whose edit was cut short and cannot be settled is neither renamed nor deleted (its
// journal would stay behind without it), and the window says why; one that can be settled is
// settled first.
TEST_F(FileBrowserTest, AnEditCutShortIsSettledBeforeARenameOrDelete) {
    Touch("cut.h5");
    const std::string reason =
        "cut.h5-journal is in the way: it has a second name outside its folder; once that name is "
        "removed, the next open settles it.";
    m_fake->unsettled[File("cut.h5")] = Reason::Of<ReasonId::kMoreNames>("cut.h5-journal");
    const QString path = QString::fromStdString(File("cut.h5"));
    m_answers.Type("renamed");
    Panel().renameFile(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error().toStdString(), "cut.h5 cannot be changed now: " + reason);
    m_answers.Press(QMessageBox::Yes);
    Panel().deleteFile(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error().toStdString(), "cut.h5 cannot be changed now: " + reason);
    EXPECT_EQ(Listed(), std::vector<std::string>({"cut.h5"}));
    QTranslator german;
    ASSERT_TRUE(
        german.load("Korvante_de.qm", QCoreApplication::applicationDirPath() + "/languages"));
    QCoreApplication::installTranslator(&german);
    m_answers.Type("renamed");
    Panel().renameFile(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(Error().toStdString(),
              "cut.h5 kann jetzt nicht geändert werden: cut.h5-journal steht im Weg: es hat einen "
              "zweiten Namen außerhalb seines Ordners; sobald dieser Name entfernt ist, bereinigt "
              "das nächste Öffnen es.");

    m_fake->unsettled.clear();
    m_fake->calls.clear();
    m_answers.Type("renamed");
    Panel().renameFile(path);
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(m_fake->Count("SettleRecording(" + File("cut.h5") + ")"), 1);
    m_answers.Press(QMessageBox::Yes);
    Panel().deleteFile(QString::fromStdString(File("renamed.h5")));
    ASSERT_TRUE(GuiTest::WorkDone(*m_window));
    EXPECT_EQ(m_fake->Count("SettleRecording(" + File("renamed.h5") + ")"), 1);
    EXPECT_TRUE(Listed().empty());
}

struct ConversionCase {
    const char* label;
    const char* typed;
    bool stamped;
    const char* call;  // nullptr: refused with "File already exists."
};

const ConversionCase kConversions[] = {
    {"NameWithoutEnding", "new", false, "UpdateHdfFile(old,new)"},
    {"NameWithEnding", "new.h5", false, "UpdateHdfFile(old,new)"},
    {"EndingNotCut", "recxyz", false, "UpdateHdfFile(old,recxyz)"},
    {"TheSource", "old.h5", false, nullptr},
    {"AnExistingRecording", "other", false, nullptr},
    {"TheStampedFileThatIsThere", "other", true, nullptr},
    {"TheSourceWithAStamp", "old", true, "UpdateHdfFile(old,old)"},
};

TEST_F(FileBrowserTest, ConversionTargetIsRefusedOrNamedAsTheCoreWritesIt) {
    Touch("old.h5");
    Touch("other.h5");
    Touch("other_20240102030405.h5");  // the name the fake's time stamp gives
    // The fake's core hands no job out: the window says why.
    m_fake->conversionRefusal = Reason::Of<ReasonId::kSourceWritten>();
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.label);
        m_fake->calls.clear();
        m_fake->hdfTime = c.stamped;
        m_answers.Type(c.typed);
        QString said;
        if (c.call != nullptr) {
            m_answers.Press(QMessageBox::Ok, &said);
        }
        Panel().updateFile(QString::fromStdString(File("old.h5")));
        ASSERT_TRUE(GuiTest::WorkDone(*m_window));
        EXPECT_TRUE(m_answers.Done());
        if (c.call == nullptr) {
            EXPECT_EQ(Error(), "File already exists.");
            EXPECT_EQ(m_fake->Count("UpdateHdfFile"), 0);
        } else {
            EXPECT_EQ(Error(), "");
            EXPECT_EQ(m_fake->calls.back(), c.call);
            EXPECT_EQ(said, "Updating HDF-file old failed: it is being written.");
        }
    }
}

}  // namespace

#include "FileBrowserTest.moc"
