#include "gui/dialogs/ProgressDialog.h"

#include <QCloseEvent>

ProgressDialog::ProgressDialog(int minimum, int maximum, const std::string& title, QWidget* parent)
    : BaseDialog(parent) {
    m_bar.setRange(minimum, maximum);
    m_bar.setTextVisible(true);
    // Job texts are shown as they are, never as markup.
    m_text.setTextFormat(Qt::PlainText);
    m_layout.addWidget(&m_bar);
    m_layout.addWidget(&m_text);
    setWindowTitle(QString::fromStdString(title));
    setMinimumSize(450, 100);
    setMaximumSize(600, 100);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    connectSignals();
}

void ProgressDialog::SetValue(int value) {
    m_bar.setValue(value);
}

void ProgressDialog::SetText(const std::string& text) {
    m_text.setText(QString::fromStdString(text));
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // Closing never rejects the dialog; it ends with its job.
    (void)event;
}
