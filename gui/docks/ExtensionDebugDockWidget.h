#pragma once
// The "Extension Debug Tree" panel: shows, unchanged, the debug tree the refresh hands over.
// GUI thread only.
#include "gui/docks/TreeDockWidget.h"

class ExtensionDebugDockWidget : public TreeDockWidget {
public:
    ExtensionDebugDockWidget(const QString& title, QWidget* parent);

    void connectSignals() override;
};
