// The USB data logger's handler on the fake bus: open with UID and versions, the edges of the UID
// and version replies, the command gate and exclusive lock, timeouts, close, an unplugged device,
// and the flash commands reaching the device's flash.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/DeviceList.h"
#include "acquisition/UsbDeviceHandler.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/RecordingNotifier.h"
#include "support/WireBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t WordOf(const Bytes& bytes, size_t index) {
    return static_cast<uint32_t>(bytes[4 * index]) | bytes[4 * index + 1] << 8 |
           bytes[4 * index + 2] << 16 | static_cast<uint32_t>(bytes[4 * index + 3]) << 24;
}

class UsbDeviceHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { FakeUsb::ClearViolations(); }

    void TearDown() override {
        m_list.reset();
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
    }

    // The bus, and the device list on it (whose scan probes every device once).
    void Bus(const std::string& description) {
        m_ids = FakeUsb::SetBus(description);
        ASSERT_FALSE(m_ids.empty());
        m_list = std::make_unique<DeviceList>(&m_registry);
    }

    std::shared_ptr<UsbDeviceHandler> Logger(uint16_t index = 0) {
        UsbDeviceInfo identity = UsbDeviceInfo::DataLogger();
        identity.index = index;
        return std::dynamic_pointer_cast<UsbDeviceHandler>(
            m_list->GetUsbDeviceHandler(identity).lock());
    }

    int Send(UsbDeviceHandler& device, const Bytes& frame, bool lock = true) {
        return device.Write(static_cast<uint32_t>(frame.size()), frame.data(), lock);
    }

    Bytes Receive(UsbDeviceHandler& device, bool lock = true) {
        Bytes reply(128);
        size_t length = reply.size();
        if (!device.Read(length, reply.data(), lock)) {
            return {};
        }
        reply.resize(length);
        return reply;
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::vector<int> m_ids;
    std::unique_ptr<DeviceList> m_list;
};

struct SpeedCase {
    const char* name;
    int speed;
    bool superSpeed;
};

