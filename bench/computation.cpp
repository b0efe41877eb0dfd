// Speed of the range profile, range-Doppler map and detection list, alone and as a chain, at a
// typical and a larger parameter set. Baselines: the bare FFTW plans of each level (the same
// plan parameters, only fftwf_execute). The chain also runs with range-Doppler and detection
// list on worker threads of their own, as the computation ports do. Counters report frames/s
// and heap allocations per frame in the steady state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchCounters.h"
#include "bench/BenchMain.h"
#include "computation/DetectionList.h"
#include "computation/FFTWHandler.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

using Complex = std::complex<float>;

// Index 0 gives the typical set and any other index the larger one, matching SetName.
ChainSettings BenchSet(int index) {
    return BenchChainSet(index != 0);
}

const char* SetName(int index) {
    return index == 0 ? "typical" : "large";
}

// A few distinct raw frames with targets in noise, cycled through.
std::vector<std::vector<int16_t>> MakeFrames(const ChainSettings& s, int count) {
    // The simulator is built from the chain's own sizes, so each frame it makes has the layout
    // RangeProfile reads.
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(200.0, 11);
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < count; ++i) {
        // Targets differ from frame to frame, so that the clutter map keeps passing some.
        sim.ClearTargets();
        // Twelve targets a frame, each value shifted by the frame number. For example, target 1 of
        // frame 2 gets 20 + 17 + 6 = 43, (1 + 2) % 9 - 4 = -1, 39 % 40 - 20 = 19, 900 and 0.1.
        for (int t = 0; t < 12; ++t) {
            sim.AddTarget({20.0 + 17.0 * t + 3.0 * i, double((t + i) % 9) - 4.0,
                           double((t + i) * 13 % 40) - 20.0, 800.0 + 100.0 * t, 0.1 * t});
        }
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

using BenchCounters::Allocations;

// Every single-stage benchmark counts one frame per iteration.
void SetCounters(benchmark::State& state, uint64_t allocations) {
    BenchCounters::SetFrameCounters(state, allocations);
}

// Range profile -----------------------------------------------------------------------------

void BM_RangeProfile(benchmark::State& state) {
    // state.range(0) is the parameter-set index registered through Arg(0) and Arg(1).
    const ChainConfigs cfg = MakeChainConfigs(BenchSet(static_cast<int>(state.range(0))));
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    // Init returns the output size in bytes, so out holds that many bytes of complex values.
    const uint32_t bytes = rp.Init();
    const auto frames = MakeFrames(BenchSet(static_cast<int>(state.range(0))), 4);
    std::vector<Complex> out(bytes / sizeof(Complex));
    size_t i = 0;
    // One call before counting keeps allocations made on a first call out of allocs/frame.
    rp.Compute(frames[0].data(), out.data());
    const uint64_t before = Allocations();
    for (auto _ : state) {
        // Cycling through four distinct frames keeps each iteration from reusing the input it just
        // processed.
        rp.Compute(frames[i++ % frames.size()].data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, Allocations() - before);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RangeProfile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The range profile's plan alone: NrChn * Mult real transforms of Range_NFFT points.
void BM_RangeProfileBareFft(benchmark::State& state) {
    const ChainConfigs cfg = MakeChainConfigs(BenchSet(static_cast<int>(state.range(0))));
    FFTWHandler fft;
    // The same transform kind, length and count as the range profile, run without its surrounding
    // work.
    fft.Configure(FFTWHandler::kRealToComplex, cfg.rp.NFFT, cfg.rp.NrChn * cfg.rp.Mult);
    if (!fft.CreateRealBuffers() || !fft.CreatePlan()) {
        state.SkipWithError("no plan");
        return;
    }
    float* in = nullptr;
    const uint32_t len = fft.GetRealInput(in);
    // The input is filled once before timing. The loop only re-executes the plan on its fixed
    // buffers.
    for (uint32_t k = 0; k < len; ++k)
        in[k] = static_cast<float>(k % 97);
    for (auto _ : state) {
        fft.Execute();
        benchmark::ClobberMemory();
    }
    // Zero is passed without measuring: this loop only executes the plan.
    SetCounters(state, 0);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RangeProfileBareFft)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Range-Doppler -----------------------------------------------------------------------------

void BM_RangeDoppler(benchmark::State& state) {
    const ChainSettings s = BenchSet(static_cast<int>(state.range(0)));
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    std::vector<Complex> profiles(rp.Init() / sizeof(Complex));
    // The profiles come from a single frame and are computed once. Every iteration transforms the
    // same profiles.
    rp.Compute(MakeFrames(s, 1)[0].data(), profiles.data());
    RangeDoppler rd;
    rd.SetConfig(cfg.rd);
    std::vector<Complex> map(rd.Init() / sizeof(Complex));
    const uint64_t before = Allocations();
    for (auto _ : state) {
        rd.Compute(profiles.data(), map.data());
        benchmark::DoNotOptimize(map.data());
    }
    SetCounters(state, Allocations() - before);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RangeDoppler)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RangeDopplerBareFft(benchmark::State& state) {
    const ChainConfigs cfg = MakeChainConfigs(BenchSet(static_cast<int>(state.range(0))));
    FFTWHandler fft;
    // rangeCount * NrChn complex transforms of the Doppler length, the shape of the range-Doppler
    // stage's work.
    fft.Configure(FFTWHandler::kComplexForward, cfg.rd.NFFT, cfg.rd.rangeCount * cfg.rd.NrChn);
    if (!fft.CreateComplexBuffers() || !fft.CreatePlan()) {
        state.SkipWithError("no plan");
        return;
    }
    fftwf_complex* in = nullptr;
    const uint32_t len = fft.GetComplexInput(in);
    for (uint32_t k = 0; k < len; ++k) {
        in[k][0] = static_cast<float>(k % 89);
        in[k][1] = 0.0f;
    }
    for (auto _ : state) {
        fft.Execute();
        benchmark::ClobberMemory();
    }
    SetCounters(state, 0);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RangeDopplerBareFft)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Detection list ----------------------------------------------------------------------------

void BM_DetectionList(benchmark::State& state) {
    const ChainSettings s = BenchSet(static_cast<int>(state.range(0)));
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeProfile rp;
    rp.SetConfig(cfg.rp);
    std::vector<Complex> profiles(rp.Init() / sizeof(Complex));
    RangeDoppler rd;
    rd.SetConfig(cfg.rd);
    const uint32_t mapBytes = rd.Init();
    std::vector<std::vector<Complex>> maps;
    // Four maps are computed from the four frames before timing. Each emplace_back makes the
    // buffer that rd.Compute then fills.
    for (const auto& frame : MakeFrames(s, 4)) {
        rp.Compute(frame.data(), profiles.data());
        maps.emplace_back(mapBytes / sizeof(Complex));
        rd.Compute(profiles.data(), maps.back().data());
    }
    DetectionList dl;
    dl.SetConfig(cfg.dl);
    std::vector<uint8_t> out(dl.Init());
    // Every map passes through once before counting, so state set up by the first calls is not
    // counted.
    for (const auto& m : maps)
        dl.Compute(m.data(), out.data());
    size_t i = 0;
    size_t detections = 0;
    // Records are recordSize bytes, NumDetections of them.
    const uint32_t recordSize = DetectionList::GetRecordSize(cfg.dl.NrChn);
    const uint32_t records = static_cast<uint32_t>(cfg.dl.NumDetections);
    const uint64_t before = Allocations();
    for (auto _ : state) {
        dl.Compute(maps[i++ % maps.size()].data(), out.data());
        // Records with a nonzero magnitude.
        for (uint32_t r = 0; r < records; ++r) {
            float magnitude = 0.0f;
            // The magnitude float sits 8 bytes into record r. With recordSize 24, record 2 is read
            // from byte 56. memcpy avoids an unaligned float read.
            std::memcpy(&magnitude, out.data() + r * recordSize + 8, sizeof(magnitude));
            // The first zero magnitude ends the list, and no later record is counted.
            if (magnitude == 0.0f) break;
            ++detections;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, Allocations() - before);
    // Mean records with a nonzero magnitude per iteration.
    state.counters["detections/frame"] =
        static_cast<double>(detections) / static_cast<double>(state.iterations());
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DetectionList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The angle plan alone: DL_NumDetections complex transforms of Ang_NFFT points.
void BM_DetectionListBareFft(benchmark::State& state) {
    const ChainConfigs cfg = MakeChainConfigs(BenchSet(static_cast<int>(state.range(0))));
    FFTWHandler fft;
    // The input buffers are never filled. The loop times the plan on whatever they hold.
    fft.Configure(FFTWHandler::kComplexForward, cfg.dl.NFFT, cfg.dl.NumDetections);
    if (!fft.CreateComplexBuffers() || !fft.CreatePlan()) {
        state.SkipWithError("no plan");
        return;
    }
    for (auto _ : state) {
        fft.Execute();
        benchmark::ClobberMemory();
    }
    SetCounters(state, 0);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DetectionListBareFft)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Whole chain on one thread -----------------------------------------------------------------

struct Chain {
    explicit Chain(const ChainSettings& s) : cfg(MakeChainConfigs(s)) {
        // The chain configures its range profile through RangeDoppler::RangeProfileInput, not with
        // cfg.rp as the single-stage benchmarks do.
        rp.SetConfig(RangeDoppler::RangeProfileInput(cfg.rp));
        rpBytes = rp.Init();
        rd.SetConfig(cfg.rd);
        rdBytes = rd.Init();
        dl.SetConfig(cfg.dl);
        dlBytes = dl.Init();
        // Frames per map: Np chirps split into frames of Mult. For example, Np 128 with Mult 32
        // gives 4. Integer division drops any remainder.
        perMap = cfg.rd.Np / cfg.rp.Mult;
    }
    ChainConfigs cfg;
    RangeProfile rp;
    RangeDoppler rd;
    DetectionList dl;
    uint32_t rpBytes = 0;
    uint32_t rdBytes = 0;
    uint32_t dlBytes = 0;
    int perMap = 1;
};

void BM_Chain(benchmark::State& state) {
    const ChainSettings s = BenchSet(static_cast<int>(state.range(0)));
    Chain chain(s);
    const auto frames = MakeFrames(s, 4);
    // block holds perMap consecutive range-profile outputs, each rpBytes long.
    std::vector<Complex> block(chain.rpBytes / sizeof(Complex) * chain.perMap);
    std::vector<Complex> map(chain.rdBytes / sizeof(Complex));
    std::vector<uint8_t> out(chain.dlBytes);
    size_t i = 0;
    int filled = 0;
    // Each call writes one frame's profile into the next part of block. Every perMap-th call
    // completes the block and runs range-Doppler, then the detection list. With perMap 4, calls 1
    // to 3 run RP alone and call 4 runs all three, so the per-iteration time is an average over
    // the frames of a map.
    auto step = [&] {
        chain.rp.Compute(frames[i++ % frames.size()].data(),
                         block.data() + filled * (chain.rpBytes / sizeof(Complex)));
        if (++filled == chain.perMap) {
            filled = 0;
            chain.rd.Compute(block.data(), map.data());
            chain.dl.Compute(map.data(), out.data());
        }
    };
    // These four warm-up steps complete a map only when perMap is at most 4. filled is not reset,
    // so timing may start partway into a block.
    for (int k = 0; k < 4; ++k)
        step();
    const uint64_t before = Allocations();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out.data());
    }
    // allocs/frame here is per step, that is per raw frame.
    SetCounters(state, Allocations() - before);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Chain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Whole chain with range-Doppler and detection list on worker threads ------------------------

// Fixed slots handed from one stage (the one writer) to the next (the one reader). Waits
// block on a condition variable of their own; a side is woken only when it is waiting, so a
// stage that keeps up is never woken needlessly.
class SlotRing {
public:
    // slots slots of slotBytes each share one buffer. m_count stays between 0 and slots.
    SlotRing(size_t slotBytes, int slots)
        : m_slotBytes(slotBytes), m_slots(slots), m_data(slotBytes * slots) {}

    // Blocks while every slot is full. Setting m_writerWaiting before the wait is what lets
    // ReleaseRead skip the notify otherwise. After Stop it returns nullptr even when slots are
    // free.
    uint8_t* AcquireWrite() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_writerWaiting = true;
        m_writable.wait(lock, [&] { return m_count < m_slots || m_stopped; });
        m_writerWaiting = false;
        // Until CommitWrite, repeated calls return the same tail slot.
        return m_stopped ? nullptr : m_data.data() + m_tail * m_slotBytes;
    }
    void CommitWrite() {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // With 2 slots, the tail goes 0, 1, 0, and so on.
            m_tail = (m_tail + 1) % m_slots;
            ++m_count;
            // The flag is read under the lock, so a reader that set it before waiting cannot miss
            // this notify, which is sent after unlocking.
            wake = m_readerWaiting;
        }
        if (wake) m_readable.notify_one();
    }
    // After Stop, slots still held are handed out until the ring is empty. nullptr comes only when
    // it is stopped and empty, so the reader drains the ring.
    uint8_t* AcquireRead() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_readerWaiting = true;
        m_readable.wait(lock, [&] { return m_count > 0 || m_stopped; });
        m_readerWaiting = false;
        return m_count > 0 ? m_data.data() + m_head * m_slotBytes : nullptr;
    }
    // Pairs with a successful AcquireRead. The writer is woken only if it is blocked on a full
    // ring.
    void ReleaseRead() {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_head = (m_head + 1) % m_slots;
            --m_count;
            wake = m_writerWaiting;
        }
        if (wake) m_writable.notify_one();
    }
    // Both conditions are notified so that every blocked Acquire returns.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_readable.notify_all();
        m_writable.notify_all();
    }

