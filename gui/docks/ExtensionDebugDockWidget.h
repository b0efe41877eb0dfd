#pragma once
// The "Extension Debug Tree" panel: shows, unchanged, the debug tree the refresh hands over.
// GUI thread only.
#include "gui/docks/BaseDockWidget.h"

#include <QTreeWidget>
#include <memory>

class ExtensionDebugDockWidget : public BaseDockWidget {
public:
    ExtensionDebugDockWidget(const QString& title, QWidget* parent);
    ~ExtensionDebugDockWidget() override;

    void connectSignals() override;
    // Replaces the shown tree with root; null leaves the view empty.
    void UpdateTree(std::unique_ptr<QTreeWidgetItem> root);

    QTreeWidget& Tree() { return m_tree; }

private:
    QTreeWidget m_tree;
};