void PrintTo(const SpeedCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbOpenTest : public UsbDeviceHandlerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(UsbOpenTest, OpenReadsUidVersionsAndSpeed) {
    Bus("logger uid=12345678:9ABCDEF0 cypress=0x020103 fpga=0x010002 speed=" +
        std::to_string(GetParam().speed));
    auto device = Logger();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Open());
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(device->GetAccessState(), DeviceHandler::kOpened);
    EXPECT_EQ(device->IsSuperSpeed(), GetParam().superSpeed);
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_TRUE(device->GetUid(high, low));
    EXPECT_EQ(high, 0x12345678u);
    EXPECT_EQ(low, 0x9ABCDEF0u);
    EXPECT_EQ(device->GetCypressVersion(), 0x020103u);
    EXPECT_EQ(device->GetFpgaVersion(), 0x010002u);
    ConfigData value;
    ASSERT_TRUE(device->GetConfig("Uid_High", value));
    EXPECT_EQ(value.intValue, 0x12345678);
    // The UID is read once: the scan's probe read it, this open did not ask again.
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    EXPECT_EQ(std::count(stats.commands.begin(), stats.commands.end(), 0x9024), 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, UsbOpenTest,
                         ::testing::Values(SpeedCase{"Super", 4, true},
                                           SpeedCase{"High", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UidCase {
    const char* name;
    const char* settings;  // added to the logger's line
    bool known;
    uint32_t high;
    uint32_t low;
    bool versionsRead;
};

void PrintTo(const UidCase& row, std::ostream* os) {
    *os << row.name;
}

class UidReplyTest : public UsbDeviceHandlerTest, public ::testing::WithParamInterface<UidCase> {};

// A reply is never read past the bytes that arrived: UID words from a reply too short to hold
// them count as not read.
TEST_P(UidReplyTest, UidComesOnlyFromBytesThatArrived) {
    const UidCase& row = GetParam();
    Bus(std::string("logger uid=0000ABCD:00001234 cypress=0x020000 fpga=0x010000 ") + row.settings);
    auto device = Logger();
    uint32_t high = 7;
    uint32_t low = 7;
    EXPECT_EQ(device->GetUid(high, low), row.known);
    EXPECT_EQ(high, row.high);
    EXPECT_EQ(low, row.low);
    EXPECT_EQ(device->GetCypressVersion() != 0, row.versionsRead);
    EXPECT_EQ(m_notifier.Count("AddLogError"), row.known ? 0u : 1u);
    if (!row.known) {
        EXPECT_EQ(m_notifier.Texts("AddLogError").front(), "UID couldn't be read.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UidReplyTest,
    ::testing::Values(UidCase{"Whole", "", true, 0xABCD, 0x1234, true},
                      UidCase{"WordZeroTen", "uid-word0=10", true, 0, 0, true},
                      UidCase{"CutBeforeUidWords", "fault=short:40@0x9024", false, 0, 0, false},
                      UidCase{"HeaderNotWhole", "fault=short:3@0x9024", false, 0, 0, false},
                      UidCase{"Empty", "fault=empty@0x9024", false, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbDeviceHandlerTest, VersionReplyOf127BytesLeavesTheVersions) {
    Bus("logger uid=00000001:00000002 cypress=0x020000 fpga=0x010000 fault=short:127@0x9000");
    auto device = Logger();
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_TRUE(device->GetUid(high, low));
    EXPECT_EQ(device->GetCypressVersion(), 0u);
    EXPECT_EQ(device->GetFpgaVersion(), 0u);
}

TEST_F(UsbDeviceHandlerTest, SetIndexOnlyWhileClosed) {
    Bus("logger");
    auto device = Logger();
    ASSERT_TRUE(device->Open());
    EXPECT_FALSE(device->SetIndex(3));
    EXPECT_EQ(device->GetIndex(), 0);
    device->Close();
    EXPECT_TRUE(device->SetIndex(3));
    EXPECT_EQ(device->GetIndex(), 3);
    EXPECT_FALSE(device->Open());  // no fourth logger on the bus: not asked, no error of its own
    EXPECT_EQ(device->GetErrorText(), "");
}

TEST_F(UsbDeviceHandlerTest, AccessDeniedIsFinalForTheHandler) {
    Bus("logger open=access");
    auto device = Logger();
    EXPECT_EQ(device->GetAccessState(), DeviceHandler::kAccessDenied);
    EXPECT_FALSE(device->Open());
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).opens, 1u);
    // Even once the device lets us in, this handler does not try again.
    const std::vector<int> freed = FakeUsb::SetBus("logger");
    EXPECT_FALSE(device->Open());
    EXPECT_EQ(FakeUsb::GetStats(freed[0]).opens, 0u);
}

TEST_F(UsbDeviceHandlerTest, TimeoutsReachTheTransfers) {
    Bus("logger");
    auto device = Logger();
    EXPECT_EQ(device->GetUsbDataTimeout(), 0u);
    ASSERT_TRUE(device->Open());
    device->SetUsbConfigTimeout(250);
    device->SetUsbDataTimeout(77, true);
    EXPECT_EQ(device->GetUsbDataTimeout(), 77u);
    const Bytes frame = WireBytes::CommandFrame(0x9010, {5});
    EXPECT_EQ(Send(*device, frame), 8);
    EXPECT_EQ(Receive(*device), frame);
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    EXPECT_EQ(stats.lastOutTimeout, 250u);
    EXPECT_EQ(stats.lastInTimeout, 2250u);
    // The reply margin never wraps a huge timeout into a short one.
    device->SetUsbConfigTimeout(0xFFFFFFFF);
    EXPECT_EQ(Send(*device, frame), 8);
    EXPECT_EQ(Receive(*device), frame);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).lastInTimeout, 0xFFFFFFFFu);
    device->Close();
    EXPECT_EQ(device->GetUsbDataTimeout(), 0u);
}

TEST_F(UsbDeviceHandlerTest, CloseReleasesTheInterfaceAndTheHandle) {
    Bus("logger");
    auto device = Logger();
    ASSERT_TRUE(device->Open());
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).claimedInterfaces, 1u);
    EXPECT_TRUE(device->Close());
    EXPECT_FALSE(device->IsOpen());
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    EXPECT_EQ(stats.claimedInterfaces, 0u);
    EXPECT_EQ(stats.openHandles, 0u);
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x9010, {})), -1);  // nothing open to write to
}

