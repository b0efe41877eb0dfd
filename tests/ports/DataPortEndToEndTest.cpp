// Raw data ports as a client walks them: the real server (korvante-testhost) and the network
// board simulator over 127.0.0.1. The client opens the board, sets the geometry, opens a port
// with 0x6130, connects to the port number of the reply and reads frames.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandCodes.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/SharedConstants.h"
#include "support/TestHost.h"

namespace {

using TestHost::Bytes;
using TestHost::ParsePortReply;
using TestHost::PortReply;
using TestHost::WordAt;
using TestHost::Words;
using WireBytes::Word;

// The activity a buffer reports when its run is over and it waits for the next one.
constexpr uint32_t kIdleActivity = 0xFFFFFFFFu;

Bytes IntConfig(const std::string& name, uint32_t value) {
    return WireBytes::ConfigPayload(ConfigWireType::kInt, name, Word(value));
}

struct Geometry {
    uint32_t n = 256;
    uint32_t nrChn = 4;
    uint32_t mult = 16;
};

class DataPortEndToEnd : public ::testing::Test {
protected:
    void TearDown() override {
        for (int socket : m_dataSockets) {
            ::close(socket);
        }
        m_client.Close();
        // A sanitizer finding or an unclean end shows as a non-zero exit status.
        if (m_started) {
            EXPECT_EQ(m_host.Stop(), 0) << m_host.Output();
        }
    }

    // Starts the board with the geometry, the server, and opens the board for the client.
    void Start(const Geometry& geometry, bool appendTimestamp, uint64_t boardFrames = 0) {
        m_geometry = geometry;
        BoardSim::Settings settings;
        settings.n = geometry.n;
        settings.nrChn = geometry.nrChn;
        settings.mult = geometry.mult;
        settings.frameCount = boardFrames;
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
        ASSERT_TRUE(m_host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries()));
        m_started = true;
        ASSERT_TRUE(m_client.Connect(m_host.GetListenPort()));
        OpenBoard(appendTimestamp);
    }

    void OpenBoard(bool appendTimestamp) {
        const Bytes open =
            TestHost::OpenBoardPayload(m_board->GetCommandPort(), m_board->GetDataPort());
        ASSERT_EQ(m_client.Command(ServerCommand::kOpenByType, open), TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig, IntConfig("N", m_geometry.n)),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(ServerCommand::kSetConfig, IntConfig("NrChn", m_geometry.nrChn)),
                  TestHost::OkReply());
        ASSERT_EQ(m_client.Command(PortCommand::kSetAppendTimestamp, Word(appendTimestamp ? 1 : 0)),
                  TestHost::OkReply());
    }

    PortReply OpenPort(uint32_t packets, bool keepAlive = false, uint32_t bufferSize = 64) {
        const Bytes payload = Words({0, bufferSize, m_geometry.mult, packets, keepAlive ? 1u : 0u});
        return ParsePortReply(m_client.Command(PortCommand::kOpenDataPort, payload));
    }

    int ConnectData(uint32_t port, const std::string& from = "127.0.0.1") {
        const int socket = TestHost::ConnectFrom(from, static_cast<int>(port));
        if (socket >= 0) {
            m_dataSockets.push_back(socket);
        }
        return socket;
    }

    void CloseData(int socket) {
        for (auto it = m_dataSockets.begin(); it != m_dataSockets.end(); ++it) {
            if (*it == socket) {
                m_dataSockets.erase(it);
                break;
            }
        }
        ::close(socket);
    }

    uint32_t FrameBytes() const { return m_geometry.n * m_geometry.nrChn * m_geometry.mult * 2; }

    // Reads `count` whole frames; fewer when the stream ends first.
    std::vector<Bytes> ReadFrames(int socket, size_t count) {
        std::vector<Bytes> frames;
        for (size_t i = 0; i < count; ++i) {
            Bytes frame(FrameBytes());
            if (!TestHost::ReadExact(socket, frame.data(), frame.size(), WaitBound::kServerMs)) {
                break;
            }
            frames.push_back(std::move(frame));
        }
        return frames;
    }

    // Waits for the server's report that the buffer's run is over and the buffer waits idle
    // (its activity "idle", as a port kept alive reports it): before it, the buffer still runs,
    // also when the client holds the run's last frame, and refuses a restart.
    ::testing::AssertionResult WaitUntilBufferIdle() {
        ::testing::AssertionResult added =
            m_host.WaitForOutput("AddBuffer\t", WaitBound::kServerMs);
        if (!added) {
            return added << " (waited for the buffer's report)";
        }
        const std::string output = m_host.Output();
        const size_t key = output.find("AddBuffer\t") + std::string("AddBuffer\t").size();
        const std::string idle = "SetBufferActivity\t" +
                                 output.substr(key, output.find('\t', key) - key) + "\t" +
                                 std::to_string(kIdleActivity) + "\n";
        ::testing::AssertionResult over = m_host.WaitForOutput(idle, WaitBound::kServerMs);
        return over ? over : over << " (waited for the buffer's run to be over)";
    }

    // Polls the data-port query until it answers finished (OK); false when it never does.
    bool WaitUntilPortFinished() {
        return m_client.WaitUntilFinished(PortCommand::kQueryDataPort, Word(0),
                                          WaitBound::kServerMs);
    }

    Bytes Expected(uint16_t counter) const {
        Bytes frame(FrameBytes());
        BoardSim::FillFrame(counter, frame.data(), frame.size());
        return frame;
    }

    static uint16_t Counter(const Bytes& frame) {
        return static_cast<uint16_t>(frame[0] | (frame[1] << 8));
    }

    TestHost::Host m_host;
    TestHost::Client m_client;
    std::unique_ptr<BoardSim> m_board;
    Geometry m_geometry;
    std::vector<int> m_dataSockets;
    bool m_started = false;
};

