#pragma once
// Base of the panels that show a tree the refresh hands over (server activities, extension
// debug values): one tree view without header, replaced whole at each hand-over. GUI thread
// only.
#include "gui/docks/BaseDockWidget.h"

#include <QTreeWidget>
#include <memory>

class TreeDockWidget : public BaseDockWidget {
public:
    TreeDockWidget(const QString& title, QWidget* parent);
    ~TreeDockWidget() override;

    // Replaces the shown tree with root, expanded; null leaves the view empty.
    void UpdateTree(std::unique_ptr<QTreeWidgetItem> root);

    QTreeWidget& Tree() { return m_tree; }

protected:
    QTreeWidget m_tree;
};
