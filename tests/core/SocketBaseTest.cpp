/*
 * Exercises SocketBase over loopback connections: how Receive keeps surplus bytes between calls,
 * how Stop ends a blocked accept, receive or send, how a data port sends one frame to every peer,
 * how sends fail once the peer is gone, and how bad construction shows only through IsValid.
 * Accepted and ConnectedDataPort build the connected states the tests start from. Each blocking
 * call runs on a std::async thread while the test thread drives the peer or calls Stop. Every wait
 * on such a thread is bounded by kGenerous.
 */
#include "core/SocketBase.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bound for every wait_for below; a call still blocked after 30 seconds makes the assertion fail
// instead of passing by chance.
constexpr auto kGenerous = std::chrono::seconds(30);
// Port 0 lets the system choose a free loopback port, so tests read the real one back through
// GetListeningPort.
const SocketAddress kAnyLocalPort{"127.0.0.1", 0};

// A client session's socket on the accepted end of a loopback connection.
struct Accepted {
    // No accept happens here: the server end of a ready-made pair is attached with an empty peer
    // address, made non-blocking and marked connected by hand, which is the state Receive is
    // tested in.
    Accepted() : socket(SocketKind::kAcceptedConnection) {
        const Loopback::Pair pair = Loopback::MakePair();
        peer = pair.client;
        socket.AttachConnection(pair.server, sockaddr_in{});
        SocketBase::SetNonBlocking(pair.server);
        socket.SetConnected(true);
    }
    // Tests that close the peer themselves set peer to -1 before this runs.
    ~Accepted() { Loopback::Close(peer); }

    SocketBase socket;
    int peer = -1;
};

// A data port with one accepted peer.
struct ConnectedDataPort {
    ConnectedDataPort() : port(SocketKind::kDataPortListener, kAnyLocalPort) {
        // WaitForClients blocks until a peer arrives, so it runs on its own thread while this
        // thread connects; ok is true only if the accept both finished within kGenerous and
        // reported success.
        auto accepted = std::async(std::launch::async, [this] { return port.WaitForClients(); });
        peer = Loopback::ConnectTo(port.GetListeningPort());
        ok = accepted.wait_for(kGenerous) == std::future_status::ready && accepted.get();
        // Marked connected by hand, since Send and IsConnected are tested from this state.
        port.SetConnected(true);
    }
    ~ConnectedDataPort() { Loopback::Close(peer); }

    SocketBase port;
    int peer = -1;
    bool ok = false;
};

}  // namespace

// Twenty bytes arrive in one write; an 8-byte Receive returns "abcdefgh" and keeps the other 12
// for the next call.
TEST(SocketBase, ReceiveKeepsSurplusBytesForTheNextCall) {
    Accepted a;
    ASSERT_TRUE(Loopback::WriteAll(a.peer, std::string("abcdefghijklmnopqrst")));
    // The peer is gone before the second call: the 12 bytes can only come from what was kept.
    char first[8] = {};
    ASSERT_TRUE(a.socket.Receive(first, 8));
    Loopback::Close(a.peer);
    a.peer = -1;
    char second[12] = {};
    ASSERT_TRUE(a.socket.Receive(second, 12));
    EXPECT_EQ(std::string(first, 8), "abcdefgh");
    EXPECT_EQ(std::string(second, 12), "ijklmnopqrst");
}

