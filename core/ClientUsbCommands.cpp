// The session's USB device commands: opening a data logger or Plimsel device, the USB timeouts,
// the Plimsel command channel and the path of a device that was unplugged.
#include <cstring>

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "acquisition/PlimselDeviceHandler.h"
#include "acquisition/UsbDeviceHandler.h"
#include "core/ClientHandler.h"
#include "core/Observer.h"

namespace {

// The current device as a USB data logger; empty for any other device.
std::shared_ptr<UsbDeviceHandler> AsDataLogger(const std::shared_ptr<DeviceHandler>& device) {
    // The device type is checked before the cast, so a handler of any other type gives nullptr.
    if (!device || device->GetType() != KorvantePublic::DeviceHandlerBase::kUsbDataLogger) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<UsbDeviceHandler>(device);
}

}  // namespace

void ClientHandler::SetUsbConfigTimeout(uint32_t milliseconds) {
    // The value is stored before the device check. Even when the reply is the no-USB-device error,
    // it is kept and pushed to the next device OpenUsbDevice opens.
    m_settings.usbConfigTimeout = milliseconds;
    auto logger = AsDataLogger(m_currentDevice.lock());
    if (!logger) {
        ReplyError(kNoUsbDevice);
        return;
    }
    logger->SetUsbConfigTimeout(milliseconds);
    m_reply.SetOk();
}

void ClientHandler::SetUsbDataTimeout(uint32_t milliseconds) {
    m_settings.usbDataTimeout = milliseconds;
    auto logger = AsDataLogger(m_currentDevice.lock());
    if (!logger) {
        ReplyError(kNoUsbDevice);
        return;
    }
    logger->SetUsbDataTimeout(milliseconds, true);
    m_reply.SetOk();
}

void ClientHandler::PushTimeouts(DeviceHandler& device) {
    // Both stored timeouts go to any handler the cast accepts. The choice rests on the cast, not
    // on the device type that AsDataLogger checks.
    if (auto* usb = dynamic_cast<UsbDeviceHandler*>(&device)) {
        usb->SetUsbConfigTimeout(m_settings.usbConfigTimeout);
        usb->SetUsbDataTimeout(m_settings.usbDataTimeout, true);
    }
}

void ClientHandler::ReportDevice() {
    auto device = m_currentDevice.lock();
    if (!device) {
        return;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    // A device whose uid cannot be read is reported with a uid of 0 and 0.
    if (!device->GetUid(high, low)) {
        high = 0;
        low = 0;
    }
    auto logger = AsDataLogger(device);
    // Only a data logger reports its index; any other device reports 0.
    const int index = logger ? logger->GetIndex() : 0;
    m_observer->AddDeviceActivity(GetKey(), device->GetKey(), index, high, low);
}

void ClientHandler::OpenUsbDevice(bool plimsel, uint32_t uidHigh, uint32_t uidLow, uint16_t index) {
    std::shared_ptr<DeviceHandler> device;
    // A uid of 0 and 0 means no uid was given, so the device is opened by index. Otherwise it is
    // opened by uid, and the index is not used.
    if (uidHigh == 0 && uidLow == 0) {
        device =
            plimsel ? m_deviceList->OpenPlimselDevice(index) : m_deviceList->OpenUsbDevice(index);
    } else {
        device = plimsel ? m_deviceList->OpenPlimselDeviceByUid(uidHigh, uidLow)
                         : m_deviceList->OpenUsbDeviceByUid(uidHigh, uidLow);
    }
    if (!device) {
        ReplyError(kOpenFailed);
        return;
    }
    if (!device->Open()) {
        // A device with no error text (one not on the bus) is worded as when no handler matched.
        const std::string reason = device->GetErrorText();
        const std::string text =
            device->GetAccessState() == KorvantePublic::DeviceHandlerBase::kAccessDenied
                ? std::string(kAccessDenied)
            : reason.empty() ? std::string(kOpenFailed)
                             : std::string(kOpenFailed) + " " + reason;
        ReplyError(text);
        return;
    }
    // The device becomes current before the settings are pushed and the activity is reported,
    // because ReportDevice reads the current device.
    MakeCurrent(device);
    PushTimeouts(*device);
    PushSettings(*device);
    ReportDevice();
    auto logger = std::dynamic_pointer_cast<UsbDeviceHandler>(device);
    if (!plimsel && logger && !logger->IsSuperSpeed()) {
        m_reply.SetText(kNotSuperSpeed);  // a remark, not an error: the device is open
    } else {
        m_reply.SetOk();
    }
}

void ClientHandler::SendToPlimsel(const std::shared_ptr<DeviceHandler>& device,
                                  const std::string& payload, size_t innerBytes) {
    auto plimsel = device->GetType() == KorvantePublic::DeviceHandlerBase::kPlimselDevice
                       ? std::dynamic_pointer_cast<PlimselDeviceHandler>(device)
                       : nullptr;
    if (!plimsel) {
        ReplyError(kNoPlimsel);
        return;
    }
    // The payload is split at innerBytes. With 20 bytes and an innerBytes of 8, the first 8 bytes
    // are the first argument and the other 12 the second.
    const std::string reply =
        plimsel->SendData(payload.substr(0, innerBytes), payload.substr(innerBytes));
    // An empty reply from a device that is gone drops the device instead of answering a send
    // error.
    if (reply.empty() && plimsel->IsDeviceGone()) {
        DropLostDevice(device);
        return;
    }
    if (reply.empty() || (m_workBuffer.size() < reply.size() && !GrowBuffer(reply.size()))) {
        ReplyError(kSendDataFailed);
        return;
    }
    // The device's frame goes out unchanged; the work buffer holds it until it is sent.
    std::memcpy(m_workBuffer.data(), reply.data(), reply.size());
    m_reply.SetFrame(static_cast<uint32_t>(reply.size()), m_workBuffer.data());
}

void ClientHandler::DropLostDevice(const std::shared_ptr<DeviceHandler>& device) {
    // The error reply is set first. Then the device leaves the list, is marked closed, and both
    // the current and owned pointers are cleared, so later commands find no device.
    ReplyError(kResetDevice);
    m_deviceList->RemoveDevice(device);
    device->MarkClosed();
    m_currentDevice.reset();
    m_ownedDevice.reset();
}

bool ClientHandler::IsWholeFrame(const uint8_t* reply, size_t length) {
    // Length is checked first, so byte 2 is read only when it exists. Byte 2 must then be at least
    // 1, and four times it must not exceed the length: a value of 3 needs at least 12 bytes.
    return length >= 4 && reply[2] >= 1 && 4u * reply[2] <= length;
}
