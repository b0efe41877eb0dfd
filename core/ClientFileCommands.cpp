// The file and replay block of the client session.
#include "core/ClientHandler.h"

// UNBUILT: the file and replay commands come with recording files and replays; until then every
// code is invalid.
bool ClientHandler::HandleFileCommand(uint16_t code, const std::string& payload) {
    (void)code, (void)payload;
    m_reply.SetInvalidCommand();
    return true;
}
