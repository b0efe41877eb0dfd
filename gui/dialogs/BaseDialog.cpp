#include "gui/dialogs/BaseDialog.h"

BaseDialog::BaseDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()) {
    setLayout(&m_layout);
    m_layout.setSpacing(5);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}
