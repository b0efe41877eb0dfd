// The fake libusb's own promises, through the libusb calls themselves: bus descriptions, the data
// logger's stream, the Plimsel device's request cycle, and the misuse it reports.
#include <gtest/gtest.h>
#include <libusb.h>

#include <string>
#include <vector>

#include "sim/fakeusb/FakeUsb.h"

namespace {

struct DescriptionCase {
    const char* line;
    const char* error;
};

TEST(FakeUsbBus, BadDescriptionsAreNamedAndLeaveTheBusEmpty) {
    const DescriptionCase cases[] = {
        {"printer", "unknown device kind \"printer\""},
        {"logger uid=xyz", "bad setting \"uid=xyz\""},
        {"logger speed", "setting without a value: \"speed\""},
        {"plimsel fault=melt@0x9000", "bad setting \"fault=melt@0x9000\""},
        {"other open=sometimes", "bad setting \"open=sometimes\""},
    };
    for (const DescriptionCase& row : cases) {
        std::string error;
        EXPECT_TRUE(FakeUsb::SetBus(std::string("logger\n") + row.line, &error).empty());
        EXPECT_EQ(error, row.error);
    }
    ASSERT_EQ(libusb_init(nullptr), 0);
    libusb_device** list = nullptr;
    EXPECT_EQ(libusb_get_device_list(nullptr, &list), 0);
    libusb_free_device_list(list, 1);
    libusb_exit(nullptr);
}

// One device of the bus opened with its interface claimed; transfers run to their callback.
class FakeUsbDevice : public ::testing::Test {
protected:
    void SetUp() override { FakeUsb::ClearViolations(); }

    void TearDown() override {
        if (m_handle != nullptr) {
            libusb_release_interface(m_handle, 0);
            libusb_close(m_handle);
            libusb_exit(nullptr);
        }
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
    }

    void Open(const std::string& description) {
        ASSERT_EQ(FakeUsb::SetBus(description).size(), 1u);
        ASSERT_EQ(libusb_init(nullptr), 0);
        libusb_device** list = nullptr;
        ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
        ASSERT_EQ(libusb_open(list[0], &m_handle), 0);
        libusb_free_device_list(list, 1);
        ASSERT_EQ(libusb_claim_interface(m_handle, 0), 0);
    }

    static void LIBUSB_CALL Done(libusb_transfer* transfer) {
        *static_cast<int*>(transfer->user_data) = 1;
    }

    // One bulk transfer, submitted and waited for; its status and the bytes moved. A transfer
    // of the test's own (`kept`, a reader that stays as a server's pool does) is submitted again
    // and stays; else a new one is freed after it.
    libusb_transfer_status Transfer(uint8_t endpoint, std::vector<uint8_t>& bytes,
                                    bool cancel = false, libusb_transfer* kept = nullptr) {
        libusb_transfer* transfer = kept != nullptr ? kept : libusb_alloc_transfer(0);
        int done = 0;
        libusb_fill_bulk_transfer(transfer, m_handle, endpoint, bytes.data(),
                                  static_cast<int>(bytes.size()), Done, &done, 5000);
        EXPECT_EQ(libusb_submit_transfer(transfer), 0);
        if (cancel) {
            EXPECT_EQ(libusb_cancel_transfer(transfer), 0);
        }
        while (done == 0) {
            timeval tv = {1, 0};
            libusb_handle_events_timeout_completed(nullptr, &tv, &done);
        }
        const libusb_transfer_status status = transfer->status;
        bytes.resize(static_cast<size_t>(transfer->actual_length));
        if (kept == nullptr) {
            libusb_free_transfer(transfer);
        }
        return status;
    }

