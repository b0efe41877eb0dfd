#include "core/ClientHandler.h"

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "acquisition/SocketDeviceHandler.h"
#include "core/ClientList.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "core/Version.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

const char* const kComponent = "ClientHandler";
const char* const kMemoryFailed = "Memory allocation failed.";
const char* const kDeprecatedLog = "Command is deprecated.";
const char* const kUsbNrTxTooSmall = "UsbNrTx is too small.";
constexpr size_t kWorkBufferSize = 1024;
constexpr size_t kDeviceReplySize = 128;

std::string YesNo(uint32_t flag) {
    return flag != 0 ? "Yes." : "No.";
}

std::string Hex4(uint16_t code) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

}  // namespace

using CommandCodec::TrimTrailingBlanks;
using CommandCodec::WordAt;

ClientHandler::ClientHandler(std::weak_ptr<ClientList> clientList, uint32_t slot,
                             DeviceList* deviceList, Observer* observer)
    : CommandReceiver(),
      m_observer(observer),
      m_deviceList(deviceList),
      m_clientList(std::move(clientList)),
      m_slot(slot),
      m_workBuffer(kWorkBufferSize, 0) {
    SetConnected(true);
}

ClientHandler::~ClientHandler() {
    m_observer->GetNotifier()->RemoveClient(GetKey());
    if (auto clientList = m_clientList.lock()) {
        clientList->SetState(static_cast<int>(m_slot), ClientList::kFinished);
    }
    StopReplay();
    if (auto device = m_currentDevice.lock()) {
        device->StopAll();
    }
    // No buffer of a board this session made outlives the session.
    for (const auto& made : m_madeBoards) {
        if (auto board = made.lock()) {
            board->StopAll();
        }
    }
    m_ownedDevice.reset();
    if (m_started) {
        m_observer->RemoveClientActivity(GetKey(), true);
    }
}

void ClientHandler::Run() {
    m_started = true;
    m_observer->AddClientActivity(GetKey(), HostText(GetCommandAddress()));
    while (!IsStopped()) {
        uint16_t code = 0;
        std::string payload = ReadCommand(code);
        if (!IsConnected() || IsStopped()) {
            break;
        }
        Dispatch(code, payload);
        std::string reply = m_reply.Serialize();
        m_log.WriteReply(reply);
        SendResponse(reply);
    }
}

bool ClientHandler::OpenLogFile(const std::string& name, uint32_t level) {
    return m_log.Open(name, level);
}

void ClientHandler::Log(const std::string& text, bool highlight) {
    if (highlight) {
        m_observer->GetNotifier()->AddLogHighlight(text);
    } else {
        m_observer->GetNotifier()->AddLogMessage(text);
    }
}

void ClientHandler::LogError(const std::string& text) {
    m_observer->GetNotifier()->AddLogError(text);
}

std::weak_ptr<DeviceHandler> ClientHandler::SelectDevice(std::string& payload) {
    if (payload.size() < 4) {
        return {};
    }
    uint32_t number = WordAt(payload, 0);
    payload.erase(0, 4);
    if (number == 0) {
        return m_currentDevice;
    }
    return m_deviceList->GetDevice(number);
}

void ClientHandler::SetAppendTimestamp(bool on) {
    m_settings.appendTimestamp = on;
    if (auto device = m_currentDevice.lock()) {
        device->SetAppendTimestamp(on);
    }
    m_reply.SetOk();
}

void ClientHandler::SetBufferSize(uint32_t frames) {
    m_settings.bufferSize = frames;
    if (auto device = m_currentDevice.lock()) {
        device->SetBufferSize(frames);
    }
}

void ClientHandler::SetMult(uint32_t chirps) {
    m_settings.mult = chirps;
    if (auto device = m_currentDevice.lock()) {
        device->SetMult(chirps);
    }
}

void ClientHandler::SetUsbNrTx(uint32_t transfers) {
    m_settings.usbNrTx = transfers;
    if (auto device = m_currentDevice.lock()) {
        device->SetUsbNrTx(transfers);
    }
}

