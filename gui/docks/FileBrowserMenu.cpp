// The file browser's context menu and its actions on recordings and folders.
#include "gui/FileText.h"
#include "gui/Gui.h"
#include "gui/WindowReasonText.h"
#include "gui/dialogs/NameDialog.h"
#include "gui/docks/ActivityDockWidget.h"
#include "gui/docks/FileBrowserDockWidget.h"
#include "public/ServerReasonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {

const char* const kRecordingEnding = ".h5";
constexpr int kEndingLength = 3;
const char* const kLevelNames[] = {"Raw Data", "Range Profile", "Range Doppler", "Detection List",
                                   "Target Tracker"};
// How long a menu waits for what a recording offers before it shows without it.
constexpr std::chrono::milliseconds kMenuWait(150);
// The window's slots that open a recording at a computation level, by level.
const char* const kLevelSlots[] = {"Visualize", "VisualizeRP", "VisualizeRD", "VisualizeDL",
                                   "VisualizeTT"};

bool Holds(const std::vector<VisualizationData::DataType>& kinds,
           VisualizationData::DataType kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The folder part of a path, with its last "/".
QString FolderOf(const QString& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Why an entry is off, where the user points at it: its tip and the status line (which shows
// any text as written).
void Explain(QAction& action, const QString& why) {
    action.setToolTip(FileText::Tip(why));
    action.setStatusTip(why);
}

}  // namespace

std::vector<FileBrowserDockWidget::VisualizeEntry> FileBrowserDockWidget::VisualizeEntries(
    const std::vector<VisualizationData::DataType>& kinds) {
    std::vector<VisualizeEntry> entries;
    if (kinds.empty() || kinds.front() == VisualizationData::kExtensionData) {
        return entries;
    }
    if (Holds(kinds, VisualizationData::kRawData)) {
        entries.push_back({QString::fromLatin1(kLevelNames[0]), 0, VisualizationData::kRawData});
    }
    // A stored level is shown as stored; one that is not is computed from the nearest level
    // below it that has an entry.
    bool below = !entries.empty();
    auto source = VisualizationData::kRawData;
    for (int level = 1; level <= 4; ++level) {
        const auto kind = static_cast<VisualizationData::DataType>(level);
        if (Holds(kinds, kind)) {
            source = kind;
        } else if (!below) {
            continue;
        }
        below = true;
        entries.push_back({QString::fromLatin1(kLevelNames[level]), level, source});
    }
    return entries;
}

bool FileBrowserDockWidget::IsPlainName(const QString& name) {
    if (name.isEmpty() || name == "." || name == "..") {
        return false;
    }
    for (const QChar c : name) {
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

void FileBrowserDockWidget::displayContextMenu(QPoint point) {
    QMenu menu(&m_tree);
    FillMenu(menu, m_tree.indexAt(point));
    menu.exec(m_tree.viewport()->mapToGlobal(point));
}

void FileBrowserDockWidget::FillMenu(QMenu& menu, const QModelIndex& entry) {
    const QModelIndex index = entry.sibling(entry.row(), 0);
    if (!index.isValid()) {
        menu.addAction(tr("Create Directory"), this, &FileBrowserDockWidget::createDirectory);
        return;
    }
    // Everything an action needs is read now: the model may move its rows meanwhile.
    const QString path = m_model.filePath(index);
    if (m_model.isDir(index)) {
        menu.addAction(tr("Rename"), this, [this, path] { renameDir(path); });
        return;
    }
    Gui* window = Window();
    const std::string file = path.toStdString();
    // Recordings are named to the server by their name in the recording folder, which is the
    // folder shown; a recording in a folder below it cannot be named so.
    const bool inFolder = QFileInfo(path).absolutePath() ==
                          QFileInfo(QString::fromStdString(m_folder)).absoluteFilePath();
    menu.addAction(tr("Rename"), this, [this, path] { renameFile(path); });
    QAction* remove = menu.addAction(tr("Delete"), this, [this, path] { deleteFile(path); });
    menu.addSeparator();
    // While a plot window shows the recording, its properties can be read, not changed, and it
    // is not opened a second time; the entries that are off say so.
    const bool open = window != nullptr && window->AreFilePropertiesOpen(file);
    menu.setToolTipsVisible(true);
    menu.addAction(tr("Show Properties"), this, [this, path] { showProperties(path); });
    QMenu* manage = menu.addMenu(tr("Manage Properties"));
    manage->setToolTipsVisible(true);
    const std::pair<QString, void (FileBrowserDockWidget::*)(QString)> manageEntries[] = {
        {tr("All"), &FileBrowserDockWidget::manageProperties},
        {QString::fromLatin1(kLevelNames[1]), &FileBrowserDockWidget::managePropertiesRP},
        {QString::fromLatin1(kLevelNames[2]), &FileBrowserDockWidget::managePropertiesRD},
        {QString::fromLatin1(kLevelNames[3]), &FileBrowserDockWidget::managePropertiesDL},
        {QString::fromLatin1(kLevelNames[4]), &FileBrowserDockWidget::managePropertiesTT}};
    for (const auto& [text, slot] : manageEntries) {
        QAction* action =
            manage->addAction(text, this, [this, path, slot = slot] { (this->*slot)(path); });
        action->setEnabled(!open);
        if (open) {
            Explain(*action,
                    tr("A plot window shows %1: its properties can be changed once it is closed.")
                        .arg(NameOf(path)));
        }
    }
    QMenu* visualize = menu.addMenu(tr("Visualize"));
    visualize->setEnabled(false);
    if (open) {
        Explain(*visualize->menuAction(), tr("A plot window shows %1 already.").arg(NameOf(path)));
    }
    if (!inFolder || window == nullptr) {
        return;
    }
    // What the recording offers is read off this thread: the first open of a file is checked
    // first. A summary read within a moment completes the menu now, a later one when it comes.
    RecordingSummary summary;
    if (window->Summaries().Find(file, summary, kMenuWait)) {
        CompleteMenu(menu, remove, *visualize, path, summary, open);
        return;
    }
    // The completion holds the menu and its actions by guarded pointers: a menu cleared (its
    // actions deleted, the submenus kept) or destroyed before the summary comes is not completed.
    auto completed = std::make_shared<QMetaObject::Connection>();
    const QPointer<QMenu> asked(&menu);
    const QPointer<QAction> before(remove);
    const QPointer<QMenu> levels(visualize);
    *completed = connect(
        &window->Summaries(), &RecordingSummaries::Described, visualize,
        [this, window, asked, before, levels, path, open, completed](QString described) {
            if (asked.isNull() || before.isNull() || levels.isNull() ||
                !asked->actions().contains(levels->menuAction())) {
                disconnect(*completed);
                return;
            }
            RecordingSummary read;
            RecordingSummaries::State state;
            if (described != path || !window->Summaries().Last(path.toStdString(), read, state)) {
                return;
            }
            disconnect(*completed);
            CompleteMenu(*asked, before, *levels, path, read, open);
        });
}

void FileBrowserDockWidget::CompleteMenu(QMenu& menu, QAction* before, QMenu& visualize,
                                         const QString& path, const RecordingSummary& summary,
                                         bool open) {
    if (!summary.readable) {
        // Neither shown nor converted: both entries say why, as the Server Log does.
        const QString why =
            tr("%1 cannot be read: %2")
                .arg(NameOf(path), WindowReasonText::Words(ServerReasonText::NotOpened(
                                       path.toStdString(), summary.reason)));
        auto* update = new QAction(tr("Update File Version"), &menu);
        update->setEnabled(false);
        Explain(*update, why);
        menu.insertAction(before, update);
        Explain(*visualize.menuAction(), why);
        return;
    }
    // Offered where the conversion can read the recording; greyed, saying why, where it cannot.
    if (!summary.currentVersion) {
        auto* update = new QAction(tr("Update File Version"), &menu);
        if (summary.convertible) {
            connect(update, &QAction::triggered, this, [this, path] { updateFile(path); });
        } else {
            update->setEnabled(false);
            Explain(*update,
                    tr("%1 cannot be converted: %2")
                        .arg(NameOf(path), WindowReasonText::Words(summary.conversionRefusal)));
        }
        menu.insertAction(before, update);
    }
    for (const VisualizeEntry& choice : VisualizeEntries(summary.kinds)) {
        const int level = choice.level;
        const auto source = choice.source;
        QAction* action = visualize.addAction(choice.text, this, [=] {
            if (level == 0) {
                visualizeFile(path);
            } else {
                visualizeFileLevel(path, level, source);
            }
        });
        action->setData(static_cast<int>(source));
    }
    visualize.setEnabled(!visualize.isEmpty() && !open);
}

void FileBrowserDockWidget::CallWindow(void (Gui::*slot)(std::string), const QString& path) {
    if (Gui* window = Window()) {
        (window->*slot)(path.toStdString());
    }
}

void FileBrowserDockWidget::showProperties(QString path) {
    CallWindow(&Gui::ShowFileProperties, path);
}

void FileBrowserDockWidget::manageProperties(QString path) {
    CallWindow(&Gui::ManageFileProperties, path);
}

void FileBrowserDockWidget::managePropertiesRP(QString path) {
    CallWindow(&Gui::ManageFilePropertiesRP, path);
}

void FileBrowserDockWidget::managePropertiesRD(QString path) {
    CallWindow(&Gui::ManageFilePropertiesRD, path);
}

void FileBrowserDockWidget::managePropertiesDL(QString path) {
    CallWindow(&Gui::ManageFilePropertiesDL, path);
}

void FileBrowserDockWidget::managePropertiesTT(QString path) {
    CallWindow(&Gui::ManageFilePropertiesTT, path);
}

void FileBrowserDockWidget::visualizeFile(QString path) {
    if (m_visualizationTarget == nullptr ||
        !QMetaObject::invokeMethod(
            m_visualizationTarget, kLevelSlots[0], Qt::DirectConnection,
            Q_ARG(ActivityDockWidget::Activity, ActivityDockWidget::ActivityFile),
            Q_ARG(QString, NameOf(path)), Q_ARG(int64_t, 0))) {
        qWarning("File browser: no window opens recordings.");
    }
}

void FileBrowserDockWidget::visualizeFileLevel(QString path, int level,
                                               VisualizationData::DataType source) {
    if (level < 1 || level > 4 || m_visualizationTarget == nullptr ||
        !QMetaObject::invokeMethod(
            m_visualizationTarget, kLevelSlots[level], Qt::DirectConnection,
            Q_ARG(ActivityDockWidget::Activity, ActivityDockWidget::ActivityFile),
            Q_ARG(QString, NameOf(path)), Q_ARG(int64_t, 0),
            Q_ARG(VisualizationData::DataType, source))) {
        qWarning("File browser: no window opens recordings at level %d.", level);
    }
}

bool FileBrowserDockWidget::RefuseInUse(const QString& path) {
    Gui* window = Window();
    if (window == nullptr || !window->IsRecordingInUse(path.toStdString())) {
        return false;
    }
    // Who holds it, where the program knows, in the words a refused edit uses.
    const RecordingUse use = window->RecordingUseOf(path.toStdString());
    const QString name = NameOf(path);
    if (use.written) {
        ShowError(tr("%1 is in use and cannot be changed now: it is being written.").arg(name));
    } else if (use.replayed && use.shown) {
        ShowError(tr("%1 is in use and cannot be changed now: a client's replay holds it, and a "
                     "plot window shows it.")
                      .arg(name));
    } else if (use.replayed) {
        ShowError(
            tr("%1 is in use and cannot be changed now: a client's replay holds it.").arg(name));
    } else if (use.shown) {
        ShowError(tr("%1 is in use and cannot be changed now: a plot window shows it.").arg(name));
    } else {
        ShowError(tr("%1 is in use and cannot be changed now.").arg(name));
    }
    return true;
}

void FileBrowserDockWidget::AfterSettling(const QString& path, std::function<void()> change) {
    Gui* window = Window();
    if (window == nullptr) {
        change();
        return;
    }
    window->SettleRecording(
        path.toStdString(), this,
        [this, path, change = std::move(change)](bool settled, const Reason& why) {
            if (!settled) {
                ShowError(tr("%1 cannot be changed now: %2")
                              .arg(NameOf(path), WindowReasonText::Words(why)));
                return;
            }
            // Asked again: a client may have begun to write it meanwhile.
            if (!RefuseInUse(path)) {
                change();
            }
        });
}

void FileBrowserDockWidget::Rename(const QString& path, bool file) {
    if (file && RefuseInUse(path)) {
        return;
    }
    QString name = NameOf(path);
    if (!NameDialog::Ask(this, file ? tr("Rename File") : tr("Rename Directory"), tr("New name: "),
                         name)) {
        return;
    }
    if (!IsPlainName(name)) {
        ShowError(tr("%1 is not a plain name in this folder.").arg(name));
        return;
    }
    // The list shows recordings only: a recording keeps its ending.
    if (file && !name.endsWith(QString::fromLatin1(kRecordingEnding))) {
        name += QString::fromLatin1(kRecordingEnding);
    }
    const QString target = FolderOf(path) + name;
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        ShowError(file ? tr("File already exists.") : tr("Directory already exists."));
        return;
    }
    const auto rename = [this, path, target, file] {
        const bool there = file ? QFile::exists(path) : QDir(path).exists();
        if (there && !(file ? QFile::rename(path, target) : QDir().rename(path, target))) {
            ShowError(tr("Renaming failed."));
        }
    };
    if (!file) {
        rename();
        return;
    }
    // Asked again: a client may have begun to write it while the question was open.
    if (!RefuseInUse(path)) {
        AfterSettling(path, rename);
    }
}

void FileBrowserDockWidget::renameFile(QString path) {
    Rename(path, true);
}

void FileBrowserDockWidget::renameDir(QString path) {
    Rename(path, false);
}

void FileBrowserDockWidget::updateFile(QString path) {
    Gui* window = Window();
    const QString source = NameOf(path);
    QString name = source;
    if (window == nullptr ||
        !NameDialog::Ask(this, tr("Update File Version"), tr("New name: "), name)) {
        return;
    }
    if (!IsPlainName(name)) {
        ShowError(tr("%1 is not a plain name in this folder.").arg(name));
        return;
    }
    if (!name.endsWith(QString::fromLatin1(kRecordingEnding))) {
        name += QString::fromLatin1(kRecordingEnding);
    }
    const QString newName = name.chopped(kEndingLength);
    // The exact file the conversion would write (with the time stamp when that is on): never
    // the source, never a file that is there.
    const QString target = QString::fromStdString(window->RecordingFileName(newName.toStdString()));
    if (target.isEmpty()) {
        ShowError(tr("%1 is not a plain name in this folder.").arg(name));
        return;
    }
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink() ||
        QFileInfo(path).canonicalFilePath() == existing.canonicalFilePath()) {
        ShowError(tr("File already exists."));
        return;
    }
    const QString oldName = source.endsWith(QString::fromLatin1(kRecordingEnding))
                                ? source.chopped(kEndingLength)
                                : source;
    window->UpdateHdfFile(oldName.toStdString(), newName.toStdString());
}

void FileBrowserDockWidget::deleteFile(QString path) {
    if (RefuseInUse(path)) {
        return;
    }
    QMessageBox question(QMessageBox::Question, tr("Delete File"),
                         tr("Do you really want to delete %1?").arg(NameOf(path)),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);  // recording names come from clients
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes || RefuseInUse(path)) {
        return;
    }
    AfterSettling(path, [this, path] {
        if (QFileInfo(path).exists() && !QFile::remove(path)) {
            ShowError(tr("Delete failed."));
        }
    });
}

void FileBrowserDockWidget::createDirectory() {
    QString name;
    if (!NameDialog::Ask(this, tr("Create Directory"), tr("Name:"), name)) {
        return;
    }
    if (!IsPlainName(name)) {
        ShowError(tr("%1 is not a plain name in this folder.").arg(name));
        return;
    }
    const QString path = QDir(QString::fromStdString(m_folder)).filePath(name);
    if (QFileInfo(path).exists()) {
        ShowError(tr("Directory already exists."));
        return;
    }
    QDir().mkdir(path);
}
