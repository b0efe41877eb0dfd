/*
 * Drives a ClientHandler session that has no owning list and no device set, through Dispatch and
 * GetReply, and compares serialized replies with CommandResponse objects built the same way. One
 * test makes the notifier throw a non-std exception while a command runs. It checks that the
 * session answers with an invalid-command reply and still handles the next command. The other test
 * walks a table of codes and checks which ones the server refuses and which fail for lack of a
 * device.
 */
#include "acquisition/DeviceList.h"
#include "core/ClientHandler.h"
#include "core/ClientList.h"
#include "core/CommandCodes.h"
#include "core/CommandResponse.h"
#include "core/Observer.h"
#include "support/RecordingNotifier.h"

#include <gtest/gtest.h>

namespace {

// Fails the way a library outside std would: with an exception that is no std::exception.
class ThrowingNotifier : public RecordingNotifier {
public:
    void AddLogMessage(const std::string& text) override {
        if (text == "Get Version.") {
            // An int is not derived from std::exception, so only a catch-all handler in the
            // session can turn it into the invalid-command reply the test expects.
            throw 42;
        }
        RecordingNotifier::AddLogMessage(text);
    }
};

TEST(ClientDispatch, AnyExceptionGivesInvalidCommandAndTheSessionGoesOn) {
    ThrowingNotifier notifier;
    Observer registry(&notifier);
    DeviceList devices(&registry);
    auto session =
        std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, &devices, &registry);
    CommandResponse invalid;
    invalid.SetInvalidCommand();
    session->Dispatch(ServerCommand::kGetVersion, "");
    EXPECT_EQ(session->GetReply().Serialize(), invalid.Serialize());
    // A second command after the throw shows that the session still dispatches; its reply must be
    // exactly the four bytes below.
    session->Dispatch(ServerCommand::kSetBufferSize, std::string("\x40\x00\x00\x00", 4));
    EXPECT_EQ(session->GetReply().Serialize(), std::string("\x01\x00\x01\x00", 4));
}

// Where a code goes in a session without a device: the server's own answer, or the device.
struct RouteCase {
    uint16_t code;
    const char* reply;  // error text
};

// Codes just outside a group, such as 0x5FFF, 0x8000 and 0xA000, are refused, and so are 0x611D
// through 0x615F. The rest reach the device and fail because none is set.
const RouteCase kRouteCases[] = {
    {0x5FFF, "Invalid Command given."}, {0x6000, "Device not set."},
    {0x60FF, "Device not set."},        {0x611D, "Invalid Command given."},
    {0x611F, "Invalid Command given."}, {0x6124, "Invalid Command given."},
    {0x613F, "Invalid Command given."}, {0x615F, "Invalid Command given."},
    {0x6162, "Device not set."},        {0x616F, "Device not set."},
    {0x6170, "Device not set."},        {0x7FFF, "Device not set."},
    {0x8000, "Invalid Command given."}, {0x9000, "Device not set."},
    {0x9FFF, "Device not set."},        {0xA000, "Invalid Command given."},
};

TEST(ClientDispatch, CodesReachTheirGroupOrTheDevice) {
    RecordingNotifier notifier;
    Observer registry(&notifier);
    DeviceList devices(&registry);
    auto session =
        std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, &devices, &registry);
    for (const RouteCase& c : kRouteCases) {
        CommandResponse expected;
        expected.SetError(c.reply);
        // Every code gets the same four zero bytes, so only the code decides the reply.
        session->Dispatch(c.code, std::string(4, '\0'));
        // std::hex makes a failing case print its code in hex, matching the table.
        EXPECT_EQ(session->GetReply().Serialize(), expected.Serialize()) << std::hex << c.code;
    }
}

}  // namespace
