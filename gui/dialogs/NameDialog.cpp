/*
 * Shows a one-line name prompt whose frame has only a title and a close button, widens it to fit
 * its title when shown, and reads the name back; a cancelled prompt or an empty name counts as
 * none.
 */
#include "gui/dialogs/NameDialog.h"

#include "gui/dialogs/BaseDialog.h"

NameDialog::NameDialog(QWidget* parent, const QString& title, const QString& label,
                       const QString& text)
    : QInputDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint) {
    setWindowTitle(title);
    setLabelText(label);
    setTextValue(text);
}

bool NameDialog::Ask(QWidget* parent, const QString& title, const QString& label, QString& text) {
    NameDialog dialog(parent, title, label, text);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // A cancelled prompt also clears the caller's text.
    text = ok ? dialog.textValue() : QString();
    return ok && !text.isEmpty();
}

void NameDialog::showEvent(QShowEvent* event) {
    BaseDialog::FitTitle(*this);
    QInputDialog::showEvent(event);
}
