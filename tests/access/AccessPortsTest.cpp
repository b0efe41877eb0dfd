// Port numbers an access object takes for one port: which series each entry comes from, which
// address it carries, and that ReleasePorts gives back every number it took (and only those).
#include "access/Access.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "access/PortManager.h"
#include "core/Observer.h"
#include "support/QuietNotifier.h"

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// An access object with no port kinds of its own: only the allocation is looked at.
class PlainAccess : public Access {
public:
    using Access::Access;
    // Each override returns false without touching its outputs; these tests look only at how ports
    // are allocated and released.
    bool GetVideoInfo(uint32_t, uint32_t&, uint32_t&, uint32_t&, uint32_t&, uint32_t&, uint32_t&,
                      char*, uint32_t) override {
        return false;
    }
    bool StartExtension(const SocketAddress&, const SocketAddress&, bool, bool, uint32_t,
                        SocketAddressList&, SocketAddressList&, uint32_t&, uint32_t&) override {
        return false;
    }
};

// Flattens an address list into (host, port) pairs in list order, so a whole list compares with a
// case's expected entries in one EXPECT_EQ; an empty list gives empty entries.
Entries ToEntries(const SocketAddressList& list) {
    Entries entries;
    for (const auto& address : list) {
        entries.emplace_back(address.host, address.port);
    }
    return entries;
}

class AccessPorts : public ::testing::Test {
protected:
    // Every test starts the data series at 6000; the video series keeps the port manager's own
    // start, which Held and the expected entries take to be 7000.
    void SetUp() override { m_registry.GetPortManager().SetDataPortStart(6000); }

    PortManager& Ports() { return m_registry.GetPortManager(); }

    // How many numbers of each series are held: the lowest free one tells (steps of 10).
    std::pair<int, int> Held() {
        // Each allocation is taken as the lowest free number, so its distance from the series
        // start over 10 counts what is held below it: data 6020 means 2 held. A series with none
        // free answers kNoPort, counted as 10, the whole series. Both probe numbers are freed
        // straight away, so asking leaves the counts as they were.
        const uint32_t data = Ports().AllocDataPort(0);
        const uint32_t video = Ports().AllocVideoPort();
        Ports().FreeDataPort(data);
        Ports().FreeVideoPort(video);
        return {data == PortManager::kNoPort ? 10 : static_cast<int>(data - 6000) / 10,
                video == PortManager::kNoPort ? 10 : static_cast<int>(video - 7000) / 10};
    }

    QuietNotifier m_notifier;
    Observer m_registry{&m_notifier};
};

// One allocation: the two-list form when `two` is set, else the one-list form.
struct AllocCase {
    const char* name;
    const char* bind;
    bool two;
    // Passed as they stand to AllocPorts (internal, extra, second, extraVideo); the one-list form
    // uses only internal and extra.
    bool internal, extra, second, extraVideo;
    // Expected entries of each list in order; list2 stays empty in the one-list form.
    Entries list1;
    Entries list2;
    int dataHeld;   // data-series numbers reserved by the allocation
    int videoHeld;  // video-series numbers reserved by the allocation
};

// gtest prints a failing parameter through this: just the case's name, not its lists.
void PrintTo(const AllocCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs ListsAndReservedNumbers once per AllocCase below, each on a fresh fixture and so a fresh
// registry with nothing held.
class AccessAllocTable : public AccessPorts, public ::testing::WithParamInterface<AllocCase> {};

TEST_P(AccessAllocTable, ListsAndReservedNumbers) {
    const AllocCase& c = GetParam();
    // The bind address is set before the access object exists; entries carry it, or loopback for
    // internal ones on a non-loopback address.
    Ports().SetAddress(c.bind);
    {
        PlainAccess access(&m_registry);
        SocketAddressList list1;
        SocketAddressList list2;
        const bool ok =
            c.two ? access.AllocPorts(c.internal, c.extra, c.second, list1, list2, c.extraVideo)
                  : access.AllocPortList(c.internal, c.extra, list1);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ToEntries(list1), c.list1);
        EXPECT_EQ(ToEntries(list2), c.list2);
        // Only the series members are reserved; the + 1 endpoints are not.
        EXPECT_EQ(Held(), std::make_pair(c.dataHeld, c.videoHeld));
        // Release must give back exactly what was reserved, so both series are found empty again.
        access.ReleasePorts();
        EXPECT_EQ(Held(), std::make_pair(0, 0));
    }
}

const char* const kLan = "10.1.2.3";
const char* const kLoop = "127.0.0.1";