TEST_F(DataPortEndToEnd, MainRoad_HundredTimestampedFramesThenTheStreamEnds) {
    Start(Geometry{256, 4, 16}, true);
    const uint64_t before = TestHost::NowMs();
    const PortReply reply = OpenPort(100);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << m_host.Output();
    EXPECT_EQ(reply.port, static_cast<uint32_t>(m_host.GetDataPortStart()));
    EXPECT_EQ(reply.frameSize, 32768u);
    EXPECT_EQ(reply.mult, 16u);
    EXPECT_EQ(reply.videoCount, 0u);
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);

    const std::vector<Bytes> frames = ReadFrames(data, 101);
    const uint64_t after = TestHost::NowMs();
    ASSERT_EQ(frames.size(), 100u);
    uint64_t previous = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Bytes& frame = frames[i];
        ASSERT_EQ(frame.size(), 32768u);
        const uint16_t counter = static_cast<uint16_t>(1 + 16 * i);
        EXPECT_EQ(Counter(frame), counter) << "frame " << i;
        // Everything but the last 8 bytes is the board's frame.
        const Bytes expected = Expected(counter);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end() - 8, expected.begin())) << "frame " << i;
        uint64_t stamp = 0;
        for (int b = 7; b >= 0; --b) {
            stamp = (stamp << 8) | frame[frame.size() - 8 + static_cast<size_t>(b)];
        }
        EXPECT_GE(stamp, previous) << "frame " << i;
        EXPECT_GE(stamp + 1000, before) << "frame " << i;
        EXPECT_LE(stamp, after + 1000) << "frame " << i;
        previous = stamp;
    }
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    EXPECT_TRUE(WaitUntilPortFinished());
    EXPECT_TRUE(m_host.WaitForOutput("AddActivity\t"));
    EXPECT_TRUE(m_host.WaitForOutput("\tData-Port " + std::to_string(reply.port) + "\t5\t0\t0"));
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tOpen Data Port."));
    EXPECT_TRUE(m_host.WaitForOutput("RemoveBuffer\t"));
}

// Limit, keep-alive, limit 0 and small N, as one table.
struct StreamCase {
    const char* name;
    Geometry geometry;
    uint32_t packets;
    bool keepAlive;
    bool timestamp;
    size_t firstFrames;  // frames read before the port's end is looked at
    bool endsByItself;   // the stream ends after firstFrames
    uint32_t restart;    // a restart with this many packets follows (0: none)
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamTable : public DataPortEndToEnd, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTable, SendsWhatTheCaseSays) {
    const StreamCase& c = GetParam();
    Start(c.geometry, c.timestamp);
    const PortReply reply = OpenPort(c.packets, c.keepAlive);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << m_host.Output();
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);
    std::vector<Bytes> frames = ReadFrames(data, c.firstFrames);
    ASSERT_EQ(frames.size(), c.firstFrames);
    if (c.endsByItself) {
        EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
        EXPECT_TRUE(WaitUntilPortFinished());
    } else {
        // The port lives on: the query says so, and a restart refills it once the run is over.
        EXPECT_EQ(m_client.Command(PortCommand::kQueryDataPort, Word(0)), TestHost::ValueReply(1));
        if (c.restart != 0) {
            ASSERT_TRUE(WaitUntilBufferIdle()) << m_host.Output();
            EXPECT_EQ(m_client.Command(PortCommand::kRestartTransfers, Words({0, c.restart})),
                      TestHost::OkReply());
            std::vector<Bytes> more = ReadFrames(data, c.restart);
            ASSERT_EQ(more.size(), c.restart);
            frames.insert(frames.end(), more.begin(), more.end());
        }
        EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
        EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
        EXPECT_TRUE(WaitUntilPortFinished());
    }
    // Each data connection of the board starts its counter at 1; a restart continues it.
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint16_t counter = static_cast<uint16_t>(1 + c.geometry.mult * i);
        const Bytes expected = Expected(counter);
        const size_t compared =
            c.timestamp && c.geometry.n > 4 ? expected.size() - 8 : expected.size();
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + compared, frames[i].begin()))
            << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, StreamTable,
    ::testing::Values(
        StreamCase{"LimitEndsThePort", {64, 2, 4}, 5, false, true, 5, true, 0},
        StreamCase{"KeepAliveOutlivesTheLimit", {64, 2, 4}, 5, true, true, 5, false, 7},
        StreamCase{"LimitZeroIsUnlimited", {64, 2, 4}, 0, false, false, 400, false, 0},
        StreamCase{"SmallNSendsFramesUnchanged", {4, 2, 8}, 20, false, true, 20, true, 0}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(DataPortEndToEnd, ClientGoneAfterTenFrames_EndsThePortAndTheServerServesOn) {
    Start(Geometry{64, 2, 4}, false);
    PortReply reply = OpenPort(0);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << m_host.Output();
    int data = ConnectData(reply.port);
    ASSERT_EQ(ReadFrames(data, 10).size(), 10u);
    CloseData(data);
    EXPECT_TRUE(WaitUntilPortFinished());

    // Another client is served, and the first one gets a new port on the same number.
    TestHost::Client other;
    ASSERT_TRUE(other.Connect(m_host.GetListenPort()));
    const Bytes version = other.Command(ServerCommand::kGetVersion);
    ASSERT_GE(version.size(), 4u);
    EXPECT_EQ(version[0], 2);  // text
    const PortReply again = OpenPort(0);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.port, reply.port);
    data = ConnectData(again.port);
    EXPECT_EQ(ReadFrames(data, 10).size(), 10u);
}

