#pragma once
// The window that shows the progress of a running updater job; it has no close button, and a
// close request never rejects it.
#include "gui/dialogs/BaseDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <string>

class ProgressDialog : public BaseDialog {
public:
    ProgressDialog(int minimum, int maximum, const std::string& title, QWidget* parent);

    void connectSignals() override {}
    void SetValue(int value);
    void SetText(const std::string& text);

    const QProgressBar& Bar() const { return m_bar; }
    const QLabel& Text() const { return m_text; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar m_bar;
    QLabel m_text;
};