// Example, PortsInternalWithLog: list1 holds 7000 and 7011, list2 7010 and 7020; the held video
// members are 7000, 7010 and 7020, so 3, while 7011 is the + 1 endpoint of 7010 and is not
// counted. The lambda names each instance by its name field, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Ports, AccessAllocTable,
    ::testing::Values(
        AllocCase{"ListPlain", kLan, false, false, false, false, false, {{kLan, 6000}}, {}, 1, 0},
        AllocCase{"ListPlainWithLog",
                  kLan,
                  false,
                  false,
                  true,
                  false,
                  false,
                  {{kLan, 6000}, {kLoop, 7000}},
                  {},
                  1,
                  1},
        AllocCase{"ListInternalOnALanAddress",
                  kLan,
                  false,
                  true,
                  false,
                  false,
                  false,
                  {{kLoop, 7000}},
                  {},
                  0,
                  1},
        // A loopback bind address is kept as it is.
        AllocCase{"ListInternalOnALoopbackAddress",
                  "127.0.0.5",
                  false,
                  true,
                  false,
                  false,
                  false,
                  {{"127.0.0.5", 7000}},
                  {},
                  0,
                  1},
        AllocCase{"ListInternalWithLog",
                  kLan,
                  false,
                  true,
                  true,
                  false,
                  false,
                  {{kLoop, 7000}, {kLoop, 7001}},
                  {},
                  0,
                  1},
        AllocCase{"PortsPlain",
                  kLan,
                  true,
                  false,
                  false,
                  false,
                  false,
                  {{kLan, 6000}},
                  {{kLan, 6001}},
                  1,
                  0},
        AllocCase{"PortsPlainWithLog",
                  kLan,
                  true,
                  false,
                  true,
                  false,
                  false,
                  {{kLan, 6000}, {kLoop, 7000}},
                  {{kLan, 6001}, {kLoop, 7001}},
                  1,
                  1},
        AllocCase{"PortsPlainWithLogVideo",
                  kLan,
                  true,
                  false,
                  false,
                  false,
                  true,
                  {{kLan, 6000}},
                  {{kLan, 6001}, {kLoop, 7000}},
                  1,
                  1},
        AllocCase{"PortsInternal",
                  kLan,
                  true,
                  true,
                  false,
                  false,
                  false,
                  {{kLoop, 7000}},
                  {{kLoop, 7010}},
                  0,
                  2},
        AllocCase{"PortsInternalCamerasToTheClient",
                  kLan,
                  true,
                  true,
                  false,
                  true,
                  false,
                  {{kLoop, 7000}},
                  {{kLan, 6000}},
                  1,
                  1},
        AllocCase{"PortsInternalWithLog",
                  kLan,
                  true,
                  true,
                  true,
                  false,
                  false,
                  {{kLoop, 7000}, {kLoop, 7011}},
                  {{kLoop, 7010}, {kLoop, 7020}},
                  0,
                  3},
        AllocCase{"PortsInternalCamerasToTheClientWithLog",
                  kLan,
                  true,
                  true,
                  true,
                  true,
                  false,
                  {{kLoop, 7000}, {kLoop, 7001}},
                  {{kLan, 6000}, {kLoop, 7010}},
                  1,
                  2},
        AllocCase{"PortsInternalWithLogVideo",
                  kLan,
                  true,
                  true,
                  false,
                  false,
                  true,
                  {{kLoop, 7000}},
                  {{kLoop, 7010}, {kLoop, 7020}},
                  0,
                  3}),
    [](const ::testing::TestParamInfo<AllocCase>& info) { return info.param.name; });

TEST_F(AccessPorts, ExhaustedSeriesFailsAndReleaseReturnsWhatWasTaken) {
    Ports().SetAddress(kLoop);
    // Another source holds the whole video series.
    std::vector<uint32_t> taken;
    // Ten numbers, the whole video series as Held counts it, leaving none for the access object.
    for (int i = 0; i < 10; ++i) {
        taken.push_back(Ports().AllocVideoPort());
    }
    PlainAccess access(&m_registry);
    SocketAddressList list1;
    SocketAddressList list2;
    // The data port is taken before the video series is found exhausted.
    EXPECT_FALSE(access.AllocPorts(false, true, false, list1, list2, false));
    // The data number taken before the failure stays held until ReleasePorts gives it back.
    EXPECT_EQ(Held().first, 1);
    access.ReleasePorts();
    EXPECT_EQ(Held().first, 0);
    // The other source's video numbers are freed before the data series is filled.
    for (uint32_t port : taken) {
        Ports().FreeVideoPort(port);
    }
    // And the data series the same way round.
    for (int i = 0; i < 10; ++i) {
        // The vector is reused, now holding the ten data numbers.
        taken[static_cast<size_t>(i)] = Ports().AllocDataPort(0);
    }
    SocketAddressList list;
    // With no data number free the one-list form fails and leaves its list empty.
    EXPECT_FALSE(access.AllocPortList(false, false, list));
    EXPECT_TRUE(list.empty());
    for (uint32_t port : taken) {
        Ports().FreeDataPort(port);
    }
    // Nothing taken by the access object or by the other source is left held in either series.
    EXPECT_EQ(Held(), std::make_pair(0, 0));
}

}  // namespace
