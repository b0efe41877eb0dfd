// The device-addressed port block of the client session: data and extension ports, their
// queries, transfer restarts and video information.
#include "core/ClientHandler.h"

// UNBUILT: the port commands come with the data ports; until then every code is invalid.
bool ClientHandler::HandlePortCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    m_reply.SetInvalidCommand();
    return true;
}
