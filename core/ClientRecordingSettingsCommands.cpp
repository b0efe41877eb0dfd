// The client commands of the recording settings shared by all clients: recording folder, time
// stamp in file names, data-port logging, and the cameras whose streams go into recordings.
// They run on the session thread; HdfManager guards the settings and rewrites its file.
#include "core/ClientHandler.h"

#include "acquisition/CameraList.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

#include <string>

namespace {

const char* const kInvalidPath = "Invalid path given.";
const char* const kNotUnique = "Dataset-Name is not unique.";
const char* const kInvalidDataSetName = "Invalid Dataset-Name given.";
const char* const kCameraNotAvailable = "Camera not available.";
const char* const kDefaultLogName = "Log";
constexpr uint32_t kDefaultWidth = 1920;
constexpr uint32_t kDefaultHeight = 1080;

std::string LevelName(uint32_t level) {
    switch (level) {
        case 2:
            return "Range Profile";
        case 3:
            return "Range Doppler";
        case 4:
            return "Detection List";
        case 5:
            return "Target Tracker";
        case 6:
            return "Extension";
        default:
            return "Raw Data";
    }
}

}  // namespace

using CommandCodec::TrimTrailingBlanks;
using CommandCodec::WordAt;

bool ClientHandler::HandleRecordingSettingsCommand(uint16_t code, const std::string& payload) {
    HdfManager& manager = m_observer->GetHdfManager();
    KorvantePublic::Notifier* notifier = m_observer->GetNotifier();
    switch (code) {
        case ServerCommand::kSetHdfPath:
        case ServerCommand::kSetHdfTime:
        case ServerCommand::kDeselectCamera:
        case ServerCommand::kSetHdfVideo:
        case ServerCommand::kSetDataPortVideo:
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
                return true;
            }
            break;
        case ServerCommand::kSetDataPortLog:
            if (payload.size() < 8) {
                m_reply.SetInvalidCommand();
                return true;
            }
            break;
        case ServerCommand::kSelectCamera:
            if (payload.size() < 12) {
                m_reply.SetInvalidCommand();
                return true;
            }
            break;
        case ServerCommand::kClearCameras:
            break;
        default:
            return false;
    }
    const uint32_t flag = code == ServerCommand::kClearCameras ? 0 : WordAt(payload, 0);
    switch (code) {
        case ServerCommand::kSetHdfPath: {
            const std::string path = TrimTrailingBlanks(payload);
            Log("Korvante: Set Hdf Path: " + path);
            SetHdfPath(path);
            break;
        }
        case ServerCommand::kSetHdfTime:
            Log("Korvante: Add timestamp to filename? " + YesNo(flag));
            manager.SetHdfTime(flag != 0);
            notifier->UpdateHdfTime(flag != 0);
            m_reply.SetOk();
            break;
        case ServerCommand::kSetDataPortLog:
            SetDataPortLog(payload);
            break;
        case ServerCommand::kClearCameras:
            manager.ClearHdfCameras();
            notifier->UpdateCameras();
            m_reply.SetOk();
            break;
        case ServerCommand::kSelectCamera: {
            const uint64_t length = WordAt(payload, 8);
            if (length > payload.size() - 12) {
                m_reply.SetInvalidCommand();
                break;
            }
            const size_t end = 12 + static_cast<size_t>(length);
            const std::string name = TrimTrailingBlanks(payload.substr(12, length));
            uint32_t width = kDefaultWidth;
            uint32_t height = kDefaultHeight;
            if (payload.size() - end >= 8) {
                width = WordAt(payload, end);
                height = WordAt(payload, end + 4);
            }
            const uint32_t rate = WordAt(payload, 4);
            Log("Korvante: Select camera " + std::to_string(flag) +
                " (Rate: " + std::to_string(rate) + ", Format: " + std::to_string(width) + "x" +
                std::to_string(height) + ", Name: " + name + ").");
            SelectCamera(flag, rate, name, width, height);
            break;
        }
        case ServerCommand::kDeselectCamera: {
            Log("Korvante: Deselect camera " + std::to_string(flag) + ".");
            CameraList::CameraPtr handler;
            if (m_observer->GetCameraList().CloseCamera(static_cast<int32_t>(flag), handler)) {
                manager.RemoveHdfCamera(flag);
                notifier->UpdateCameras();
            }
            m_reply.SetOk();
            break;
        }
        case ServerCommand::kSetHdfVideo:
            Log("Korvante: Add video to file? " + YesNo(flag));
            manager.SetHdfVideo(flag != 0);
            notifier->UpdateHdfVideo(flag != 0);
            m_reply.SetOk();
            break;
        case ServerCommand::kSetDataPortVideo:
            Log("Korvante: Add video to Data Port? " + YesNo(flag));
            manager.SetDPVideo(flag != 0);
            notifier->UpdateDPVideo(flag != 0);
            m_reply.SetOk();
            break;
        default:
            break;
    }
    return true;
}

