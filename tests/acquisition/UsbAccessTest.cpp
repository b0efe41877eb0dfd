// The USB access layer on the fake bus: opening by identity, chunked reads, writes to a device
// that goes away, and that every transfer is freed only after its callback.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/UsbAccess.h"
#include "sim/fakeusb/FakeUsb.h"

namespace {

// One logger on the bus, opened.
class UsbAccessTest : public ::testing::Test {
protected:
    // The faults sit on codes 0x9050, 0x9051 and 0x9053 only, so a frame with another code, such
    // as 0x9010 from Frame, is echoed back normally. Violations are cleared first so that the
    // empty-violations check in TearDown covers only this test.
    void SetUp() override {
        FakeUsb::ClearViolations();
        m_ids = FakeUsb::SetBus(
            "logger uid=00000001:00000002 fault=unplug@0x9050 fault=lost@0x9053 "
            "fault=silent@0x9051");
        // Later tests index m_ids[0], so the fixture stops here unless the bus description gave
        // exactly one device.
        ASSERT_EQ(m_ids.size(), 1u);
        ASSERT_TRUE(UsbInit());
        int error = 0;
        // On failure UsbOpen leaves the library code in error, and the assertion message prints
        // it.
        m_access = UsbOpen(&m_identity, error);
        ASSERT_TRUE(m_access) << error;
    }

    void TearDown() override {
        // The leak counters are read only after the handle is closed, the library is exited and
        // the bus is emptied. A nonzero count is therefore something these steps did not release.
        UsbClose(std::move(m_access));
        UsbExit();
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_EQ(FakeUsb::OutstandingLists(), 0u);
        EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
    }

    // A frame of `bytes` bytes with code 0x9010 whose words count up (the logger echoes it).
    static std::vector<uint8_t> Frame(size_t bytes) {
        std::vector<uint8_t> frame(bytes);
        for (size_t i = 0; i < bytes; ++i) {
            // The i / 251 term keeps the bytes from repeating every 256 positions. For example,
            // byte 1 is 7 and byte 251 is 222 (1758 mod 256). A chunk that is shifted or repeated
            // then shows up in the comparison.
            frame[i] = static_cast<uint8_t>(i * 7 + i / 251);
        }
        // The first four bytes are overwritten with a header whose first two bytes carry code
        // 0x9010, low byte first.
        frame[0] = 0x10;
        frame[1] = 0x90;
        frame[2] = 0xFF;
        frame[3] = 0x00;
        return frame;
    }