void ClientHandler::SetKeepDataPortAlive(bool on) {
    m_settings.keepDataPortAlive = on;
    if (auto device = m_currentDevice.lock()) {
        device->SetKeepDataPortAlive(on);
    }
}

void ClientHandler::PushSettings(DeviceHandler& device) {
    device.SetAppendTimestamp(m_settings.appendTimestamp);
    device.SetBufferSize(m_settings.bufferSize);
    device.SetMult(m_settings.mult);
    device.SetUsbNrTx(m_settings.usbNrTx);
    device.SetKeepDataPortAlive(m_settings.keepDataPortAlive);
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    for (const auto& entry : m_pendingConfig) {
        device.SetConfig(entry.first, entry.second);
    }
}

void ClientHandler::ApplyConfig(const std::shared_ptr<DeviceHandler>& device,
                                const std::string& name, const ConfigData& value) {
    if (device) {
        device->SetConfig(name, value);
        return;
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pendingConfig[name] = value;
}

void ClientHandler::ReportDevice() {
    auto device = m_currentDevice.lock();
    if (!device) {
        return;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    if (!device->GetUid(high, low)) {
        high = 0;
        low = 0;
    }
    // The index in the USB identity record comes with the USB data logger.
    m_observer->AddDeviceActivity(GetKey(), device->GetKey(), 0, high, low);
}

void ClientHandler::SetUsbConfigTimeout(uint32_t milliseconds) {
    m_settings.usbConfigTimeout = milliseconds;
    LogError(kNoUsbDevice);
    m_reply.SetError(kNoUsbDevice);
}

void ClientHandler::SetUsbDataTimeout(uint32_t milliseconds) {
    m_settings.usbDataTimeout = milliseconds;
    LogError(kNoUsbDevice);
    m_reply.SetError(kNoUsbDevice);
}

bool ClientHandler::GrowBuffer(size_t size) {
    try {
        m_workBuffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        std::printf("%s ERROR: %s\n", kComponent, kMemoryFailed);
        std::fflush(stdout);
        return false;
    }
}

void ClientHandler::StopReplay() {
    // Replays come with the file access.
}

std::shared_ptr<KorvantePublic::HdfReader> ClientHandler::GetHdfReader() {
    return {};
}

std::shared_ptr<RangeProfileData> ClientHandler::GetRangeProfileData() {
    return {};
}

std::shared_ptr<RangeDopplerData> ClientHandler::GetRangeDopplerData() {
    return {};
}

std::shared_ptr<DetectionListData> ClientHandler::GetDetectionListData() {
    return {};
}

std::shared_ptr<TargetTrackerData> ClientHandler::GetTargetTrackerData() {
    return {};
}

std::shared_ptr<VisualizationData> ClientHandler::GetRawData() {
    return {};
}

void ClientHandler::Dispatch(uint16_t code, const std::string& payload) {
    m_log.WriteCommand(code, payload);
    try {
        if (code >= CommandRange::kServerFirst && code <= CommandRange::kServerLast) {
            if (!HandleServerCommand(code, payload)) {
                if (code <= CommandRange::kLegacyServerLast) {
                    HandleLegacyServerCommand(code, payload);
                } else {
                    HandleLegacyDeviceCommand(code, payload);
                }
            }
        } else if (code >= CommandRange::kDeviceFirst && code <= CommandRange::kPortLast) {
            if (!HandlePlimselPassThrough(code, payload)) {
                if (code <= CommandRange::kDeviceLast) {
                    HandleDeviceCommand(code, payload);
                } else {
                    HandlePortCommand(code, payload);
                }
            }
        } else if (code >= CommandRange::kCurrentDeviceFirst && code <= CommandRange::kFileLast) {
            if (!HandleDeviceIndexCommand(code, payload)) {
                if (code <= CommandRange::kCurrentDevicePortLast) {
                    HandlePortCommand(code, payload);
                } else {
                    HandleFileCommand(code, payload);
                }
            }
        } else if (code >= CommandRange::kExtensionFirst && code <= CommandRange::kExtensionLast &&
                   HandleExtensionCommand(code, payload)) {
            // handled
        } else if (IsAcceptableCode(code)) {
            PassToDevice(code, payload);
        } else {
            m_reply.SetInvalidCommand();
        }
    } catch (...) {
        // Whatever a handler throws (also from libraries outside std), the session goes on.
        m_reply.SetInvalidCommand();
    }
}

bool ClientHandler::HandleServerCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case ServerCommand::kGetVersion:
            Log("Get Version.");
            m_reply.SetText("Korvante Version: " + KorvanteVersion::Text() +
                            "\nHDF5 support: yes\n");
            return true;
        case ServerCommand::kCreateLogFile:
            CreateLogFile(payload);
            return true;
        case ServerCommand::kOpenByType:
            OpenByType(payload);
            return true;
        case ServerCommand::kCloseDevice:
            if (auto device = m_currentDevice.lock()) {
                Log("Close Device.");
                CloseDevice(device);
            } else {
                LogError(kDeviceNotSet);
                m_reply.SetError(kDeviceNotSet);
            }
            return true;
        case ServerCommand::kSetConfig:
            SetConfigCommand(payload);
            return true;
        case ServerCommand::kListDevices:
            Log("List Devices.");
            m_reply.SetText(m_deviceList->ListDevices());
            return true;
        case LegacyCommand::kAddVideo:
        case LegacyCommand::kSetDeviceType:
        case LegacyCommand::kSetEndpoint:
        case LegacyCommand::kSetIndex:
        case 0x611D:  // unassigned: the legacy device group answers them
        case 0x611E:
        case 0x611F:
            return false;
        default:
            break;
    }
    if (code >= ServerCommand::kSetUsbConfigTimeout && code <= ServerCommand::kSetAppendTimestamp) {
        if (payload.size() < 4) {
            m_reply.SetInvalidCommand();
            return true;
        }
        const uint32_t n = WordAt(payload, 0);
        const std::string number = std::to_string(n);
        switch (code) {
            case ServerCommand::kSetUsbConfigTimeout:
                Log("Set USB-Config-Timeout: " + number + " ms.");
                SetUsbConfigTimeout(n);
                break;
            case ServerCommand::kSetUsbDataTimeout:
                Log("Set USB-Data-Timeout: " + number + " ms.");
                SetUsbDataTimeout(n);
                break;
            case ServerCommand::kSetBufferSize:
                SetBufferSize(n);
                Log("Set Buffer Size: " + number + ".");
                m_reply.SetOk();
                break;
            case ServerCommand::kSetMult: {
                const bool forced = payload.size() >= 8 && WordAt(payload, 4) != 0;
                SetMult(n);
                Log(std::string("Set Mult") + (forced ? " (forced)" : "") + ": " + number + ".");
                m_reply.SetOk();
                break;
            }
            case ServerCommand::kSetUsbNrTx:
                if (n <= 1) {
                    LogError(kUsbNrTxTooSmall);
                    m_reply.SetError(kUsbNrTxTooSmall);
                } else {
                    SetUsbNrTx(n);
                    Log("Set UsbNrTx: " + number + ".");
                    m_reply.SetOk();
                }
                break;
            case ServerCommand::kSetKeepDataPortAlive:
                SetKeepDataPortAlive(n != 0);
                Log("Keep Data Port alive? " + YesNo(n), true);
                m_reply.SetOk();
                break;
            case ServerCommand::kSetAppendTimestamp:
                Log("Append timestamp to data? " + YesNo(n));
                SetAppendTimestamp(n != 0);
                break;
            default:
                break;
        }
        return true;
    }
    // Recording, camera and Optris settings come with their subsystems.
    m_reply.SetInvalidCommand();
    return true;
}

