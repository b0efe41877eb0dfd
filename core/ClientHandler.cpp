#include "core/ClientHandler.h"

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "acquisition/SocketDeviceHandler.h"
#include "core/ClientList.h"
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
const char* const kLogSuffix = ".txt";
constexpr size_t kWorkBufferSize = 1024;
constexpr size_t kDeviceReplySize = 128;

// Code ranges of the dispatcher.
constexpr uint16_t kServerFirst = 0x6100;
constexpr uint16_t kServerLast = 0x611F;
constexpr uint16_t kLegacyServerLast = 0x610F;
constexpr uint16_t kDeviceFirst = 0x6120;
constexpr uint16_t kDeviceLast = 0x612F;
constexpr uint16_t kPortLast = 0x6139;
constexpr uint16_t kIndexFirst = 0x613A;
constexpr uint16_t kIndexPortLast = 0x614F;
constexpr uint16_t kFileLast = 0x615F;
constexpr uint16_t kExtensionFirst = 0x6160;
constexpr uint16_t kExtensionLast = 0x616F;

std::string YesNo(uint32_t flag) {
    return flag != 0 ? "Yes." : "No.";
}

// Little-endian u32 at offset; the caller checks the length.
uint32_t WordAt(const std::string& payload, size_t offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data()) + offset;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string TrimTrailingBlanks(std::string text) {
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A client names its log file; only a plain name in the working folder is taken.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string Hex4(uint16_t code, bool upper) {
    char text[5];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", code);
    return text;
}

}  // namespace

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
    if (m_logFile.is_open()) {
        m_logFile.close();
    }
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
        if (LogsCommands()) {
            WriteLogLine("Response: ", "", reply.data(), reply.size());
        }
        SendResponse(reply);
    }
}

bool ClientHandler::LogsCommands() const {
    return m_logFile.is_open() && m_logLevel != 0;
}

bool ClientHandler::LogsDevice() const {
    return m_logFile.is_open() && m_logLevel != 1;
}

void ClientHandler::WriteLogLine(const char* prefix, const std::string& head, const void* bytes,
                                 size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string line = prefix + head;
    line.reserve(line.size() + count * 3 + 1);
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        line += kDigits[data[i] >> 4];
        line += kDigits[data[i] & 0x0F];
        line += ' ';
    }
    line += '\n';
    m_logFile << line;
    m_logFile.flush();
}

