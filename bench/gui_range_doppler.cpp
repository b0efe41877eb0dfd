// One range-Doppler frame of 256 velocity × 513 range bins × 4 channels (five maps a page, the
// average shown) as a plot window's worker prepares it, beside a plain QCustomPlot program that
// draws the shown map only (bench/PlainColorMap.h), the two taking turns frame by frame so both
// see the same machine. Per frame, median and p99, in ms:
// - window: prepare (the shown map's dB cells, outside the lock; also as the worker's CPU
//   time), locked (the hand-over to the back page's map under the window's lock, the longest
//   the GUI can wait for it), worker (prepare and hand-over: the worker's one frame, target
//   5 ms), replot (drawing the page, 800 x 600), frame (worker and replot);
// - plain: draw (dB of every cell into the map), replot, frame;
// - ratio_p50, ratio_p99: the window's frame over the plain program's;
// - allocs/frame: heap allocations of the worker's part.
// Not asserted; ctest runs it once to show it works.
#include "gui/visualization/RangeDopplerPlot.h"

#include "BenchCounters.h"
#include "BenchTimes.h"
#include "GuiBenchMain.h"
#include "PlainColorMap.h"

#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <chrono>
#include <complex>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kVelocities = 256;
constexpr uint32_t kRanges = 513;
constexpr uint32_t kNrChn = 4;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

SourceFormat Format() {
    SourceFormat format;
    format.type = 2;
    format.nrChn = kNrChn;
    format.mult = 1;
    format.frameBytes = kNrChn * kVelocities * kRanges * 8;
    format.xMin = -10.0;
    format.xMax = 10.0;
    format.xCount = kVelocities;
    format.yMin = 0.0;
    format.yMax = 50.0;
    format.yCount = kRanges;
    return format;
}

// Two frames of noise with a target, alternated.
std::vector<std::vector<uint8_t>> Frames(const SourceFormat& format) {
    std::vector<std::vector<uint8_t>> frames(2, std::vector<uint8_t>(format.frameBytes));
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (size_t f = 0; f < frames.size(); ++f) {
        std::vector<std::complex<float>> values(format.frameBytes / 8);
        for (auto& value : values) {
            value = {noise(random), noise(random)};
        }
        for (uint32_t c = 0; c < kNrChn; ++c) {
            values[(c * kRanges + 100 + f) * kVelocities + 40] = {500.0f, 0.0f};
        }
        std::memcpy(frames[f].data(), values.data(), format.frameBytes);
    }
    return frames;
}

void BM_WorkerFrameBesidePlainDrawing(benchmark::State& state) {
    const SourceFormat format = Format();
    RangeDopplerPlot plot(format);
    QCustomPlot pages[2];
    QComboBox channels;
    plot.Setup(pages[0], pages[1], channels, {});
    for (QCustomPlot& page : pages) {
        page.resize(800, 600);
    }
    PlainColorMap plain(kVelocities, kRanges);
    const std::vector<std::vector<uint8_t>> frames = Frames(format);
    std::recursive_mutex lock;
    std::vector<double> prepare, prepareCpu, locked, worker, replot, frame;
    std::vector<double> plainDraw, plainReplot, plainFrame;
    uint64_t allocations = 0;
    size_t count = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& bytes = frames[count % frames.size()];
        QCustomPlot& back = pages[count % 2];
        const auto start = Clock::now();
        const double cpu = BenchTimes::ThreadSeconds();
        uint64_t allocationsBefore = BenchCounters::Allocations();
        plot.Prepare(bytes.data(), 0);
        allocations += BenchCounters::Allocations() - allocationsBefore;
        prepareCpu.push_back((BenchTimes::ThreadSeconds() - cpu) * 1e3);
        prepare.push_back(Ms(start));
        {
            const auto copy = Clock::now();
            std::lock_guard<std::recursive_mutex> hold(lock);
            allocationsBefore = BenchCounters::Allocations();
            plot.Fill(back, bytes.data(), 0);
            allocations += BenchCounters::Allocations() - allocationsBefore;
            locked.push_back(Ms(copy));
        }
        worker.push_back(Ms(start));
        {
            const auto draw = Clock::now();
            std::lock_guard<std::recursive_mutex> hold(lock);
            back.replot(QCustomPlot::rpImmediateRefresh);
            replot.push_back(Ms(draw));
        }
        frame.push_back(Ms(start));

        const auto plainStart = Clock::now();
        plain.Draw(bytes.data(), kNrChn);
        plainDraw.push_back(Ms(plainStart));
        const auto plainReplotStart = Clock::now();
        plain.Page().replot(QCustomPlot::rpImmediateRefresh);
        plainReplot.push_back(Ms(plainReplotStart));
        plainFrame.push_back(Ms(plainStart));
        ++count;
    }
    BenchCounters::SetFrameCounters(state, allocations);
    BenchTimes::Percentiles(state, prepare, "prepare_ms_p50", "prepare_ms_p99");
    BenchTimes::Percentiles(state, prepareCpu, "prepare_cpu_ms_p50", "prepare_cpu_ms_p99");
    BenchTimes::Percentiles(state, locked, "locked_ms_p50", "locked_ms_p99");
    BenchTimes::Percentiles(state, worker, "worker_ms_p50", "worker_ms_p99");
    BenchTimes::Percentiles(state, replot, "replot_ms_p50", "replot_ms_p99");
    BenchTimes::Percentiles(state, frame, "frame_ms_p50", "frame_ms_p99");
    BenchTimes::Percentiles(state, plainDraw, "plain_draw_ms_p50", "plain_draw_ms_p99");
    BenchTimes::Percentiles(state, plainReplot, "plain_replot_ms_p50", "plain_replot_ms_p99");
    BenchTimes::Percentiles(state, plainFrame, "plain_frame_ms_p50", "plain_frame_ms_p99");
    if (!frame.empty()) {
        state.counters["ratio_p50"] =
            state.counters["frame_ms_p50"] / state.counters["plain_frame_ms_p50"];
        state.counters["ratio_p99"] =
            state.counters["frame_ms_p99"] / state.counters["plain_frame_ms_p99"];
    }
}
BENCHMARK(BM_WorkerFrameBesidePlainDrawing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
