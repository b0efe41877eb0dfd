// The current-device block of the client session: ports, recording files, replays and file
// attributes of the session's current device.
#include "acquisition/DeviceHandler.h"
#include "core/ClientCommandTexts.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "public/Levels.h"

namespace {

using namespace ClientCommandTexts;

using CommandCodec::PayloadReader;

// Kind of 0x6140 that opens the raw data port.
constexpr uint32_t kRawPortKind = 0;
// Kinds of 0x6140 that open a computation-level port are the level itself.
using Levels::kExtensionName;

}  // namespace

// The level port takes an optional third word after kind and packets: any nonzero value opens it
// with the extension, a missing word opens it without.
void ClientHandler::OpenLevelPortCommand(const std::shared_ptr<DeviceHandler>& device,
                                         uint32_t level, uint32_t packets,
                                         CommandCodec::PayloadReader& in) {
    const bool withExtension = in.WordOr(0) != 0;
    const std::string name = Levels::Name(level);
    Log(withExtension ? "Open " + name + " Port with " + kExtensionName + "."
                      : "Open " + name + " Port.",
        true);
    OpenLevelPort(level, device, packets, withExtension);
}

bool ClientHandler::HandleDeviceIndexCommand(uint16_t code, const std::string& payload) {
    // File and replay code ranges are dispatched before the current device is looked up; those
    // handlers deal with the device themselves.
    if (code >= CurrentDeviceCommand::kCreateFile && code <= CurrentDeviceCommand::kQueryFile) {
        return HandleCurrentDeviceFileCommand(code, payload);
    }
    if (code >= CurrentDeviceCommand::kReplayFile && code <= CurrentDeviceCommand::kQueryReplay) {
        return HandleReplayCommand(code, payload);
    }
    // False tells the caller the code is not in this block, so it can try others.
    if (code < CurrentDeviceCommand::kOpenPort || code > CurrentDeviceCommand::kQueryDataPort) {
        return false;
    }
    // The current device is held weakly; lock yields null once the device is gone, which the
    // checks below treat as no device.
    std::shared_ptr<DeviceHandler> device = m_currentDevice.lock();
    // The data port query answers OK even without a device instead of reporting an error.
    if (code == CurrentDeviceCommand::kQueryDataPort) {
        if (device) {
            DataPortQuery(device);
        } else {
            m_reply.SetOk();
        }
        return true;
    }
    if (!device) {
        // A restart without a device reports kInvalidDevice; every other port command reports
        // kDeviceNotSet.
        ReplyError(code == CurrentDeviceCommand::kRestartTransfers ? kInvalidDevice
                                                                   : kDeviceNotSet);
        return true;
    }
    PayloadReader in(payload);
    switch (code) {
        case CurrentDeviceCommand::kOpenPort: {
            uint32_t kind = 0, packets = 0;
            // Both kind and packets are required; a short payload is an invalid command.
            if (!in.Word(kind) || !in.Word(packets)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            if (kind == kRawPortKind) {
                Log(kOpenDataPortText, true);
                OpenDataPort(device, packets);
                return true;
            }
            // A computed level's number is itself the kind, so kind and level are the same value
            // passed on.
            if (Levels::IsComputed(kind)) {
                OpenLevelPortCommand(device, kind, packets, in);
                return true;
            }
            // Any other kind opens the extension port.
            Log(kOpenExtensionPortText, true);
            // The third argument true opens the data port as the extension port for every kind
            // that is neither 0 nor a computed level.
            OpenDataPort(device, packets, true);
            return true;
        }
        case CurrentDeviceCommand::kRestartTransfers: {
            uint32_t packets = 0;
            if (!in.Word(packets)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kRestartText, true);
            RestartTransfers(device, packets);
            return true;
        }
        case CurrentDeviceCommand::kGetVideoInfo:
            Log(kGetVideoInfoText);
            // A missing word passes 0 to GetVideoInfo.
            GetVideoInfo(device, in.WordOr(0));
            return true;
        // Every code in the range that reaches this point closes the device's data port and
        // answers OK.
        default:  // CurrentDeviceCommand::kCloseDataPort
            Log(kCloseDataPortText, true);
            device->CloseDataPort();
            m_reply.SetOk();
            return true;
    }
}
