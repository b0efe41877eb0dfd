// Speed of the target tracker: alone with 100 detections a frame on 10 tracks (from a detection
// vector and from a detection-list frame), and at the end of the computation chain with and
// without it, to show that the tracker does not change the chain's frames/s measurably.
// Counters report frames/s and heap allocations per frame in the steady state.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "bench/BenchCounters.h"
#include "bench/BenchMain.h"
#include "computation/DetectionList.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "computation/TargetTracker.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/ComputationSetup.h"

namespace {

using Complex = std::complex<float>;

constexpr int kTargets = 10;
constexpr int kPerTarget = 10;

using BenchCounters::Allocations;

void SetCounters(benchmark::State& state, uint64_t allocations) {
    BenchCounters::SetFrameCounters(state, allocations);
}

TargetTrackerConfig TrackerConfig(int nrChn, double velLast, int rangeCount, bool cluster) {
    TargetTrackerConfig c;
    c.NrChn = nrChn;
    c.detectionFrameSize = 8 * nrChn + 20;
    c.numTargets = 100;
    c.velFirst = -velLast;
    c.velLast = velLast;
    c.transform = Eigen::Matrix4f::Identity();
    c.numTracks = 10;
    c.histLen = 100;
    c.maxHist = 100;
    c.rangeCount = rangeCount;
    c.outputCluster = cluster;
    c.wordsPerSlot = static_cast<int32_t>(TargetTracker::GetClusterSize(nrChn, cluster));
    return c;
}

// Ten targets 8 m apart, each seen as ten detections within half a metre, jittering a little
// from frame to frame: 100 detections that keep 10 tracks alive.
std::vector<std::vector<Detection>> TrackerFrames(int nrChn, int count) {
    std::vector<std::vector<Detection>> frames(count);
    for (int k = 0; k < count; ++k) {
        for (int t = 0; t < kTargets; ++t) {
            for (int d = 0; d < kPerTarget; ++d) {
                Detection det;
                det.range = 10.0f + 8.0f * t + 0.05f * d + 0.01f * (k % 3);
                det.angle = 0.1f * (t - 5) + 0.002f * d;
                det.radialVelocity = 0.5f * t - 2.0f;
                det.magnitude = 100.0f + d;
                det.meanLevel = 10.0f;
                det.x = det.range * std::sin(det.angle);
                det.y = det.range * std::cos(det.angle);
                det.rangeBin = 5 + 8 * t;
                det.channelValues.assign(static_cast<size_t>(nrChn), Complex(1.0f, -1.0f));
                frames[k].push_back(det);
            }
        }
    }
    return frames;
}

void BM_TrackerTrack(benchmark::State& state) {
    const bool cluster = state.range(0) != 0;
    TargetTracker tracker(TrackerConfig(4, 20.0, 128, cluster));
    std::vector<uint8_t> out(tracker.Init());
    const auto frames = TrackerFrames(4, 3);
    std::vector<Detection> work;
    size_t i = 0;
    uint64_t allocations = 0;
    // Restoring the frame's detections is part of the loop; only the tracker's own
    // allocations are counted.
    auto step = [&] {
        work = frames[i++ % frames.size()];
        const uint64_t before = Allocations();
        tracker.Track(work, out.data());
        allocations += Allocations() - before;
    };
    for (int k = 0; k < 20; ++k)
        step();
    if (tracker.GetTracks().size() != kTargets) {
        state.SkipWithError("the scene does not hold 10 tracks");
        return;
    }
    allocations = 0;
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, allocations);
    state.SetLabel(cluster ? "clustered slots" : "position slots");
}
BENCHMARK(BM_TrackerTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reader's path: the detections come from a detection-list frame.
void BM_TrackerCompute(benchmark::State& state) {
    constexpr int kNrChn = 4;
    const bool cluster = state.range(0) != 0;
    TargetTracker tracker(TrackerConfig(kNrChn, 20.0, 128, cluster));
    std::vector<uint8_t> out(tracker.Init());
    const uint32_t stride = DetectionList::GetRecordSize(kNrChn);
    std::vector<std::vector<uint8_t>> inputs;
    for (const auto& detections : TrackerFrames(kNrChn, 3)) {
        inputs.emplace_back(100 * stride);
        DetectionList::WriteDetections(detections, inputs.back().data(), 100 * stride, 100, kNrChn,
                                       stride);
    }
    size_t i = 0;
    auto step = [&] {
        const auto& in = inputs[i++ % inputs.size()];
        tracker.Compute(in.data(), in.size(), out.data());
    };
    for (int k = 0; k < 20; ++k)
        step();
    const uint64_t before = Allocations();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, Allocations() - before);
    state.SetLabel(std::to_string(tracker.GetTracks().size()) + " tracks, " +
                   (cluster ? "clustered slots" : "position slots"));
}
BENCHMARK(BM_TrackerCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The chain ------------------------------------------------------------------------------------

ChainSettings ChainSet() {
    ChainSettings s = BenchChainSet(false);  // the typical set of the computation benchmark
    // A low threshold multiple keeps the list full (noise peaks included) in the steady state,
    // where the clutter map would otherwise absorb the stationary simulated targets.
    s.mult = 0.5;
    return s;
}

std::vector<std::vector<int16_t>> RawFrames(const ChainSettings& s, int count) {
    FmcwFrameSimulator sim(s.N, s.NrChn, s.Mult, s.rangeNfft, s.velNfft, s.angNfft);
    sim.SetNoise(200.0, 11);
    for (int t = 0; t < 12; ++t) {
        sim.AddTarget({20.0 + 17.0 * t, double(t % 9) - 4.0, double(t * 13 % 40) - 20.0,
                       800.0 + 100.0 * t, 0.1 * t});
    }
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(sim.NextFrame());
    return frames;
}

// Range profile, range-Doppler and detection list as one port thread runs them; with the
// tracker the detection list hands its detection vector to TargetTracker::Track, as the
// target-tracker port does.
void BM_ChainWithTracker(benchmark::State& state) {
    const bool withTracker = state.range(0) != 0;
    const ChainSettings s = ChainSet();
    const ChainConfigs cfg = MakeChainConfigs(s);
    RangeProfile rp;
    rp.SetConfig(RangeDoppler::RangeProfileInput(cfg.rp));
    const uint32_t rpBytes = rp.Init();
    RangeDoppler rd;
    rd.SetConfig(cfg.rd);
    const uint32_t rdBytes = rd.Init();
    DetectionList dl;
    dl.SetConfig(cfg.dl);
    const uint32_t dlBytes = dl.Init();
    TargetTracker tracker(TrackerConfig(cfg.dl.NrChn, cfg.dl.velLast, cfg.dl.rangeCount, false));
    const uint32_t ttBytes = tracker.Init();
    if (rpBytes == 0 || rdBytes == 0 || dlBytes == 0 || ttBytes == 0) {
        state.SkipWithError("initialisation failed");
        return;
    }
    const int perMap = cfg.rd.Np / cfg.rp.Mult;
    const auto frames = RawFrames(s, 4);
    std::vector<Complex> block(rpBytes / sizeof(Complex) * perMap);
    std::vector<Complex> map(rdBytes / sizeof(Complex));
    std::vector<uint8_t> dlOut(dlBytes);
    std::vector<uint8_t> ttOut(ttBytes);
    std::vector<Complex> store(dl.GetStoreBytes() / sizeof(Complex));
    std::vector<Detection> detections;
    size_t i = 0;
    int filled = 0;
    size_t found = 0;
    uint64_t trackerAllocations = 0;
    auto step = [&] {
        rp.Compute(frames[i++ % frames.size()].data(),
                   block.data() + filled * (rpBytes / sizeof(Complex)));
        if (++filled == perMap) {
            filled = 0;
            rd.Compute(block.data(), map.data());
            if (withTracker) {
                dl.ComputeDetections(map.data(), detections, store.data(),
                                     static_cast<int32_t>(dl.GetStoreBytes()));
                found = detections.size();
                const uint64_t before = Allocations();
                tracker.Track(detections, ttOut.data());
                trackerAllocations += Allocations() - before;
            } else {
                dl.Compute(map.data(), dlOut.data());
            }
        }
    };
    for (int k = 0; k < 16; ++k)
        step();
    trackerAllocations = 0;
    const uint64_t before = Allocations();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(dlOut.data());
        benchmark::DoNotOptimize(ttOut.data());
    }
    SetCounters(state, Allocations() - before);
    if (withTracker) {
        state.counters["detections"] = static_cast<double>(found);
        // Falls towards 0 as the spare tracks and their vectors reach the scene's peak.
        state.counters["tracker allocs/frame"] =
            static_cast<double>(trackerAllocations) / static_cast<double>(state.iterations());
        state.counters["tracks"] = static_cast<double>(tracker.GetTracks().size());
    }
    state.SetLabel(withTracker ? "with tracker" : "without tracker");
}
BENCHMARK(BM_ChainWithTracker)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