void ClientHandler::SetHdfPath(const std::string& path) {
    // The folder goes into the settings file: a path with control characters is refused like
    // one that does not exist.
    if (!HdfManager::FileExists(path) || !m_observer->GetHdfManager().SetHdfPath(path)) {
        ReplyError(kInvalidPath);
        return;
    }
    m_observer->GetNotifier()->UpdateHdfPath(path);
    m_reply.SetOk();
}

void ClientHandler::SetDataPortLog(const std::string& payload) {
    const uint32_t enable = WordAt(payload, 0);
    const uint64_t length = WordAt(payload, 4);
    std::string name;
    uint32_t level = 0;
    if (length <= payload.size() - 8) {
        const size_t end = 8 + static_cast<size_t>(length);
        if (length > 0) {
            name = TrimTrailingBlanks(payload.substr(8, length));
        }
        if (payload.size() - end >= 4) {
            level = WordAt(payload, end);
        }
    }
    bool enabled = enable != 0;
    if (name.empty()) {
        name = kDefaultLogName;
        enabled = false;
    }
    // The name becomes the name of a recording: it must stay a plain name in the recording
    // folder, and it goes into the settings file.
    const std::string refused = HdfManager::CheckRecordingName(name);
    if (!refused.empty()) {
        ReplyError(refused);
        return;
    }
    if (enabled) {
        Log("Korvante: Log DataPort to file? Yes (" + name + ".h5) [" + LevelName(level) + "].");
    } else {
        Log("Korvante: Log DataPort to file? No.");
    }
    HdfManager& manager = m_observer->GetHdfManager();
    manager.SetDPLog(enabled);
    manager.SetDPLogLevel(level);
    manager.SetDPLogName(name);
    m_observer->GetNotifier()->UpdateDPLog(enabled, name, level);
    m_reply.SetOk();
}

void ClientHandler::SelectCamera(uint32_t id, uint32_t rate, const std::string& name,
                                 uint32_t width, uint32_t height) {
    HdfManager& manager = m_observer->GetHdfManager();
    if (!manager.IsHdfDataSetUnique(name)) {
        ReplyError(kNotUnique);
        return;
    }
    // The name goes into the settings file; checked before any camera is opened.
    if (!HdfSettings::IsStorableText(name)) {
        ReplyError(kInvalidDataSetName);
        return;
    }
    CameraList::CameraPtr handler;
    std::string typeName;
    if (!m_observer->GetCameraList().OpenCamera(
            static_cast<int32_t>(id), static_cast<int32_t>(rate), name, handler, typeName,
            static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        m_reply.SetError(kCameraNotAvailable);
        return;
    }
    manager.AddHdfCamera(name, static_cast<int32_t>(rate), typeName == "FLIR" ? 2 : 1, id,
                         static_cast<int32_t>(width), static_cast<int32_t>(height));
    m_observer->GetNotifier()->UpdateCameras();
    m_reply.SetOk();
}
