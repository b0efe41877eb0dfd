// Computation-level ports end to end: the network board simulator streams FMCW frames with
// targets (the typical parameter set of bench/computation.cpp) over loopback into the device's
// ring, a level port computes its level through the stage threads and a client reads the blocks
// over loopback. Counters: raw frames per second through the port (compare BM_Chain and
// BM_ChainThreaded of bench_computation), and with a paced board the latency from a raw frame's
// arrival in the ring (PutFrame) to the client's receive of the block it ends, p50 and p99.
// BM_LevelFile: the same frames recorded at a level by its file writer ("Create File" with a
// frame limit) into a recording on the build folder's disk, raw frames per second from the
// create to the closed file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchPorts.h"
#include "computation/ExtensionManager.h"
#include "recording/HdfManager.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"
#include "support/Loopback.h"

namespace {

using BenchPorts::ArrivalClock;

constexpr size_t kWarmUpBlocks = 16;

// A board streaming the typical set's frames, opened as a device with the computation
// parameters of that set.
class LevelRig : public BenchPorts::BoardRig {
public:
    bool Start(double frameRate) {
        const ChainSettings s = BenchChainSet(false);
        BoardSim::Settings settings;
        settings.n = uint32_t(s.N);
        settings.nrChn = uint32_t(s.NrChn);
        settings.mult = uint32_t(s.Mult);
        settings.frameRate = frameRate;
        FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
        sim.SetNoise(200.0, 11);
        for (int i = 0; i < 4; ++i) {
            sim.ClearTargets();
            for (int t = 0; t < 12; ++t) {
                sim.AddTarget({20.0 + 17.0 * t + 3.0 * i, double((t + i) % 9) - 4.0,
                               double((t + i) * 13 % 40) - 20.0, 800.0 + 100.0 * t, 0.1 * t});
            }
            settings.frames.push_back(sim.NextFrame());
        }
        if (!BenchPorts::BoardRig::Start(settings)) {
            return false;
        }
        const ChainConfigs cfg = MakeChainConfigs(s);
        SocketDeviceHandler& d = Device();
        d.SetConfig("FuSca", ConfigData::Double(cfg.rp.FuSca));
        d.SetConfig("fStrt", ConfigData::Double(cfg.rp.fStrt));
        d.SetConfig("fStop", ConfigData::Double(cfg.rp.fStop));
        d.SetConfig("TRampUp", ConfigData::Double(cfg.rp.TRampUp));
        d.SetConfig("fs", ConfigData::Double(cfg.rp.fs));
        d.SetConfig("CalRe", ConfigData::DoubleArray(std::vector<double>(size_t(s.NrChn), 1.0)));
        d.SetConfig("CalIm", ConfigData::DoubleArray(std::vector<double>(size_t(s.NrChn), 0.0)));
        d.SetConfig("Range_NFFT", ConfigData::Int(s.rangeNfft));
        d.SetConfig("Tp", ConfigData::Double(cfg.rd.Tp));
        d.SetConfig("Np", ConfigData::Int(s.Np));
        d.SetConfig("Vel_NFFT", ConfigData::Int(s.velNfft));
        d.SetConfig("Ang_NFFT", ConfigData::Int(s.angNfft));
        d.SetConfig("DL_NumDetections", ConfigData::Int(s.numDetections));
        d.SetConfig("Ang_Interpolate", ConfigData::Int(s.interpolate ? 1 : 0));
        return true;
    }
};

// range(0): level 2 to 5; range(1): board frame rate (0: as fast as the port takes them).
void BM_LevelPort(benchmark::State& state) {
    const uint32_t level = static_cast<uint32_t>(state.range(0));
    LevelRig rig;
    if (!rig.Start(static_cast<double>(state.range(1)))) {
        state.SkipWithError("board did not open");
        return;
    }
    // A first run of warm-up frames; the buffer then idles with the port open, and the clock
    // starts with the unlimited run that follows, so arrival i is raw frame i of the timed run.
    uint32_t port = 0, video = 0, chirps = 0, bytes = 0;
    const std::string text =
        rig.Device().OpenPort(level, false, kWarmUpBlocks, "127.0.0.1", port, video, chirps, bytes);
    if (!text.empty()) {
        state.SkipWithError(text.c_str());
        return;
    }
    const int client = Loopback::ConnectTo(static_cast<int>(port));
    if (client < 0) {
        state.SkipWithError("no connection");
        return;
    }
    const ChainSettings s = BenchChainSet(false);
    // Raw frames that make one block: one for a range profile, Np / Mult for the deeper levels.
    const size_t framesPerBlock = level == 2 ? 1 : size_t(s.Np / s.Mult);
    auto clock = std::make_shared<ArrivalClock>();
    std::vector<uint8_t> block(bytes);
    size_t received = 0;
    bool timing = false;
    auto receive = [&]() -> bool {
        if (!BenchPorts::ReceiveBlock(client, block)) {
            return false;
        }
        const int64_t now = BenchPorts::NowNs();
        if (timing) {
            clock->Received((received + 1) * framesPerBlock - 1, now);
            ++received;
        }
        return true;
    };
    for (size_t i = 0; i < kWarmUpBlocks / framesPerBlock; ++i) {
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
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * framesPerBlock));
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * framesPerBlock), benchmark::Counter::kIsRate);
    if (state.range(1) != 0) {
        clock->SetLatencyCounters(state);
    }
}

// range(0): level 2 to 5. Each iteration records kFileFrames raw frames.
void BM_LevelFile(benchmark::State& state) {
    constexpr uint32_t kFileFrames = 256;
    const uint32_t level = static_cast<uint32_t>(state.range(0));
    LevelRig rig;
    if (!rig.Start(0.0)) {
        state.SkipWithError("board did not open");
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(KORVANTE_BIN_DIR) / ".." /
                                         ("bench-levelfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    rig.Registry().GetHdfManager().SetHdfPath(folder.string());
    rig.Registry().GetHdfManager().SetHdfTime(false);
    rig.Registry().GetExtensionManager().SetExtensionParam(ExtensionManager::kDataPortKey, level, 0,
                                                           nullptr);
    for (auto _ : state) {
        std::string fileName;
        const std::string text = rig.Device().CreateFile("levels", 0, kFileFrames, fileName);
        if (!text.empty()) {
            state.SkipWithError(text.c_str());
            break;
        }
        while (!rig.Device().IsFileClosed()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kFileFrames), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LevelFile)
    ->DenseRange(2, 5)
    ->ArgName("level")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LevelPort)
    ->ArgsProduct({{2, 3, 4, 5}, {0}})
    ->Args({4, 200})
    ->ArgNames({"level", "rate"})
    ->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
