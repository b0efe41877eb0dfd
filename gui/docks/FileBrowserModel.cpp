/*
 * Lists file system entries through the platform's file model, except that a file's size column
 * shows the size read from disk whenever it differs from the model's own.
 */
#include "gui/docks/FileBrowserModel.h"

#include <QFileInfo>
#include <QLocale>

FileBrowserModel::FileBrowserModel(QObject* parent) : QFileSystemModel(parent) {}

QVariant FileBrowserModel::data(const QModelIndex& index, int role) const {
    // Only the display text of a file's size is replaced; folders and other columns and roles pass
    // through unchanged.
    if (role == Qt::DisplayRole && index.column() == kSizeColumn && !isDir(index)) {
        const QFileInfo now(filePath(index));
        if (now.exists() && now.size() != size(index)) {
            // Written as the model writes sizes.
            return QLocale::system().formattedDataSize(now.size());
        }
    }
    return QFileSystemModel::data(index, role);
}
