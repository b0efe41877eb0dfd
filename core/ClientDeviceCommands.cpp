// The device block of the client session: opening and closing devices, USB timeouts, Set Config
// and the Plimsel channel.
#include "core/ClientHandler.h"

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "acquisition/SocketDeviceHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"

#include <algorithm>
#include <cstdio>
#include <map>

using CommandCodec::PayloadReader;

// Route offers every device-block code here first, and returning false hands it on to
// HandleDeviceCommand or HandlePortCommand by the split. Only an open-device code with a current
// device and a payload that holds the length its third byte gives in 4-byte words is taken. For
// example, a third byte of 3 needs at least 12 bytes, while an 8-byte payload falls through to the
// USB open.
bool ClientHandler::HandlePlimselPassThrough(uint16_t code, const std::string& payload) {
    if (code != DeviceCommand::kOpenDevice) {
        return false;
    }
    auto device = m_currentDevice.lock();
    if (!device) {
        // Returning true after the error keeps a missing device from going on to the USB open.
        ReplyError(kDeviceNotSet);
        return true;
    }
    // UINT64_MAX only keeps a short payload from reading payload[2]; the test below turns that
    // case down anyway.
    const uint64_t innerBytes =
        payload.size() >= 4 ? 4u * static_cast<uint8_t>(payload[2]) : UINT64_MAX;
    if (payload.size() < 4 || payload.size() < innerBytes) {
        return false;
    }
    SendToPlimsel(device, payload, static_cast<size_t>(innerBytes));
    return true;
}

bool ClientHandler::HandleDeviceCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case DeviceCommand::kOpenDevice:
            // Reached only when the pass-through declined the code.
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
            } else {
                Log("Open Device.");
                // This opens with no UID and index 0, the same call a Gantrel open from OpenByType
                // makes with index 0.
                OpenUsbDevice(false, 0, 0, 0);
            }
            return true;
        case DeviceCommand::kResetDevice:
        case DeviceCommand::kGetDeviceInfo:
        case DeviceCommand::kWriteVendor:
        case DeviceCommand::kReadVendor:
        case DeviceCommand::kClearFifo: {
            // Retired codes still get a deprecated reply rather than an invalid one. The map's
            // keys match the case labels, so the at() lookup below finds every code that gets
            // here.
            static const std::map<uint16_t, const char*> kDeprecatedTexts = {
                {DeviceCommand::kResetDevice, "Reset Device."},
                {DeviceCommand::kGetDeviceInfo, "Get Device Info."},
                {DeviceCommand::kWriteVendor, "Write Vendor."},
                {DeviceCommand::kReadVendor, "Read Vendor."},
                {DeviceCommand::kClearFifo, "Clear Fifo."}};
            Log(kDeprecatedTexts.at(code));
            LogError(kDeprecatedLog);
            m_reply.SetDeprecated();
            return true;
        }
        case DeviceCommand::kCloseDevice:
        case DeviceCommand::kSetUsbConfigTimeout:
        case DeviceCommand::kSetUsbTimeout:
        case DeviceCommand::kSetConfig:
            break;
        default:
            m_reply.SetInvalidCommand();
            return true;
    }
    // Set Config leaves the payload whole because SetDeviceConfigCommand reads the device word
    // itself.
    if (code == DeviceCommand::kSetConfig) {
        SetDeviceConfigCommand(payload);
        return true;
    }
    // SelectDevice strips the leading device-number word from this copy, so rest starts at the
    // timeout word; a number of 0 means the current device.
    std::string rest = payload;
    auto device = SelectDevice(rest).lock();
    if (!device) {
        ReplyError(kInvalidDevice);
        return true;
    }
    if (code == DeviceCommand::kCloseDevice) {
        Log("Close Device.");
        CloseDevice(device);
        return true;
    }
    Log(code == DeviceCommand::kSetUsbConfigTimeout ? "Set USB-Config-Timeout."
                                                    : "Set USB-Timeout.");
    uint32_t timeout = 0;
    // A payload that holds only the device word has no timeout and is answered as invalid.
    if (!PayloadReader(rest).Word(timeout)) {
        m_reply.SetInvalidCommand();
    } else if (code == DeviceCommand::kSetUsbConfigTimeout) {
        SetUsbConfigTimeout(timeout);
    } else {
        SetUsbDataTimeout(timeout);
    }
    return true;
}

