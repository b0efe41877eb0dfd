// The target options dialog's browser of saved option sets: folders and "*.targetconf" files,
// the ways to a folder, and the context menu's actions. Typed names stay plain names in their
// folder; actions act on the path read when the menu opened.
#include "gui/dialogs/NameDialog.h"
#include "gui/docks/FileBrowserDockWidget.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "gui/visualization/VisOptionsDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

namespace {

// kSetEndingLength is the character count of kSetEnding, 11. duplicateConfig strips this many
// characters from the end of a name.
const char* const kSetEnding = ".targetconf";
constexpr int kSetEndingLength = 11;
const char* const kCopySuffix = "_Copy";

// Keeps the trailing slash, so a name can be appended directly. A path without a slash gives an
// empty folder, and NameOf then returns the whole path.
QString FolderOf(const QString& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

// m_folder is what later actions and cfgPathUp read; it only changes here.
void VisOptionsDialog::ShowFolder(const QModelIndex& index) {
    const QString path = m_model.filePath(index);
    m_pathEdit.setText(path);
    m_tree.setRootIndex(index);
    m_folder = path;
}

// An empty path or a non-folder leaves everything as it was. Otherwise the cleaned absolute path
// becomes the model root, and the index it returns is shown.
bool VisOptionsDialog::OpenFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) {
        return false;
    }
    ShowFolder(m_model.setRootPath(QDir::cleanPath(info.absoluteFilePath())));
    return true;
}

void VisOptionsDialog::doubleClick(QModelIndex index) {
    if (index.isValid() && m_model.isDir(index)) {
        ShowFolder(index);
    }
}

void VisOptionsDialog::cfgPathChange() {
    const QString typed = m_pathEdit.text();
    if (!OpenFolder(typed)) {
        ShowError(tr("The folder %1 does not exist.").arg(typed));
        // The edit falls back to the folder still shown.
        m_pathEdit.setText(m_folder);
    }
}

// One step up a Linux path; "/" is the top.
void VisOptionsDialog::cfgPathUp() {
    // For example, "/a/b" opens "/a", and "/a" opens "/". "/" itself stays at "/", and a path
    // without a slash simply reopens m_folder.
    const int slash = m_folder.lastIndexOf('/');
    if (slash < 0) {
        OpenFolder(m_folder);
    } else {
        OpenFolder(slash == 0 ? QString::fromLatin1("/") : m_folder.left(slash));
    }
}

void VisOptionsDialog::displayContextMenu(QPoint point) {
    QMenu menu(&m_tree);
    FillMenu(menu, m_tree.indexAt(point));
    menu.exec(m_tree.viewport()->mapToGlobal(point));
}

void VisOptionsDialog::FillMenu(QMenu& menu, const QModelIndex& entry) {
    // Column 0 makes a right click on another column of a row act on that row's name entry. Empty
    // space offers only Create Directory.
    const QModelIndex index = entry.sibling(entry.row(), 0);
    if (!index.isValid()) {
        menu.addAction(tr("Create Directory"), this, &VisOptionsDialog::createDirectory);
        return;
    }
    // Read now: the model may move its rows while a question is open.
    const QString path = m_model.filePath(index);
    if (m_model.isDir(index)) {
        menu.addAction(tr("Rename"), this, [this, path] { renameDir(path); });
        return;
    }
    menu.addAction(tr("Use Config"), this, [this, path] { useConfig(path); });
    menu.addAction(tr("Duplicate"), this, [this, path] { duplicateConfig(path); });
    menu.addAction(tr("Rename"), this, [this, path] { renameFile(path); });
    menu.addAction(tr("Delete"), this, [this, path] { deleteFile(path); });
}

void VisOptionsDialog::createDirectory() {
    QString name;
    if (!NameDialog::Ask(this, tr("Create Directory"), tr("Name:"), name)) {
        return;
    }
    // The new folder goes in m_folder. A name that already exists, as a file or a folder, is
    // refused.
    if (!FileBrowserDockWidget::IsPlainName(name)) {
        ShowError(tr("%1 is not a plain name in this folder.").arg(name));
        return;
    }
    const QString path = QDir(m_folder).filePath(name);
    if (QFileInfo(path).exists()) {
        ShowError(tr("Directory already exists."));
        return;
    }
    QDir().mkdir(path);
}

// The new name stays in the source's own folder. A target that exists, or is a dangling link, is
// refused. If the source is gone since the menu opened, nothing happens and no message is shown.
void VisOptionsDialog::Rename(const QString& path, bool file) {
    QString name = NameOf(path);
    if (!NameDialog::Ask(this, file ? tr("Rename File") : tr("Rename Directory"), tr("New name: "),
                         name)) {
        return;
    }
    if (!FileBrowserDockWidget::IsPlainName(name)) {
        ShowError(tr("%1 is not a plain name in this folder.").arg(name));
        return;
    }
    const QString target = FolderOf(path) + name;
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        ShowError(file ? tr("File already exists.") : tr("Directory already exists."));
        return;
    }
    const bool there = file ? QFile::exists(path) : QDir(path).exists();
    if (there && !(file ? QFile::rename(path, target) : QDir().rename(path, target))) {
        ShowError(tr("Renaming failed."));
    }
}

void VisOptionsDialog::renameFile(QString path) {
    Rename(path, true);
}

void VisOptionsDialog::renameDir(QString path) {
    Rename(path, false);
}

void VisOptionsDialog::deleteFile(QString path) {
    QMessageBox question(QMessageBox::Question, tr("Delete File"),
                         tr("Do you really want to delete %1?").arg(NameOf(path)),
                         QMessageBox::Yes | QMessageBox::No, this);
    // PlainText keeps a file name from being read as rich text, and No is the default so pressing
    // Enter keeps the file.
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes) {
        return;
    }
    if (QFileInfo(path).exists() && !QFile::remove(path)) {
        ShowError(tr("Delete failed."));
    }
}

// Each try adds one more "_Copy": "radar.targetconf" first tries "radar_Copy.targetconf", then
// "radar_Copy_Copy.targetconf". A name shorter than the ending is kept whole.
void VisOptionsDialog::duplicateConfig(QString path) {
    const QString name = NameOf(path);
    const QString base =
        name.size() < kSetEndingLength ? name : name.left(name.size() - kSetEndingLength);
    QString suffix;
    QString target;
    do {
        suffix += QString::fromLatin1(kCopySuffix);
        target = FolderOf(path) + base + suffix + QString::fromLatin1(kSetEnding);
    } while (QFileInfo(target).exists() || QFileInfo(target).isSymLink());
    TargetOptions options;
    ReadTargetOptions(path.toStdString(), options);
    if (!WriteTargetOptions(target.toStdString(), options)) {
        ShowError(tr("Writing %1 failed.").arg(NameOf(target)));
    }
}

void VisOptionsDialog::useConfig(QString path) {
    TargetOptions options;
    const std::string file = path.toStdString();
    ReadTargetOptions(file, options);
    // The reader names the record after the file only when it read it whole.
    if (options.Path != file) {
        ShowError(tr("The option set %1 cannot be read.").arg(NameOf(path)));
        return;
    }
    SetTargetOptions(options);
}
