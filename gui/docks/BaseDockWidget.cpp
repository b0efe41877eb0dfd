#include "gui/docks/BaseDockWidget.h"

#include <QTreeWidget>

BaseDockWidget::BaseDockWidget(const QString& title, QWidget* parent)
    : QDockWidget(title, parent, Qt::WindowFlags()) {
    m_content.setLayout(&m_layout);
    m_layout.setSpacing(5);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setWidget(&m_content);
}

void BaseDockWidget::ShowTree(QTreeWidget& view, std::unique_ptr<QTreeWidgetItem> root) {
    view.clear();
    if (root) {
        view.insertTopLevelItem(0, root.release());
        view.expandAll();
    }
}