private:
    size_t m_slotBytes;
    int m_slots;
    std::vector<uint8_t> m_data;
    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_readable;
    std::condition_variable m_writable;
    int m_head = 0;
    int m_tail = 0;
    int m_count = 0;
    bool m_readerWaiting = false;
    bool m_writerWaiting = false;
    bool m_stopped = false;
};

void BM_ChainThreaded(benchmark::State& state) {
    const ChainSettings s = BenchSet(static_cast<int>(state.range(0)));
    Chain chain(s);
    const auto frames = MakeFrames(s, 4);
    // Ring depth: 2 is the ports' default RD_BufSiz / DL_BufSiz.
    const int bufSiz = static_cast<int>(state.range(1));
    // One range-profile block per map (Np / Mult frames) and one map per detection list.
    SlotRing rpRing(static_cast<size_t>(chain.rpBytes) * chain.perMap, bufSiz);
    // Each slot of rdRing is one complete range-Doppler map.
    SlotRing rdRing(chain.rdBytes, bufSiz);
    std::vector<uint8_t> out(chain.dlBytes);
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    uint64_t done = 0;     // maps finished by the detection-list worker, guarded by doneMutex
    uint64_t waitFor = 0;  // the count the producer waits for (0: not waiting), same guard
    // Time each stage spends computing, to see which one sets the pace when they run together.
    using Clock = std::chrono::steady_clock;
    Clock::duration rpBusy{};
    Clock::duration rdBusy{};  // written by the range-Doppler worker only
    Clock::duration dlBusy{};  // written by the detection-list worker only

    // Keeps its input slot until the output slot is acquired and the map written, so it holds one
    // slot of each ring at a time. If the output acquire returns nullptr after Stop, the loop ends
    // with the input still held.
    std::thread rdWorker([&] {
        while (uint8_t* in = rpRing.AcquireRead()) {
            uint8_t* slot = rdRing.AcquireWrite();
            if (!slot) break;
            const Clock::time_point start = Clock::now();
            chain.rd.Compute(reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(slot));
            rdBusy += Clock::now() - start;
            rpRing.ReleaseRead();
            rdRing.CommitWrite();
        }
    });
    // Every map writes the same out buffer, so only the last list survives. ++done is never 0, so
    // while waitFor is 0 no notify is sent.
    std::thread dlWorker([&] {
        while (uint8_t* in = rdRing.AcquireRead()) {
            const Clock::time_point start = Clock::now();
            chain.dl.Compute(reinterpret_cast<const Complex*>(in), out.data());
            dlBusy += Clock::now() - start;
            rdRing.ReleaseRead();
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(doneMutex);
                wake = ++done == waitFor;
            }
            if (wake) doneChanged.notify_one();
        }
    });

    size_t i = 0;
    uint64_t produced = 0;
    // Runs on the benchmark thread. It blocks when rpRing is full and fills one slot with perMap
    // profiles.
    auto produceMap = [&] {
        uint8_t* slot = rpRing.AcquireWrite();
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < chain.perMap; ++f) {
            chain.rp.Compute(frames[i++ % frames.size()].data(),
                             reinterpret_cast<Complex*>(slot + f * size_t(chain.rpBytes)));
        }
        rpBusy += Clock::now() - start;
        rpRing.CommitWrite();
        ++produced;
    };
    // Publishes the target under the lock, then sleeps until the worker has finished every map
    // produced. After the warm-up, for example, it waits until done reaches 4.
    auto waitAll = [&] {
        std::unique_lock<std::mutex> lock(doneMutex);
        waitFor = produced;
        doneChanged.wait(lock, [&] { return done == produced; });
        waitFor = 0;
    };
    for (int k = 0; k < 4; ++k)
        produceMap();
    waitAll();
    // Busy times are reset after waitAll, with both workers idle, so the counters cover only the
    // timed maps and the reset races no worker.
    rpBusy = rdBusy = dlBusy = Clock::duration{};
    const uint64_t warmMaps = produced;

    // A batch of maps keeps all three stages in flight inside one iteration; a single map would
    // leave them mostly waiting on each other.
    constexpr int kBatch = 32;  // maps per iteration, so the stages overlap
    const uint64_t before = Allocations();
    for (auto _ : state) {
        for (int k = 0; k < kBatch; ++k)
            produceMap();
        waitAll();
    }
    // Read before the rings stop and the workers join, so thread teardown is not counted.
    const uint64_t allocations = Allocations() - before;
    // Every map is already finished here, so no map is lost. Each worker leaves its loop once its
    // AcquireRead returns nullptr.
    rpRing.Stop();
    rdRing.Stop();
    rdWorker.join();
    dlWorker.join();

    // The frame count is iterations times kBatch, so each frame counted here is one map of perMap
    // raw frames.
    BenchCounters::SetFrameCounters(state, allocations,
                                    static_cast<double>(state.iterations()) * kBatch);
    // Mean busy time per map of each stage (microseconds) while all three run together.
    const double maps = static_cast<double>(produced - warmMaps);
    // Divides by the timed maps only. For example, 10 iterations give 320.
    auto perMap = [&](Clock::duration busy) {
        return std::chrono::duration<double, std::micro>(busy).count() / maps;
    };
    state.counters["RP_us"] = perMap(rpBusy);
    state.counters["RD_us"] = perMap(rdBusy);
    state.counters["DL_us"] = perMap(dlBusy);
    state.SetLabel(SetName(static_cast<int>(state.range(0))));
}
// ArgsProduct gives four runs, each set at ring depths 2 and 8. Real time is used because the work
// spans three threads.
BENCHMARK(BM_ChainThreaded)
    ->ArgsProduct({{0, 1}, {2, 8}})
    ->ArgNames({"set", "BufSiz"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Runs the benchmarks in a working folder of their own, removed afterwards.
int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
