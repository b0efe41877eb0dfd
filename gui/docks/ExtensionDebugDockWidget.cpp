#include "gui/docks/ExtensionDebugDockWidget.h"

ExtensionDebugDockWidget::ExtensionDebugDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent), m_tree(this) {
    m_tree.setHeaderHidden(true);
    m_tree.setRootIsDecorated(false);
    // Nothing is connected: a right click shows no menu.
    m_tree.setContextMenuPolicy(Qt::CustomContextMenu);
    m_layout.addWidget(&m_tree);
    setMinimumSize(200, 30);
    connectSignals();
}

ExtensionDebugDockWidget::~ExtensionDebugDockWidget() {
    m_tree.clear();
}

void ExtensionDebugDockWidget::connectSignals() {}

void ExtensionDebugDockWidget::UpdateTree(std::unique_ptr<QTreeWidgetItem> root) {
    ShowTree(m_tree, std::move(root));
}
