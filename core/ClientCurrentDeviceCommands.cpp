// The current-device block of the client session: ports, recording files, replays and file
// attributes of the session's current device.
#include "core/ClientHandler.h"

bool ClientHandler::HandleDeviceIndexCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    return false;
}