    // UsbOpen matches this identity. Its index is left as given here; a later test sets index 1
    // and the open fails.
    UsbDeviceInfo m_identity = UsbDeviceInfo::DataLogger();
    std::vector<int> m_ids;
    std::unique_ptr<UsbAccess> m_access;
};

struct ChunkCase {
    const char* name;
    size_t bytes;
    uint32_t transfers;  // read transfers submitted
    uint32_t inFlight;   // the most in flight at once
};

// Gives gtest the row's name for failure messages instead of a dump of its bytes.
void PrintTo(const ChunkCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbChunkTest : public UsbAccessTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(UsbChunkTest, LongReplyArrivesWholeAndInOrder) {
    const ChunkCase& row = GetParam();
    std::vector<uint8_t> frame = Frame(row.bytes);
    // written is in and out: UsbBulkWrite reports through it how many bytes went out.
    uint32_t written = static_cast<uint32_t>(frame.size());
    ASSERT_EQ(UsbBulkWrite(m_access.get(), frame.data(), written, 0x02), 0);
    ASSERT_EQ(written, frame.size());
    // The buffer has 64 bytes of room past the requested length. Only the first row.bytes bytes
    // are compared with the frame.
    std::vector<uint8_t> reply(row.bytes + 64, 0xEE);
    size_t length = row.bytes;
    ASSERT_TRUE(UsbBulkRead(m_access.get(), reply.data(), length, 2));
    EXPECT_EQ(length, row.bytes);
    reply.resize(row.bytes);
    EXPECT_EQ(reply, frame);
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    EXPECT_EQ(stats.replyReads, row.transfers);
    EXPECT_EQ(stats.mostReadsInFlight, row.inFlight);
}

// These rows imply 32768-byte read chunks. 32768 bytes need one transfer. 32769 bytes need two,
// both in flight. 9 * 32768 + 100 bytes need ten transfers, but never more than eight are in
// flight at once.
INSTANTIATE_TEST_SUITE_P(Lengths, UsbChunkTest,
                         ::testing::Values(ChunkCase{"OneChunk", 32768, 1, 1},
                                           ChunkCase{"OneByteMore", 32769, 2, 2},
                                           ChunkCase{"TenChunks", 9 * 32768 + 100, 10, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply shorter than the request counts as success: 128 bytes are asked for and length comes
// back as the 44 that were echoed.
TEST_F(UsbAccessTest, ShortReplyGivesTheBytesThatArrived) {
    std::vector<uint8_t> frame = Frame(44);
    uint32_t written = 44;
    ASSERT_EQ(UsbBulkWrite(m_access.get(), frame.data(), written, 0x02), 0);
    std::vector<uint8_t> reply(128);
    size_t length = reply.size();
    ASSERT_TRUE(UsbBulkRead(m_access.get(), reply.data(), length, 2));
    EXPECT_EQ(length, 44u);
}

TEST_F(UsbAccessTest, SilentDeviceTimesOutWithNoBytes) {
    // The expected read wait is configTimeout plus 2000 ms: 1 here gives 2001.
    m_access->configTimeout = 1;  // the read waits 2001 ms
    // Code 0x9051, low byte first, is the logger's silent fault.
    std::vector<uint8_t> frame = {0x51, 0x90, 0x01, 0x00};
    uint32_t written = 4;
    ASSERT_EQ(UsbBulkWrite(m_access.get(), frame.data(), written, 0x02), 0);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).lastOutTimeout, 1u);
    std::vector<uint8_t> reply(128);
    size_t length = reply.size();
    // A timeout with no bytes still returns true, with length 0, and does not mark the device as
    // gone.
    EXPECT_TRUE(UsbBulkRead(m_access.get(), reply.data(), length, 2));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(FakeUsb::GetStats(m_ids[0]).lastInTimeout, 2001u);
    EXPECT_FALSE(m_access->deviceGone);
}

struct GoneCase {
    const char* name;
    uint16_t code;
    bool notFoundLine;  // "libusb error not found" printed
};

void PrintTo(const GoneCase& row, std::ostream* os) {
    *os << row.name;
}

class UsbGoneTest : public UsbAccessTest, public ::testing::WithParamInterface<GoneCase> {};

// Unplugged while the command was written: the transfer ends "no device" (as on Linux), or the
// event handling answers "not found" and the write is cancelled; both are the lost-device result,
// and a later write fails the same way at once.
TEST_P(UsbGoneTest, WriteToADeviceThatLeavesIsTheLostDeviceResult) {
    const GoneCase& row = GetParam();
    // Only the low byte comes from the row, so 0x50 and 0x53 become the unplug and lost faults on
    // 0x9050 and 0x9053.
    std::vector<uint8_t> frame = {static_cast<uint8_t>(row.code), 0x90, 0x01, 0x00};
    uint32_t written = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(UsbBulkWrite(m_access.get(), frame.data(), written, 0x02), kUsbDeviceGone);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, row.notFoundLine ? "libusb error not found\n" : "");
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(m_access->deviceGone);
    // The failed write set written to 0. It is reset so the second call asks for 4 bytes again and
    // fails at once on the device-gone flag.
    written = 4;
    EXPECT_EQ(UsbBulkWrite(m_access.get(), frame.data(), written, 0x02), kUsbDeviceGone);
    std::vector<uint8_t> reply(128);
    size_t length = reply.size();
    // The result is ignored; a read on a lost device must only report 0 bytes.
    UsbBulkRead(m_access.get(), reply.data(), length, 2);
    EXPECT_EQ(length, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, UsbGoneTest,
                         ::testing::Values(GoneCase{"NoDeviceStatus", 0x50, false},
                                           GoneCase{"EventsReportNotFound", 0x53, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bus holds only one logger, so index 1 fails with LIBUSB_ERROR_NO_DEVICE. A close of nullptr
// and a speed query on nullptr both return without touching a device.
TEST_F(UsbAccessTest, OpenFindsOnlyListedIndexesAndCloseOfNothingIsFine) {
    UsbDeviceInfo second = UsbDeviceInfo::DataLogger();
    second.index = 1;
    int error = 0;
    EXPECT_FALSE(UsbOpen(&second, error));
    EXPECT_EQ(error, LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(UsbClose(nullptr));
    uint8_t speed = 0;
    EXPECT_TRUE(UsbGetSpeed(m_access.get(), speed));
    EXPECT_EQ(speed, LIBUSB_SPEED_SUPER);
    EXPECT_FALSE(UsbGetSpeed(nullptr, speed));
    const FakeUsb::DeviceStats stats = FakeUsb::GetStats(m_ids[0]);
    // The fixture's open claimed one interface and reset the device once.
    EXPECT_EQ(stats.claimedInterfaces, 1u);
    EXPECT_EQ(stats.resets, 1u);
}

TEST_F(UsbAccessTest, ListingGivesSpeedIdsAndSerialIndex) {
    // The plugged device is listed after the logger, in bus order. The logger reports speed 4
    // (libusb's SuperSpeed) and serial index 3.
    FakeUsb::Plug("other vid=0x1d6b pid=0x0003 speed=4 serial=1");
    std::vector<UsbListedDevice> devices;
    ASSERT_TRUE(UsbListDevices(devices));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].vendorId, 0x04B4);
    EXPECT_EQ(devices[0].productId, 0x00F1);
    EXPECT_EQ(devices[0].speed, 4);
    EXPECT_EQ(devices[0].serialIndex, 3);
    EXPECT_EQ(devices[1].vendorId, 0x1d6b);
    EXPECT_EQ(devices[1].serialIndex, 1);
}

}  // namespace
