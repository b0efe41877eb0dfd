#pragma once
// The "Connected Devices" panel: one row per device the last bus scan found, with child rows for
// its speed, firmware versions, data mode and the problems found with it, and the firmware
// update of a USB data logger from the row's menu. A row whose flash dialog or flash job runs is
// busy (firmware state 0); while any row is busy "Update" is refused, so the rows and the model
// indices the dialog and the job hold stay valid. GUI thread only; device handlers are held
// weakly and locked for each use.
#include "gui/docks/BaseDockWidget.h"

#include <QModelIndex>
#include <QPoint>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Gui;

namespace KorvantePublic {
class DeviceHandlerBase;
}

class DevicesDockWidget : public BaseDockWidget {
    Q_OBJECT
public:
    // Item roles of the rows.
    static constexpr int kKindRole = Qt::UserRole;          // child rows: what the row shows
    static constexpr int kValueRole = Qt::UserRole + 1;     // child rows: the shown value
    static constexpr int kDeviceRole = Qt::UserRole + 1;    // device rows: device-list index
    static constexpr int kFirmwareRole = Qt::UserRole + 2;  // device rows: firmware state

    // Kinds of the information rows.
    enum RowKind {
        kSpeedRow = 1,
        kCypressRow = 3,
        kFpgaRow = 4,
        kDataModeRow = 5,
        kUpdateRow = 6,
        kNotSuperSpeedRow = 7,
        kAccessDeniedRow = 8
    };
    // Firmware states of a device row.
    enum FirmwareState { kFlashBusy = 0, kFlashOffered = 1, kFlashNotOffered = 2 };

    DevicesDockWidget(const QString& title, QWidget* parent);
    ~DevicesDockWidget() override;

    void connectSignals() override;
    void AddDevice(const std::string& name, bool identityKnown, uint32_t speed,
                   const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& device, bool dataLogger);
    void EnableFlash(const QModelIndex& row);
    void Clear();
    void OpenFlashDialog(const QModelIndex& row);
    // The device of a device row; empty (expired) for any other index.
    std::weak_ptr<KorvantePublic::DeviceHandlerBase> Device(const QModelIndex& row) const;

    // The speed row's text for a speed in kbit/s.
    static QString SpeedText(uint32_t speed);
    // ": " and the three parts of a version word, e.g. ": 2.10.5".
    static std::string VersionText(uint32_t version);

    // For tests and screenshots.
    QTreeView& Tree() { return m_tree; }
    QStandardItemModel& Model() { return m_model; }
    QPushButton& UpdateButton() { return m_update; }

public slots:
    void update();
    void displayContextMenu(QPoint point);

protected:
    void changeEvent(QEvent* event) override;

private:
    QStandardItem* InfoRow(int kind, const QVariant& value);
    QString InfoText(int kind, const QVariant& value) const;

    Gui* m_gui;  // the main window; may be null
    QPushButton m_update;
    QTreeView m_tree;
    QStandardItemModel m_model;
    std::vector<std::weak_ptr<KorvantePublic::DeviceHandlerBase>> m_devices;
};
