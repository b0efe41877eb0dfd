// The current-device block of the client session: ports, recording files, replays and file
// attributes of the session's current device.
#include "core/ClientHandler.h"

// UNBUILT: the current-device commands come with the data ports, recording files and replays;
// until then every code is declined.
bool ClientHandler::HandleDeviceIndexCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    return false;
}
