#pragma once
// A test of one device on the fake USB bus, opened through its own device list: every test ends
// with the device stopped and closed, no transfer alive or in flight, no handle left open and no
// misuse of the USB interface. Header-only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "acquisition/DeviceList.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/RecordingNotifier.h"

template <typename Device>
class FakeUsbDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { FakeUsb::ClearViolations(); }

    void TearDown() override {
        if (m_device) {
            m_device->StopAll();
            m_device->Close();
        }
        m_device.reset();
        m_list.reset();
        FakeUsb::SetBus("");
        EXPECT_EQ(FakeUsb::LiveTransfers(), 0u);
        EXPECT_EQ(FakeUsb::TransfersInFlight(), 0u);
        EXPECT_EQ(FakeUsb::OpenHandles(), 0u);
        EXPECT_TRUE(FakeUsb::Violations().empty());
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::vector<int> m_ids;
    std::unique_ptr<DeviceList> m_list;
    std::shared_ptr<Device> m_device;
};