TEST(SocketBase, PeerCloseDuringReceiveKeepsEarlierPendingBytes) {
    Accepted a;
    // Four bytes are written so the first 2-byte Receive may read more than it returns.
    ASSERT_TRUE(Loopback::WriteAll(a.peer, std::string("XY") + "12"));
    char head[2] = {};
    ASSERT_TRUE(a.socket.Receive(head, 2));  // "12" may now be pending
    // This 10-byte Receive has at most 2 kept bytes plus the 3 sent below, 5 of 10, when the
    // peer's shutdown ends the stream, so it must fail.
    auto waiting = std::async(std::launch::async, [&] {
        char block[10] = {};
        return a.socket.Receive(block, 10);
    });
    ASSERT_TRUE(Loopback::WriteAll(a.peer, std::string("345")));
    ::shutdown(a.peer, SHUT_WR);
    ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    // What was kept before the failed call is still there; bytes of the failed call are not.
    char rest[2] = {};
    ASSERT_TRUE(a.socket.Receive(rest, 2));
    EXPECT_EQ(std::string(rest, 2), "12");
    char more = 0;
    // The peer's write side is shut and nothing is kept, so even one byte cannot be received.
    EXPECT_FALSE(a.socket.Receive(&more, 1));
}

TEST(SocketBase, LargeBlocksArriveWhole) {
    Accepted a;
    // 300000 bytes, far more than the loopback buffers hold; the value formula keeps the bytes
    // from repeating in a short cycle, so a shifted or lost chunk fails the comparison.
    std::string block(300000, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 7 + i / 251);
    }
    // The writer needs its own thread: WriteAll would block on full buffers until Receive drains
    // them. The 5 extra bytes check that a large Receive takes no more than it was asked for.
    std::thread writer([&] { Loopback::WriteAll(a.peer, block + block.substr(0, 5)); });
    std::string first(block.size(), '\0');
    std::string tail(5, '\0');
    ASSERT_TRUE(a.socket.Receive(first.data(), static_cast<unsigned>(first.size())));
    ASSERT_TRUE(a.socket.Receive(tail.data(), 5));
    writer.join();
    EXPECT_EQ(first, block);
    EXPECT_EQ(tail, block.substr(0, 5));
}

// A zero-length request returns true without reading, even with a null buffer.
TEST(SocketBase, ZeroByteReceiveSucceedsAtOnce) {
    Accepted a;
    EXPECT_TRUE(a.socket.Receive(nullptr, 0));
}

