#pragma once
// The file browser's model: the file system's entries as the platform's file model lists them,
// with a file's size read from the file when the model's own look at it is out of date. The model
// looks at a file again only when its date changes, so a last write in the same tick of the file
// system's clock (the end of a copy) would otherwise leave the size it saw before. GUI thread
// only.
#include <QFileSystemModel>

class FileBrowserModel : public QFileSystemModel {
    Q_OBJECT
public:
    explicit FileBrowserModel(QObject* parent);

    static constexpr int kSizeColumn = 1;

    QVariant data(const QModelIndex& index, int role) const override;
};