bool ClientHandler::OpenLogFile(const std::string& name, uint32_t level) {
    if (!IsPlainFileName(name)) {
        return false;
    }
    if (m_logFile.is_open()) {
        m_logFile.close();
    }
    m_logFile.clear();
    m_logFile.open(name + kLogSuffix, std::ios::out | std::ios::trunc);
    m_logLevel = level == 0 ? 0 : (level == 1 ? 1 : 2);
    return m_logFile.is_open();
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
    if (LogsCommands()) {
        WriteLogLine("Cmd: ", Hex4(code, false) + " ", payload.data(), payload.size());
    }
    try {
        if (code >= kServerFirst && code <= kServerLast) {
            if (!HandleServerCommand(code, payload)) {
                if (code <= kLegacyServerLast) {
                    HandleLegacyServerCommand(code, payload);
                } else {
                    HandleLegacyDeviceCommand(code, payload);
                }
            }
        } else if (code >= kDeviceFirst && code <= kPortLast) {
            if (!HandlePlimselPassThrough(code, payload)) {
                if (code <= kDeviceLast) {
                    HandleDeviceCommand(code, payload);
                } else {
                    HandlePortCommand(code, payload);
                }
            }
        } else if (code >= kIndexFirst && code <= kFileLast) {
            if (!HandleDeviceIndexCommand(code, payload)) {
                if (code <= kIndexPortLast) {
                    HandlePortCommand(code, payload);
                } else {
                    HandleFileCommand(code, payload);
                }
            }
        } else if (code >= kExtensionFirst && code <= kExtensionLast &&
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
        case 0x6100:
            Log("Get Version.");
            m_reply.SetText("Korvante Version: " + KorvanteVersion::Text() +
                            "\nHDF5 support: yes\n");
            return true;
        case 0x6102:
            CreateLogFile(payload);
            return true;
        case 0x6103:
            OpenByType(payload);
            return true;
        case 0x6104:
            if (auto device = m_currentDevice.lock()) {
                Log("Close Device.");
                CloseDevice(device);
            } else {
                LogError(kDeviceNotSet);
                m_reply.SetError(kDeviceNotSet);
            }
            return true;
        case 0x6105:
            SetConfigCommand(payload);
            return true;
        case 0x6110:
            Log("List Devices.");
            m_reply.SetText(m_deviceList->ListDevices());
            return true;
        case 0x6101:
        case 0x6111:
        case 0x6112:
        case 0x6113:
        case 0x611D:
        case 0x611E:
        case 0x611F:
            return false;
        default:
            break;
    }
    if (code >= 0x6106 && code <= 0x610C) {
        if (payload.size() < 4) {
            m_reply.SetInvalidCommand();
            return true;
        }
        const uint32_t n = WordAt(payload, 0);
        const std::string number = std::to_string(n);
        switch (code) {
            case 0x6106:
                Log("Set USB-Config-Timeout: " + number + " ms.");
                SetUsbConfigTimeout(n);
                break;
            case 0x6107:
                Log("Set USB-Data-Timeout: " + number + " ms.");
                SetUsbDataTimeout(n);
                break;
            case 0x6108:
                SetBufferSize(n);
                Log("Set Buffer Size: " + number + ".");
                m_reply.SetOk();
                break;
            case 0x6109: {
                const bool forced = payload.size() >= 8 && WordAt(payload, 4) != 0;
                SetMult(n);
                Log(std::string("Set Mult") + (forced ? " (forced)" : "") + ": " + number + ".");
                m_reply.SetOk();
                break;
            }
            case 0x610A:
                if (n <= 1) {
                    LogError(kUsbNrTxTooSmall);
                    m_reply.SetError(kUsbNrTxTooSmall);
                } else {
                    SetUsbNrTx(n);
                    Log("Set UsbNrTx: " + number + ".");
                    m_reply.SetOk();
                }
                break;
            case 0x610B:
                SetKeepDataPortAlive(n != 0);
                Log("Keep Data Port alive? " + YesNo(n), true);
                m_reply.SetOk();
                break;
            case 0x610C:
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
    if (!IsPlainFileName(name)) {
        LogError(kBadLogName);
        m_reply.SetError(kBadLogName);
    } else if (!OpenLogFile(name, level)) {
        LogError(kLogNotCreated);
        m_reply.SetError(kLogNotCreated);
    }
}

bool ClientHandler::HandleLegacyServerCommand(uint16_t code, const std::string& payload) {
    if (code == 0x6101) {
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
        case 0x6111:
        case 0x6112:
            Log(code == 0x6111 ? "Set Device Type." : "Set Endpoint.");
            LogError(kDeprecatedLog);
            m_reply.SetDeprecated();
            return true;
        case 0x6113:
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
    if (code != 0x6120) {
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
    SendToPlimsel(device, payload, static_cast<size_t>(innerBytes));
    return true;
}

bool ClientHandler::HandleDeviceCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case 0x6120:
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
            } else {
                Log("Open Device.");
                OpenUsbDevice(false, 0, 0, 0);
            }
            return true;
        case 0x6122:
        case 0x6123:
        case 0x6128:
        case 0x6129:
        case 0x612B: {
            static const std::map<uint16_t, const char*> kDeprecatedTexts = {
                {0x6122, "Reset Device."},
                {0x6123, "Get Device Info."},
                {0x6128, "Write Vendor."},
                {0x6129, "Read Vendor."},
                {0x612B, "Clear Fifo."}};
            Log(kDeprecatedTexts.at(code));
            LogError(kDeprecatedLog);
            m_reply.SetDeprecated();
            return true;
        }
        case 0x6121:
        case 0x6126:
        case 0x6127:
        case 0x612A:
            break;
        default:
            m_reply.SetInvalidCommand();
            return true;
    }
    if (code == 0x612A) {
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
    if (code == 0x6121) {
        Log("Close Device.");
        CloseDevice(device);
        return true;
    }
    Log(code == 0x6126 ? "Set USB-Config-Timeout." : "Set USB-Timeout.");
    if (rest.size() < 4) {
        m_reply.SetInvalidCommand();
    } else if (code == 0x6126) {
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

bool ClientHandler::ReadConfigValue(uint32_t wireType, const std::string& bytes,
                                    ConfigData& value) {
    // Sizes come from the client: checked in bytes, in 64 bits, before any read.
    const uint64_t size = bytes.size();
    switch (wireType) {
        case 0:
            value = ConfigData::Text(TrimTrailingBlanks(bytes));
            return true;
        case 1:
            if (size != 4) {
                break;
            }
            value = ConfigData::Int(static_cast<int32_t>(WordAt(bytes, 0)));
            return true;
        case 2: {
            if (size != 8) {
                break;
            }
            double number;
            std::memcpy(&number, bytes.data(), sizeof number);
            value = ConfigData::Double(number);
            return true;
        }
        case 3: {
            if (size < 4) {
                break;
            }
            const uint64_t count = WordAt(bytes, 0);
            if (4 + 4 * count > size) {
                break;
            }
            std::vector<int32_t> numbers(static_cast<size_t>(count));
            for (size_t i = 0; i < numbers.size(); ++i) {
                numbers[i] = static_cast<int32_t>(WordAt(bytes, 4 + 4 * i));
            }
            value = ConfigData::IntArray(numbers);
            return true;
        }
        case 4: {
            if (size < 4) {
                break;
            }
            const uint64_t count = WordAt(bytes, 0);
            if (4 + 8 * count > size) {
                break;
            }
            std::vector<double> numbers(static_cast<size_t>(count));
            for (size_t i = 0; i < numbers.size(); ++i) {
                std::memcpy(&numbers[i], bytes.data() + 4 + 8 * i, sizeof(double));
            }
            value = ConfigData::DoubleArray(numbers);
            return true;
        }
        default:
            break;
    }
    m_reply.SetInvalidCommand();
    return false;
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

void ClientHandler::SetConfigCommand(const std::string& command) {
    std::string payload = command;
    if (payload.size() >= 8 && WordAt(payload, 0) == 0 && WordAt(payload, 4) < 6) {
        payload.erase(0, 4);
    }
    if (payload.size() < 9) {
        m_reply.SetInvalidCommand();
        return;
    }
    const uint32_t wireType = WordAt(payload, 0);
    const uint64_t nameLength = WordAt(payload, 4);
    const uint64_t nameArea = 4 * ((nameLength + 3) / 4);
    if (8 + nameArea > payload.size()) {
        m_reply.SetInvalidCommand();
        return;
    }
    ConfigData value;
    if (!ReadConfigValue(wireType, payload.substr(8 + static_cast<size_t>(nameArea)), value)) {
        return;
    }
    const std::string name = TrimTrailingBlanks(payload.substr(8, static_cast<size_t>(nameLength)));
    if (!(name == "File_FlushCnt" && value.type == ConfigData::kTypeInt)) {
        char number[64] = "";
        if (value.type == ConfigData::kTypeInt) {
            std::snprintf(number, sizeof number, "%d", value.intValue);
        } else if (value.type == ConfigData::kTypeDouble) {
            std::snprintf(number, sizeof number, "%f", value.doubleValue);
        }
        Log("Set Config " + name + (number[0] != 0 ? std::string(" [") + number + "]" : "") + ".");
    }
    StoreConfig(m_currentDevice.lock(), name, value);
}

void ClientHandler::SetDeviceConfigCommand(std::string payload) {
    auto device = SelectDevice(payload).lock();
    if (!device) {
        LogError(kInvalidDevice);
        m_reply.SetError(kInvalidDevice);
        return;
    }
    if (payload.size() < 9) {
        m_reply.SetInvalidCommand();
        return;
    }
    const uint64_t size = payload.size();
    const uint64_t typedName = WordAt(payload, 4);
    if ((typedName + 3) / 4 < size) {
        const uint64_t nameArea = 4 * ((typedName + 3) / 4);
        if (8 + nameArea > size) {
            m_reply.SetInvalidCommand();
            return;
        }
        const std::string name =
            TrimTrailingBlanks(payload.substr(8, static_cast<size_t>(typedName)));
        Log("Set Config " + name + ".");
        ConfigData value;
        if (ReadConfigValue(WordAt(payload, 0), payload.substr(8 + static_cast<size_t>(nameArea)),
                            value)) {
            StoreConfig(device, name, value);
        }
        return;
    }
    // The older layout: name length, name, text value.
    const uint64_t nameLength = WordAt(payload, 0);
    const uint64_t nameArea = 4 * ((nameLength + 3) / 4);
    if ((nameLength + 3) / 4 >= size - 8 || 4 + nameArea > size) {
        m_reply.SetInvalidCommand();
        return;
    }
    const std::string name = TrimTrailingBlanks(payload.substr(4, static_cast<size_t>(nameLength)));
    const std::string text = TrimTrailingBlanks(payload.substr(4 + static_cast<size_t>(nameArea)));
    Log("Set Config " + name + ".");
    ApplyConfig(device, name, ConfigData::Text(text));
    m_reply.SetOk();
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
    if (code == 0x6160 || code == 0x6161) {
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
    Log(text.empty() ? Hex4(code, true) : text + " (" + Hex4(code, true) + ")");

    auto device = m_currentDevice.lock();
    if (!device) {
        LogError(kDeviceNotSet);
        m_reply.SetError(kDeviceNotSet);
        return;
    }
    if (LogsDevice()) {
        WriteLogLine("Send: ", "", frame.data(), frame.size());
    }
    const int written = device->Write(static_cast<uint32_t>(frame.size()),
                                      reinterpret_cast<const uint8_t*>(frame.data()), true);
    if (written == -2) {
        DropLostDevice(device);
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
    const bool received = device->Read(length, m_workBuffer.data(), true);
    if (device->IsDeviceGone()) {
        DropLostDevice(device);
        return;
    }
    if (!received || !IsWholeFrame(m_workBuffer.data(), length)) {
        LogError(kRecvFailed);
        m_reply.SetError(kRecvFailed);
        return;
    }
    m_reply.SetFrame(static_cast<uint32_t>(length), m_workBuffer.data());
    if (LogsDevice()) {
        WriteLogLine("Recv: ", "", m_workBuffer.data(), 4u * m_workBuffer[2]);
    }
}
