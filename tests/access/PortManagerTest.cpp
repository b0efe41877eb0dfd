/*
 * Checks the port allocator's two series: data ports start at 6000 unless moved and step by 10,
 * with at most ten handed out at once; video ports form their own series from 7000, and the start
 * of either can be moved. A freed port is handed out again before any higher one. A set address is
 * kept until it is set to the empty string.
 */
#include "access/PortManager.h"

#include <gtest/gtest.h>

TEST(PortManager, DataPortsStepByTenAndReuseTheLowestFree) {
    PortManager ports;
    ports.SetDataPortStart(6000);
    EXPECT_EQ(ports.AllocDataPort(0), 6000u);
    EXPECT_EQ(ports.AllocDataPort(0), 6010u);
    ports.FreeDataPort(6000);
    EXPECT_EQ(ports.AllocDataPort(0), 6000u);
}

TEST(PortManager, EleventhDataPortFails) {
    PortManager ports;
    for (uint32_t i = 0; i < 10; ++i) {
        // The ten allowed ports are 6000 to 6090, so after this loop the series is full.
        EXPECT_EQ(ports.AllocDataPort(0), 6000u + 10u * i);
    }
    EXPECT_EQ(ports.AllocDataPort(0), PortManager::kNoPort);
    ports.FreeDataPort(6001);  // not in the series: ignored
    EXPECT_EQ(ports.AllocDataPort(0), PortManager::kNoPort);
}

TEST(PortManager, SeriesFollowsTheFirstDataPort) {
    PortManager ports;
    ports.SetDataPortStart(6005);
    EXPECT_EQ(ports.AllocDataPort(0), 6005u);
    EXPECT_EQ(ports.AllocDataPort(0), 6015u);
}

TEST(PortManager, VideoPortsAreTheirOwnSeries) {
    PortManager ports;
    // Taking a data port does not move the video series, which still begins at 7000.
    EXPECT_EQ(ports.AllocDataPort(0), 6000u);
    EXPECT_EQ(ports.AllocVideoPort(), 7000u);
    EXPECT_EQ(ports.AllocVideoPort(), 7010u);
    ports.FreeVideoPort(7000);
    EXPECT_EQ(ports.AllocVideoPort(), 7000u);
    // Test hosts running side by side move the series.
    PortManager moved;
    moved.SetVideoPortStart(7100);
    EXPECT_EQ(moved.AllocVideoPort(), 7100u);
    EXPECT_EQ(moved.AllocVideoPort(), 7110u);
}

TEST(PortManager, AddressIsKeptUntilCleared) {
    PortManager ports;
    EXPECT_EQ(ports.GetAddress(), "");
    ports.SetAddress("127.0.0.1");
    EXPECT_EQ(ports.GetAddress(), "127.0.0.1");
    ports.SetAddress("");
    EXPECT_EQ(ports.GetAddress(), "");
}
