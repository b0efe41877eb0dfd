// The device list and USB session on the fake bus: the listing text, indexes and records, the
// lookups by index and UID, rescans while devices are open, the session restart, and the
// facade's USB operations.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "acquisition/DeviceList.h"
#include "acquisition/UsbDeviceHandler.h"
#include "core/KorvanteBase.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/RecordingNotifier.h"

namespace {

struct ListingCase {
    const char* name;
    std::vector<DeviceRecord> records;
    const char* text;
};

void PrintTo(const ListingCase& row, std::ostream* os) {
    *os << row.name;
}

DeviceRecord Record(bool logger, uint32_t index, uint32_t speed, uint32_t high, uint32_t low,
                    uint32_t cypress, uint32_t version) {
    DeviceRecord record;
    record.vendorId = logger ? 0x04B4 : 0x064B;
    record.productId = logger ? 0x00F1 : 0x7823;
    record.index = index;
    record.speed = speed;
    record.uidHigh = high;
    record.uidLow = low;
    record.cypressVersion = cypress;
    record.deviceVersion = version;
    record.dataLogger = logger;
    return record;
}

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, RecordsAreListedWithTheExactText) {
    EXPECT_EQ(DeviceList::FormatDevices(GetParam().records), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ListingTest,
    ::testing::Values(
        ListingCase{"None", {}, "No device connected.\n"},
        ListingCase{"LoggerWithUidAndVersions",
                    {Record(true, 0, 5000000, 0x12345678, 0x9ABCDEF0, 0x020103, 0x010002)},
                    "Gantrel 0 (123456789ABCDEF0)\n-------------\n  VID: 1204\n  PID: 241\n"
                    "  Speed: super (5 GBit/s)\n  32 bit data mode? yes\n"
                    "  USB Cypress Version: 2.1.3\n  FPGA Version: 1.0.2\n"},
        ListingCase{"OldCypressFirmware",
                    {Record(true, 1, 480000, 0, 0xA, 0x010203, 0x000001)},
                    "Gantrel 1 (000000000000000A)\n-------------\n  VID: 1204\n  PID: 241\n"
                    "  Speed: high (480 MBit/s)\n"
                    "  32 bit data mode? no (USB Cypress firmware update required)\n"
                    "  USB Cypress Version: 1.2.3\n  FPGA Version: 0.0.1\n"},
        ListingCase{"NoUidUnknownSpeedNoFpga",
                    {Record(true, 0, 0, 0, 0, 0x020000, 0)},
                    "Gantrel 0\n-------------\n  VID: 1204\n  PID: 241\n  Speed: unknown\n"},
        ListingCase{
            "LowAndFullSpeedPlimsel",
            {Record(false, 0, 1500, 0, 1, 0, 0x010000), Record(false, 1, 12000, 0, 0, 0, 0)},
            "Plimsel 0 (0000000000000001)\n-------------\n  VID: 1611\n  PID: 30755\n"
            "  Speed: low (1.5 MBit/s)\n------------------------\n"
            "Plimsel 1\n-------------\n  VID: 1611\n  PID: 30755\n"
            "  Speed: full (12 MBit/s)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override { FakeUsb::ClearViolations(); }

    void TearDown() override {
        m_list.reset();
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
        EXPECT_EQ(FakeUsb::OutstandingLists(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
    }

    void Bus(const std::string& description) {
        m_ids = FakeUsb::SetBus(description);
        m_list = std::make_unique<DeviceList>(&m_registry);
    }

    static std::shared_ptr<UsbDeviceHandler> Usb(const std::shared_ptr<DeviceHandler>& device) {
        return std::dynamic_pointer_cast<UsbDeviceHandler>(device);
    }

    std::vector<DeviceRecord> Records() {
        std::vector<DeviceRecord> records;
        m_registry.GetDevices(records);
        return records;
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::vector<int> m_ids;
    std::unique_ptr<DeviceList> m_list;
};

// Two loggers with a Plimsel device and a hub between them: the loggers are 0 and 1 in bus
// order, every listed handler has a device number, and the listing gives each device's kind,
// index, serial number, ids, speed, data mode and firmware versions, the hub left out.
TEST_F(DeviceListTest, BusIsListedWithIndexesRecordsAndNumbers) {
    Bus("logger uid=00000001:0000000A cypress=0x020103 fpga=0x010002\n"
        "plimsel uid=00000002:0000000B speed=3\n"
        "other vid=0x1d6b pid=0x0003\n"
        "logger uid=00000003:0000000C cypress=0x010000 fpga=0x010000 speed=3");
    EXPECT_TRUE(m_list->IsUsbInitialized());
    EXPECT_EQ(m_list->ListDevices(),
              "Gantrel 0 (000000010000000A)\n-------------\n  VID: 1204\n  PID: 241\n"
              "  Speed: super (5 GBit/s)\n  32 bit data mode? yes\n"
              "  USB Cypress Version: 2.1.3\n  FPGA Version: 1.0.2\n"
              "------------------------\n"
              "Plimsel 0 (000000020000000B)\n-------------\n  VID: 1611\n  PID: 30755\n"
              "  Speed: high (480 MBit/s)\n"
              "------------------------\n"
              "Gantrel 1 (000000030000000C)\n-------------\n  VID: 1204\n  PID: 241\n"
              "  Speed: high (480 MBit/s)\n"
              "  32 bit data mode? no (USB Cypress firmware update required)\n"
              "  USB Cypress Version: 1.0.0\n  FPGA Version: 1.0.0\n");
    const std::vector<DeviceRecord> records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (const DeviceRecord& record : records) {
        auto handler = Usb(std::dynamic_pointer_cast<DeviceHandler>(record.handler.lock()));
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->GetIndex(), record.index);
        EXPECT_FALSE(handler->IsOpen());  // probed, then closed again
    }
    // Each listed handler is reachable by its registry number; nothing else is.
    size_t listed = 0;
    for (uint32_t number = 1; number < 10; ++number) {
        listed += m_list->GetDevice(number).lock() != nullptr;
    }
    EXPECT_EQ(listed, 3u);  // index 0 of both kinds (made first), then logger 1
}

TEST_F(DeviceListTest, EmptyBusListsNoDeviceAndKeepsTheTwoFirstHandlers) {
    Bus("");
    EXPECT_EQ(m_list->ListDevices(), "No device connected.\n");
    EXPECT_TRUE(m_list->GetDevice(1).lock());
    EXPECT_TRUE(m_list->GetDevice(2).lock());
    EXPECT_FALSE(m_list->GetDevice(3).lock());
}

TEST_F(DeviceListTest, OpenByIndexProbesAndLeavesLockedDevicesAlone) {
    Bus("logger uid=00000001:00000001\nlogger uid=00000002:00000002");
    auto second = Usb(m_list->OpenUsbDevice(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetIndex(), 1);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(m_list->OpenUsbDevice(1), second);  // the same handler again
    auto first = Usb(m_list->OpenUsbDevice(0));
    ASSERT_TRUE(first->Open());
    first->LockDevice();
    const uint32_t opens = FakeUsb::GetStats(m_ids[0]).opens;
    EXPECT_EQ(m_list->OpenUsbDevice(0), first);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).opens, opens);
    first->UnlockDevice();
    EXPECT_FALSE(m_list->OpenUsbDevice(2));  // no third logger
    EXPECT_FALSE(m_list->OpenPlimselDevice(0)->Open());
}

TEST_F(DeviceListTest, OpenByUidFindsTheDeviceAndMakesOnlyHandlersOfItsKind) {
    Bus("logger uid=00000001:00000001\nlogger uid=00000002:00000002\n"
        "plimsel uid=00000003:00000003");
    uint16_t index = 9;
    auto second = Usb(m_list->OpenUsbDeviceByUid(2, 2, &index));
    ASSERT_TRUE(second);
    EXPECT_EQ(index, 1);
    const size_t made = m_notifier.Count("AddDevice");
    const size_t gone = m_notifier.Count("RemoveDevice");
    // Unknown UID: one new data-logger handler after the last one is probed; its device is not
    // on the bus, so it is not kept, and a second search makes no more than the first.
    EXPECT_FALSE(m_list->OpenUsbDeviceByUid(9, 9));
    EXPECT_FALSE(m_list->OpenUsbDeviceByUid(9, 9));
    EXPECT_EQ(m_notifier.Count("AddDevice"), made + 2);
    EXPECT_EQ(m_notifier.Count("RemoveDevice"), gone + 2);
    EXPECT_FALSE(m_list->OpenUsbDevice(2));
    EXPECT_EQ(m_notifier.Count("RemoveDevice"), gone + 3);
    // A Plimsel search never answers a data logger's UID, nor makes data-logger handlers.
    EXPECT_FALSE(m_list->OpenPlimselDeviceByUid(1, 1));
    EXPECT_EQ(m_notifier.Count("AddDevice"), made + 4);
    auto plimsel = m_list->OpenPlimselDeviceByUid(3, 3, &index);
    ASSERT_TRUE(plimsel);
    EXPECT_EQ(plimsel->GetType(), 3);
    EXPECT_EQ(index, 0);
}

// A device that denies access is asked once: later scans, listings and opens use the answer.
TEST_F(DeviceListTest, DeniedDeviceIsNeverOpenedAgain) {
    Bus("logger open=access\nplimsel open=access");
    m_list->Rescan();
    m_list->ListDevices();
    for (int i = 0; i < 3; ++i) {
        auto logger = m_list->OpenUsbDevice(0);
        ASSERT_TRUE(logger);
        EXPECT_EQ(logger->GetAccessState(), DeviceHandler::kAccessDenied);
        auto plimsel = m_list->OpenPlimselDevice(0);
        ASSERT_TRUE(plimsel);
        EXPECT_EQ(plimsel->GetAccessState(), DeviceHandler::kAccessDenied);
    }
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).opens, 1u);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[1]).opens, 1u);
    EXPECT_EQ(m_notifier.Count("AddDevice"), 2u);
}