void ClientHandler::CloseDevice(const std::shared_ptr<DeviceHandler>& device) {
    device->Close();
    m_reply.SetOk();
}

// The first word picks the kind: 0 opens a Gantrel and 2 a Plimsel over USB, 1 opens a Halbrin2
// over a socket, and any other value is invalid.
void ClientHandler::OpenByType(const std::string& payload) {
    PayloadReader in(payload);
    uint32_t type = 0;
    if (!in.Word(type)) {
        m_reply.SetInvalidCommand();
        return;
    }
    if (type == 0 || type == 2) {
        const bool plimsel = type == 2;
        uint32_t indexWord = 0;
        if (!in.Word(indexWord)) {
            m_reply.SetInvalidCommand();
            return;
        }
        // Only the low 16 bits count: a word of 0x00010003 gives index 3.
        const auto index = static_cast<uint16_t>(indexWord & 0xFFFF);
        // The device's UID, when both of its words are there.
        uint32_t high = 0;
        uint32_t low = 0;
        // The UID is taken only when both words are there; with fewer than 8 bytes left, high and
        // low stay 0, which means no UID.
        if (in.Remaining() >= 8) {
            in.Word(high);
            in.Word(low);
        }
        std::string text = plimsel ? "Open Plimsel" : "Open Gantrel";
        if (high != 0 || low != 0) {
            char uid[17];
            // For example, high 0x12 and low 0xAB give "00000012000000AB"; the 16 digits and the
            // terminator fill the 17 bytes.
            std::snprintf(uid, sizeof uid, "%08X%08X", high, low);
            text += std::string(" (") + uid + ")";
        }
        Log(text + ".");
        OpenUsbDevice(plimsel, high, low, index);
        return;
    }
    constexpr size_t kHostBytes = 16;
    std::string host;
    uint32_t commandPort = 0, dataPort = 0;
    // Type 1 needs a 16-byte host field and two port words. Types other than 0, 1 and 2 reach this
    // test and are answered as invalid.
    if (type != 1 || !in.Name(kHostBytes, host) || !in.Word(commandPort) || !in.Word(dataPort)) {
        m_reply.SetInvalidCommand();
        return;
    }
    Log("Open Halbrin2 " + host + " [" + std::to_string(commandPort) + ", " +
        std::to_string(dataPort) + "].");
    OpenSocketDevice(host, commandPort, dataPort);
}

void ClientHandler::MakeCurrent(const std::shared_ptr<DeviceHandler>& device) {
    // This drops the session's own reference to the previous board. OpenSocketDevice sets
    // m_ownedDevice only after this call, because this line would clear it again.
    m_ownedDevice.reset();
    m_currentDevice = device;
}