void ClientHandler::CreateLogFile(const std::string& payload) {
    m_reply.SetOk();
    if (payload.size() < 8) {
        return;
    }
    const uint32_t level = WordAt(payload, 0);
    const uint64_t length = WordAt(payload, 4);
    if (length == 0 || length > payload.size() - 8) {
        return;
    }
    const std::string name = TrimTrailingBlanks(payload.substr(8, static_cast<size_t>(length)));
    Log("Create Log File.");
    if (!ClientLog::IsPlainFileName(name)) {
        LogError(kBadLogName);
        m_reply.SetError(kBadLogName);
    } else if (!OpenLogFile(name, level)) {
        LogError(kLogNotCreated);
        m_reply.SetError(kLogNotCreated);
    }
}

bool ClientHandler::HandleLegacyServerCommand(uint16_t code, const std::string& payload) {
    if (code == LegacyCommand::kAddVideo) {
        // A short payload sets no reply: the previous one is sent again.
        if (payload.size() >= 4) {
            const uint32_t rate = WordAt(payload, 0);
            Log(std::string("Korvante: AddVideo? ") +
                    (rate != 0 ? "Yes (Rate: " + std::to_string(rate) + ")." : "No."),
                true);
            m_observer->GetHdfManager().SetHdfVideo(rate != 0);
            m_reply.SetOk();
        }
        return true;
    }
    m_reply.SetInvalidCommand();
    return true;
}

