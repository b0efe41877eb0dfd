#include "gui/docks/ExtensionDebugDockWidget.h"

ExtensionDebugDockWidget::ExtensionDebugDockWidget(const QString& title, QWidget* parent)
    : TreeDockWidget(title, parent) {
    connectSignals();
}

// Nothing is connected: a right click shows no menu.
void ExtensionDebugDockWidget::connectSignals() {}
