// The server block of the client session: version, log file, client settings, device list,
// and the legacy codes the block declines.
#include "core/ClientHandler.h"

#include "acquisition/DeviceHandler.h"
#include "acquisition/DeviceList.h"
#include "core/ClientLog.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "core/Version.h"
#include "recording/HdfManager.h"

namespace {
const char* const kUsbNrTxTooSmall = "UsbNrTx is too small.";
}  // namespace

using CommandCodec::PayloadReader;

// Fixed server codes are handled first, then the range of one-word settings, the camera range, and
// last the recording settings.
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
                ReplyError(kDeviceNotSet);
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
            // Returning false marks these codes as not handled by this block, and no reply is set
            // for them.
            return false;
        default:
            break;
    }
    // Every code in this range takes a first word. A payload without it is refused before any
    // setting changes.
    if (code >= ServerCommand::kSetUsbConfigTimeout && code <= ServerCommand::kSetAppendTimestamp) {
        PayloadReader in(payload);
        uint32_t n = 0;
        if (!in.Word(n)) {
            m_reply.SetInvalidCommand();
            return true;
        }
        const std::string number = std::to_string(n);
        switch (code) {
            case ServerCommand::kSetUsbConfigTimeout:
                Log("Set USB-Config-Timeout: " + number + " ms.");
                // The USB timeout setters set the reply themselves, including the error when no
                // data logger is current.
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
                // An optional second word marks the mult as forced. It changes only the log line,
                // not the value passed to SetMult.
                const bool forced = in.WordOr(0) != 0;
                SetMult(n);
                Log(std::string("Set Mult") + (forced ? " (forced)" : "") + ": " + number + ".");
                m_reply.SetOk();
                break;
            }
            case ServerCommand::kSetUsbNrTx:
                // A count of 0 or 1 is refused and leaves the setting unchanged.
                if (n <= 1) {
                    ReplyError(kUsbNrTxTooSmall);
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
    if (code >= ServerCommand::kListCameras && code <= ServerCommand::kRemoveOptrisCamera) {
        return HandleCameraCommand(code, payload);
    }
    // Any other code goes to the recording settings. A code that block also declines gets an
    // invalid-command reply, so every code reaching this point returns true.
    if (!HandleRecordingSettingsCommand(code, payload)) {
        m_reply.SetInvalidCommand();
    }
    return true;
}

void ClientHandler::CreateLogFile(const std::string& payload) {
    // The OK reply is set first. A payload with no level, no length, a zero length or a name past
    // its end still answers OK and opens no log file.
    m_reply.SetOk();
    PayloadReader in(payload);
    uint32_t level = 0, length = 0;
    std::string name;
    if (!in.Word(level) || !in.Word(length) || length == 0 || !in.Name(length, name)) {
        return;
    }
    Log("Create Log File.");
    // The name must pass the plain-file-name check before a file is opened. A refused name and a
    // failed open get different errors.
    if (!ClientLog::IsPlainFileName(name)) {
        ReplyError(kBadLogName);
    } else if (!OpenLogFile(name, level)) {
        ReplyError(kLogNotCreated);
    }
}

bool ClientHandler::HandleLegacyServerCommand(uint16_t code, const std::string& payload) {
    if (code == LegacyCommand::kAddVideo) {
        // A short payload sets no reply: the previous one is sent again.
        uint32_t rate = 0;
        if (PayloadReader(payload).Word(rate)) {
            Log(std::string("Korvante: AddVideo? ") +
                    (rate != 0 ? "Yes (Rate: " + std::to_string(rate) + ")." : "No."),
                true);
            // Only whether the rate is non-zero reaches the recording settings; the rate itself is
            // only logged.
            m_observer->GetHdfManager().SetHdfVideo(rate != 0);
            m_reply.SetOk();
        }
        return true;
    }
    // Every other code reaching the legacy server handler is refused.
    m_reply.SetInvalidCommand();
    return true;
}

bool ClientHandler::HandleLegacyDeviceCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case LegacyCommand::kSetDeviceType:
        case LegacyCommand::kSetEndpoint:
            Log(code == LegacyCommand::kSetDeviceType ? "Set Device Type." : "Set Endpoint.");
            LogError(kDeprecatedLog);
            // Both codes are only logged and answered as deprecated; their payload is not read.
            m_reply.SetDeprecated();
            return true;
        case LegacyCommand::kSetIndex: {
            uint32_t indexWord = 0;
            if (!PayloadReader(payload).Word(indexWord)) {
                m_reply.SetInvalidCommand();
            } else {
                // No effect, and no reply value of its own: the previous one is sent again.
                const int index = static_cast<int>(indexWord & 0xFFFF);
                Log("Set Index " + std::to_string(index) + ".", true);
            }
            return true;
        }
        default:
            // Any other code reaching the legacy device handler is refused.
            m_reply.SetInvalidCommand();
            return true;
    }
}
