/*
 * Wraps QErrorMessage as the window's error box, with the program name as its title and no
 * minimise, maximise or help button; every text is turned into escaped plain text before it is
 * shown.
 */
#include "gui/dialogs/ErrorMessageBox.h"

#include "gui/ProgramSetup.h"

#include <QTextDocument>

ErrorMessageBox::ErrorMessageBox(QWidget* parent) : QErrorMessage(parent) {
    setWindowTitle(QString::fromLatin1(ProgramSetup::kProgramName));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));
}

void ErrorMessageBox::ShowText(const QString& text) {
    // Normal white space: lines break between words, not inside one.
    showMessage(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}
