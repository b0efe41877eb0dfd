#pragma once
// The "File Properties" panel. UNBUILT: the property tabs of recordings come with the file
// properties panel; for now the panel is empty.
#include "gui/docks/BaseDockWidget.h"

class FilePropertiesDockWidget : public BaseDockWidget {
public:
    FilePropertiesDockWidget(const QString& title, QWidget* parent)
        : BaseDockWidget(title, parent) {
        connectSignals();
    }

    void connectSignals() override {}
};