// A device plugged in after the last scan that refuses its first open is kept and handed to the
// session at once, so that the first request is worded as every later one.
TEST_F(DeviceListTest, DeviceThatRefusesItsFirstOpenIsReturnedEveryTime) {
    Bus("logger");
    FakeUsb::Plug("logger open=access");
    for (int i = 0; i < 2; ++i) {
        auto logger = m_list->OpenUsbDevice(1);
        ASSERT_TRUE(logger) << "request " << i;
        EXPECT_EQ(logger->GetAccessState(), DeviceHandler::kAccessDenied);
    }
}

TEST_F(DeviceListTest, RescanWhileADeviceIsOpenKeepsItAndFindsNewOnes) {
    Bus("logger uid=00000001:00000001");
    auto open = Usb(m_list->OpenUsbDevice(0));
    ASSERT_TRUE(open->Open());
    const uint32_t opens = FakeUsb::GetStats(m_ids[0]).opens;
    const int added = FakeUsb::Plug("logger uid=00000002:00000002");
    m_list->Rescan();
    const std::vector<DeviceRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].uidLow, 1u);
    EXPECT_EQ(records[1].uidLow, 2u);
    EXPECT_EQ(records[0].handler.lock(), open);
    EXPECT_TRUE(open->IsOpen());
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).opens, opens);
    EXPECT_EQ(FakeUsb::GetStats(added).opens, 1u);
    // The bus empties: the records of the last scan stay.
    FakeUsb::Unplug(m_ids[0]);
    FakeUsb::Unplug(added);
    m_list->Rescan();
    EXPECT_EQ(Records().size(), 2u);
}

