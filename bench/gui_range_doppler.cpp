// Range-Doppler maps of 256 velocity × 512 range bins × 4 channels (five maps a page, the
// average shown), as a plot window handles them: the worker turns each frame into dB without
// a lock, then copies it into the back page's maps under the window's lock; the GUI thread
// replots the page under the same lock. Reported per frame, median and p99:
// - prepare_ms: the dB of every cell of every map, outside the lock (also as the worker's CPU
//   time, prepare_cpu_ms, which a loaded machine does not stretch);
// - locked_ms: the copy into the maps under the lock, the longest the GUI can wait for it
//   (target below 2 ms);
// - replot_ms: drawing the shown map;
// - frame_ms: prepare, copy and replot of one frame (target p99 below 20 ms).
// Not asserted; ctest runs it once to show it works.
#include "gui/visualization/RangeDopplerPlot.h"

#include "BenchTimes.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kVelocities = 256;
constexpr uint32_t kRanges = 512;
constexpr uint32_t kNrChn = 4;

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

void BM_RangeDopplerFillAndReplot(benchmark::State& state) {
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
    RangeDopplerPlot plot(format);
    QCustomPlot pages[2];
    QComboBox channels;
    plot.Setup(pages[0], pages[1], channels, {});
    for (QCustomPlot& page : pages) {
        page.resize(800, 600);
    }
    // Two frames of noise with a target, alternated.
    std::vector<std::vector<uint8_t>> frames(2, std::vector<uint8_t>(format.frameBytes));
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (size_t f = 0; f < frames.size(); ++f) {
        std::vector<std::complex<float>> values(format.frameBytes / 8);
        for (size_t k = 0; k < values.size(); ++k) {
            values[k] = {noise(random), noise(random)};
        }
        for (uint32_t c = 0; c < kNrChn; ++c) {
            values[(c * kRanges + 100 + f) * kVelocities + 40] = {500.0f, 0.0f};
        }
        std::memcpy(frames[f].data(), values.data(), format.frameBytes);
    }
    std::recursive_mutex lock;
    std::vector<double> prepare, prepareCpu, locked, replot, frame;
    size_t count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t>& bytes = frames[count % frames.size()];
        QCustomPlot& back = pages[count % 2];
        const double cpu = BenchTimes::ThreadSeconds();
        plot.Prepare(bytes.data(), 0);
        prepareCpu.push_back((BenchTimes::ThreadSeconds() - cpu) * 1e3);
        prepare.push_back(Ms(start));
        {
            const auto copy = std::chrono::steady_clock::now();
            std::lock_guard<std::recursive_mutex> hold(lock);
            plot.Fill(back, bytes.data(), 0);
            locked.push_back(Ms(copy));
        }
        {
            const auto draw = std::chrono::steady_clock::now();
            std::lock_guard<std::recursive_mutex> hold(lock);
            back.replot(QCustomPlot::rpImmediateRefresh);
            replot.push_back(Ms(draw));
        }
        frame.push_back(Ms(start));
        ++count;
    }
    BenchTimes::Percentiles(state, prepare, "prepare_ms_p50", "prepare_ms_p99");
    BenchTimes::Percentiles(state, prepareCpu, "prepare_cpu_ms_p50", "prepare_cpu_ms_p99");
    BenchTimes::Percentiles(state, locked, "locked_ms_p50", "locked_ms_p99");
    BenchTimes::Percentiles(state, replot, "replot_ms_p50", "replot_ms_p99");
    BenchTimes::Percentiles(state, frame, "frame_ms_p50", "frame_ms_p99");
}
BENCHMARK(BM_RangeDopplerFillAndReplot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
