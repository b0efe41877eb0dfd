// The extension block of the client session: extension libraries, their selection and
// parameters, and the options of extension files.
#include "core/ClientHandler.h"

#include "core/CommandCodes.h"

// UNBUILT: the two extension commands come with the extension settings; until then they are
// invalid and the rest of the block goes to the device.
bool ClientHandler::HandleExtensionCommand(uint16_t code, const std::string& payload) {
    (void)payload;
    if (code == ExtensionCommand::kConfigExtension ||
        code == ExtensionCommand::kConfigExtensionFile) {
        m_reply.SetInvalidCommand();
        return true;
    }
    return false;
}
