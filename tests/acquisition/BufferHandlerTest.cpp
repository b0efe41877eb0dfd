/*
 * Tests RingBuffer through the BufferHandler interface, with a RecordingNotifier that logs each
 * notifier call by name for the checks. Make builds a buffer and registers its key with the
 * Observer's StateManager when the settings were accepted. TakeFrame then takes a frame the way a
 * data port does: it takes the key's kBusy turn, calls GetFrame and hands the turn back. Producers
 * fill each slot through Produce, most often with BoardSim::FillFrame, whose 16-bit counter the
 * buffer checks against a step of Mult. The tests cover ordering, frame limits, viewer history,
 * counter errors, refused sizes, properties, viewer notifications, keep-alive and destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "acquisition/RingBuffer.h"
#include "core/Observer.h"
#include "public/VisualizationNotifier.h"
#include "sim/BoardSim.h"
#include "support/RecordingNotifier.h"
#include "support/SharedConstants.h"

namespace {

// The transfer count is fixed at 4 unless a test overrides it. The size cases show that a slot
// count of 0 takes the transfer count instead (slots 0 with transfers 96 gives 96 slots).
BufferSettings Settings(uint32_t n, uint32_t nrChn, uint32_t mult, uint32_t slots) {
    BufferSettings settings;
    settings.n = n;
    settings.nrChn = nrChn;
    settings.mult = mult;
    settings.slotCount = slots;
    settings.transferCount = 4;
    return settings;
}

class BufferHandlerTest : public ::testing::Test {
protected:
    std::shared_ptr<RingBuffer> Make(const BufferSettings& settings) {
        auto buffer = std::make_shared<RingBuffer>(settings, &m_registry);
        buffer->SetSelf(buffer);
        // Refused settings leave the buffer in kNotStarted, so no key is registered for it and it
        // offers no turns.
        if (buffer->GetState() != BufferHandler::kNotStarted) {
            m_registry.GetStateManager().Register(Key(*buffer), StateManager::kIdle);
        }
        return buffer;
    }

    // The buffer's key is a uint64_t, while StateManager takes an int64_t.
    static int64_t Key(const BufferHandler& buffer) {
        return static_cast<int64_t>(buffer.GetKey());
    }

    // One consumer turn as the data ports take it.
    bool TakeFrame(BufferHandler& buffer, uint8_t* out) {
        // A refused turn, as for a closed key, returns before the buffer is touched.
        if (!m_registry.GetStateManager().ChangeState(Key(buffer), StateManager::kBusy)) {
            return false;
        }
        bool got = buffer.GetFrame(out, buffer.GetFrameSize(), nullptr);
        // The turn is handed back even when GetFrame failed, so a failed take does not leave the
        // key busy and stall every later turn.
        m_registry.GetStateManager().ChangeState(Key(buffer), StateManager::kIdle);
        return got;
    }

    // The counter sits little-endian in the first two bytes. For example, bytes 0x05 and 0x00 read
    // as 5.
    static uint16_t Counter(const uint8_t* frame) {
        return static_cast<uint16_t>(frame[0] | (frame[1] << 8));
    }

    RecordingNotifier m_notifier;
    Observer m_registry{&m_notifier};
};

TEST_F(BufferHandlerTest, ProducerAndTurnTakingConsumer_MoveFramesBitExactInOrder) {
    // With Settings(64, 2, 4, 16) each frame is 64*2*4*2 = 1024 bytes. The 10000 frames must
    // therefore pass through 16 slots, with the consumer freeing slots while the producer fills
    // them.
    constexpr int kFrames = 10000;
    auto buffer = Make(Settings(64, 2, 4, 16));
    ASSERT_EQ(buffer->GetState(), BufferHandler::kIdle);
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    const uint32_t frameSize = buffer->GetFrameSize();

    std::thread producer([&] {
        uint16_t counter = 1;
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(buffer->Produce(
                [&](uint8_t* slot) { BoardSim::FillFrame(counter, slot, frameSize); }));
            // The counter steps by 4 because Mult is 4, which is the step the counter check
            // expects. Any other step would raise SetBufferFrameError.
            counter = static_cast<uint16_t>(counter + 4);
        }
    });

    std::vector<uint8_t> frame(frameSize);
    std::vector<uint8_t> expected(frameSize);
    uint16_t counter = 1;
    int received = 0;
    int mismatches = 0;
    while (received < kFrames) {
        // A bounded wait breaks out instead of hanging, so a shortfall shows up in `received`
        // rather than as a stuck test.
        if (!buffer->WaitForFrame(WaitBound::kInProcessMs)) {
            break;
        }
        ASSERT_TRUE(TakeFrame(*buffer, frame.data()));
        BoardSim::FillFrame(counter, expected.data(), frameSize);
        // Counting mismatches, instead of asserting on each frame, gives one failure line even if
        // thousands of frames differ.
        mismatches += frame != expected;
        counter = static_cast<uint16_t>(counter + 4);
        ++received;
    }
    producer.join();
    EXPECT_EQ(received, kFrames);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
    // Every frame has been taken, so the empty ring refuses the next take.
    EXPECT_FALSE(buffer->GetFrame(frame.data(), frameSize, nullptr));
}

TEST_F(BufferHandlerTest, FrameLimit_StoresExactlyTheLimitAndEndsTheRun) {
    auto buffer = Make(Settings(16, 1, 1, 256));
    // 100 frames fit into 256 slots, so every Produce returns without a consumer.
    buffer->SetFrameLimit(100);
    buffer->StartTransfers();
    uint16_t counter = 1;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(buffer->Produce(
            [&](uint8_t* slot) { BoardSim::FillFrame(counter, slot, buffer->GetFrameSize()); }));
        ++counter;
    }
    EXPECT_EQ(buffer->Queued(), 100u);
    // Reaching the limit ends the run. The buffer goes back to kIdle, counts one release and stops
    // being active.
    EXPECT_EQ(buffer->GetState(), BufferHandler::kIdle);
    EXPECT_EQ(buffer->GetReleases(), 1);
    EXPECT_FALSE(buffer->IsActive());
    // The hundredth frame is not followed by a fill-level report.
    auto levels = m_notifier.CallsOf("SetBufferDataAvailable");
    ASSERT_FALSE(levels.empty());
    // The last fill-level report carries 99 as its second argument, because the frame that reaches
    // the limit sends no report.
    EXPECT_EQ(levels.back().Number(1), 99u);

    // A 101st frame is not taken: the producer waits until the buffer stops.
    std::atomic<bool> produced{false};
    // This Produce blocks because the limit is reached. Stop ends its wait with false, and the
    // queue still holds 100.
    std::thread extra([&] { produced = buffer->Produce([](uint8_t*) {}); });
    buffer->Stop();
    extra.join();
    EXPECT_FALSE(produced);
    EXPECT_EQ(buffer->Queued(), 100u);
}

TEST_F(BufferHandlerTest, ViewerHistory_GivesLastEightConsumedOldestFirstThenTheQueue) {
    // 12 frames go into 32 slots and 9 are taken, so frames 1 to 9 are consumed and 10 to 12 stay
    // queued. The history gives the last eight consumed, 2 to 9, oldest first, then the queue 10
    // to 12, which makes 11 frames.
    auto buffer = Make(Settings(8, 1, 1, 32));
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    const uint32_t frameSize = buffer->GetFrameSize();
    for (uint16_t counter = 1; counter <= 12; ++counter) {
        ASSERT_TRUE(
            buffer->Produce([&](uint8_t* slot) { BoardSim::FillFrame(counter, slot, frameSize); }));
    }
    std::vector<uint8_t> frame(frameSize);
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(TakeFrame(*buffer, frame.data()));
    }
    std::vector<uint16_t> seen;
    while (buffer->GetLatestFrame(1, frame.data(), frameSize)) {
        seen.push_back(Counter(frame.data()));
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Nothing new: false until another frame arrives.
    EXPECT_FALSE(buffer->GetLatestFrame(1, frame.data(), frameSize));
    ASSERT_TRUE(buffer->Produce([&](uint8_t* slot) { BoardSim::FillFrame(13, slot, frameSize); }));
    ASSERT_TRUE(buffer->GetLatestFrame(1, frame.data(), frameSize));
    EXPECT_EQ(Counter(frame.data()), 13);
    // A first argument of 2 is refused, and so is a size one byte short of the frame.
    EXPECT_FALSE(buffer->GetLatestFrame(2, frame.data(), frameSize));
    EXPECT_FALSE(buffer->GetLatestFrame(1, frame.data(), frameSize - 1));
}

TEST_F(BufferHandlerTest, ViewerHistory_AFrameTheViewerSawIsNotGivenAgainOnceTaken) {
    // Here the viewer looks at each frame before the consumer takes it. A taken frame does not
    // reappear as history, so each counter is seen once.
    auto buffer = Make(Settings(8, 1, 1, 8));
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    const uint32_t frameSize = buffer->GetFrameSize();
    std::vector<uint8_t> frame(frameSize);
    std::vector<uint16_t> seen;
    // The viewer looks at each frame as it comes, and a consumer takes it after the viewer.
    for (uint16_t counter = 1; counter <= 3; ++counter) {
        ASSERT_TRUE(
            buffer->Produce([&](uint8_t* slot) { BoardSim::FillFrame(counter, slot, frameSize); }));
        while (buffer->GetLatestFrame(1, frame.data(), frameSize)) {
            seen.push_back(Counter(frame.data()));
        }
        ASSERT_TRUE(TakeFrame(*buffer, frame.data()));
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_FALSE(buffer->GetLatestFrame(1, frame.data(), frameSize));
}

TEST_F(BufferHandlerTest, GetFrame_EmptyOrWrongSizeFailsWithoutSideEffects) {
    auto buffer = Make(Settings(8, 2, 2, 4));
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    std::vector<uint8_t> frame(buffer->GetFrameSize() + 1);
    // Nothing has been produced yet, so the take fails on the empty ring.
    EXPECT_FALSE(buffer->GetFrame(frame.data(), buffer->GetFrameSize(), nullptr));
    ASSERT_TRUE(buffer->Produce(
        [&](uint8_t* slot) { BoardSim::FillFrame(1, slot, buffer->GetFrameSize()); }));
    EXPECT_FALSE(buffer->GetFrame(frame.data(), buffer->GetFrameSize() + 1, nullptr));
    EXPECT_FALSE(buffer->GetFrame(frame.data(), buffer->GetFrameSize() - 1, nullptr));
    // The calls with a wrong size fail before they take anything, so the frame stays queued.
    EXPECT_EQ(buffer->Queued(), 1u);
    uint64_t timestamp = 0;
    EXPECT_TRUE(buffer->GetFrame(frame.data(), buffer->GetFrameSize(), &timestamp));
    // The timestamp comes back at least as large as 1600000000000, the scale of milliseconds since
    // 1970.
    EXPECT_GT(timestamp, 1600000000000u);
    EXPECT_EQ(buffer->ReadFrame(3, frame.data(), buffer->GetFrameSize()), -1);
}

struct CounterCase {
    const char* name;
    uint32_t mult;
    std::vector<uint16_t> counters;
    // Each text reads as the expected counter followed by the counter received in brackets. For
    // Dropped with Mult 4, 5 should be followed by 9 but 13 arrives, giving "9 [13]".
    std::vector<std::string> errors;  // frame-error texts reported
};

// gtest prints the case name instead of a byte dump of the struct.
void PrintTo(const CounterCase& c, std::ostream* os) {
    *os << c.name;
}

class CounterCheckTest : public BufferHandlerTest,
                         public ::testing::WithParamInterface<CounterCase> {};

// In FirstFrameFive the first frame must carry 1 but carries 5, which gives "1 [5]". The later
// jump from 9 to 20 breaks the step of 4 but adds no second report.
TEST_P(CounterCheckTest, ReportsOnlyTheFirstMismatch) {
    const CounterCase& c = GetParam();
    auto buffer = Make(Settings(4, 1, c.mult, 64));
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    for (uint16_t counter : c.counters) {
        ASSERT_TRUE(buffer->Produce([&](uint8_t* slot) {
            std::memset(slot, 0, buffer->GetFrameSize());
            slot[0] = static_cast<uint8_t>(counter);
            slot[1] = static_cast<uint8_t>(counter >> 8);
        }));
    }
    std::vector<std::string> errors;
    for (const auto& call : m_notifier.CallsOf("SetBufferFrameError")) {
        EXPECT_EQ(call.Number(0), buffer->GetKey());
        errors.push_back(call.Arg(1));
    }
    EXPECT_EQ(errors, c.errors);
    // Each reported frame error brings exactly one AddLogError, with a fixed text.
    EXPECT_EQ(m_notifier.Count("AddLogError"), c.errors.size());
    if (!c.errors.empty()) {
        EXPECT_EQ(m_notifier.CallsOf("AddLogError")[0].Arg(0), "Frame Error(s) detected!");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counters, CounterCheckTest,
    ::testing::Values(CounterCase{"InOrder", 4, {1, 5, 9, 13}, {}},
                      CounterCase{"FirstFrameFive", 4, {5, 9, 20, 3}, {"1 [5]"}},
                      CounterCase{"Dropped", 4, {1, 5, 13, 17}, {"9 [13]"}},
                      CounterCase{"LateMismatch", 32, {1, 33, 64}, {"65 [64]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BufferHandlerTest, CounterCheck_WrapsAt16Bits) {
    // With Mult 32 the counter runs 1, 33, ..., 65505 and then 1 again.
    constexpr int kFrames = 65536 / 32 + 2;
    auto buffer = Make(Settings(4, 1, 32, kFrames));
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    uint16_t counter = 1;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(buffer->Produce([&](uint8_t* slot) {
            std::memset(slot, 0, buffer->GetFrameSize());
            slot[0] = static_cast<uint8_t>(counter);
            slot[1] = static_cast<uint8_t>(counter >> 8);
        }));
        counter = static_cast<uint16_t>(counter + 32);
    }
    EXPECT_EQ(counter, 65);
    EXPECT_EQ(m_notifier.Count("SetBufferFrameError"), 0u);
}

struct SizeCase {
    const char* name;
    uint32_t n, nrChn, mult, slots, transfers;
    int32_t state;
    // The expected slot count is checked only when the expected state is kIdle.
    int32_t slotCount;  // when usable
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class BufferSizeTest : public BufferHandlerTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BufferSizeTest, RefusesZeroAndOversizedRings) {
    const SizeCase& c = GetParam();
    BufferSettings settings = Settings(c.n, c.nrChn, c.mult, c.slots);
    settings.transferCount = c.transfers;
    auto buffer = Make(settings);
    EXPECT_EQ(buffer->GetState(), c.state);
    if (c.state == BufferHandler::kIdle) {
        EXPECT_EQ(buffer->GetSlotCount(), c.slotCount);
        // The frame size is n*nrChn*mult*2 bytes. For Usable that is 256*4*32*2 = 65536.
        EXPECT_EQ(buffer->GetFrameSize(), c.n * c.nrChn * c.mult * 2);
    } else {
        // A refused buffer reports a frame size of 0.
        EXPECT_EQ(buffer->GetFrameSize(), 0u);
    }
}

// RingBeyondLimit has frames of 4096*16*256*2 = 2^25 bytes, so its 64 slots make a ring of 2^31
// bytes, which is refused. SlotCountBeyondInt asks for 2^31 slots, more than an int32_t slot count
// can hold.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BufferSizeTest,
    ::testing::Values(
        SizeCase{"Usable", 256, 4, 32, 8, 96, BufferHandler::kIdle, 8},
        SizeCase{"SlotsFromTransferCount", 16, 1, 1, 0, 96, BufferHandler::kIdle, 96},
        SizeCase{"NoChannels", 256, 0, 32, 8, 96, BufferHandler::kNotStarted, 0},
        SizeCase{"NoSamples", 0, 4, 32, 8, 96, BufferHandler::kNotStarted, 0},
        SizeCase{"NoChirps", 256, 4, 0, 8, 96, BufferHandler::kNotStarted, 0},
        SizeCase{"NoSlots", 256, 4, 32, 0, 0, BufferHandler::kNotStarted, 0},
        // 2^32 * 2 bytes per frame: wraps to 0 in 32-bit arithmetic.
        SizeCase{"FrameWrapsIn32Bits", 65536, 256, 256, 1, 1, BufferHandler::kNotStarted, 0},
        SizeCase{"RingBeyondLimit", 4096, 16, 256, 64, 1, BufferHandler::kNotStarted, 0},
        // 160 * 107367629 * 536903681 * 2 = 2^64 + 64: wraps to 64 bytes in 64-bit arithmetic.
        SizeCase{"FrameWrapsIn64Bits", 160, 107367629, 536903681, 1, 1, BufferHandler::kNotStarted,
                 0},
        SizeCase{"SlotCountBeyondInt", 1, 1, 1, 0x80000000u, 1, BufferHandler::kNotStarted, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BufferHandlerTest, Properties_HoldGeometryChannelsAndLiveEntryCount) {
    auto buffer = Make(Settings(128, 3, 8, 4));
    VisualizationProperties* properties = buffer->GetProperties();
    EXPECT_EQ(properties->GetN(), 128u);
    EXPECT_EQ(properties->GetNrChn(), 3u);
    EXPECT_EQ(properties->GetMult(), 8u);
    // With no run, the entry count reads 0xFFFFFFFF, the same value the keep-alive test finds in
    // SetBufferActivity.
    EXPECT_EQ(properties->GetEntryCount(), 0xFFFFFFFFu);
    ASSERT_EQ(properties->channelDatasets.size(), 3u);
    // Channel datasets are named from 1, so the third one is "Chn3".
    EXPECT_EQ(properties->channelDatasets[2].name, "Chn3");
    EXPECT_EQ(properties->general.at("Mult").intValue, 8);
    uint32_t n, nrChn, mult, extra, bytes;
    buffer->GetFormat(n, nrChn, mult, extra, bytes);
    EXPECT_EQ(bytes, 128u * 3 * 8 * 2);
    double from, to;
    uint32_t count;
    // The X range goes from 1 to n with a count of n-1. For n = 128 that is 1.0 to 128.0 and 127.
    buffer->GetXRange(from, to, count);
    EXPECT_EQ(from, 1.0);
    EXPECT_EQ(to, 128.0);
    EXPECT_EQ(count, 127u);
    // This buffer has no cameras: Reset fails, the camera count and rate are 0, and reading a
    // camera frame gives -1.
    EXPECT_FALSE(buffer->Reset());
    EXPECT_EQ(buffer->GetCameraCount(), 0);
    EXPECT_EQ(buffer->GetCameraRate(-1), 0.0);
    EXPECT_EQ(buffer->ReadCameraFrame(-1, nullptr, 0), -1);
}

class CountingViewer : public VisualizationNotifier {
public:
    void Notify() override { ++notified; }
    void SourceClosed() override { ++closed; }
    std::atomic<int> notified{0};
    std::atomic<int> closed{0};
};

TEST_F(BufferHandlerTest, Viewer_IsNotifiedPerFrameAndToldWhenTheSourceCloses) {
    auto buffer = Make(Settings(8, 1, 1, 8));
    buffer->SetFrameLimit(0);
    buffer->StartTransfers();
    auto viewer = std::make_shared<CountingViewer>();
    buffer->SetNotifier(viewer);
    EXPECT_TRUE(buffer->HasNotifier());
    for (uint16_t counter = 1; counter <= 3; ++counter) {
        ASSERT_TRUE(buffer->Produce(
            [&](uint8_t* slot) { BoardSim::FillFrame(counter, slot, buffer->GetFrameSize()); }));
    }
    // Produce notifies the viewer once for each frame, and after ClearNotifier it notifies no one.
    EXPECT_EQ(viewer->notified, 3);
    buffer->ClearNotifier();
    EXPECT_FALSE(buffer->HasNotifier());
    ASSERT_TRUE(buffer->Produce(
        [&](uint8_t* slot) { BoardSim::FillFrame(4, slot, buffer->GetFrameSize()); }));
    EXPECT_EQ(viewer->notified, 3);
    // A viewer that went away is forgotten by the producer.
    auto gone = std::make_shared<CountingViewer>();
    // The buffer does not keep the viewer alive. Once the last outside reference is gone, the next
    // Produce drops the viewer and HasNotifier turns false.
    buffer->SetNotifier(gone);
    gone.reset();
    ASSERT_TRUE(buffer->Produce(
        [&](uint8_t* slot) { BoardSim::FillFrame(5, slot, buffer->GetFrameSize()); }));
    EXPECT_FALSE(buffer->HasNotifier());
    buffer->SetNotifier(viewer);
    // Destroying the buffer tells the viewer registered at that moment, once, that the source
    // closed.
    buffer.reset();
    EXPECT_EQ(viewer->closed, 1);
}

TEST_F(BufferHandlerTest, KeepAlive_ReportsIdleWhenTheRunEnds) {
    BufferSettings settings = Settings(8, 1, 1, 8);
    settings.keepAlive = true;
    auto buffer = Make(settings);
    // With keepAlive set, reaching the limit of 2 sends a single SetBufferActivity whose second
    // number is 0xFFFFFFFF.
    buffer->SetFrameLimit(2);
    buffer->StartTransfers();
    for (uint16_t counter = 1; counter <= 2; ++counter) {
        ASSERT_TRUE(buffer->Produce(
            [&](uint8_t* slot) { BoardSim::FillFrame(counter, slot, buffer->GetFrameSize()); }));
    }
    auto activity = m_notifier.CallsOf("SetBufferActivity");
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].Number(1), 0xFFFFFFFFu);
}

TEST_F(BufferHandlerTest, Destruction_ClosesTheTurnsAndReportsRemoval) {
    auto buffer = Make(Settings(8, 1, 1, 4));
    const uint64_t key = buffer->GetKey();
    // Destruction closes the key's turns, so a later busy is refused. It also reports RemoveBuffer
    // once and RemoveActivity once with the buffer's key.
    buffer.reset();
    EXPECT_FALSE(
        m_registry.GetStateManager().ChangeState(static_cast<int64_t>(key), StateManager::kBusy));
    EXPECT_EQ(m_notifier.Count("RemoveBuffer"), 1u);
    ASSERT_EQ(m_notifier.Count("RemoveActivity"), 1u);
    EXPECT_EQ(m_notifier.CallsOf("RemoveActivity")[0].Number(0), key);
}

}  // namespace
