/*
 * Builds and keeps the device tree of the "Connected Devices" panel: AddDevice turns each scanned
 * device into a top row whose children are warnings, speed, data mode and versions, and stores the
 * device's handler in m_devices at the index the row carries. Child rows record their kind and
 * value in item roles, so changeEvent can rewrite their texts in a new language through InfoText.
 * The context menu offers a firmware update only on rows in the offered state. OpenFlashDialog
 * marks the row busy, and update() refuses to clear and rescan while any row is busy; EnableFlash
 * makes a row offered again.
 */
#include "gui/docks/DevicesDockWidget.h"

#include "gui/Gui.h"
#include "gui/dialogs/FlashDialog.h"
#include "public/DeviceHandlerBase.h"

#include <QEvent>
#include <QKeySequence>
#include <QMenu>

namespace {

// In kbit/s like the table below: 5000000 kbit/s is the 5 GBit/s a data logger must reach to avoid
// the SuperSpeed warning.
constexpr uint32_t kSuperSpeed = 5000000;
const char* const kDataLoggerFamily = "Gantrel";

// Speeds in kbit/s and their texts.
struct SpeedName {
    uint32_t speed;
    const char* text;
};
const SpeedName kSpeeds[] = {
    {1500, QT_TRANSLATE_NOOP("DevicesDockWidget", "Speed: low (1.5 MBit/s)")},
    {12000, QT_TRANSLATE_NOOP("DevicesDockWidget", "Speed: full (12 MBit/s)")},
    {480000, QT_TRANSLATE_NOOP("DevicesDockWidget", "Speed: high (480 MBit/s)")},
    {kSuperSpeed, QT_TRANSLATE_NOOP("DevicesDockWidget", "Speed: super (5 GBit/s)")},
};

void MarkRed(QStandardItem& item) {
    item.setForeground(QBrush(Qt::red));
}

QStandardItem* FixedItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

}  // namespace

DevicesDockWidget::DevicesDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent),
      m_gui(qobject_cast<Gui*>(parent)),
      m_update(tr("Update"), nullptr),
      m_tree(this),
      m_model(this) {
    m_tree.setModel(&m_model);
    m_tree.setHeaderHidden(true);
    // A device row's speed, versions and data mode are its children: the mark before it
    // shows that it opens.
    m_tree.setRootIsDecorated(true);
    m_tree.setContextMenuPolicy(Qt::CustomContextMenu);
    m_layout.addWidget(&m_update);
    m_layout.addWidget(&m_tree);
    setMinimumSize(200, 150);
    connectSignals();
}

DevicesDockWidget::~DevicesDockWidget() = default;

void DevicesDockWidget::connectSignals() {
    connect(&m_update, &QPushButton::released, this, &DevicesDockWidget::update);
    connect(&m_tree, &QTreeView::customContextMenuRequested, this,
            &DevicesDockWidget::displayContextMenu);
}

// Only an exact match finds a text: 480000 gives the high-speed text, while 10000000 or 0 gives
// "Speed: unknown".
QString DevicesDockWidget::SpeedText(uint32_t speed) {
    for (const SpeedName& known : kSpeeds) {
        if (known.speed == speed) {
            return tr(known.text);
        }
    }
    return tr("Speed: unknown");
}

