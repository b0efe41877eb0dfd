// The client commands of the recording settings shared by all clients: recording folder, time
// stamp in file names and data-port logging. They run on the session thread; HdfManager guards
// the settings and rewrites its file.
#include "core/ClientHandler.h"

#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Levels.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

#include <string>

namespace {

const char* const kInvalidPath = "Invalid path given.";
const char* const kDefaultLogName = "Log";

std::string LevelName(uint32_t level) {
    if (Levels::IsComputed(level)) {
        return Levels::Name(level);
    }
    return level == Levels::kExtension ? Levels::kExtensionName : Levels::kRawDataName;
}

}  // namespace

using CommandCodec::PayloadReader;
using CommandCodec::TrimTrailingBlanks;

bool ClientHandler::HandleRecordingSettingsCommand(uint16_t code, const std::string& payload) {
    switch (code) {
        case ServerCommand::kSetHdfPath:
        case ServerCommand::kSetHdfTime:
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
        default:
            return false;
    }
    if (code == ServerCommand::kSetHdfPath) {
        const std::string path = TrimTrailingBlanks(payload);
        Log("Korvante: Set Hdf Path: " + path);
        SetHdfPath(path);
    } else if (code == ServerCommand::kSetHdfTime) {
        uint32_t flag = 0;
        PayloadReader(payload).Word(flag);
        Log("Korvante: Add timestamp to filename? " + YesNo(flag));
        m_observer->GetHdfManager().SetHdfTime(flag != 0);
        m_observer->GetNotifier()->UpdateHdfTime(flag != 0);
        m_reply.SetOk();
    } else {
        SetDataPortLog(payload);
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
    // The caller checked the two leading words; a name that runs past the payload is no name.
    PayloadReader in(payload);
    uint32_t enable = 0, length = 0, level = 0;
    in.Word(enable);
    in.Word(length);
    std::string name;
    if (in.Name(length, name)) {
        level = in.WordOr(0);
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
