// The file and replay block of the client session.
#include "core/ClientHandler.h"
#include "core/CommandCodes.h"

// UNBUILT: the file and replay commands come with recording files and replays; until then every
// code but the extension-file creation (which only stores its parameters) is invalid.
bool ClientHandler::HandleFileCommand(uint16_t code, const std::string& payload) {
    if (code == FileCommand::kCreateExtensionFile) {
        CreateExtensionFileCommand(payload);
        return true;
    }
    m_reply.SetInvalidCommand();
    return true;
}