// The exclusive lock may be released by another thread than the one that took it; while it is
// held, transfers and locks of other callers wait, the holder's own transfers go through.
TEST_F(UsbDeviceHandlerTest, ExclusiveLockHoldsOthersUntilReleasedFromAnyThread) {
    Bus("logger");
    auto device = Logger();
    ASSERT_TRUE(device->Open());
    device->LockDevice();
    EXPECT_TRUE(device->IsLocked());
    const Bytes waiting = WireBytes::CommandFrame(0x9011, {});
    auto write = std::async(std::launch::async, [&] { return Send(*device, waiting, true); });
    auto lock = std::async(std::launch::async, [&] {
        device->LockDevice();
        return true;
    });
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x9012, {}), false),
              4);  // the holder's own command
    EXPECT_EQ(Receive(*device, false), WireBytes::CommandFrame(0x9012, {}));
    std::thread([&] { device->UnlockDevice(); }).join();
    // The second locker gets the device (before or after the waiting write's turn).
    ASSERT_EQ(lock.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the second locker getting the device";
    EXPECT_TRUE(lock.get());
    EXPECT_TRUE(device->IsLocked());
    device->UnlockDevice();
    ASSERT_EQ(write.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the waiting write getting its turn";
    EXPECT_EQ(write.get(), 4);
    EXPECT_FALSE(device->IsLocked());
    EXPECT_EQ(Receive(*device), waiting);
}

TEST_F(UsbDeviceHandlerTest, UnpluggedDeviceIsLostAndItsHandleStillClosed) {
    Bus("logger");
    auto device = Logger();
    ASSERT_TRUE(device->Open());
    FakeUsb::Unplug(m_ids[0]);
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x9010, {})), -2);
    EXPECT_TRUE(device->IsDeviceGone());
    device->MarkClosed();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(FakeUsb::OpenHandles(), 1u);  // the record stays until the handler lets it go
    EXPECT_FALSE(device->Open());           // gone from the bus: not asked, no error of its own
    EXPECT_EQ(device->GetErrorText(), "");
    m_list->RemoveDevice(device);
    device.reset();
    m_list.reset();
    EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
}

// The flash commands as the firmware job sends them, under the exclusive lock.
TEST_F(UsbDeviceHandlerTest, FlashCommandsProgramTheDevicesFlash) {
    Bus("logger erase-polls=1");
    auto device = Logger();
    ASSERT_TRUE(device->Open());
    device->LockDevice();
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x8FFF, {1}), false), 8);
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x8FF0, {1}), false), 8);
    EXPECT_FALSE(Receive(*device, false).empty());
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x8FF5, {1}), false), 8);
    EXPECT_FALSE(Receive(*device, false).empty());
    for (uint32_t busy : {1u, 0u}) {
        EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x8FF3, {1}), false), 8);
        const Bytes status = Receive(*device, false);
        ASSERT_EQ(status.size(), 8u);
        EXPECT_EQ(WordOf(status, 1), busy);
    }
    Bytes block(256);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(255 - i);
    }
    const struct {
        uint32_t offset;
        uint32_t count;
    } loads[] = {{0, 96}, {96, 96}, {192, 64}};
    for (const auto& load : loads) {
        Bytes frame = WireBytes::CommandFrame(0x8FF4, {1, load.offset, load.count});
        frame.insert(frame.end(), block.begin() + load.offset,
                     block.begin() + load.offset + load.count);
        frame[2] = static_cast<uint8_t>(frame.size() / 4);
        EXPECT_EQ(Send(*device, frame, false), static_cast<int>(frame.size()));
        EXPECT_FALSE(Receive(*device, false).empty());
    }
    EXPECT_EQ(Send(*device, WireBytes::CommandFrame(0x8FF4, {2, 0x100}), false), 12);
    EXPECT_FALSE(Receive(*device, false).empty());
    device->UnlockDevice();
    EXPECT_EQ(FakeUsb::ReadFlash(m_ids[0], 0x100, 256), block);
    EXPECT_EQ(FakeUsb::ReadFlash(m_ids[0], 0, 4), Bytes(4, 0xFF));
    EXPECT_TRUE(FakeUsb::GetStats(m_ids[0]).programmingMode);
}

}  // namespace
