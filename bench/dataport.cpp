// Raw data port path: the network board simulator streams over loopback into the device's ring,
// the raw data port takes every frame and sends it to a client that reads it over loopback.
// Beside it, the board stream into the ring alone (the baseline the port path is measured
// against), the latency from a frame's arrival in the ring (PutFrame) to the client's receive,
// and the CPU an open port costs while its buffer is idle.
// BM_RawPortAgainstLoopback alternates rounds of the port path with rounds of one plain TCP
// stream over loopback (a thread sending blocks of the same size from one buffer, the reader
// receiving them whole): loopback_MB/s is the plain stream and ratio the median over the rounds
// of port / plain. For steady figures on a busy machine: --benchmark_min_time=5
// --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "access/DataPort.h"
#include "bench/BenchMain.h"
#include "bench/BenchPorts.h"
#include "support/Loopback.h"

namespace {

using BenchPorts::ArrivalClock;
using BenchPorts::kRingSlots;

constexpr uint32_t kMult = 4;
// Frames read before latencies are counted: the ring's content from before the client came.
constexpr size_t kWarmUpFrames = 2 * kRingSlots;

// A board streaming frames of `bytes` bytes (one channel) at frameRate, opened as a device.
class BoardRig : public BenchPorts::BoardRig {
public:
    bool Start(uint32_t bytes, double frameRate) {
        BoardSim::Settings settings;
        settings.n = bytes / 2 / kMult;
        settings.nrChn = 1;
        settings.mult = kMult;
        settings.frameRate = frameRate;
        return BenchPorts::BoardRig::Start(settings);
    }
};

// Opens the raw data port (keep-alive) for `frames` frames (0: unlimited) and connects a client
// to it: the client, -1 (the benchmark skipped with why) when either failed.
int OpenPortClient(BoardRig& rig, uint32_t frames, uint32_t& bytes, benchmark::State& state) {
    rig.Device().SetKeepDataPortAlive(true);
    uint32_t port = 0, video = 0, mult = 0;
    if (!rig.Device().OpenDataPort(frames, "127.0.0.1", port, video, mult, bytes).empty()) {
        state.SkipWithError("port did not open");
        return -1;
    }
    const int client = Loopback::ConnectTo(static_cast<int>(port));
    if (client < 0) {
        state.SkipWithError("no connection");
    }
    return client;
}

// Frames lost on the way to the client: gaps in the board's frame counter (the first 16-bit
// word of each frame, +kMult a frame) as the client receives them.
class LostFrames {
public:
    void Receive(const std::vector<uint8_t>& frame) {
        const uint16_t counter = static_cast<uint16_t>(frame[0] | (frame[1] << 8));
        m_lost += static_cast<uint16_t>(counter - m_expected) / kMult;
        m_expected = static_cast<uint16_t>(counter + kMult);
    }
    double Count() const { return static_cast<double>(m_lost); }

private:
    uint64_t m_lost = 0;
    uint16_t m_expected = 1;
};

// Baseline: the board stream into the ring, a consumer taking each frame in its turn.
void BM_BoardIntoRing(benchmark::State& state) {
    BoardRig rig;
    if (!rig.Start(static_cast<uint32_t>(state.range(0)), 0.0)) {
        state.SkipWithError("board did not open");
        return;
    }
    auto buffer = rig.Device().GetLiveAccess().CreateBuffer(false, false, false);
    if (!buffer || !rig.Device().StartBuffer(0).empty()) {
        state.SkipWithError("no buffer");
        return;
    }
    const uint32_t bytes = buffer->GetFrameSize();
    std::vector<uint8_t> out(bytes);
    const auto key = static_cast<int64_t>(buffer->GetKey());
    StateManager& turns = rig.Registry().GetStateManager();
    auto take = [&]() -> bool {
        bool got = false;
        while (!got) {
            if (!buffer->WaitForFrame(5000)) {
                return false;
            }
            turns.ChangeState(key, StateManager::kBusy);
            got = buffer->GetFrame(out.data(), bytes, nullptr);
            turns.ChangeState(key, StateManager::kIdle);
        }
        benchmark::DoNotOptimize(out.data());
        return true;
    };
    // As the port path: every ring slot has been written once before timing starts, so the
    // first touch of fresh memory is not counted.
    for (size_t i = 0; i < kWarmUpFrames; ++i) {
        if (!take()) {
            state.SkipWithError("stream stalled");
            return;
        }
    }
    for (auto _ : state) {
        if (!take()) {
            state.SkipWithError("stream stalled");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(state.iterations());
    buffer.reset();
}

// Board -> ring -> raw data port -> a client reading over loopback. Counters: frames lost (gaps
// in the board's frame counter as the client sees it) and the latency from the ring's PutFrame
// to the client's receive, median and 99th percentile, in microseconds. range(1) is the board's
// frame rate (0: as fast as the path takes them).
void BM_RawPort(benchmark::State& state) {
    BoardRig rig;
    const uint32_t requested = static_cast<uint32_t>(state.range(0));
    if (!rig.Start(requested, static_cast<double>(state.range(1)))) {
        state.SkipWithError("board did not open");
        return;
    }
    // A first run of kWarmUpFrames frames (keep-alive holds the port past it) fills every ring
    // slot once; the clock starts with the unlimited run that follows, so arrival i is frame i.
    uint32_t bytes = 0;
    const int client = OpenPortClient(rig, kWarmUpFrames, bytes, state);
    if (client < 0) {
        return;
    }
    auto clock = std::make_shared<ArrivalClock>();
    std::vector<uint8_t> frame(bytes);
    size_t timed = 0;
    bool timing = false;
    LostFrames lost;
    auto receive = [&]() -> bool {
        if (!BenchPorts::ReceiveBlock(client, frame)) {
            return false;
        }
        const int64_t now = BenchPorts::NowNs();
        lost.Receive(frame);
        if (timing) {
            clock->Received(timed++, now);
        }
        return true;
    };
    for (size_t i = 0; i < kWarmUpFrames; ++i) {
        if (!receive()) {
            state.SkipWithError("stream ended");
            ::close(client);
            return;
        }
    }
    BenchPorts::RestartClocked(rig.Device(), clock);
    timing = true;
    for (auto _ : state) {
        if (!receive()) {
            state.SkipWithError("stream ended");
            break;
        }
    }
    ::close(client);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_lost"] = lost.Count();
    clock->SetLatencyCounters(state);
}

// One plain TCP stream over loopback: a thread sends blocks of one size from one buffer as fast
// as the reader takes them.
class PlainStream {
public:
    explicit PlainStream(uint32_t bytes) : m_pair(Loopback::MakePair()), m_block(bytes, 0x5A) {
        m_sender = std::thread([this] {
            while (!m_stop && Loopback::WriteAll(m_pair.server, m_block.data(), m_block.size())) {
            }
        });
    }
    ~PlainStream() {
        m_stop = true;
        ::shutdown(m_pair.server, SHUT_RDWR);
        ::shutdown(m_pair.client, SHUT_RDWR);
        m_sender.join();
        ::close(m_pair.server);
        ::close(m_pair.client);
    }
    bool Receive(std::vector<uint8_t>& block) {
        return BenchPorts::ReceiveBlock(m_pair.client, block);
    }

private:
    Loopback::Pair m_pair;
    std::vector<uint8_t> m_block;
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
};

// Port path and plain stream in alternating rounds of kRoundFrames frames each. A round first
// takes what queued up while the other ran (the ring and the socket buffers) untimed, so both
// are timed in their steady state.
void BM_RawPortAgainstLoopback(benchmark::State& state) {
    constexpr size_t kRoundFrames = 256;
    constexpr size_t kQueued = kRingSlots + 16;
    BoardRig rig;
    if (!rig.Start(static_cast<uint32_t>(state.range(0)), 0.0)) {
        state.SkipWithError("board did not open");
        return;
    }
    uint32_t bytes = 0;
    const int client = OpenPortClient(rig, 0, bytes, state);
    if (client < 0) {
        return;
    }
    std::vector<uint8_t> frame(bytes);
    LostFrames lost;
    auto receivePort = [&](size_t frames) -> bool {
        for (size_t i = 0; i < frames; ++i) {
            if (!BenchPorts::ReceiveBlock(client, frame)) {
                return false;
            }
            lost.Receive(frame);
        }
        return true;
    };
    PlainStream plain(bytes);
    auto receivePlain = [&](size_t frames) -> bool {
        for (size_t i = 0; i < frames; ++i) {
            if (!plain.Receive(frame)) {
                return false;
            }
        }
        return true;
    };
    auto timed = [](const auto& receive) -> double {
        const auto start = std::chrono::steady_clock::now();
        if (!receive(kRoundFrames)) {
            return -1.0;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double portSeconds = 0.0;
    double plainSeconds = 0.0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double portTook = receivePort(kQueued) ? timed(receivePort) : -1.0;
        const double plainTook = receivePlain(kQueued) ? timed(receivePlain) : -1.0;
        if (portTook <= 0.0 || plainTook <= 0.0) {
            state.SkipWithError("stream ended");
            break;
        }
        state.SetIterationTime(portTook);
        portSeconds += portTook;
        plainSeconds += plainTook;
        ratios.push_back(plainTook / portTook);
    }
    ::close(client);
    const double roundBytes = static_cast<double>(kRoundFrames) * bytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRoundFrames * bytes));
    state.counters["frames_lost"] = lost.Count();
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        state.counters["loopback_MB/s"] =
            roundBytes * static_cast<double>(ratios.size()) / plainSeconds / 1e6;
        state.counters["port_MB/s"] =
            roundBytes * static_cast<double>(ratios.size()) / portSeconds / 1e6;
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// An open port (keep-alive) whose buffer finished its run and is idle, with its client
// connected: the whole process's CPU time over the interval, in percent of one core (board
// simulator and client included, both asleep).
void BM_IdlePortCpu(benchmark::State& state) {
    BoardRig rig;
    if (!rig.Start(32 << 10, 0.0)) {
        state.SkipWithError("board did not open");
        return;
    }
    uint32_t bytes = 0;
    const int client = OpenPortClient(rig, 1, bytes, state);
    if (client < 0) {
        return;
    }
    std::vector<uint8_t> frame(bytes);
    if (!BenchPorts::ReceiveBlock(client, frame)) {
        state.SkipWithError("no frame");
        ::close(client);
        return;
    }
    const auto interval = std::chrono::milliseconds(state.range(0));
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(interval);
        cpu = ProcessCpuSeconds() - before;
        state.SetIterationTime(std::chrono::duration<double>(interval).count());
    }
    ::close(client);
    state.counters["cpu_percent"] = 100.0 * cpu / std::chrono::duration<double>(interval).count();
}

}  // namespace

BENCHMARK(BM_BoardIntoRing)->Arg(32 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_RawPort)
    ->Args({32 << 10, 0})
    ->Args({1 << 20, 0})
    ->Args({32 << 10, 2000})
    ->UseRealTime();
BENCHMARK(BM_RawPortAgainstLoopback)->Arg(1 << 20)->UseManualTime();
BENCHMARK(BM_IdlePortCpu)->Arg(2000)->Iterations(1)->UseManualTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
