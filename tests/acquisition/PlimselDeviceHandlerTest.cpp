// The Plimsel device's handler on the fake bus: every command in a 2048-byte block, replies taken
// only as whole frames of exactly the bytes received, its version and UID commands, the direct
// command channel, and the order of the command gate and the block mutex.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/DeviceList.h"
#include "acquisition/PlimselDeviceHandler.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/FakeUsbDeviceTest.h"
#include "support/WireBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PlimselDeviceHandlerTest : public FakeUsbDeviceTest<PlimselDeviceHandler> {
protected:
    // A Plimsel device on the bus, opened through its handler.
    void Open(const std::string& settings = "") {
        m_ids = FakeUsb::SetBus("plimsel uid=00C0FFEE:00000042 version=0x010203 " + settings);
        m_list = std::make_unique<DeviceList>(&m_registry);
        m_device = std::dynamic_pointer_cast<PlimselDeviceHandler>(
            m_list->GetPlimselDeviceHandler(UsbDeviceInfo::Plimsel()).lock());
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_device->Open());
    }

    int Write(const Bytes& bytes, bool lock = true) {
        return m_device->Write(static_cast<uint32_t>(bytes.size()), bytes.data(), lock);
    }

    bool Read(Bytes& reply, size_t request, bool lock = true) {
        reply.assign(request, 0);
        size_t length = request;
        const bool ok = m_device->Read(length, reply.data(), lock);
        reply.resize(ok ? length : 0);
        return ok;
    }

    FakeUsb::DeviceStats Stats() { return FakeUsb::GetStats(m_ids[0]); }
};

struct WriteCase {
    const char* name;
    uint32_t bytes;
    int result;  // the payload length, or 0 when refused before anything is sent
};

void PrintTo(const WriteCase& row, std::ostream* os) {
    *os << row.name;
}

class PlimselWriteTest : public PlimselDeviceHandlerTest,
                         public ::testing::WithParamInterface<WriteCase> {};

TEST_P(PlimselWriteTest, OnePayloadPerBlockOfAtMost2044Bytes) {
    Open();
    const uint32_t writes = Stats().commandWrites;
    const Bytes payload(GetParam().bytes, 0x5A);
    EXPECT_EQ(Write(payload), GetParam().result);
    const FakeUsb::DeviceStats stats = Stats();
    if (GetParam().result == 0) {
        EXPECT_EQ(stats.commandWrites, writes);
    } else {
        EXPECT_EQ(stats.commandWrites, writes + 1);
        EXPECT_EQ(stats.lastData, payload);  // the length field (FC 07 for 2044) was read back
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlimselWriteTest,
                         ::testing::Values(WriteCase{"Largest", 2044, 2044},
                                           WriteCase{"Word", 4, 4},
                                           WriteCase{"PastTheLimit", 2046, 0},
                                           WriteCase{"NotWholeWords", 6, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlimselDeviceHandlerTest, OpenReadsUidAndVersion) {
    Open();
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_TRUE(m_device->GetUid(high, low));
    EXPECT_EQ(high, 0x00C0FFEEu);
    EXPECT_EQ(low, 0x42u);
    EXPECT_EQ(m_device->GetVersion(), 0x010203u);
    EXPECT_EQ(m_device->GetType(), 3);
}

struct ReplyCase {
    const char* name;
    const char* settings;
    size_t request;
    bool ok;
};

void PrintTo(const ReplyCase& row, std::ostream* os) {
    *os << row.name;
}

class PlimselReplyTest : public PlimselDeviceHandlerTest,
                         public ::testing::WithParamInterface<ReplyCase> {};

// A reply must be one frame of exactly the bytes received and no longer than asked for.
TEST_P(PlimselReplyTest, OnlyAWholeFrameIsHandedOut) {
    const ReplyCase& row = GetParam();
    Open(row.settings);
    const Bytes frame = WireBytes::CommandFrame(0x9010, {0x11111111, 0x22222222});
    ASSERT_EQ(Write(frame), 12);
    Bytes reply;
    EXPECT_EQ(Read(reply, row.request), row.ok);
    if (row.ok) {
        EXPECT_EQ(reply, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PlimselReplyTest,
    ::testing::Values(ReplyCase{"Exact", "", 128, true}, ReplyCase{"LongerThanAsked", "", 8, false},
                      ReplyCase{"AskedPastTheBlock", "", 2049, false},
                      ReplyCase{"CutShort", "fault=short:6@0x9010", 128, false},
                      ReplyCase{"HeaderOnlyPart", "fault=short:2@0x9010", 128, false},
                      ReplyCase{"Empty", "fault=empty@0x9010", 128, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlimselDeviceHandlerTest, ShortIdentityRepliesLeaveUidAndVersionUnread) {
    m_ids = FakeUsb::SetBus(
        "plimsel uid=00C0FFEE:00000042 version=0x010203 fault=short:12@0x9030 "
        "fault=short:4@0x900E");
    m_list = std::make_unique<DeviceList>(&m_registry);
    m_device = std::dynamic_pointer_cast<PlimselDeviceHandler>(
        m_list->GetPlimselDeviceHandler(UsbDeviceInfo::Plimsel()).lock());
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_FALSE(m_device->GetUid(high, low));
    EXPECT_EQ(m_notifier.Texts("AddLogError"), std::vector<std::string>{"UID couldn't be read."});
    m_device->ReadVersion();  // a 4-byte reply (cut from 8) gives no version
    EXPECT_EQ(m_device->GetVersion(), 0u);
}

TEST_F(PlimselDeviceHandlerTest, SendDataWritesTwoBlocksAndReturnsTheReplyFrame) {
    Open();
    const Bytes inner = WireBytes::CommandFrame(0x9041, {7});
    const Bytes data = {'D', 'A', 'T', 'A', 'd', 'a', 't', 'a'};
    const std::string reply = m_device->SendData(WireBytes::Str(inner), WireBytes::Str(data));
    Bytes expected = WireBytes::CommandFrame(0x9041, {7});
    expected.insert(expected.end(), data.begin(), data.end());
    expected[2] = 4;
    EXPECT_EQ(reply, WireBytes::Str(expected));
    EXPECT_EQ(Stats().lastData, data);
    EXPECT_EQ(m_device->SendData(WireBytes::Str(inner), "odd"),
              "");  // not whole words: nothing sent
}

// While the acquisition holds the device, a client transfer with the lock flag waits at the
// gate without holding the block; the holder's own block writes go on meanwhile.
TEST_F(PlimselDeviceHandlerTest, HoldersBlocksNeverWaitBehindALockedCaller) {
    Open();
    m_device->LockDevice();
    const Bytes waiting = WireBytes::CommandFrame(0x9011, {});
    auto client = std::async(std::launch::async, [&] { return Write(waiting, true); });
    for (uint32_t i = 0; i < 20; ++i) {
        auto own = std::async(std::launch::async,
                              [&] { return Write(WireBytes::CommandFrame(0x9012, {i}), false); });
        ASSERT_EQ(own.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(own.get(), 8);
        Bytes reply;
        EXPECT_TRUE(Read(reply, 128, false));
    }
    EXPECT_EQ(client.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    m_device->UnlockDevice();
    ASSERT_EQ(client.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the locked caller's transfer after the unlock";
    EXPECT_EQ(client.get(), 4);
}

}  // namespace
