// A client session driving USB devices on the fake bus, in-process: open by index, by UID and the
// Plimsel device, pass-through round trips, USB timeouts, close, the Plimsel channel, and the
// faults of a device (unplugged, silent, short or empty reply, access denied) with their replies.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "acquisition/DeviceList.h"
#include "acquisition/UsbDeviceHandler.h"
#include "core/ClientHandler.h"
#include "core/CommandResponse.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/RecordingNotifier.h"
#include "support/TestHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

using TestHost::Words;
using WireBytes::Concat;

// Builds the four-byte frame header: the code low byte first, then the word count, then zero. The
// count includes the header's own 32-bit word, so Header(0x9007, 3) heads two payload words:
// {0x07, 0x90, 0x03, 0x00}.
Bytes Header(uint16_t code, uint8_t words) {
    return {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), words, 0};
}

// Sets the text through the given member setter and serializes the response, so tests compare the
// exact bytes a client would receive.
Bytes Reply(void (CommandResponse::*set)(const std::string&), const std::string& text) {
    CommandResponse reply;
    (reply.*set)(text);
    const std::string bytes = reply.Serialize();
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Error(const std::string& text) {
    return Reply(&CommandResponse::SetError, text);
}

// Two data loggers (the second below SuperSpeed) and a Plimsel device; every device plays its
// faults on the codes 0x9050 to 0x9055.
const char* const kBus =
    "logger uid=12345678:9ABCDEF0 fault=unplug@0x9050 fault=silent@0x9051 "
    "fault=short:6@0x9052 fault=lost@0x9053 fault=empty@0x9054 fault=unplug-reply@0x9055\n"
    "plimsel uid=00C0FFEE:00000042 fault=unplug@0x9050 fault=short:6@0x9052 "
    "fault=unplug-reply@0x9055\n"
    "logger uid=00000002:00000003 speed=3";

class UsbCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { FakeUsb::ClearViolations(); }

    // The session was given a raw pointer to the list, so the session is destroyed before the
    // list. Only then are the leak counters and violations checked.
    void TearDown() override {
        m_session.reset();
        m_list.reset();
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
    }

    void Start(const std::string& bus) {
        m_ids = FakeUsb::SetBus(bus);
        m_list = std::make_unique<DeviceList>(&m_registry);
        // The session has no client list, and its number is 0. It works on the list and registry
        // that the fixture owns.
        m_session = std::make_shared<ClientHandler>(std::weak_ptr<ClientList>(), 0, m_list.get(),
                                                    &m_registry);
    }

    // Each command dispatches the payload as a string and returns the serialized reply, so one
    // reply is read per dispatch.
    Bytes Command(uint16_t code, const Bytes& payload = {}) {
        m_session->Dispatch(code, std::string(payload.begin(), payload.end()));
        const std::string reply = m_session->GetReply().Serialize();
        return Bytes(reply.begin(), reply.end());
    }

    // The device the session reported last.
    std::shared_ptr<DeviceHandler> Reported() {
        // Argument 1 of the latest AddActivity call is a device number, which the notifier
        // resolves. If no activity was reported, the result is nullptr.
        const auto activities = m_notifier.CallsOf("AddActivity");
        if (activities.empty()) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<DeviceHandler>(
            m_notifier.GetDevice(activities.back().Number(1)));
    }

    bool Logged(const std::string& op, const std::string& text) {
        const auto texts = m_notifier.Texts(op);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    RecordingNotifier m_notifier;
    // Members are built in declaration order, so the notifier exists before the registry takes its
    // address.
    Observer m_registry{&m_notifier};
    std::vector<int> m_ids;
    std::unique_ptr<DeviceList> m_list;
    std::shared_ptr<ClientHandler> m_session;
};

struct UsbOpenCase {
    const char* name;
    Bytes payload;    // of 0x6103
    const char* log;  // the open line in the front end's log
    Bytes reply;
    int type;              // of the device opened
    const char* activity;  // its entry below the session
    int device;            // its position on the bus
};

void PrintTo(const UsbOpenCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbOpenCommandTest : public UsbCommandsTest,
                           public ::testing::WithParamInterface<UsbOpenCase> {};

// Open, settings pushed, pass-through, timeouts and close, over the device kinds.
TEST_P(UsbOpenCommandTest, OpenPassThroughTimeoutsAndClose) {
    const UsbOpenCase& row = GetParam();
    Start(kBus);
    // A data logger opens as type 1, even below SuperSpeed; the Plimsel device opens as type 3.
    const bool logger = row.type == 1;
    const Bytes noUsb = Error("No USB device selected.");
    EXPECT_EQ(Command(0x6109, Words({64})), TestHost::OkReply());
    EXPECT_EQ(Command(0x6106, Words({250})), noUsb);  // kept for the devices opened later
    EXPECT_EQ(Command(0x6103, row.payload), row.reply);
    EXPECT_TRUE(Logged("AddLogMessage", row.log));
    auto device = Reported();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), row.type);
    EXPECT_EQ(m_notifier.CallsOf("AddActivity").back().Arg(2), row.activity);
    EXPECT_EQ(device->GetLiveAccess().GetMult(), 64u);

    const Bytes payload = Words({0xA1B2C3D4, 7});
    // Two payload words plus the header word give the count of 3 in the echoed frame.
    const Bytes frame = Concat(Header(0x9007, 3), payload);
    EXPECT_EQ(Command(0x9007, payload), frame);
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[row.device]);
    EXPECT_EQ(stats.commands.back(), 0x9007);
    EXPECT_EQ(stats.lastOutTimeout, 250u);  // the client's timeout reached the device on open
    // The in-timeout is the out-timeout plus 2000 ms: 250 gives 2250.
    EXPECT_EQ(stats.lastInTimeout, 2250u);

    // Timeouts reach a current data logger; another device answers that none is selected.
    EXPECT_EQ(Command(0x6107, Words({5})), logger ? TestHost::OkReply() : noUsb);
    EXPECT_EQ(Command(0x6126, Words({0, 400})), logger ? TestHost::OkReply() : noUsb);
    auto usb = std::dynamic_pointer_cast<UsbDeviceHandler>(device);
    EXPECT_EQ(usb->GetUsbDataTimeout(), logger ? 5u : 0u);
    // A second pass-through is sent so that the device records the timeout now in force.
    Command(0x9007, payload);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[row.device]).lastOutTimeout, logger ? 400u : 250u);

    EXPECT_EQ(Command(0x6104), TestHost::OkReply());
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(FakeUsb::GetStats(m_ids[row.device]).claimedInterfaces, 0u);
    // After 0x6104 the device is closed and has released its interface, and a pass-through answers
    // "Send error.".
    EXPECT_EQ(Command(0x9007, payload), Error("Send error."));
}

