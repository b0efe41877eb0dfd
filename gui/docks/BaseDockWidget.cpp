#include "gui/docks/BaseDockWidget.h"

BaseDockWidget::BaseDockWidget(const QString& title, QWidget* parent)
    : QDockWidget(title, parent, Qt::WindowFlags()) {
    m_content.setLayout(&m_layout);
    m_layout.setSpacing(5);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setWidget(&m_content);
}
