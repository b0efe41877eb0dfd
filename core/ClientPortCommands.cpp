// The device-addressed port block of the client session: data and extension ports, their
// queries, transfer restarts and video information.
#include "core/ClientHandler.h"

bool ClientHandler::HandlePortCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    m_reply.SetInvalidCommand();
    return true;
}
