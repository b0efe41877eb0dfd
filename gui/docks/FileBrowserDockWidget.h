#pragma once
// The "File Browser" panel: the server's recording folder as a tree of folders and recordings
// ("*.h5"), every folder shown becoming the recording folder, a menu per entry (rename, convert,
// delete, properties, visualise) and the server's recording options above the tree. It acts
// only through the main window's slots and shows what the window hands it.
// The file model reads a file's size and date when the folder is listed and again only when the
// folder's entries change: a timer compares the rows in view with the files and lists the folder
// again when a recording grew or ended.
// A menu's actions act on the path read when the menu was built, never on a model index: the
// file model adds and moves rows while the dialogs of an action are open. Names the user types
// are plain names in the entry's folder, and recordings that are in use are not changed.
// GUI thread only.
#include "gui/dialogs/ErrorMessageBox.h"
#include "gui/docks/BaseDockWidget.h"
#include "gui/docks/FileBrowserModel.h"
#include "public/RecordingSummary.h"
#include "public/VisualizationData.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Gui;
class QAction;
class QMenu;

class FileBrowserDockWidget : public BaseDockWidget {
    Q_OBJECT
public:
    // Data-port log levels of the level boxes, "Raw Data" to "Extension".
    static constexpr int kLevelCount = 6;

    // One entry of a recording's "Visualize" submenu: the level shown (0 raw data, 1 range
    // profile to 4 target tracker) and the stored data it is read or computed from.
    struct VisualizeEntry {
        QString text;
        int level = 0;
        VisualizationData::DataType source = VisualizationData::kRawData;
    };

    FileBrowserDockWidget(const QString& title, QWidget* parent);
    ~FileBrowserDockWidget() override;

    void connectSignals() override;

    void SetPath(const std::string& path);
    // Shows a folder the server already has, without reporting it back.
    void ShowServerPath(const std::string& path);
    void SetTime(bool on);
    void SetLog(bool on);
    void SetLogName(const std::string& name);
    void SetLogLevel(uint32_t level);

    // What the panel shows: the current folder, the boxes, the log name, the highest level box
    // checked (1 "Raw Data" to 6 "Extension").
    const std::string& GetPath() const { return m_folder; }
    bool GetTime() const { return m_timeBox.isChecked(); }
    bool GetLog() const { return m_logBox.isChecked(); }
    std::string GetLogName() const { return m_logNameEdit.text().toStdString(); }
    uint32_t GetLogLevel() const;

    // The "Visualize" entries for the data kinds a recording holds; none when it holds nothing
    // that can be shown (nothing listed, or extension data first).
    static std::vector<VisualizeEntry> VisualizeEntries(
        const std::vector<VisualizationData::DataType>& kinds);
    // The folder ".." goes to: the part before the last "/", "/" from a folder just below it;
    // "/" and a path without "/" stay as they are.
    static std::string ParentFolder(const std::string& folder);
    // A typed name that names an entry of the folder itself: not empty, not "." or "..", no "/"
    // or "\", no control characters.
    static bool IsPlainName(const QString& name);

    // The menu of an entry (none: empty space), as displayContextMenu shows it. What a recording
    // offers ("Update File Version", the "Visualize" entries) comes from the window's summary of
    // it: a menu shown before the summary is read is completed when it comes.
    void FillMenu(QMenu& menu, const QModelIndex& entry);
    // The object whose Visualize slots the "Visualize" entries call: the main window unless a
    // test puts an observer in its place.
    void SetVisualizationTarget(QObject* target) { m_visualizationTarget = target; }

    // For tests and screenshots.
    QTreeView& Tree() { return m_tree; }
    QFileSystemModel& Model() { return m_model; }
    QLineEdit& PathEdit() { return m_pathEdit; }
    QPushButton& UpButton() { return m_upButton; }
    QCheckBox& TimeBox() { return m_timeBox; }
    QCheckBox& LogBox() { return m_logBox; }
    QCheckBox& LevelBox(int level) { return m_levelBoxes[static_cast<size_t>(level - 1)]; }
    QLineEdit& LogNameEdit() { return m_logNameEdit; }
    QErrorMessage& ErrorBox() { return m_errorBox; }

public slots:
    void pathUp();
    void checkTime(bool on);
    void checkLogFile(bool on);
    void checkLogFileRP(bool on);
    void checkLogFileRD(bool on);
    void checkLogFileDL(bool on);
    void checkLogFileTT(bool on);
    void checkLogFileExt(bool on);
    void logFileChange();
    void pathChange();
    void doubleClick(QModelIndex index);
    void displayContextMenu(QPoint point);
    // The menu's actions, on the full path of the entry.
    void showProperties(QString path);
    void manageProperties(QString path);
    void managePropertiesRP(QString path);
    void managePropertiesRD(QString path);
    void managePropertiesDL(QString path);
    void managePropertiesTT(QString path);
    void renameFile(QString path);
    void updateFile(QString path);
    void renameDir(QString path);
    void deleteFile(QString path);
    void createDirectory();
    void visualizeFile(QString path);
    void visualizeFileLevel(QString path, int level, VisualizationData::DataType source);
    // Lists the folder again when a file in view has a new date since it was listed, and paints
    // the rows again when only a size changed.
    void followFiles();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowFolder(const std::string& path, bool report);
    void EnterDir(const QModelIndex& index, bool report = true);
    // How the files of the rows in view differ from what the model listed.
    enum class FileChange { kNone, kSize, kDate };
    FileChange FilesInViewChanged() const;
    // Hides the file model's top entries (the file system's root), so an empty root shows nothing.
    void ShowTopLevel(bool shown);
    void CheckLevel(int level, bool on);
    Gui* Window() const;
    // Adds what a recording offers: "Update File Version" before `before` for an older format,
    // and the "Visualize" entries.
    void CompleteMenu(QMenu& menu, QAction* before, QMenu& visualize, const QString& path,
                      const RecordingSummary& summary, bool open);
    // Runs a recording slot of the window with the path.
    void CallWindow(void (Gui::*slot)(std::string), const QString& path);
    void ShowError(const QString& text);
    // True (with a message) when a client, a replay or a window has the recording open.
    bool RefuseInUse(const QString& path);
    // Settles an edit of the recording cut short, off the window's thread, then does `change`
    // unless it could not be settled (its journal must not be left behind by a rename or a
    // delete) or the recording is in use by then; each refusal says why.
    void AfterSettling(const QString& path, std::function<void()> change);
    void Rename(const QString& path, bool file);
    void Retranslate();

    QWidget m_pathRow;
    QHBoxLayout m_pathRowLayout;
    QLabel m_pathLabel;
    QLineEdit m_pathEdit;
    QPushButton m_upButton;
    QWidget m_options;
    QGridLayout m_optionsLayout;
    QLabel m_timeLabel;
    QCheckBox m_timeBox;
    QLabel m_logLabel;
    QCheckBox m_logBox;
    std::array<QLabel, kLevelCount> m_levelLabels;
    std::array<QCheckBox, kLevelCount> m_levelBoxes;
    QLabel m_logNameLabel;
    QLineEdit m_logNameEdit;
    QTreeView m_tree;
    ErrorMessageBox m_errorBox;
    FileBrowserModel m_model;
    QTimer m_followTimer;
    std::string m_folder;   // the folder shown, UTF-8
    std::string m_logName;  // the last log name the server took
    QPointer<QObject> m_visualizationTarget;
};
