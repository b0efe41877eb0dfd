#include "gui/dialogs/BaseDialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

namespace {

// Beside the title a title bar holds the window's icon and up to three buttons.
constexpr int kTitleBarFrame = 100;

// The width a title bar needs to show the whole title: title bars commonly draw it bold.
int TitleBarWidth(const QWidget& window) {
    QFont bold = window.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarFrame;
}

}  // namespace

BaseDialog::BaseDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()) {
    setLayout(&m_layout);
    m_layout.setSpacing(5);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void BaseDialog::FitTitle(QWidget& window) {
    // The window manager cuts a title that is wider than the window; never beyond the screen.
    int width = TitleBarWidth(window);
    if (const QScreen* shown = window.screen()) {
        width = std::min(width, shown->availableGeometry().width());
    }
    if (width > window.minimumWidth()) {
        window.setMaximumWidth(std::max(window.maximumWidth(), width));
        window.setMinimumWidth(width);
    }
}

void BaseDialog::showEvent(QShowEvent* event) {
    FitTitle(*this);
    QDialog::showEvent(event);
}

void BaseDialog::reject() {
    if (!m_busy) {
        QDialog::reject();
    }
}

void BaseDialog::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BaseDialog::SetBusy(bool busy) {
    m_busy = busy;
}
