// The file and replay block of the client session.
#include "core/ClientHandler.h"

// Replays and attributes are answered in ClientReplayCommands.cpp. UNBUILT: the recording file
// commands come with recording files; until then the other codes are invalid.
bool ClientHandler::HandleFileCommand(uint16_t code, const std::string& payload) {
    if (HandleReplayCommand(code, payload)) {
        return true;
    }
    m_reply.SetInvalidCommand();
    return true;
}