bool ClientHandler::HandleLegacyDeviceCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case LegacyCommand::kSetDeviceType:
        case LegacyCommand::kSetEndpoint:
            Log(code == LegacyCommand::kSetDeviceType ? "Set Device Type." : "Set Endpoint.");
            LogError(kDeprecatedLog);
            m_reply.SetDeprecated();
            return true;
        case LegacyCommand::kSetIndex:
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
            } else {
                // No effect, and no reply value of its own: the previous one is sent again.
                const int index = static_cast<int>(WordAt(payload, 0) & 0xFFFF);
                Log("Set Index " + std::to_string(index) + ".", true);
            }
            return true;
        default:
            m_reply.SetInvalidCommand();
            return true;
    }
}

bool ClientHandler::HandlePlimselPassThrough(uint16_t code, const std::string& payload) {
    if (code != DeviceCommand::kOpenDevice) {
        return false;
    }
    auto device = m_currentDevice.lock();
    if (!device) {
        LogError(kDeviceNotSet);
        m_reply.SetError(kDeviceNotSet);
        return true;
    }
    const uint64_t innerBytes =
        payload.size() >= 4 ? 4u * static_cast<uint8_t>(payload[2]) : UINT64_MAX;
    if (payload.size() < 4 || payload.size() < innerBytes) {
        return false;
    }
    if (device->GetType() != KorvantePublic::DeviceHandlerBase::kPlimselDevice) {
        LogError(kNoPlimsel);
        m_reply.SetError(kNoPlimsel);
        return true;
    }
    // The Plimsel channel comes with the Plimsel device handler; none can be current yet.
    m_reply.SetInvalidCommand();
    return true;
}

bool ClientHandler::HandleDeviceCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case DeviceCommand::kOpenDevice:
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
            } else {
                Log("Open Device.");
                OpenUsbDevice(false, 0, 0, 0);
            }
            return true;
        case DeviceCommand::kResetDevice:
        case DeviceCommand::kGetDeviceInfo:
        case DeviceCommand::kWriteVendor:
        case DeviceCommand::kReadVendor:
        case DeviceCommand::kClearFifo: {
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
    if (code == DeviceCommand::kSetConfig) {
        SetDeviceConfigCommand(payload);
        return true;
    }
    std::string rest = payload;
    auto device = SelectDevice(rest).lock();
    if (!device) {
        LogError(kInvalidDevice);
        m_reply.SetError(kInvalidDevice);
        return true;
    }
    if (code == DeviceCommand::kCloseDevice) {
        Log("Close Device.");
        CloseDevice(device);
        return true;
    }
    Log(code == DeviceCommand::kSetUsbConfigTimeout ? "Set USB-Config-Timeout."
                                                    : "Set USB-Timeout.");
    if (rest.size() < 4) {
        m_reply.SetInvalidCommand();
    } else if (code == DeviceCommand::kSetUsbConfigTimeout) {
        SetUsbConfigTimeout(WordAt(rest, 0));
    } else {
        SetUsbDataTimeout(WordAt(rest, 0));
    }
    return true;
}

void ClientHandler::CloseDevice(const std::shared_ptr<DeviceHandler>& device) {
    device->Close();
    m_reply.SetOk();
}

