// The current-device block of the client session: ports, recording files, replays and file
// attributes of the session's current device.
#include "acquisition/DeviceHandler.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"

namespace {

using CommandCodec::WordAt;

// Kind of 0x6140 that opens the raw data port.
constexpr uint32_t kRawPortKind = 0;

const char* const kOpenDataPortText = "Open Data Port.";
const char* const kCloseDataPortText = "Close Data Port.";
const char* const kRestartText = "Restart USB Transfers.";
const char* const kGetVideoInfoText = "Get Video Info.";

}  // namespace

bool ClientHandler::HandleDeviceIndexCommand(uint16_t code, const std::string& payload) {
    if (code < CurrentDeviceCommand::kOpenPort || code > CurrentDeviceCommand::kQueryDataPort) {
        // UNBUILT: recording files, replays and file attributes (0x6145 to 0x614D) come with
        // the recording step; until then they are declined like the codes outside the block.
        return false;
    }
    std::shared_ptr<DeviceHandler> device = m_currentDevice.lock();
    if (code == CurrentDeviceCommand::kQueryDataPort) {
        if (device) {
            DataPortQuery(device);
        } else {
            m_reply.SetOk();
        }
        return true;
    }
    if (!device) {
        ReplyError(code == CurrentDeviceCommand::kRestartTransfers ? kInvalidDevice
                                                                   : kDeviceNotSet);
        return true;
    }
    switch (code) {
        case CurrentDeviceCommand::kOpenPort:
            if (payload.size() < 8) {
                m_reply.SetInvalidCommand();
                return true;
            }
            if (WordAt(payload, 0) != kRawPortKind) {
                // UNBUILT: computation-level ports (kinds 2 to 5) and the extension port come
                // with their steps.
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kOpenDataPortText, true);
            OpenDataPort(device, WordAt(payload, 4));
            return true;
        case CurrentDeviceCommand::kRestartTransfers:
            if (payload.size() < 4) {
                m_reply.SetInvalidCommand();
                return true;
            }
            Log(kRestartText, true);
            RestartTransfers(device, WordAt(payload, 0));
            return true;
        case CurrentDeviceCommand::kGetVideoInfo:
            Log(kGetVideoInfoText);
            GetVideoInfo(device, payload.size() >= 4 ? WordAt(payload, 0) : 0);
            return true;
        default:  // CurrentDeviceCommand::kCloseDataPort
            Log(kCloseDataPortText, true);
            device->CloseDataPort();
            m_reply.SetOk();
            return true;
    }
}
