#pragma once
// The box in which a window or panel shows why something failed or was refused. It belongs to
// the window it answers (so it stands above that window), is titled with the program's name and
// has no minimise, maximise or help button; texts are shown as plain text.
#include <QErrorMessage>

class ErrorMessageBox : public QErrorMessage {
public:
    explicit ErrorMessageBox(QWidget* parent);

    // Shows the text; it may carry names from clients or files and is never read as markup.
    void ShowText(const QString& text);
};