void ClientHandler::OpenSocketDevice(const std::string& host, uint32_t commandPort,
                                     uint32_t dataPort) {
    auto device = std::make_shared<SocketDeviceHandler>(host, commandPort, dataPort, m_observer);
    // The handler is given its own shared pointer.
    device->SetSelf(device);
    // Entries of boards already destroyed are pruned first, so the list holds no expired entries
    // after this push. The destructor stops each board in it that is still alive.
    m_madeBoards.erase(
        std::remove_if(m_madeBoards.begin(), m_madeBoards.end(),
                       [](const std::weak_ptr<DeviceHandler>& made) { return made.expired(); }),
        m_madeBoards.end());
    m_madeBoards.push_back(device);
    m_observer->AssignDeviceNumber(device);
    m_observer->GetNotifier()->AddDevice(device);
    {
        // Publishing the board under m_openingMutex lets Stop, on another thread, find it and end
        // its connect.
        std::lock_guard<std::mutex> lock(m_openingMutex);
        m_openingBoard = device;
    }
    // A stop that came before the board was known ends its connect at once too.
    if (IsStopped()) {
        device->SocketBase::Stop();
    }
    const bool opened = device->Open();
    {
        std::lock_guard<std::mutex> lock(m_openingMutex);
        // The board is cleared once Open returns, so a later Stop no longer reaches it.
        m_openingBoard.reset();
    }
    if (!opened) {
        // A board that failed to open is not made current. The reply joins kOpenFailed with the
        // device's own error text.
        const std::string text = std::string(kOpenFailed) + " " + device->GetErrorText();
        ReplyError(text);
        return;
    }
    // The session's settings and queued config go to the board before it becomes current.
    PushSettings(*device);
    MakeCurrent(device);
    m_ownedDevice = device;
    ReportDevice();
    m_reply.SetOk();
}

void ClientHandler::StoreConfig(const std::shared_ptr<DeviceHandler>& device,
                                const std::string& name, const ConfigData& value) {
    // An integer File_FlushCnt is set on the device itself and never queued. Other names go
    // through ApplyConfig, which queues them while no device is set.
    if (name == "File_FlushCnt" && value.type == ConfigData::kTypeInt) {
        if (!device) {
            // The flush count lives in a device handler; without one nothing can take it.
            ReplyError(kDeviceNotSet);
            return;
        }
        device->SetFileFlushCount(static_cast<uint32_t>(value.intValue));
    } else {
        ApplyConfig(device, name, value);
    }
    // Other names are answered OK even without a device, since they wait in the pending config.
    m_reply.SetOk();
}

void ClientHandler::SetConfigCommand(const std::string& payload) {
    CommandCodec::ConfigEntry entry;
    if (CommandCodec::ReadSetConfig(payload, entry) != CommandCodec::Layout::kOk) {
        m_reply.SetInvalidCommand();
        return;
    }
    const ConfigData& value = entry.value;
    // Setting the flush count is not logged; every other name is logged with its value.
    if (!(entry.name == "File_FlushCnt" && value.type == ConfigData::kTypeInt)) {
        char number[64] = "";
        if (value.type == ConfigData::kTypeInt) {
            // An int of 5 logs "Set Config <name> [5]."; a value that is neither int nor double
            // leaves number empty, and the log has no bracket.
            std::snprintf(number, sizeof number, "%d", value.intValue);
        } else if (value.type == ConfigData::kTypeDouble) {
            std::snprintf(number, sizeof number, "%f", value.doubleValue);
        }
        Log("Set Config " + entry.name + (number[0] != 0 ? std::string(" [") + number + "]" : "") +
            ".");
    }
    // The current device may be null here, and StoreConfig handles that case.
    StoreConfig(m_currentDevice.lock(), entry.name, value);
}

void ClientHandler::SetDeviceConfigCommand(std::string payload) {
    // The device word comes first, so an unknown device is answered before any config is decoded.
    auto device = SelectDevice(payload).lock();
    if (!device) {
        ReplyError(kInvalidDevice);
        return;
    }
    CommandCodec::ConfigEntry entry;
    const CommandCodec::Layout layout = CommandCodec::ReadDeviceSetConfig(payload, entry);
    // kBad means no name could be read. With kBadValue the name was read, so it is logged before
    // the command is refused.
    if (layout == CommandCodec::Layout::kBad) {
        m_reply.SetInvalidCommand();
        return;
    }
    Log("Set Config " + entry.name + ".");
    if (layout == CommandCodec::Layout::kBadValue) {
        m_reply.SetInvalidCommand();
        return;
    }
    StoreConfig(device, entry.name, entry.value);
}