    libusb_device_handle* m_handle = nullptr;
};

uint16_t Word16(const std::vector<uint8_t>& bytes, size_t index) {
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

TEST_F(FakeUsbDevice, LoggerStreamsFramesWhoseCounterStartsAtOneAndAdvancesByTheStep) {
    Open("logger stream-step=32 stream-frames=2");
    libusb_transfer* reader = libusb_alloc_transfer(0);
    for (uint16_t frame = 0; frame < 2; ++frame) {
        std::vector<uint8_t> bytes(16);
        ASSERT_EQ(Transfer(0x81, bytes, false, reader), LIBUSB_TRANSFER_COMPLETED);
        ASSERT_EQ(bytes.size(), 16u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(Word16(bytes, i), 1 + frame * 32 + i);
        }
    }
    // The stream ended: a transfer waits until it is cancelled.
    std::vector<uint8_t> bytes(16);
    EXPECT_EQ(Transfer(0x81, bytes, true, reader), LIBUSB_TRANSFER_CANCELLED);
    EXPECT_TRUE(bytes.empty());
    libusb_free_transfer(reader);
}

// The stream goes on while the host keeps a transfer it read it with; once it has freed all of
// them (a server's buffer ended), its next read starts a new stream: counter 1 and a whole
// frame, also where the last stream ended inside one (every third transfer brings half).
TEST_F(FakeUsbDevice, LoggerStartsANewStreamFromOneOnceTheHostsReaderIsGone) {
    Open("logger stream-step=4 stream-split=3");
    libusb_transfer* first = libusb_alloc_transfer(0);
    libusb_transfer* second = libusb_alloc_transfer(0);
    std::vector<uint8_t> bytes(16);
    ASSERT_EQ(Transfer(0x81, bytes, false, first), LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(Word16(bytes, 0), 1);
    bytes.assign(16, 0);
    ASSERT_EQ(Transfer(0x81, bytes, false, second), LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(Word16(bytes, 0), 5);
    libusb_free_transfer(first);
    bytes.assign(16, 0);
    ASSERT_EQ(Transfer(0x81, bytes, false, second), LIBUSB_TRANSFER_COMPLETED);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(Word16(bytes, 0), 9);
    libusb_free_transfer(second);
    bytes.assign(16, 0);
    ASSERT_EQ(Transfer(0x81, bytes), LIBUSB_TRANSFER_COMPLETED);
    ASSERT_EQ(bytes.size(), 16u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Word16(bytes, i), 1 + i);
    }
}

TEST_F(FakeUsbDevice, PlimselRequestDeliversTheFrameThenOneBlock) {
    Open("plimsel");
    std::vector<uint8_t> block(2048, 0);
    const uint8_t request[16] = {0x32, 0x90, 0x04, 0x00, 1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0};
    block[0] = sizeof request;
    std::copy(request, request + sizeof request, block.begin() + 2);
    ASSERT_EQ(Transfer(0x01, block), LIBUSB_TRANSFER_COMPLETED);
    std::vector<uint8_t> frame(12);
    ASSERT_EQ(Transfer(0x81, frame), LIBUSB_TRANSFER_COMPLETED);
    ASSERT_EQ(frame.size(), 12u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Word16(frame, i), i);
    }
    std::vector<uint8_t> tail(2048, 0xAA);
    ASSERT_EQ(Transfer(0x81, tail), LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(tail, std::vector<uint8_t>(2048, 0));
    std::vector<uint8_t> unknown(4);
    EXPECT_EQ(Transfer(0x83, unknown), LIBUSB_TRANSFER_STALL);
}

TEST_F(FakeUsbDevice, MisuseIsReported) {
    Open("logger");
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    std::vector<uint8_t> bytes(16);
    libusb_fill_bulk_transfer(transfer, m_handle, 0x82, bytes.data(), 16, nullptr, nullptr, 0);
    ASSERT_EQ(libusb_submit_transfer(transfer), 0);
    EXPECT_EQ(libusb_submit_transfer(transfer), LIBUSB_ERROR_BUSY);
    libusb_free_transfer(transfer);
    libusb_close(m_handle);
    m_handle = nullptr;
    libusb_exit(nullptr);
    EXPECT_EQ(FakeUsb::Violations(),
              std::vector<std::string>{"libusb_free_transfer of a transfer in flight"});
    FakeUsb::ClearViolations();
    ASSERT_EQ(libusb_init(nullptr), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
    ASSERT_EQ(libusb_open(list[0], &m_handle), 0);
    libusb_free_device_list(list, 1);
    libusb_exit(nullptr);
    EXPECT_EQ(
        FakeUsb::Violations(),
        std::vector<std::string>{"libusb_exit with 1 handles open and 0 transfers in flight"});
    FakeUsb::ClearViolations();
    libusb_close(m_handle);
    m_handle = nullptr;
}

}  // namespace