Bytes OpenPayload(uint32_t type, uint32_t index) {
    return Words({type, index});
}

// An open by UID puts a zero index between the type and the two UID halves.
Bytes OpenPayload(uint32_t type, uint32_t high, uint32_t low) {
    return Words({type, 0, high, low});
}

// The bus order is logger, Plimsel, logger. Logger index 1 and the UID 2:3 therefore both land on
// bus position 2, and their open answers with a text instead of OK because that logger is below
// SuperSpeed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UsbOpenCommandTest,
    ::testing::Values(
        UsbOpenCase{"LoggerByIndex", OpenPayload(0, 0), "Open Gantrel.", TestHost::OkReply(), 1,
                    "Device 0 (123456789ABCDEF0)", 0},
        UsbOpenCase{"LoggerByUidBelowSuperSpeed", OpenPayload(0, 2, 3),
                    "Open Gantrel (0000000200000003).",
                    Reply(&CommandResponse::SetText, "Device not recognized as SuperSpeed."), 1,
                    "Device 1 (0000000200000003)", 2},
        UsbOpenCase{"LoggerByIndexBelowSuperSpeed", OpenPayload(0, 1), "Open Gantrel.",
                    Reply(&CommandResponse::SetText, "Device not recognized as SuperSpeed."), 1,
                    "Device 1 (0000000200000003)", 2},
        UsbOpenCase{"PlimselByIndex", OpenPayload(2, 0), "Open Plimsel.", TestHost::OkReply(), 3,
                    "Device 0 (00C0FFEE00000042)", 1},
        UsbOpenCase{"PlimselByUid", OpenPayload(2, 0x00C0FFEE, 0x42),
                    "Open Plimsel (00C0FFEE00000042).", TestHost::OkReply(), 3,
                    "Device 0 (00C0FFEE00000042)", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// 0x6120 carries an inner frame plus data. It needs a current device, and that device must be the
// Plimsel device.
TEST_F(UsbCommandsTest, PlimselChannelCarriesFrameAndDataOnlyToAPlimselDevice) {
    Start(kBus);
    const Bytes inner = Concat(Header(0x9041, 2), Words({7}));
    const Bytes data = {'D', 'A', 'T', 'A'};
    EXPECT_EQ(Command(0x6120, Concat(inner, data)), Error("Device not set."));
    ASSERT_EQ(Command(0x6103, OpenPayload(0, 0)), TestHost::OkReply());
    EXPECT_EQ(Command(0x6120, Concat(inner, data)), Error("No Plimsel set."));
    ASSERT_EQ(Command(0x6103, OpenPayload(2, 0)), TestHost::OkReply());
    Bytes expected = Concat(inner, data);
    // The reply's count rises from 2 to 3 because the four data bytes add one 32-bit word.
    expected[2] = 3;
    EXPECT_EQ(Command(0x6120, Concat(inner, data)), expected);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[1]).lastData, data);
    // With a single byte of data the send fails and the error names SendData.
    EXPECT_EQ(Command(0x6120, Concat(inner, {'x'})), Error("SendData failed."));
    // The first device stays open while it is no longer current.
    EXPECT_TRUE(std::dynamic_pointer_cast<UsbDeviceHandler>(m_list->OpenUsbDevice(0))->IsOpen());
}

