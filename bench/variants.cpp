// Speed of the two variants that start from raw frames: the range-Doppler map from one 2-D
// transform per channel and the 3-D detection list. Baselines: the bare FFTW plans the variants
// are defined with (one batched 2-D real plan over the NrChn planes; one 3-D complex plan over
// the zero-padded angle x velocity x range cube), only fftwf_execute. Counters report frames/s
// and heap allocations per frame in the steady state.
//
// The 3-D sets use Ang_NFFT 32: at the default 512 the bare cube of the typical set needs
// 2 x 256 MB and seconds of planning (the large one 2 x 1 GB), too much for a shared machine.
// The variant itself also runs the typical set at Ang_NFFT 512.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstring>
#include <vector>

#include "bench/BenchCounters.h"
#include "bench/BenchMain.h"
#include "computation/DetectionList3D.h"
#include "computation/FFTWHandler.h"
#include "computation/RangeDoppler2D.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

using Complex = std::complex<float>;

const char* SetName(int64_t index) {
    return index == 0 ? "typical" : "large";
}

ChainSettings BenchSet(int64_t index, int64_t angNfft = 0) {
    ChainSettings s = BenchChainSet(index != 0);
    if (angNfft > 0) s.angNfft = static_cast<int>(angNfft);
    return s;
}

// A few distinct raw frames with targets in noise, cycled through.
std::vector<std::vector<int16_t>> MakeFrames(const ChainSettings& s, int count) {
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(200.0, 11);
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < count; ++i) {
        sim.ClearTargets();
        for (int t = 0; t < 12; ++t) {
            sim.AddTarget({20.0 + 17.0 * t + 3.0 * i, double((t + i) % 9) - 4.0,
                           double((t + i) * 5 % 12) - 6.0, 800.0 + 100.0 * t, 0.1 * t});
        }
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

// Range-Doppler 2-D -------------------------------------------------------------------------

void BM_RangeDoppler2D(benchmark::State& state) {
    const ChainSettings s = BenchSet(state.range(0));
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeDoppler2D rd;
    rd.SetConfig(cfg.rp, cfg.rd);
    std::vector<Complex> map(rd.Init() / sizeof(Complex));
    if (map.empty()) {
        state.SkipWithError(rd.GetInitError().c_str());
        return;
    }
    const auto frames = MakeFrames(s, 4);
    size_t i = 0;
    rd.Compute(frames[0].data(), map.data());
    const uint64_t before = BenchCounters::Allocations();
    for (auto _ : state) {
        rd.Compute(frames[i++ % frames.size()].data(), map.data());
        benchmark::DoNotOptimize(map.data());
    }
    BenchCounters::SetFrameCounters(state, BenchCounters::Allocations() - before);
    state.SetLabel(SetName(state.range(0)));
}
BENCHMARK(BM_RangeDoppler2D)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The plan the map is defined with: NrChn planes of Vel_NFFT x Range_NFFT, one batched plan.
void BM_RangeDoppler2DBareFft(benchmark::State& state) {
    const ChainConfigs cfg = MakeChainConfigs(BenchSet(state.range(0)));
    const uint32_t dims[2] = {static_cast<uint32_t>(cfg.rd.NFFT),
                              static_cast<uint32_t>(cfg.rp.NFFT)};
    FFTWHandler fft;
    fft.ConfigureND(FFTWHandler::kRealToComplexND, 2, dims, static_cast<uint32_t>(cfg.rp.NrChn));
    if (!fft.CreateRealBuffersND() || !fft.CreatePlan()) {
        state.SkipWithError("no plan");
        return;
    }
    float* in = nullptr;
    const uint32_t len = fft.GetRealInput(in);
    for (uint32_t k = 0; k < len; ++k)
        in[k] = static_cast<float>(k % 97);
    for (auto _ : state) {
        fft.Execute();
        benchmark::ClobberMemory();
    }
    BenchCounters::SetFrameCounters(state, 0);
    state.SetLabel(SetName(state.range(0)));
}
BENCHMARK(BM_RangeDoppler2DBareFft)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Detection list 3-D ------------------------------------------------------------------------

// Args: set, Ang_NFFT, searched. searched 1: the whole velocity axis is searched and the noise
// fills DL_NumDetections (100) within the first angle planes; 0: no velocity bin is searched,
// so the scan forms every angle plane of the cube and finds nothing (the most a frame costs).
void BM_DetectionList3D(benchmark::State& state) {
    const ChainSettings s = BenchSet(state.range(0), state.range(1));
    ChainConfigs cfg = MakeChainConfigs(s);
    if (state.range(2) == 0) {
        cfg.dl.segment1Length = 0;
        cfg.dl.touchesFirst = false;
        cfg.dl.touchesLast = false;
    }
    DetectionList3D dl(cfg.rp, cfg.rd, cfg.dl);
    std::vector<uint8_t> out(dl.Init());
    if (out.empty()) {
        state.SkipWithError(dl.GetInitError().c_str());
        return;
    }
    const auto frames = MakeFrames(s, 4);
    const uint32_t record = DetectionList3D::GetRecordSize(cfg.rp.NrChn);
    size_t i = 0;
    size_t detections = 0;
    dl.Compute(frames[0].data(), out.data());
    const uint64_t before = BenchCounters::Allocations();
    for (auto _ : state) {
        dl.Compute(frames[i++ % frames.size()].data(), out.data());
        for (size_t at = 0; at < out.size(); at += record) {
            float magnitude = 0.0f;
            std::memcpy(&magnitude, out.data() + at + 8, sizeof(magnitude));
            if (magnitude == 0.0f) break;
            ++detections;
        }
        benchmark::DoNotOptimize(out.data());
    }
    BenchCounters::SetFrameCounters(state, BenchCounters::Allocations() - before);
    state.counters["detections/frame"] =
        static_cast<double>(detections) / static_cast<double>(state.iterations());
    state.SetLabel(SetName(state.range(0)));
}
BENCHMARK(BM_DetectionList3D)
    ->ArgsProduct({{0, 1}, {32}, {1, 0}})
    ->Args({0, 512, 1})
    ->Args({0, 512, 0})
    ->ArgNames({"set", "Ang_NFFT", "searched"})
    ->Unit(benchmark::kMicrosecond);

// The plan the list is defined with: one 3-D complex transform of Ang_NFFT x Vel_NFFT x
// Range_NFFT values.
void BM_DetectionList3DBareFft(benchmark::State& state) {
    const ChainConfigs cfg = MakeChainConfigs(BenchSet(state.range(0), state.range(1)));
    const uint32_t dims[3] = {static_cast<uint32_t>(cfg.dl.NFFT),
                              static_cast<uint32_t>(cfg.rd.NFFT),
                              static_cast<uint32_t>(cfg.rp.NFFT)};
    FFTWHandler fft;
    fft.ConfigureND(FFTWHandler::kComplexForwardND, 3, dims, 1);
    if (!fft.CreateComplexBuffersND() || !fft.CreatePlan()) {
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
    BenchCounters::SetFrameCounters(state, 0);
    state.SetLabel(SetName(state.range(0)));
}
BENCHMARK(BM_DetectionList3DBareFft)
    ->ArgsProduct({{0, 1}, {32}})
    ->ArgNames({"set", "Ang_NFFT"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
