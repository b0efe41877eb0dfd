#pragma once
// The "File Properties" panel. UNBUILT: the property tabs of recordings come with the file
// properties panel; for now the panel is empty.
#include "gui/docks/BaseDockWidget.h"
#include "public/VisualizationProperties.h"

#include <memory>
#include <string>

class FilePropertiesDockWidget : public BaseDockWidget {
public:
    FilePropertiesDockWidget(const QString& title, QWidget* parent)
        : BaseDockWidget(title, parent) {
        connectSignals();
    }

    void connectSignals() override {}
    void ShowFile(const std::string&, const std::shared_ptr<VisualizationProperties>&) {}
};