struct UsbFaultCase {
    const char* name;
    uint32_t openType;  // 0 data logger, 2 Plimsel
    uint16_t code;
    const char* reply;
    bool lost;  // the device leaves the session and the device list
};

void PrintTo(const UsbFaultCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbFaultTest : public UsbCommandsTest, public ::testing::WithParamInterface<UsbFaultCase> {};

// Each fault gives its reply, nothing leaks, the session lives, and a lost device is gone from
// the session and the device list.
TEST_P(UsbFaultTest, FaultGivesItsReplyAndTheSessionLives) {
    const UsbFaultCase& row = GetParam();
    Start(kBus);
    ASSERT_EQ(Command(0x6103, OpenPayload(row.openType, 0)), TestHost::OkReply());
    auto device = Reported();
    // Searches registry numbers 1 to 15 for the reported device; 0 means it was not found, and the
    // test stops.
    uint32_t number = 0;
    for (uint32_t candidate = 1; candidate < 16 && number == 0; ++candidate) {
        number = m_registry.FindDevice(candidate) == device ? candidate : 0;
    }
    ASSERT_NE(number, 0u);
    EXPECT_EQ(Command(row.code, Words({1})), Error(row.reply));
    EXPECT_TRUE(Logged("AddLogError", row.reply));
    // A lost device's entry in the list expires and the device is closed. Any other fault leaves
    // the device open and listed.
    EXPECT_EQ(m_list->GetDevice(number).expired(), row.lost);
    EXPECT_EQ(device->IsOpen(), !row.lost);
    // A lost device leaves the session without a device. Otherwise the echo comes back with count
    // 2, for one payload word.
    EXPECT_EQ(Command(0x9007, Words({1})),
              row.lost ? Error("Device not set.") : Concat(Header(0x9007, 2), Words({1})));
    EXPECT_EQ(Command(0x6100)[0], 2);  // the version text: the session goes on
    device.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbFaultTest,
    ::testing::Values(UsbFaultCase{"UnpluggedAtTheWrite", 0, 0x9050,
                                   "Please restart Korvante and reset device.", true},
                      UsbFaultCase{"UnpluggedBeforeTheReply", 0, 0x9055,
                                   "Please restart Korvante and reset device.", true},
                      UsbFaultCase{"EventsReportNotFound", 0, 0x9053,
                                   "Please restart Korvante and reset device.", true},
                      UsbFaultCase{"Silent", 0, 0x9051, "Recv failed.", false},
                      UsbFaultCase{"ShortReply", 0, 0x9052, "Recv failed.", false},
                      UsbFaultCase{"EmptyReply", 0, 0x9054, "Recv failed.", false},
                      UsbFaultCase{"PlimselUnplugged", 2, 0x9050,
                                   "Please restart Korvante and reset device.", true},
                      UsbFaultCase{"PlimselUnpluggedBeforeTheReply", 2, 0x9055,
                                   "Please restart Korvante and reset device.", true},
                      UsbFaultCase{"PlimselShortReply", 2, 0x9052, "Recv failed.", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenFaultCase {
    const char* name;
    const char* bus;
    uint32_t type;
    const char* reply;
};

void PrintTo(const OpenFaultCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbOpenFaultTest : public UsbCommandsTest,
                         public ::testing::WithParamInterface<OpenFaultCase> {};

// A failed open names libusb's error, never success; a denied device is asked only once.
TEST_P(UsbOpenFaultTest, FailedOpenIsReportedAndNotRetriedInALoop) {
    const OpenFaultCase& row = GetParam();
    Start(row.bus);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(Command(0x6103, OpenPayload(row.type, 0)), Error(row.reply));
    }
    EXPECT_TRUE(Logged("AddLogError", row.reply));
    EXPECT_EQ(Command(0x9007, Words({1})), Error("Device not set."));
    // m_ids[0] is the only device on each of these buses.
    if (std::string(row.name) == "AccessDenied" || std::string(row.name) == "PlimselDenied") {
        EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).opens, 1u);
    }
}

// With only a Plimsel device on the bus, a data-logger open (type 0) fails without a libusb error
// name.
INSTANTIATE_TEST_SUITE_P(
    OpenFaults, UsbOpenFaultTest,
    ::testing::Values(OpenFaultCase{"AccessDenied", "logger open=access", 0,
                                    "Device open failed! USB Access denied."},
                      OpenFaultCase{"PlimselDenied", "plimsel open=access", 2,
                                    "Device open failed! USB Access denied."},
                      OpenFaultCase{"InterfaceBusy", "logger claim=busy", 0,
                                    "Device open failed! LIBUSB_ERROR_BUSY"},
                      OpenFaultCase{"UnpluggedDuringOpen", "logger fault=unplug@0x9024", 0,
                                    "Device open failed! LIBUSB_ERROR_NO_DEVICE"},
                      OpenFaultCase{"NotOnTheBus", "plimsel", 0, "Device open failed!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