// Server stop restarts the session: open devices are closed before the library ends, the list
// starts again with its two index-0 handlers, and the bus is scanned again.
TEST_F(DeviceListTest, ResetClosesOpenDevicesAndScansAgain) {
    Bus("logger uid=00000001:00000001");
    auto open = Usb(m_list->OpenUsbDevice(0));
    ASSERT_TRUE(open->Open());
    ASSERT_EQ(FakeUsb::OpenHandles(), 1u);
    EXPECT_TRUE(m_list->Reset());
    EXPECT_FALSE(open->IsOpen());
    EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
    const std::vector<DeviceRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].handler.lock(), open);
    EXPECT_TRUE(m_list->IsUsbInitialized());
    m_list->RemoveDevice(open);  // not listed any more: nothing changes
    EXPECT_EQ(m_list->OpenUsbDevice(0), records[0].handler.lock());
}

TEST_F(DeviceListTest, FacadeReportsTheSessionAndRescansTheBus) {
    m_ids = FakeUsb::SetBus("plimsel uid=00000005:00000006 version=0x000102");
    RecordingNotifier notifier;
    {
        auto core = CreateBase(&notifier);
        EXPECT_TRUE(core->IsUsbSessionStarted());
        std::vector<DeviceRecord> records;
        core->GetDevices(records);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_FALSE(records[0].dataLogger);
        EXPECT_EQ(records[0].deviceVersion, 0x000102u);
        FakeUsb::Plug("logger");
        core->RescanDevices();
        core->GetDevices(records);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(records[1].dataLogger);
        // The firmware job is for the data logger only.
        EXPECT_TRUE(core->FlashDevice(records[1].handler.lock(), "a.s19", "b.s19"));
        EXPECT_FALSE(core->FlashDevice(records[0].handler.lock(), "a.s19", "b.s19"));
    }
    EXPECT_EQ(notifier.Count("RemoveDevice"), notifier.Count("AddDevice"));
}

}  // namespace