void ClientHandler::OpenByType(const std::string& payload) {
    if (payload.size() < 8) {
        m_reply.SetInvalidCommand();
        return;
    }
    const uint32_t type = WordAt(payload, 0);
    if (type == 0 || type == 2) {
        const bool plimsel = type == 2;
        const uint16_t index = static_cast<uint16_t>(WordAt(payload, 4) & 0xFFFF);
        uint32_t high = 0;
        uint32_t low = 0;
        if (payload.size() >= 16) {
            high = WordAt(payload, 8);
            low = WordAt(payload, 12);
        }
        std::string text = plimsel ? "Open Plimsel" : "Open Gantrel";
        if (high != 0 || low != 0) {
            char uid[17];
            std::snprintf(uid, sizeof uid, "%08X%08X", high, low);
            text += std::string(" (") + uid + ")";
        }
        Log(text + ".");
        OpenUsbDevice(plimsel, high, low, index);
        return;
    }
    constexpr size_t kHostBytes = 16;
    if (type != 1 || payload.size() < 4 + kHostBytes + 8) {
        m_reply.SetInvalidCommand();
        return;
    }
    const std::string host = TrimTrailingBlanks(payload.substr(4, kHostBytes));
    const uint32_t commandPort = WordAt(payload, 4 + kHostBytes);
    const uint32_t dataPort = WordAt(payload, 8 + kHostBytes);
    Log("Open Halbrin2 " + host + " [" + std::to_string(commandPort) + ", " +
        std::to_string(dataPort) + "].");
    OpenSocketDevice(host, commandPort, dataPort);
}

void ClientHandler::MakeCurrent(const std::shared_ptr<DeviceHandler>& device) {
    m_ownedDevice.reset();
    m_currentDevice = device;
}

void ClientHandler::OpenUsbDevice(bool plimsel, uint32_t uidHigh, uint32_t uidLow, uint16_t index) {
    std::shared_ptr<DeviceHandler> device;
    if (uidHigh == 0 && uidLow == 0) {
        device =
            plimsel ? m_deviceList->OpenPlimselDevice(index) : m_deviceList->OpenUsbDevice(index);
    } else {
        device = plimsel ? m_deviceList->OpenPlimselDeviceByUid(uidHigh, uidLow)
                         : m_deviceList->OpenUsbDeviceByUid(uidHigh, uidLow);
    }
    if (!device) {
        LogError(kOpenFailed);
        m_reply.SetError(kOpenFailed);
        return;
    }
    if (!device->Open()) {
        const std::string text =
            device->GetAccessState() == KorvantePublic::DeviceHandlerBase::kAccessDenied
                ? std::string(kAccessDenied)
                : std::string(kOpenFailed) + " " + device->GetErrorText();
        LogError(text);
        m_reply.SetError(text);
        return;
    }
    MakeCurrent(device);
    PushSettings(*device);
    ReportDevice();
    // The SuperSpeed check of the data logger comes with the USB device handler.
    m_reply.SetOk();
}

void ClientHandler::OpenSocketDevice(const std::string& host, uint32_t commandPort,
                                     uint32_t dataPort) {
    auto device = std::make_shared<SocketDeviceHandler>(host, commandPort, dataPort, m_observer);
    device->SetSelf(device);
    m_madeBoards.erase(
        std::remove_if(m_madeBoards.begin(), m_madeBoards.end(),
                       [](const std::weak_ptr<DeviceHandler>& made) { return made.expired(); }),
        m_madeBoards.end());
    m_madeBoards.push_back(device);
    m_observer->AssignDeviceNumber(device);
    m_observer->GetNotifier()->AddDevice(device);
    if (!device->Open()) {
        const std::string text = std::string(kOpenFailed) + " " + device->GetErrorText();
        LogError(text);
        m_reply.SetError(text);
        return;
    }
    PushSettings(*device);
    MakeCurrent(device);
    m_ownedDevice = device;
    ReportDevice();
    m_reply.SetOk();
}

void ClientHandler::StoreConfig(const std::shared_ptr<DeviceHandler>& device,
                                const std::string& name, const ConfigData& value) {
    if (name == "File_FlushCnt" && value.type == ConfigData::kTypeInt) {
        if (!device) {
            // The flush count lives in a device handler; without one nothing can take it.
            LogError(kDeviceNotSet);
            m_reply.SetError(kDeviceNotSet);
            return;
        }
        device->SetFileFlushCount(static_cast<uint32_t>(value.intValue));
    } else {
        ApplyConfig(device, name, value);
    }
    m_reply.SetOk();
}

