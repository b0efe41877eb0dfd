// The extension block of the client session: extension libraries, their selection and
// parameters, and the options of extension files.
#include "core/ClientHandler.h"

#include "core/CommandCodes.h"

bool ClientHandler::HandleExtensionCommand(uint16_t code, const std::string& payload) {
    (void)payload;
    if (code == ExtensionCommand::kConfigExtension ||
        code == ExtensionCommand::kConfigExtensionFile) {
        m_reply.SetInvalidCommand();
        return true;
    }
    return false;
}
