// Ring buffer throughput: a frame stored into a ring slot and taken out by a consumer, beside
// a plain memcpy of the same bytes; and the network board's stream into the ring over loopback.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "acquisition/RingBuffer.h"
#include "bench/BenchMain.h"
#include "bench/BenchPorts.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "sim/BoardSim.h"
#include "support/QuietNotifier.h"

namespace {

constexpr uint32_t kSlots = 16;

// Frame geometry for a frame of `bytes` bytes: N samples, 1 channel, Mult 1.
BufferSettings SettingsFor(uint32_t bytes, uint32_t slots) {
    BufferSettings settings;
    settings.n = bytes / 2;
    settings.nrChn = 1;
    settings.mult = 1;
    settings.slotCount = slots;
    settings.transferCount = slots;
    return settings;
}

// Baseline: one copy of the frame's bytes.
void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(state.iterations());
}

// Put + get on one thread: the producer writes the counter into the slot in place (as a
// transport that receives into the slot), the consumer copies the frame out.
void BM_RingPutGet(benchmark::State& state) {
    const uint32_t bytes = static_cast<uint32_t>(state.range(0));
    RingBuffer ring(SettingsFor(bytes, kSlots), nullptr);
    ring.SetFrameLimit(0);
    ring.StartTransfers();
    std::vector<uint8_t> out(bytes);
    uint16_t counter = 1;
    for (auto _ : state) {
        ring.Produce([&](uint8_t* slot) { std::memcpy(slot, &counter, sizeof counter); });
        ++counter;
        ring.GetFrame(out.data(), bytes, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(state.iterations());
}

// Producer and consumer on their own threads, the consumer sleeping on the ring when empty.
void BM_RingTwoThreads(benchmark::State& state) {
    const uint32_t bytes = static_cast<uint32_t>(state.range(0));
    RingBuffer ring(SettingsFor(bytes, kSlots), nullptr);
    ring.SetFrameLimit(0);
    ring.StartTransfers();
    std::thread producer([&] {
        uint16_t counter = 1;
        while (ring.Produce([&](uint8_t* slot) { std::memcpy(slot, &counter, sizeof counter); })) {
            ++counter;
        }
    });
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        while (!ring.GetFrame(out.data(), bytes, nullptr)) {
            ring.WaitForFrame(1000);
        }
        benchmark::DoNotOptimize(out.data());
    }
    ring.Stop();
    producer.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(state.iterations());
}

// The board streams frames over loopback into the ring; a consumer takes them.
void BM_BoardStream(benchmark::State& state) {
    BoardSim::Settings settings;
    settings.n = static_cast<uint32_t>(state.range(0)) / 2 / 4;
    settings.nrChn = 1;
    settings.mult = 4;
    BoardSim board(settings);
    if (!board.Start()) {
        state.SkipWithError("board simulator did not start");
        return;
    }
    QuietNotifier notifier;
    Observer registry(&notifier);
    auto device = BenchPorts::OpenBoard(board, registry);
    if (!device) {
        state.SkipWithError("board did not open");
        return;
    }
    auto buffer = device->GetLiveAccess().CreateBuffer(false, false, false);
    if (!buffer) {
        state.SkipWithError("no buffer");
        return;
    }
    device->StartBuffer(0);
    const uint32_t bytes = buffer->GetFrameSize();
    std::vector<uint8_t> out(bytes);
    const auto key = static_cast<int64_t>(buffer->GetKey());
    for (auto _ : state) {
        bool got = false;
        while (!got) {
            if (!buffer->WaitForFrame(5000)) {
                state.SkipWithError("stream stalled");
                break;
            }
            registry.GetStateManager().ChangeState(key, StateManager::kBusy);
            got = buffer->GetFrame(out.data(), bytes, nullptr);
            registry.GetStateManager().ChangeState(key, StateManager::kIdle);
        }
        if (!got) {
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(state.iterations());
    buffer.reset();
    device->StopAll();
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(32 << 10)->Arg(1 << 20);
BENCHMARK(BM_RingPutGet)->Arg(32 << 10)->Arg(1 << 20);
BENCHMARK(BM_RingTwoThreads)->Arg(32 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_BoardStream)->Arg(32 << 10)->Arg(1 << 20)->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
