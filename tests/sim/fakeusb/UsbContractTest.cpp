// The few behaviours of libusb-1.0 that can be seen on a machine without USB devices, checked
// against whichever library this program links: the real one or the fake. Both must pass.
#include <gtest/gtest.h>
#include <libusb.h>

#include <string>

namespace {

// Each test calls, through the default context (null), libusb functions that need no device, so
// they run the same against the real library or the fake. The first checks init and exit reference
// counting and the empty device list, the second the name table for error codes and transfer
// states, and the third the event lock, idle event handling and a bare transfer.
TEST(UsbContract, InitListsAnEmptyBusAndEnds) {
    ASSERT_EQ(libusb_init(nullptr), LIBUSB_SUCCESS) << KORVANTE_USB_FLAVOUR;
    ASSERT_EQ(libusb_init(nullptr), LIBUSB_SUCCESS);  // the default context is counted
    libusb_exit(nullptr);
    libusb_device** list = nullptr;
    // The call returns the device count, and the list is null-terminated, so an empty bus gives 0
    // and a first entry of null.
    ASSERT_EQ(libusb_get_device_list(nullptr, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    libusb_free_device_list(list, 1);
    // Balances the second init: the context stays alive between the two exits, because init was
    // called twice and exit once before listing.
    libusb_exit(nullptr);
}

// A code and the exact text libusb_error_name must return for it.
struct NameCase {
    int code;
    const char* name;
};

TEST(UsbContract, ErrorNamesOfErrorsAndTransferStates) {
    // Errors are negative and transfer states non-negative, so both share one table. Code 0 is
    // both success and completed, and -13 and 7 lie just outside the named ranges.
    const NameCase cases[] = {
        {0, "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED"},
        {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO"},
        {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM"},
        {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS"},
        {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE"},
        {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND"},
        {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY"},
        {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT"},
        {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW"},
        {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE"},
        {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED"},
        {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM"},
        {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED"},
        {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER"},
        {LIBUSB_TRANSFER_ERROR, "LIBUSB_TRANSFER_ERROR"},
        {LIBUSB_TRANSFER_TIMED_OUT, "LIBUSB_TRANSFER_TIMED_OUT"},
        {LIBUSB_TRANSFER_CANCELLED, "LIBUSB_TRANSFER_CANCELLED"},
        {LIBUSB_TRANSFER_STALL, "LIBUSB_TRANSFER_STALL"},
        {LIBUSB_TRANSFER_NO_DEVICE, "LIBUSB_TRANSFER_NO_DEVICE"},
        {LIBUSB_TRANSFER_OVERFLOW, "LIBUSB_TRANSFER_OVERFLOW"},
        {-13, "**UNKNOWN**"},
        {7, "**UNKNOWN**"},
    };
    for (const NameCase& row : cases) {
        // Wrapping in std::string makes the check compare text rather than pointers.
        EXPECT_EQ(std::string(libusb_error_name(row.code)), row.name) << row.code;
    }
}

TEST(UsbContract, EventLockAndIdleEventHandling) {
    ASSERT_EQ(libusb_init(nullptr), LIBUSB_SUCCESS);
    EXPECT_EQ(libusb_event_handler_active(nullptr), 0);
    // A return of 0 means the lock was taken. The lock is not recursive, so the second try below
    // returns 1 even from the same thread.
    ASSERT_EQ(libusb_try_lock_events(nullptr), 0);
    EXPECT_EQ(libusb_event_handler_active(nullptr), 1);
    EXPECT_EQ(libusb_event_handling_ok(nullptr), 1);
    EXPECT_EQ(libusb_try_lock_events(nullptr), 1);
    timeval brief = {0, 1000};
    EXPECT_EQ(libusb_handle_events_locked(nullptr, &brief), 0);
    libusb_unlock_events(nullptr);
    EXPECT_EQ(libusb_event_handler_active(nullptr), 0);

    timeval none = {0, 0};
    int completed = 0;
    // When completed is already set, the call returns at once without handling events.
    EXPECT_EQ(libusb_handle_events_timeout_completed(nullptr, &none, &completed), 0);
    completed = 1;
    EXPECT_EQ(libusb_handle_events_timeout_completed(nullptr, &none, &completed), 0);
    libusb_lock_event_waiters(nullptr);
    EXPECT_EQ(libusb_wait_for_event(nullptr, &brief), 1);  // nothing happened: timed out
    libusb_unlock_event_waiters(nullptr);

    libusb_transfer* transfer = libusb_alloc_transfer(0);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->num_iso_packets, 0);
    libusb_free_transfer(transfer);
    libusb_exit(nullptr);
}

}  // namespace