TEST_F(DataPortEndToEnd, CloseWhileStreaming_EndsTheStreamAtOnce) {
    Start(Geometry{64, 2, 4}, false);
    const PortReply reply = OpenPort(0);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << m_host.Output();
    const int data = ConnectData(reply.port);
    ASSERT_EQ(ReadFrames(data, 20).size(), 20u);
    EXPECT_EQ(m_client.Command(PortCommand::kQueryDataPort, Word(0)), TestHost::ValueReply(1));
    EXPECT_EQ(m_client.Command(PortCommand::kCloseDataPort, Word(0)), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    EXPECT_TRUE(WaitUntilPortFinished());
    EXPECT_TRUE(m_host.WaitForOutput("AddLogHighlight\tClose Data Port."));
}

TEST_F(DataPortEndToEnd, DeviceClosedUnderARunningPort_EndsThePortCleanly) {
    Start(Geometry{64, 2, 4}, false);
    const PortReply reply = OpenPort(0);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << m_host.Output();
    const int data = ConnectData(reply.port);
    ASSERT_EQ(ReadFrames(data, 20).size(), 20u);
    EXPECT_EQ(m_client.Command(ServerCommand::kCloseDevice), TestHost::OkReply());
    EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs));
    EXPECT_TRUE(m_host.WaitForOutput("RemoveBuffer\t"));
    // The number went back with the port: the reopened board's port gets it again.
    OpenBoard(false);
    const PortReply again = OpenPort(0);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.port, reply.port);
    const int second = ConnectData(again.port);
    EXPECT_EQ(ReadFrames(second, 5).size(), 5u)
        << "board data connections " << m_board->GetDataConnections() << "\n"
        << m_host.Output();
}

TEST_F(DataPortEndToEnd, TwelvePortsInTurn_EveryOneGetsANumber) {
    Start(Geometry{64, 2, 4}, false);
    for (int i = 0; i < 12; ++i) {
        const PortReply reply = OpenPort(3);
        ASSERT_TRUE(reply.ok) << "port " << i;
        EXPECT_EQ(reply.port, static_cast<uint32_t>(m_host.GetDataPortStart())) << "port " << i;
        const int data = ConnectData(reply.port);
        ASSERT_EQ(ReadFrames(data, 3).size(), 3u) << "port " << i;
        EXPECT_TRUE(TestHost::WaitForClose(data, WaitBound::kServerMs)) << "port " << i;
        CloseData(data);
        ASSERT_TRUE(WaitUntilPortFinished()) << "port " << i;
    }
}

TEST_F(DataPortEndToEnd, PeerFromAnotherAddress_IsRefusedAndTheClientStillGetsItsFrames) {
    Start(Geometry{64, 2, 4}, false);
    const PortReply reply = OpenPort(0);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << m_host.Output();
    const int stranger = ConnectData(reply.port, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    EXPECT_TRUE(TestHost::WaitForClose(stranger, WaitBound::kServerMs));
    const int data = ConnectData(reply.port);
    ASSERT_GE(data, 0);
    EXPECT_EQ(ReadFrames(data, 10).size(), 10u);
}

}  // namespace