void ClientHandler::SetConfigCommand(const std::string& payload) {
    CommandCodec::ConfigEntry entry;
    if (CommandCodec::ReadSetConfig(payload, entry) != CommandCodec::Layout::kOk) {
        m_reply.SetInvalidCommand();
        return;
    }
    const ConfigData& value = entry.value;
    if (!(entry.name == "File_FlushCnt" && value.type == ConfigData::kTypeInt)) {
        char number[64] = "";
        if (value.type == ConfigData::kTypeInt) {
            std::snprintf(number, sizeof number, "%d", value.intValue);
        } else if (value.type == ConfigData::kTypeDouble) {
            std::snprintf(number, sizeof number, "%f", value.doubleValue);
        }
        Log("Set Config " + entry.name + (number[0] != 0 ? std::string(" [") + number + "]" : "") +
            ".");
    }
    StoreConfig(m_currentDevice.lock(), entry.name, value);
}

void ClientHandler::SetDeviceConfigCommand(std::string payload) {
    auto device = SelectDevice(payload).lock();
    if (!device) {
        LogError(kInvalidDevice);
        m_reply.SetError(kInvalidDevice);
        return;
    }
    CommandCodec::ConfigEntry entry;
    const CommandCodec::Layout layout = CommandCodec::ReadDeviceSetConfig(payload, entry);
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

bool ClientHandler::HandlePortCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    m_reply.SetInvalidCommand();
    return true;
}

bool ClientHandler::HandleDeviceIndexCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    return false;
}

bool ClientHandler::HandleFileCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    m_reply.SetInvalidCommand();
    return true;
}

bool ClientHandler::HandleExtensionCommand(uint16_t code, const std::string& payload) {
    (void)payload;
    if (code == ExtensionCommand::kConfigExtension ||
        code == ExtensionCommand::kConfigExtensionFile) {
        m_reply.SetInvalidCommand();
        return true;
    }
    return false;
}

void ClientHandler::PassToDevice(uint16_t code, const std::string& payload) {
    std::string frame;
    frame.reserve(payload.size() + kHeaderBytes);
    frame += static_cast<char>(code & 0xFF);
    frame += static_cast<char>(code >> 8);
    frame += static_cast<char>(payload.size() / 4 + 1);
    frame += '\0';
    frame += payload;

    const std::string text = m_observer->GetCommandText(code);
    Log(text.empty() ? Hex4(code) : text + " (" + Hex4(code) + ")");

    auto device = m_currentDevice.lock();
    if (!device) {
        LogError(kDeviceNotSet);
        m_reply.SetError(kDeviceNotSet);
        return;
    }
    m_log.WriteSent(frame.data(), frame.size());
    const int written = device->Write(static_cast<uint32_t>(frame.size()),
                                      reinterpret_cast<const uint8_t*>(frame.data()), true);
    if (written == -2) {
        LogError(kResetDevice);
        m_reply.SetError(kResetDevice);
        m_deviceList->RemoveDevice(device);
        device->MarkClosed();
        m_currentDevice.reset();
        m_ownedDevice.reset();
        return;
    }
    if (written != static_cast<int>(frame.size())) {
        LogError(kSendError);
        m_reply.SetError(kSendError);
        return;
    }
    if (m_workBuffer.size() < kDeviceReplySize && !GrowBuffer(kDeviceReplySize)) {
        LogError(kRecvFailed);
        m_reply.SetError(kRecvFailed);
        return;
    }
    size_t length = kDeviceReplySize;
    if (!device->Read(length, m_workBuffer.data(), true)) {
        LogError(kRecvFailed);
        m_reply.SetError(kRecvFailed);
        return;
    }
    m_reply.SetFrame(static_cast<uint32_t>(length), m_workBuffer.data());
    m_log.WriteReceived(m_workBuffer.data(), 4u * m_workBuffer[2]);
}