// Takes bits 16 to 23, 8 to 15 and 0 to 7 as the three parts and ignores the top byte; 0x020A05
// gives ": 2.10.5".
std::string DevicesDockWidget::VersionText(uint32_t version) {
    return ": " + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

// Rows that show a version get the ": x.y.z" text from VersionText as their value, so it is
// appended directly to the label. Kinds without a value ignore `value`.
QString DevicesDockWidget::InfoText(int kind, const QVariant& value) const {
    switch (kind) {
        case kSpeedRow:
            return SpeedText(value.toUInt());
        case kCypressRow:
            return tr("USB Cypress Version") + value.toString();
        case kFpgaRow:
            return tr("FPGA Version") + value.toString();
        case kDataModeRow:
            return value.toBool() ? tr("32 bit data mode? yes") : tr("32 bit data mode? no");
        case kUpdateRow:
            return "  (" + tr("USB Cypress firmware update required") + ")";
        case kNotSuperSpeedRow:
            return tr("Device not recognized as SuperSpeed device!");
        case kAccessDeniedRow:
            return tr("USB Access denied!");
        default:
            return QString();
    }
}

// The kind is always stored, but the value only when valid. Warning rows therefore carry no value
// role, and changeEvent passes them an invalid QVariant, which InfoText ignores for those kinds.
QStandardItem* DevicesDockWidget::InfoRow(int kind, const QVariant& value) {
    QStandardItem* item = FixedItem(InfoText(kind, value));
    item->setData(kind, kKindRole);
    if (value.isValid()) {
        item->setData(value, kValueRole);
    }
    return item;
}

void DevicesDockWidget::AddDevice(const std::string& name, bool identityKnown, uint32_t speed,
                                  const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& device,
                                  bool dataLogger) {
    QStandardItem* speedRow = InfoRow(kSpeedRow, speed);
    QStandardItem* row = FixedItem(QString::fromLatin1(name.c_str()));
    // Each warning turns both the device row and the warning red. Warnings are appended before the
    // speed row, so they come first among the children.
    auto warn = [row](QStandardItem* warning) {
        MarkRed(*row);
        MarkRed(*warning);
        row->appendRow(warning);
    };
    if (dataLogger && speed != kSuperSpeed) {
        warn(InfoRow(kNotSuperSpeedRow, QVariant()));
    }
    const auto handler = device.lock();
    // Access problems are reported only when the device's identity could not be read.
    if (handler && !identityKnown) {
        switch (handler->GetAccessState()) {
            case KorvantePublic::DeviceHandlerBase::kAccessDenied:
                warn(InfoRow(kAccessDeniedRow, QVariant()));
                break;
            case KorvantePublic::DeviceHandlerBase::kOpenFailed:
                // A library error name: shown as it is, in every language.
                warn(FixedItem(QString::fromStdString(handler->GetErrorText())));
                break;
            default:
                break;
        }
    }
    m_devices.push_back(device);
    // The row stores its position in m_devices as an int, e.g. 2 for the third device added since
    // the last Clear. Device() checks it against the list size.
    row->setData(static_cast<int>(m_devices.size() - 1), kDeviceRole);
    // Checks whether the name starts with the family prefix: only such devices are offered the
    // firmware update, whatever `dataLogger` says.
    row->setData(name.rfind(kDataLoggerFamily, 0) == 0 ? kFlashOffered : kFlashNotOffered,
                 kFirmwareRole);
    row->appendRow(speedRow);
    // Data mode and version rows appear only when both versions are nonzero. A Cypress major part
    // of 1, e.g. 0x010203, is not wide, so the firmware update row is added as well.
    if (handler && handler->GetCypressVersion() != 0 && handler->GetFpgaVersion() != 0) {
        const uint32_t cypress = handler->GetCypressVersion();
        const bool wide = ((cypress >> 16) & 0xFF) > 1;
        row->appendRow(InfoRow(kDataModeRow, wide));
        if (!wide) {
            row->appendRow(InfoRow(kUpdateRow, QVariant()));
        }
        row->appendRow(InfoRow(kCypressRow, QString::fromStdString(VersionText(cypress))));
        row->appendRow(
            InfoRow(kFpgaRow, QString::fromStdString(VersionText(handler->GetFpgaVersion()))));
    }
    m_model.appendRow(row);
}

void DevicesDockWidget::EnableFlash(const QModelIndex& row) {
    // An index from another model would point itemFromIndex at the wrong items.
    if (row.model() != &m_model) {
        return;
    }
    if (QStandardItem* item = m_model.itemFromIndex(row)) {
        item->setData(kFlashOffered, kFirmwareRole);
    }
}

// Resets m_devices together with the model, so the indices stored in new rows start again at 0.
void DevicesDockWidget::Clear() {
    while (m_model.rowCount() > 0) {
        const QList<QStandardItem*> taken = m_model.takeRow(0);
        qDeleteAll(taken);
    }
    m_model.clear();
    for (auto& device : m_devices) {
        device.reset();
    }
    m_devices.clear();
}

void DevicesDockWidget::update() {
    for (int i = 0; i < m_model.rowCount(); ++i) {
        // A busy row has an open flash dialog or a running flash job holding its index. Clearing
        // now would leave that index pointing at deleted items.
        if (m_model.item(i)->data(kFirmwareRole).toInt() == kFlashBusy) {
            return;
        }
    }
    Clear();
    if (m_gui != nullptr) {
        m_gui->GetDevices();
    }
}

void DevicesDockWidget::displayContextMenu(QPoint point) {
    const QModelIndex index = m_tree.indexAt(point);
    QMenu menu(&m_tree);
    // Child rows carry no firmware role; toInt() then gives 0, which is kFlashBusy, never
    // kFlashOffered, so only offered device rows get the entry.
    if (index.isValid() &&
        m_model.itemFromIndex(index)->data(kFirmwareRole).toInt() == kFlashOffered) {
        QAction* flash = menu.addAction(tr("Update firmware"));
        flash->setShortcut(QKeySequence());
        // The persistent index follows its row through model changes until the action fires inside
        // menu.exec.
        const QPersistentModelIndex row(index);
        connect(flash, &QAction::triggered, this, [this, row] { OpenFlashDialog(row); });
    }
    menu.exec(m_tree.viewport()->mapToGlobal(point));
}

std::weak_ptr<KorvantePublic::DeviceHandlerBase> DevicesDockWidget::Device(
    const QModelIndex& row) const {
    const QStandardItem* item = row.model() == &m_model ? m_model.itemFromIndex(row) : nullptr;
    // Child rows have a parent item and hold no device index, so they yield an empty pointer.
    if (item == nullptr || item->parent() != nullptr) {
        return {};
    }
    const size_t entry = static_cast<size_t>(item->data(kDeviceRole).toInt());
    return entry < m_devices.size() ? m_devices[entry]
                                    : std::weak_ptr<KorvantePublic::DeviceHandlerBase>();
}

void DevicesDockWidget::OpenFlashDialog(const QModelIndex& row) {
    QStandardItem* item = m_model.itemFromIndex(row);
    if (item == nullptr || m_gui == nullptr) {
        return;
    }
    const std::weak_ptr<KorvantePublic::DeviceHandlerBase> device = Device(row);
    // A device that is gone opens no dialog; its row stays usable (no job will free it).
    if (device.expired()) {
        return;
    }
    // Busy is set before the modal exec, so update() refuses while the dialog is open. The state
    // stays busy after it closes until EnableFlash resets it.
    item->setData(kFlashBusy, kFirmwareRole);
    FlashDialog dialog(m_gui);
    dialog.SetTitle(item->text().toUtf8().toStdString());
    dialog.SetIndex(row);
    dialog.SetDevice(device);
    dialog.exec();
}

void DevicesDockWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Connected Devices"));
        m_update.setText(tr("Update"));
        for (int i = 0; i < m_model.rowCount(); ++i) {
            QStandardItem* device = m_model.item(i);
            for (int c = 0; c < device->rowCount(); ++c) {
                QStandardItem* child = device->child(c);
                const QVariant kind = child->data(kKindRole);
                // Only rows made by InfoRow carry a kind. Device names and the library error rows
                // keep their text.
                if (kind.isValid()) {
                    child->setText(InfoText(kind.toInt(), child->data(kValueRole)));
                }
            }
        }
    }
    QDockWidget::changeEvent(event);
}
