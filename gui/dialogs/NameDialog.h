#pragma once
// The dialog that asks for a name (a file's, a folder's): one line to type it in, opened at least
// as wide as its title needs in the window's language. GUI thread only.
#include <QInputDialog>

class NameDialog : public QInputDialog {
public:
    NameDialog(QWidget* parent, const QString& title, const QString& label, const QString& text);

    // Asks with `text` filled in; true with the name typed where it was confirmed and not empty.
    static bool Ask(QWidget* parent, const QString& title, const QString& label, QString& text);

protected:
    void showEvent(QShowEvent* event) override;
};
