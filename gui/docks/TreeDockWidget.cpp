/*
 * Builds a tree panel with no header and no root decoration. Each UpdateTree clears it, then hands
 * ownership of the new root to the view by releasing it, and expands every level.
 */
#include "gui/docks/TreeDockWidget.h"

TreeDockWidget::TreeDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent), m_tree(this) {
    m_tree.setHeaderHidden(true);
    m_tree.setRootIsDecorated(false);
    m_tree.setContextMenuPolicy(Qt::CustomContextMenu);
    m_layout.addWidget(&m_tree);
    setMinimumSize(200, 30);
}

TreeDockWidget::~TreeDockWidget() {
    m_tree.clear();
}

void TreeDockWidget::UpdateTree(std::unique_ptr<QTreeWidgetItem> root) {
    m_tree.clear();
    if (root) {
        m_tree.insertTopLevelItem(0, root.release());
        m_tree.expandAll();
    }
}
