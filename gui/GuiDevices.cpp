// The main window's device list and extension slots: the devices panel's list from a fresh bus
// scan, and the extension settings of the Extensions menu's dialog.
#include "gui/Gui.h"
#include "gui/dialogs/ExtensionDialog.h"
#include "public/DeviceHandlerBase.h"

namespace {

// Extension settings are exchanged for level 0.
constexpr int kExtensionLevel = 0;

}  // namespace

void Gui::GetDevices() {
    m_core->RescanDevices();
    std::vector<KorvantePublic::DeviceRecord> records;
    m_core->GetDevices(records);
    for (const KorvantePublic::DeviceRecord& record : records) {
        m_devices.AddDevice(KorvantePublic::DeviceName(record),
                            record.uidHigh != 0 || record.uidLow != 0, record.speed, record.handler,
                            record.dataLogger);
    }
}

void Gui::configExtension() {
    std::string path;
    m_core->GetExtension(kExtensionLevel, path);
    uint32_t selection = 0;
    uint32_t count = ExtensionDialog::kMaxParameters;
    double values[ExtensionDialog::kMaxParameters] = {};
    if (!m_core->GetExtensionParam(kExtensionLevel, selection, count, values)) {
        selection = 0;
        count = 0;
    }
    ExtensionDialog dialog(this);
    dialog.SetValues(path, static_cast<int>(selection), static_cast<int>(count), values);
    dialog.exec();
}

bool Gui::SetExtension(std::string path) {
    return m_core->SetExtension(kExtensionLevel, path);
}

void Gui::SetExtensionParam(int selection, int count, const double* values) {
    m_core->SetExtensionParam(kExtensionLevel, static_cast<uint32_t>(selection),
                              static_cast<uint32_t>(count), values);
}
