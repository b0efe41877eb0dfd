/*
 * Tests the socket device handler against an in-process board simulator over loopback. Opening
 * reads the UID and the versions, each over its own command connection. Other tests cover
 * pass-through commands, faulty or slow replies, buffer runs that fill a ring and are taken under
 * StateManager turns, the order of closing and destroying, connect bounds, and a spawned simulator
 * program. Each test starts a board, makes a device through MakeDevice, opens it and usually ends
 * with StopAll, while one RecordingNotifier records every report for the expectations.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "acquisition/BufferHandler.h"
#include "acquisition/SocketDeviceHandler.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "sim/BoardSim.h"
#include "support/Loopback.h"
#include "support/RecordingNotifier.h"
#include "support/SharedConstants.h"
#include "support/TestPaths.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX declares environ for the program; posix_spawn is handed it so the simulator child inherits
// the test's environment.
extern char** environ;

namespace {

// Waits until a condition that no report announces holds; false after the timeout.
template <typename Predicate>
bool Eventually(Predicate predicate, int timeoutMs = WaitBound::kInProcessMs) {
    // The deadline is fixed once, and the predicate is polled every millisecond, so a condition
    // met just before the deadline still returns true.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// m_notifier is declared before m_registry because members are built in declaration order, and the
// registry is handed the notifier's address. Members are destroyed in reverse order, so the board
// goes first and the notifier last.
class SocketDeviceHandlerTest : public ::testing::Test {
protected:
    // Assigning the unique_ptr destroys any earlier board, which the pattern test relies on when
    // it starts one board per case. The ASSERT returns only from this helper, not from the calling
    // test.
    void StartBoard(const BoardSim::Settings& settings = BoardSim::Settings()) {
        m_board = std::make_unique<BoardSim>(settings);
        ASSERT_TRUE(m_board->Start());
    }

    // Every device is built here so that SetSelf gets the owning shared_ptr straight after
    // construction; the int ports are cast because the constructor takes uint32_t.
    std::shared_ptr<SocketDeviceHandler> MakeDevice(int commandPort, int dataPort) {
        auto device =
            std::make_shared<SocketDeviceHandler>("127.0.0.1", static_cast<uint32_t>(commandPort),
                                                  static_cast<uint32_t>(dataPort), &m_registry);
        device->SetSelf(device);
        return device;
    }

    std::shared_ptr<SocketDeviceHandler> OpenDevice() {
        auto device = MakeDevice(m_board->GetCommandPort(), m_board->GetDataPort());
        // EXPECT rather than ASSERT: a failed open still returns the device, so tests such as the
        // unreadable-UID one can go on inspecting it.
        EXPECT_TRUE(device->Open());
        return device;
    }

    // Creates the device's buffer for the board's geometry and starts a run.
    std::shared_ptr<BufferHandler> StartRun(SocketDeviceHandler& device, uint32_t frames,
                                            uint32_t slots = 8) {
        // The board's N, NrChn and mult are copied into the device, and the slot count is set,
        // before CreateBuffer, so the buffer is made for the frames the board will send.
        // StartBuffer answers with an empty string on success; tests pass 0 frames for open-ended
        // runs.
        const BoardSim::Settings& board = m_board->GetSettings();
        device.SetConfig("N", ConfigData::Int(static_cast<int32_t>(board.n)));
        device.SetConfig("NrChn", ConfigData::Int(static_cast<int32_t>(board.nrChn)));
        device.SetMult(board.mult);
        device.SetBufferSize(slots);
        auto buffer = device.GetLiveAccess().CreateBuffer(false, false, false);
        EXPECT_TRUE(buffer);
        if (buffer) {
            EXPECT_EQ(device.StartBuffer(frames), "");
        }
        return buffer;
    }

    // Takes frames as a consumer does (StateManager turns), up to `count` or a quiet second.
    std::vector<std::vector<uint8_t>> Consume(BufferHandler& buffer, size_t count) {
        std::vector<std::vector<uint8_t>> frames;
        // Each frame is taken only while the buffer's key is in the kBusy state and is set back to
        // kIdle afterwards. A refused turn ends the loop, and a failed GetFrame drops that frame,
        // so callers compare the returned count.
        const auto key = static_cast<int64_t>(buffer.GetKey());
        StateManager& turns = m_registry.GetStateManager();
        while (frames.size() < count && buffer.WaitForFrame(WaitBound::kInProcessMs)) {
            std::vector<uint8_t> frame(buffer.GetFrameSize());
            if (!turns.ChangeState(key, StateManager::kBusy)) {
                break;
            }
            const bool got = buffer.GetFrame(frame.data(), buffer.GetFrameSize(), nullptr);
            turns.ChangeState(key, StateManager::kIdle);
            if (got) {
                frames.push_back(std::move(frame));
            }
        }
        return frames;
    }

    // The frame the board sends when its counter starts at `counter`, used as the bit-exact
    // reference.
    std::vector<uint8_t> Expected(uint16_t counter) {
        std::vector<uint8_t> frame(m_board->GetFrameBytes());
        BoardSim::FillFrame(counter, frame.data(), frame.size());
        return frame;
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
    std::unique_ptr<BoardSim> m_board;
};

TEST_F(SocketDeviceHandlerTest, Open_ReadsUidAndVersionsOverOneConnectionPerCommand) {
    BoardSim::Settings settings;
    settings.uidHigh = 0xCAFE0001;
    settings.uidLow = 0x00BEEF02;
    settings.cypressVersion = 0x0102;
    settings.fpgaVersion = 0x0304;
    StartBoard(settings);
    auto device = OpenDevice();
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(device->GetAccessState(), 2u);
    EXPECT_EQ(device->GetType(), 2);
    uint32_t high = 0, low = 0;
    EXPECT_TRUE(device->GetUid(high, low));
    EXPECT_EQ(high, 0xCAFE0001u);
    EXPECT_EQ(low, 0x00BEEF02u);
    EXPECT_EQ(device->GetCypressVersion(), 0x0102u);
    EXPECT_EQ(device->GetFpgaVersion(), 0x0304u);
    ConfigData value;
    ASSERT_TRUE(device->GetConfig("Uid_High", value));
    EXPECT_EQ(value.type, ConfigData::kTypeInt);
    EXPECT_EQ(static_cast<uint32_t>(value.intValue), 0xCAFE0001u);

    // The third header byte counts 32-bit words of the whole frame, header included: 0x05 gives
    // the 20-byte UID command, 0x02 the 8-byte version command.
    auto commands = m_board->GetCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].code, BoardCommand::kUid);
    EXPECT_EQ(commands[0].bytes, (std::vector<uint8_t>{0x13, 0x90, 0x05, 0x00, 0, 0, 0, 0, 0, 0,
                                                       0,    0,    0,    0,    0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(commands[1].code, BoardCommand::kVersion);
    EXPECT_EQ(commands[1].bytes, (std::vector<uint8_t>{0x00, 0x90, 0x02, 0x00, 0, 0, 0, 0}));
    // The open itself, then one connection for each of the two commands.
    EXPECT_EQ(m_board->GetCommandConnections(), 3);
    EXPECT_TRUE(m_board->CommandConnectionsSequential());
    EXPECT_EQ(m_notifier.Count("AddLogError"), 0u);
    // MarkClosed alone leaves IsOpen true; only Close ends the open state.
    device->MarkClosed();
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(device->Close());
    EXPECT_FALSE(device->IsOpen());
}

TEST_F(SocketDeviceHandlerTest, ReadVersion_OnlyAReplyOfExactly128BytesCounts) {
    StartBoard();
    auto device = OpenDevice();
    const uint32_t fpga = m_board->GetSettings().fpgaVersion;
    ASSERT_EQ(device->GetFpgaVersion(), fpga);
    // The new versions are set before the fault so that only the second ReadVersion, after the one
    // faulty reply, can show 5 and 6.
    m_board->SetVersions(5, 6);
    m_board->SetCommandFault(BoardSim::CommandFault::ShortReply);
    device->ReadVersion();
    EXPECT_EQ(m_board->GetCommands().back().bytes.size(), 8u);  // header says 2 words
    EXPECT_EQ(device->GetFpgaVersion(), fpga);
    device->ReadVersion();
    EXPECT_EQ(device->GetCypressVersion(), 5u);
    EXPECT_EQ(device->GetFpgaVersion(), 6u);
}

TEST_F(SocketDeviceHandlerTest, Open_RefusedConnectionFails) {
    StartBoard();
    const int port = m_board->GetCommandPort();
    // Stopping the board frees its port, so the connect is refused. The same port serves as both
    // command and data port because nothing is reached anyway.
    m_board->Stop();
    auto device = MakeDevice(port, port);
    EXPECT_FALSE(device->Open());
    // Access state 3 after a failed open, against 2 after a good one and 0 before any open.
    EXPECT_EQ(device->GetAccessState(), 3u);
    EXPECT_EQ(device->GetErrorText(), "Connection failed.");
    uint32_t high, low;
    EXPECT_FALSE(device->GetUid(high, low));
}

TEST_F(SocketDeviceHandlerTest, PassThrough_ReturnsTheBoardsReplyUnchanged) {
    StartBoard();
    auto device = OpenDevice();
    const std::vector<uint8_t> frame = {0x05, 0x90, 0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(device->Write(static_cast<uint32_t>(frame.size()), frame.data(), true), 12);
    std::vector<uint8_t> reply(128);
    // length goes in as the buffer's capacity and comes back as the bytes received, 12 here.
    size_t length = reply.size();
    ASSERT_TRUE(device->Read(length, reply.data(), true));
    reply.resize(length);
    EXPECT_EQ(reply, frame);
}

struct FaultCase {
    const char* name;
    BoardSim::CommandFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardFaultTest : public SocketDeviceHandlerTest,
                       public ::testing::WithParamInterface<FaultCase> {};

// An oversized, missing or cut reply is a failed receive; nothing is written past the buffer
// (the sanitizer build checks) and the client thread is never held for good.
TEST_P(BoardFaultTest, FaultyReplyIsAFailedReceive) {
    StartBoard();
    auto device = OpenDevice();
    // A second, not the default three, for the replies that never come whole.
    device->SetReplyTimeout(std::chrono::milliseconds(1000));
    m_board->SetCommandFault(GetParam().fault);
    const std::vector<uint8_t> frame = {0x05, 0x90, 0x02, 0x00, 1, 2, 3, 4};
    ASSERT_EQ(device->Write(static_cast<uint32_t>(frame.size()), frame.data(), true), 8);
    // 16 guard bytes of 0xEE lie past the 128 that Read is allowed to fill; any changed guard byte
    // means a write past the stated length.
    std::vector<uint8_t> reply(128 + 16, 0xEE);
    size_t length = 128;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device->Read(length, reply.data(), true));
    // The 30-second bound only catches a receive that never ends; the reply timeout itself is one
    // second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(length, 0u);
    for (size_t i = 128; i < reply.size(); ++i) {
        ASSERT_EQ(reply[i], 0xEE);
    }
    // The next command works again on a new connection.
    ASSERT_EQ(device->Write(static_cast<uint32_t>(frame.size()), frame.data(), true), 8);
    // The fault hits one reply only, so this exchange gets the whole 8-byte echo.
    length = 128;
    ASSERT_TRUE(device->Read(length, reply.data(), true));
    EXPECT_EQ(length, 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BoardFaultTest,
    ::testing::Values(FaultCase{"Oversized", BoardSim::CommandFault::OversizedReply},
                      FaultCase{"Silence", BoardSim::CommandFault::Silence},
                      FaultCase{"CloseMidFrame", BoardSim::CommandFault::CloseMidFrame},
                      FaultCase{"JunkThenCutFrame", BoardSim::CommandFault::JunkThenCutFrame}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketDeviceHandlerTest, PassThrough_ReplyInTwoPiecesIsAwaitedWithoutSpinning) {
    StartBoard();
    auto device = OpenDevice();
    m_board->SetCommandFault(BoardSim::CommandFault::SlowReply);
    const std::vector<uint8_t> frame = {0x05, 0x90, 0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(device->Write(static_cast<uint32_t>(frame.size()), frame.data(), true), 12);
    // std::clock counts processor time of the whole process, simulator threads included, so the
    // bound of CLOCKS_PER_SEC / 10, which is 100 ms, also covers them.
    std::clock_t cpuBefore = std::clock();
    std::vector<uint8_t> reply(128);
    size_t length = reply.size();
    ASSERT_TRUE(device->Read(length, reply.data(), true));
    reply.resize(length);
    EXPECT_EQ(reply, frame);
    // 200 ms of waiting cost far less than 200 ms of processor time (a spin would not).
    EXPECT_LT(std::clock() - cpuBefore, CLOCKS_PER_SEC / 10);
}

TEST_F(SocketDeviceHandlerTest, Open_UnreadableUidIsLoggedAndTheBoardStaysOpen) {
    StartBoard();
    // The fault is set before the open, so it hits the first command, the UID request; the open
    // still succeeds and one error is logged.
    m_board->SetCommandFault(BoardSim::CommandFault::OversizedReply);
    auto device = OpenDevice();
    EXPECT_TRUE(device->IsOpen());
    uint32_t high, low;
    EXPECT_FALSE(device->GetUid(high, low));
    ASSERT_EQ(m_notifier.Count("AddLogError"), 1u);
    EXPECT_EQ(m_notifier.CallsOf("AddLogError")[0].Arg(0), "UID couldn't be read.");
}

TEST_F(SocketDeviceHandlerTest, Buffer_RunOfThreeFramesStoresExactlyThreeBitExact) {
    StartBoard();
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 3);
    ASSERT_TRUE(buffer);
    auto frames = Consume(*buffer, 3);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame i starts at counter 1 + 4·i, so the three frames start at 1, 5 and 9.
        EXPECT_EQ(frames[i], Expected(static_cast<uint16_t>(1 + 4 * i))) << i;
    }
    // The run is over: the buffer goes idle and releases the board.
    ASSERT_TRUE(Eventually(
        [&] { return buffer->GetState() == BufferHandler::kIdle && !device->IsLocked(); }));
    // After the three frames, no fourth arrives within 200 ms.
    EXPECT_FALSE(buffer->WaitForFrame(200));
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
    // The viewer's handle shares the running buffer; defaults never overwrite its properties.
    EXPECT_EQ(device->GetBufferData().get(), static_cast<VisualizationData*>(buffer.get()));
    // N=1 is ignored because the buffer already has N from the board; fs is added because it was
    // absent.
    std::map<std::string, ConfigData> defaults{{"N", ConfigData::Int(1)},
                                               {"fs", ConfigData::Double(1e6)}};
    device->AddDefaults(defaults);
    EXPECT_EQ(buffer->GetProperties()->general.at("N").intValue,
              static_cast<int32_t>(m_board->GetSettings().n));
    EXPECT_EQ(buffer->GetProperties()->general.count("fs"), 1u);
    EXPECT_EQ(buffer->GetProperties()->general.count("Uid_High"), 1u);
    auto activity = m_notifier.CallsOf("SetBufferActivity");
    ASSERT_FALSE(activity.empty());
    // The first activity report's second number equals the three frames requested.
    EXPECT_EQ(activity[0].Number(1), 3u);
    // The test drops its own reference before StopAll, as a client does at the end.
    buffer.reset();
    device->StopAll();
}

// Frames longer than the board's counter pattern repeats (65536 words), whole multiples of it
// or not, arrive bit-exact one after the other.
TEST_F(SocketDeviceHandlerTest, Buffer_FramesBeyondThePatternPeriodArriveBitExact) {
    struct Case {
        const char* name;
        uint32_t n, nrChn, mult;
    };
    const Case cases[] = {
        {"four periods", 1024, 4, 32},
        {"two and a fraction", 1000, 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSim::Settings settings;
        settings.n = c.n;
        settings.nrChn = c.nrChn;
        settings.mult = c.mult;
        StartBoard(settings);
        auto device = OpenDevice();
        // Two slots only, so each large frame has to be taken before the next can be stored.
        auto buffer = StartRun(*device, 3, 2);
        ASSERT_TRUE(buffer);
        auto frames = Consume(*buffer, 3);
        ASSERT_EQ(frames.size(), 3u);
        for (size_t i = 0; i < frames.size(); ++i) {
            // Compared with == inside EXPECT_TRUE, so a mismatch does not print both large
            // vectors.
            EXPECT_TRUE(frames[i] == Expected(static_cast<uint16_t>(1 + c.mult * i))) << i;
        }
        // Each case ends its buffer and device before the next StartBoard replaces the board.
        buffer.reset();
        device->StopAll();
    }
}

TEST_F(SocketDeviceHandlerTest, Buffer_RunAboveTwoToThe31FramesStillAcquires) {
    StartBoard();
    auto device = OpenDevice();
    // 0x80000005 is 2147483653, above INT32_MAX; the run must still deliver frames and stay
    // acquiring.
    auto buffer = StartRun(*device, 0x80000005u);
    ASSERT_TRUE(buffer);
    auto frames = Consume(*buffer, 3);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], Expected(static_cast<uint16_t>(1 + 4 * i))) << i;
    }
    EXPECT_EQ(buffer->GetState(), BufferHandler::kAcquiring);
    buffer.reset();
    device->StopAll();
}

TEST_F(SocketDeviceHandlerTest, Buffer_TwoQueuedRunsDoNotWaitForTheirOwnLock) {
    StartBoard();
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 2);
    ASSERT_TRUE(buffer);
    // Usually queued before the loop took the first one: both are then taken in turn.
    const std::string second = device->StartBuffer(2);
    EXPECT_TRUE(second.empty() || second == "Buffer is already running.") << second;
    auto frames = Consume(*buffer, 2);
    EXPECT_EQ(frames.size(), 2u);
    // A request count of zero means every queued run has been taken up.
    ASSERT_TRUE(Eventually([&] { return device->GetTransferRequestCount() == 0; }));
    buffer.reset();
    device->StopAll();  // returns: the loop is not stuck on the board's lock
    EXPECT_FALSE(device->IsLocked());
}

TEST_F(SocketDeviceHandlerTest, Buffer_SecondBufferOnTheOpenBoardReceivesOnANewConnection) {
    StartBoard();
    auto device = OpenDevice();
    for (int round = 0; round < 2; ++round) {
        auto buffer = StartRun(*device, 3);
        ASSERT_TRUE(buffer);
        auto frames = Consume(*buffer, 3);
        ASSERT_EQ(frames.size(), 3u) << round;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i], Expected(static_cast<uint16_t>(1 + 4 * i))) << round << i;
        }
        std::weak_ptr<BufferHandler> watch = buffer;
        buffer.reset();
        // Each round waits until the old buffer is gone, so the next StartRun creates a fresh
        // buffer on a second data connection.
        device->StopBuffer();
        ASSERT_TRUE(Eventually([&] { return watch.expired(); })) << round;
    }
    EXPECT_EQ(m_board->GetDataConnections(), 2);
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
    device->StopAll();
}

TEST_F(SocketDeviceHandlerTest, Buffer_DroppedFrameGivesExactlyOneFrameError) {
    BoardSim::Settings settings;
    settings.dropFrame = 5;
    settings.frameCount = 40;
    StartBoard(settings);
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 0, 64);
    ASSERT_TRUE(buffer);
    // The board sends 40 frames and leaves one out, so 39 arrive.
    auto frames = Consume(*buffer, 39);
    EXPECT_EQ(frames.size(), 39u);
    ASSERT_EQ(m_notifier.Count("SetBufferFrameError"), 1u);
    // "21 [25]" matches the counter of the missing sixth frame, 1 + 4·5 = 21, and the start of the
    // frame that came in its place, 25.
    EXPECT_EQ(m_notifier.CallsOf("SetBufferFrameError")[0].Arg(1), "21 [25]");
    EXPECT_EQ(m_notifier.Count("AddLogError"), 1u);
    buffer.reset();
    device->StopAll();
}

TEST_F(SocketDeviceHandlerTest, Buffer_FullRingTakesNoDataUntilTheConsumerFreesASlot) {
    StartBoard();
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 0, 4);
    ASSERT_TRUE(buffer);
    // Four slots fill; the fifth frame stays with the board until a slot is free.
    ASSERT_TRUE(m_notifier.WaitFor([&](const std::vector<RecordingNotifier::Call>& calls) {
        for (const auto& call : calls) {
            // A report of 4 available frames means all four slots are full.
            if (call.op == "SetBufferDataAvailable" && call.Number(1) == 4) {
                return true;
            }
        }
        return false;
    }));
    // One buffer per device, and one run at a time.
    EXPECT_FALSE(device->GetLiveAccess().CreateBuffer(false, false, false));
    EXPECT_EQ(device->StartBuffer(5), "Buffer is already running.");
    EXPECT_EQ(device->RestartTransfers(5), "Data Port or File Creation not active.");
    EXPECT_EQ(device->CloseFile(), "File not yet created or already closed.");
    // Ten frames in order, starting from counter 1, show that none was lost while the ring was
    // full.
    auto frames = Consume(*buffer, 10);
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], Expected(static_cast<uint16_t>(1 + 4 * i))) << i;
    }
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
    buffer.reset();
    device->StopAll();
}

TEST_F(SocketDeviceHandlerTest, Buffer_PeerCloseMidFrameStopsBufferAndDevice) {
    BoardSim::Settings settings;
    // The board sends two whole frames and then closes in the middle of the third.
    settings.closeMidFrame = 2;
    StartBoard(settings);
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 0);
    ASSERT_TRUE(buffer);
    std::weak_ptr<BufferHandler> watch = buffer;
    auto frames = Consume(*buffer, 10);
    EXPECT_EQ(frames.size(), 2u);
    buffer.reset();
    // The buffer stops itself and its thread ends, which lets it go.
    ASSERT_TRUE(Eventually([&] { return watch.expired(); }));
    // Once the buffer has ended itself, StartBuffer finds no buffer at all.
    EXPECT_TRUE(device->GetLiveAccess().IsBufferGone());
    EXPECT_EQ(device->StartBuffer(1), "Buffer not yet created.");
    device->StopAll();
}

TEST_F(SocketDeviceHandlerTest, Close_EndsTheReceivingBufferBeforeItReturns) {
    StartBoard();
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 0);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(buffer->WaitForFrame(WaitBound::kInProcessMs));
    std::weak_ptr<BufferHandler> watch = buffer;
    buffer.reset();
    // The data socket is closed only after its reader has ended.
    EXPECT_TRUE(device->Close());
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(device->GetLiveAccess().IsBufferGone());
    EXPECT_EQ(m_notifier.Count("RemoveBuffer"), 1u);
    device->StopAll();
}

TEST_F(SocketDeviceHandlerTest, Destroying_TheDeviceWithARunningBufferJoinsItsThreads) {
    StartBoard();
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 0);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(buffer->WaitForFrame(WaitBound::kInProcessMs));
    const uint64_t key = device->GetKey();
    buffer.reset();
    // The client session's end: stop every thread, then drop the only reference.
    device->StopAll();
    device.reset();
    auto removed = m_notifier.CallsOf("RemoveDevice");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].Number(0), key);
    EXPECT_EQ(m_notifier.Count("RemoveBuffer"), 1u);
}

TEST_F(SocketDeviceHandlerTest, Destroying_OnTheBufferThreadNeverJoinsThatThread) {
    BoardSim::Settings settings;
    settings.closeMidFrame = 1;
    StartBoard(settings);
    auto device = OpenDevice();
    auto buffer = StartRun(*device, 0);
    ASSERT_TRUE(buffer);
    const uint64_t key = device->GetKey();
    // Only the running buffer keeps the device now; when the board closes the stream the
    // buffer's thread drops the last reference and destroys the device on itself.
    buffer.reset();
    device.reset();
    ASSERT_TRUE(m_notifier.WaitForCount("RemoveDevice", 1));
    // Waiting for RemoveActivity matters because m_registry and m_notifier are destroyed as soon
    // as the test returns.
    EXPECT_EQ(m_notifier.CallsOf("RemoveDevice")[0].Number(0), key);
    // The buffer's last report; after it the ending thread no longer touches the registry.
    EXPECT_TRUE(m_notifier.WaitForCount("RemoveActivity", 1));
}

TEST_F(SocketDeviceHandlerTest, Open_BoardThatNeverAnswersFailsAfterTheConnectBound) {
    Loopback::FullListener board;
    auto device = MakeDevice(board.GetPort(), board.GetPort());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device->Open());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(device->GetErrorText(), "Connection failed.");
    EXPECT_EQ(device->GetAccessState(), 3u);
    // The bound, not the kernel's minutes of resending.
    EXPECT_GE(waited, std::chrono::milliseconds(SocketBase::kConnectTimeoutMs - 50));
    EXPECT_LT(waited, std::chrono::seconds(60));
}

TEST_F(SocketDeviceHandlerTest, Open_AStopEndsAnUnansweredConnect) {
    Loopback::FullListener board;
    auto device = MakeDevice(board.GetPort(), board.GetPort());
    // Without the stop this open would wait an hour.
    device->SetConnectTimeout(std::chrono::hours(1));
    // opened starts true, so the false checked below can only come from Open; the join makes
    // reading it afterwards free of races.
    bool opened = true;
    std::thread opener([&] { opened = device->Open(); });
    device->SocketBase::Stop();
    opener.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(device->GetErrorText(), "Connection failed.");
}

TEST_F(SocketDeviceHandlerTest, SimulatorProgram_ServesTheBoard) {
    int out[2];
    int in[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(in), 0);
    // out carries the child's standard output to the test, and in feeds its standard input. The
    // child closes the ends it does not use, so end of file can reach it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::string program = TestPaths::BinPath("korvante-boardsim");
    std::vector<std::string> args = {program, "--uid", "0x11", "0x22", "--versions", "3", "4"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        // std::string::data returns a non-const char* since C++17, as posix_spawn's argv needs.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    FILE* output = ::fdopen(out[0], "r");
    int commandPort = 0;
    int dataPort = 0;
    const int matched =
        std::fscanf(output, "command-port %d data-port %d", &commandPort, &dataPort);
    // A parse failure skips the device checks but still reaches the cleanup below, so the child is
    // reaped either way.
    if (matched == 2) {
        auto device = MakeDevice(commandPort, dataPort);
        EXPECT_TRUE(device->Open());
        uint32_t high = 0, low = 0;
        EXPECT_TRUE(device->GetUid(high, low));
        EXPECT_EQ(high, 0x11u);
        EXPECT_EQ(low, 0x22u);
        // The second number after --versions is the one read back as the FPGA version.
        EXPECT_EQ(device->GetFpgaVersion(), 4u);
    }
    ::close(in[1]);  // end of input ends the program
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(output);
    EXPECT_EQ(matched, 2);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SocketDeviceHandlerTest, Config_SetGetAndGeometry) {
    // No board is started: only configuration is exercised, and the ports are never used.
    auto device = MakeDevice(1, 1);
    EXPECT_EQ(device->GetN(), 1u);
    EXPECT_EQ(device->GetNrChn(), 1u);
    EXPECT_EQ(device->GetAccessState(), 0u);
    EXPECT_EQ(device->GetErrorText(), "");
    device->SetConfig("N", ConfigData::Int(512));
    EXPECT_EQ(device->GetN(), 512u);
    // The stored value turns into a double, but GetN keeps 512, which the next lines confirm.
    device->SetConfig("N", ConfigData::Double(4.0));
    EXPECT_EQ(device->GetN(), 512u);
    ConfigData value = ConfigData::Text("untouched");
    // A failed lookup leaves the passed value as it was.
    EXPECT_FALSE(device->GetConfig("Missing", value));
    EXPECT_EQ(value.data, "untouched");
    ASSERT_TRUE(device->GetConfig("N", value));
    EXPECT_EQ(value.type, ConfigData::kTypeDouble);
    EXPECT_EQ(device->GetConfigMap().size(), 1u);
    std::map<std::string, ConfigData> defaults{{"fs", ConfigData::Double(1e6)}};
    device->AddDefaults(defaults);
    // Unlike a running buffer's properties, which gained fs, the device's config map takes no
    // defaults and still holds only N.
    EXPECT_EQ(device->GetConfigMap().size(), 1u);
    EXPECT_FALSE(device->GetBufferData());
}

}  // namespace