// Stop, called from the test thread, must make the blocked WaitForClients on the other thread
// return false.
TEST(SocketBase, StopEndsWaitForClients) {
    SocketBase port(SocketKind::kDataPortListener, kAnyLocalPort);
    ASSERT_TRUE(port.IsValid());
    auto waiting = std::async(std::launch::async, [&] { return port.WaitForClients(); });
    port.Stop();
    ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

TEST(SocketBase, StopEndsAWaitingReceive) {
    Accepted a;
    auto waiting = std::async(std::launch::async, [&] {
        char byte = 0;
        return a.socket.Receive(&byte, 1);
    });
    a.socket.Stop();
    ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

// Three listeners, each on its own system-chosen port, fill one slot each; WaitForClients returns
// once all three have a peer.
TEST(SocketBase, EveryDataPortPeerGetsTheBytes) {
    SocketBase port(SocketKind::kDataPortListeners,
                    SocketAddressList{kAnyLocalPort, kAnyLocalPort, kAnyLocalPort});
    ASSERT_TRUE(port.IsValid());
    ASSERT_EQ(port.GetCount(), 3);
    auto accepted = std::async(std::launch::async, [&] { return port.WaitForClients(); });
    std::vector<int> peers;
    for (int i = 2; i >= 0; --i) {  // in reverse order: slots are filled as peers come
        peers.insert(peers.begin(), Loopback::ConnectTo(port.GetListeningPort(i)));
    }
    ASSERT_EQ(accepted.wait_for(kGenerous), std::future_status::ready);
    ASSERT_TRUE(accepted.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SocketBase::HostText(port.GetAddress(i)), "127.0.0.1");
    }
    const std::string frame(70000, 'f');
    // Readers start before Send: a 70000-byte frame to three peers could otherwise leave Send
    // waiting on buffers nobody drains.
    std::vector<std::future<std::string>> readers;
    for (int peer : peers) {
        readers.push_back(std::async(std::launch::async, [peer, &frame] {
            std::string got(frame.size(), '\0');
            return Loopback::ReadExactly(peer, got.data(), got.size()) ? got : std::string();
        }));
    }
    EXPECT_TRUE(port.Send(frame.data(), static_cast<int>(frame.size())));
    for (auto& reader : readers) {
        EXPECT_EQ(reader.get(), frame);
    }
    for (int peer : peers) {
        Loopback::Close(peer);
    }
}

// The peer is reset, not closed in order.
TEST(SocketBase, SendToAVanishedPeerFailsAndClearsConnected) {
    ConnectedDataPort d;
    ASSERT_TRUE(d.ok);
    Loopback::Abort(d.peer);
    d.peer = -1;
    // The process must survive (no SIGPIPE); the send fails once the reset is seen.
    const std::string frame(65536, 'x');
    bool sent = true;
    // A send may still succeed before the reset reaches this end, so up to 1000 sends are tried;
    // the test needs only that one eventually fails and clears the connected flag.
    for (int i = 0; i < 1000 && sent; ++i) {
        sent = d.port.Send(frame.data(), static_cast<int>(frame.size()));
    }
    EXPECT_FALSE(sent);
    EXPECT_FALSE(d.port.IsConnected());
}

// Same as above but with an orderly close; later sends must still fail rather than fill a buffer
// nobody reads.
TEST(SocketBase, SendToAnOrderlyClosedPeerFails) {
    ConnectedDataPort d;
    ASSERT_TRUE(d.ok);
    Loopback::Close(d.peer);
    d.peer = -1;
    const std::string frame(4096, 'x');
    bool sent = true;
    for (int i = 0; i < 1000 && sent; ++i) {
        sent = d.port.Send(frame.data(), static_cast<int>(frame.size()));
    }
    EXPECT_FALSE(sent);
    EXPECT_FALSE(d.port.IsConnected());
}

TEST(SocketBase, SendToASlowPeerWaitsUntilItReads) {
    ConnectedDataPort d;
    ASSERT_TRUE(d.ok);
    // Far more than the socket buffers hold: Send must wait for the reader, not fail.
    std::string frame(16 * 1024 * 1024, '\0');
    // Every 4096th byte holds its block index, so a reordered or dropped block of the 16 MiB frame
    // fails the final comparison.
    for (std::size_t i = 0; i < frame.size(); i += 4096) {
        frame[i] = static_cast<char>(i / 4096);
    }
    auto sender = std::async(std::launch::async, [&] {
        return d.port.Send(frame.data(), static_cast<int>(frame.size()));
    });
    std::string got(frame.size(), '\0');
    ASSERT_TRUE(Loopback::ReadExactly(d.peer, got.data(), got.size()));
    ASSERT_EQ(sender.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(sender.get());
    EXPECT_TRUE(got == frame);
}

TEST(SocketBase, StopEndsASendBlockedOnASlowPeer) {
    ConnectedDataPort d;
    ASSERT_TRUE(d.ok);
    // The peer never reads these 64 MiB, so Send stays blocked until Stop ends it with false.
    const std::string frame(64 * 1024 * 1024, 'x');
    auto sender = std::async(std::launch::async, [&] {
        return d.port.Send(frame.data(), static_cast<int>(frame.size()));
    });
    d.port.Stop();
    ASSERT_EQ(sender.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(sender.get());
}

TEST(SocketBase, SendWithoutSlotsSucceedsWithoutSending) {
    // An outgoing connection that has not connected has no slots; with 0 slots Send reports
    // success having sent nothing.
    SocketBase sink(SocketKind::kOutgoingConnection, SocketAddress{"127.0.0.1", 1});
    ASSERT_TRUE(sink.IsValid());
    EXPECT_EQ(sink.GetCount(), 0);
    EXPECT_TRUE(sink.Send("abc", 3));
}

TEST(SocketBase, OutgoingConnectionReceivesFromAListener) {
    SocketBase port(SocketKind::kDataPortListener, kAnyLocalPort);
    ASSERT_TRUE(port.IsValid());
    SocketBase sink(SocketKind::kOutgoingConnection,
                    SocketAddress{"127.0.0.1", port.GetListeningPort()});
    ASSERT_TRUE(sink.IsValid());
    // The listener's accept runs on another thread because Connect needs it to complete.
    auto accepted = std::async(std::launch::async, [&] { return port.WaitForClients(); });
    ASSERT_TRUE(sink.Connect());
    EXPECT_TRUE(sink.IsConnected());
    ASSERT_EQ(accepted.wait_for(kGenerous), std::future_status::ready);
    ASSERT_TRUE(accepted.get());
    ASSERT_TRUE(port.Send("frame", 5));
    char got[5] = {};
    ASSERT_TRUE(sink.Receive(got, 5));
    EXPECT_EQ(std::string(got, 5), "frame");
}

TEST(SocketBase, ReceiveDataInterruptedByStopLeavesStopCleared) {
    SocketBase commandPort(SocketKind::kDataPortListener, kAnyLocalPort);
    SocketBase dataPort(SocketKind::kDataPortListener, kAnyLocalPort);
    // A device holds a command address and a data address; ConnectData opens only the data one, so
    // IsConnected stays false.
    SocketBase device(SocketKind::kDeviceConnections,
                      SocketAddress{"127.0.0.1", commandPort.GetListeningPort()},
                      SocketAddress{"127.0.0.1", dataPort.GetListeningPort()});
    ASSERT_TRUE(device.IsValid());
    auto accepted = std::async(std::launch::async, [&] { return dataPort.WaitForClients(); });
    ASSERT_TRUE(device.ConnectData());
    EXPECT_FALSE(device.IsConnected());
    ASSERT_EQ(accepted.wait_for(kGenerous), std::future_status::ready);
    auto waiting = std::async(std::launch::async, [&] {
        char block[16] = {};
        return device.ReceiveData(block, 16);
    });
    device.Stop();
    ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    // After Stop ends ReceiveData, the stop flag is cleared again, yet a later ReceiveData still
    // fails, even for zero bytes.
    EXPECT_FALSE(device.IsStopped());
    char none = 0;
    EXPECT_FALSE(device.ReceiveData(&none, 0));
}

// A block larger than one receive goes straight into the caller's buffer; a stop ends that
// receive whether the peer sent nothing yet, part of the block, or keeps sending without pause.
TEST(SocketBase, StopEndsALargeReceiveWhateverThePeerSends) {
    struct Case {
        const char* name;
        size_t sentFirst;  // bytes the peer sends before the stop
        bool keepSending;
    };
    const Case cases[] = {
        {"nothing sent", 0, false},
        {"part of the block", 300000, false},
        {"bytes keep coming", 0, true},
    };
    // 64u << 20 is 67108864 bytes, larger than one receive, so the block goes straight into the
    // caller's buffer.
    constexpr unsigned kBlock = 64u << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketBase dataPort(SocketKind::kDataPortListener, kAnyLocalPort);
        SocketBase device(SocketKind::kDeviceConnections, SocketAddress{"127.0.0.1", 1},
                          SocketAddress{"127.0.0.1", dataPort.GetListeningPort()});
        ASSERT_TRUE(device.IsValid());
        auto accepted = std::async(std::launch::async, [&] { return dataPort.WaitForClients(); });
        ASSERT_TRUE(device.ConnectData());
        ASSERT_EQ(accepted.wait_for(kGenerous), std::future_status::ready);
        ASSERT_TRUE(accepted.get());
        dataPort.SetConnected(true);
        const std::vector<char> bytes(1 << 20, 'x');
        // sentFirst is 0 or 300000 bytes taken from the 1 MiB buffer; both stay below the block,
        // so the receive is still waiting when Stop comes.
        ASSERT_TRUE(dataPort.Send(bytes.data(), static_cast<int>(c.sentFirst)));
        std::thread sender;
        if (c.keepSending) {
            // Never the whole block: the receive cannot end before the stop.
            sender = std::thread([&] {
                // Sends 1 MiB chunks while sent + 1 MiB < 64 MiB: 63 chunks, 63 MiB, always short
                // of the block.
                for (size_t sent = 0; sent + bytes.size() < kBlock; sent += bytes.size()) {
                    if (!dataPort.Send(bytes.data(), static_cast<int>(bytes.size()))) {
                        return;
                    }
                }
            });
        }
        std::vector<char> block(kBlock);
        auto receiving = std::async(std::launch::async,
                                    [&] { return device.ReceiveData(block.data(), kBlock); });
        device.Stop();
        ASSERT_EQ(receiving.wait_for(kGenerous), std::future_status::ready);
        EXPECT_FALSE(receiving.get());
        EXPECT_FALSE(device.IsStopped());
        // Stopping the data port ends any Send the sender thread is blocked in, so the join below
        // returns.
        dataPort.Stop();
        if (sender.joinable()) {
            sender.join();
        }
    }
}

TEST(SocketBase, ListenerKindKeepsItsBacklogSocket) {
    // A listener built with a backlog of 5 keeps its listening socket and a real port.
    SocketBase listener(SocketKind::kListener, kAnyLocalPort, 5);
    ASSERT_TRUE(listener.IsValid());
    EXPECT_NE(listener.GetListeningSocket(), SocketBase::kInvalidSocket);
    EXPECT_GT(listener.GetListeningPort(), 0);
    // The listener accepts its clients itself.
    EXPECT_FALSE(listener.WaitForClients());
}

// make builds a SocketBase given a port another socket already listens on; every case must come
// out invalid.
struct InvalidCase {
    const char* name;
    std::function<std::unique_ptr<SocketBase>(int busyPort)> make;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.name;
}

class InvalidSocket : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidSocket, IsReportedThroughTheValidFlag) {
    // Holds a loopback port for the cases that try to bind it again.
    SocketBase busy(SocketKind::kDataPortListener, kAnyLocalPort);
    ASSERT_TRUE(busy.IsValid());
    EXPECT_FALSE(GetParam().make(busy.GetListeningPort())->IsValid());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidSocket,
    testing::Values(
        InvalidCase{"PortInUse",
                    [](int busy) {
                        return std::make_unique<SocketBase>(SocketKind::kDataPortListener,
                                                            SocketAddress{"127.0.0.1", busy});
                    }},
        InvalidCase{"OneOfSeveralPortsInUse",
                    [](int busy) {
                        return std::make_unique<SocketBase>(
                            SocketKind::kDataPortListeners,
                            SocketAddressList{kAnyLocalPort, {"127.0.0.1", busy}, kAnyLocalPort});
                    }},
        InvalidCase{"HostNotLocal",
                    [](int) {
                        return std::make_unique<SocketBase>(SocketKind::kDataPortListener,
                                                            SocketAddress{"203.0.113.9", 0});
                    }},
        // Not taken as 255.255.255.255, which binds.
        InvalidCase{"HostNoIPv4Address",
                    [](int) {
                        return std::make_unique<SocketBase>(SocketKind::kListener,
                                                            SocketAddress{"999.1.1.1", 0}, 5);
                    }},
        InvalidCase{"HostName",
                    [](int) {
                        return std::make_unique<SocketBase>(SocketKind::kDataPortListener,
                                                            SocketAddress{"localhost", 0});
                    }},
        InvalidCase{
            "KindNotOfThisConstructor",
            [](int) { return std::make_unique<SocketBase>(SocketKind::kListener, kAnyLocalPort); }},
        InvalidCase{"CommandAndListenerNotBuilt",
                    [](int) {
                        return std::make_unique<SocketBase>(SocketKind::kCommandAndListener,
                                                            kAnyLocalPort, kAnyLocalPort);
                    }},
        InvalidCase{
            "OutgoingNotFromTheKindOnlyConstructor",
            [](int) { return std::make_unique<SocketBase>(SocketKind::kOutgoingConnection); }}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });
