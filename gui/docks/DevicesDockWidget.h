#pragma once
// The "Connected Devices" panel. UNBUILT: the device list and its firmware update come with the
// connected devices panel; for now the panel is empty.
#include "gui/docks/BaseDockWidget.h"

#include <QModelIndex>

class DevicesDockWidget : public BaseDockWidget {
public:
    DevicesDockWidget(const QString& title, QWidget* parent) : BaseDockWidget(title, parent) {
        connectSignals();
    }

    void connectSignals() override {}
    // UNBUILT: allows the row's firmware update again.
    void EnableFlash(const QModelIndex& row) { (void)row; }
};
