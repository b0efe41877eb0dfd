// Detection-list windows on a live source, the frame handed to the window as its worker does and
// the window refreshed as the main window's timer does, with the paint the refresh asks for:
// - 1000 detections a frame: update (worker side) and refresh (GUI side), median and p99 each;
//   the refresh also as the GUI thread's CPU time, which a loaded machine does not stretch (its
//   wall-time outliers are waits for a core). A window's first refresh lays its pages out and
//   fills their buffers for the first time (the back page is drawn at its old size, then again
//   when it is first shown): timed apart, first_refresh_ms.
// - collecting frames for the map adjustment at 25 refreshes per second of simulated time: the
//   refresh time of the first and the last second, so a refresh that grows with the collection
//   shows. It simulates KORVANTE_COLLECT_SECONDS seconds, 2 when unset (the label says which;
//   60 gives the minute). Detections sit on range and angle bins, as a radar's do, so a
//   standing scene repeats its points.
// Reported as counters, not asserted.
#include "gui/Gui.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/FakeBase.h"
#include "support/PlotSources.h"
#include "support/TargetFrames.h"

#include "BenchTimes.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNrChn = 4;
constexpr uint32_t kDetections = 1000;
constexpr int kRefreshesPerSecond = 25;

using Clock = std::chrono::steady_clock;

struct Window {
    std::shared_ptr<FakeBase> fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> owner;
    std::shared_ptr<ScriptedSource> source;
    std::unique_ptr<VisualizationWidget> plot;

    explicit Window(const TargetOptions& options) {
        owner = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return fake; });
        owner->RefreshTimer().stop();
        ScriptedSource::Format format;
        format.type = VisualizationData::kDetectionList;
        format.nrChn = kNrChn;
        format.mult = 1;
        format.entries = 0xFFFFFFFF;
        format.frameBytes = (2 * kNrChn + 5) * 4 * kDetections;
        source = std::make_shared<ScriptedSource>(format);
        plot = std::make_unique<VisualizationWidget>(VisualizationWidget::kLive, owner->style(),
                                                     "Targets", owner.get(), nullptr);
        plot->SetTargetOptions(options);
        plot->Init(source);
        plot->resize(1000, 700);
        plot->show();
    }
};

// Frames of detections on 128 range bins and 64 angle bins; a share of them moves each frame.
std::vector<TargetFrames::Frame> Frames(int count, double moving) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> rangeBin(1, 128);
    std::uniform_int_distribution<int> angleBin(-32, 31);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::vector<TargetFrames::Detection> scene(kDetections);
    for (auto& d : scene) {
        d = {rangeBin(random) * 0.3f, 2.0f, angleBin(random) * 0.02f};
    }
    std::vector<TargetFrames::Frame> frames;
    for (int f = 0; f < count; ++f) {
        for (auto& d : scene) {
            if (chance(random) < moving) {
                d.range = rangeBin(random) * 0.3f;
            }
        }
        frames.push_back(TargetFrames::DetectionList(kNrChn, kDetections, scene));
    }
    return frames;
}

TargetOptions Options() {
    TargetOptions options;
    options.HideSlow = false;
    options.MinX = -25;
    options.MaxX = 25;
    options.MaxY = 40;
    return options;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One refresh of the window and the paint it asks for: the shown page's buffers onto the page.
void RefreshAndPaint(VisualizationWidget& plot) {
    plot.Refresh();
    plot.ShownPage()->repaint();
}

void Update(Window& window, const TargetFrames::Frame& frame) {
    auto& bytes = const_cast<TargetFrames::Frame&>(frame);
    window.plot->UpdateLevelData(bytes.data(), static_cast<int>(bytes.size()), 0, 0);
}

void BM_ThousandDetectionsUpdateAndReplot(benchmark::State& state) {
    Window window(Options());
    const auto frames = Frames(16, 0.2);
    Update(window, frames.back());
    const auto firstStart = Clock::now();
    const double firstCpu = BenchTimes::ThreadSeconds();
    RefreshAndPaint(*window.plot);
    state.counters["first_refresh_cpu_ms"] = (BenchTimes::ThreadSeconds() - firstCpu) * 1e3;
    state.counters["first_refresh_ms"] = Ms(Clock::now() - firstStart);
    std::vector<double> update;
    std::vector<double> refresh;
    std::vector<double> refreshCpu;
    size_t f = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Update(window, frames[f++ % frames.size()]);
        const auto filled = Clock::now();
        const double cpu = BenchTimes::ThreadSeconds();
        RefreshAndPaint(*window.plot);
        refreshCpu.push_back((BenchTimes::ThreadSeconds() - cpu) * 1e3);
        const auto shown = Clock::now();
        update.push_back(Ms(filled - start));
        refresh.push_back(Ms(shown - filled));
    }
    BenchTimes::Percentiles(state, update, "update_median_ms", "update_p99_ms");
    BenchTimes::Percentiles(state, refresh, "replot_median_ms", "replot_p99_ms");
    BenchTimes::Percentiles(state, refreshCpu, "replot_cpu_median_ms", "replot_cpu_p99_ms");
}

void BM_CollectingForAMinuteStaysFlat(benchmark::State& state) {
    const char* env = getenv("KORVANTE_COLLECT_SECONDS");
    const int seconds = env != nullptr ? std::max(2, atoi(env)) : 2;
    const int refreshes = seconds * kRefreshesPerSecond;
    for (auto _ : state) {
        // A map makes the adjustment available.
        QImage map(400, 300, QImage::Format_RGB32);
        map.fill(Qt::white);
        map.save("bench-map.png");
        TargetOptions options = Options();
        options.Map = "bench-map.png";
        options.PosX = 200;
        options.PosY = 300;
        options.mPerPx = 0.15f;
        Window window(options);
        const auto frames = Frames(64, 0.01);
        // The window's first refresh (first layout and buffers) comes before the collection.
        Update(window, frames.back());
        RefreshAndPaint(*window.plot);
        window.plot->collectFrames();
        std::vector<double> first;
        std::vector<double> last;
        for (int r = 0; r < refreshes; ++r) {
            Update(window, frames[r % frames.size()]);
            const auto start = Clock::now();
            RefreshAndPaint(*window.plot);
            const double took = Ms(Clock::now() - start);
            if (r < kRefreshesPerSecond) {
                first.push_back(took);
            } else if (r >= refreshes - kRefreshesPerSecond) {
                last.push_back(took);
            }
        }
        BenchTimes::Percentiles(state, first, "first_second_median_ms", "first_second_p99_ms");
        BenchTimes::Percentiles(state, last, "last_second_median_ms", "last_second_p99_ms");
        auto* plot = static_cast<DetectionListPlot*>(window.plot->GetTargetPlot());
        state.counters["collected_frames"] = plot->CollectedFrames();
        state.counters["points_shown"] =
            window.plot->ShownPage()->plottable(0)->interface1D()->dataCount() +
            window.plot->ShownPage()->plottable(2)->interface1D()->dataCount();
        state.counters["simulated_seconds"] = seconds;
    }
    state.SetLabel(std::to_string(seconds) + " s simulated" +
                   (env != nullptr ? " (KORVANTE_COLLECT_SECONDS)"
                                   : ", not a minute: KORVANTE_COLLECT_SECONDS=60 gives one"));
}

}  // namespace

BENCHMARK(BM_ThousandDetectionsUpdateAndReplot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectingForAMinuteStaysFlat)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
