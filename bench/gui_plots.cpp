// Plot windows on live sources that store 1000 frames per second (tests/support/PlotSources.h),
// refreshed by the main window's own refresh (UpdateView, then the event loop paints):
// - one raw window (N 1024, 4 channels): how many reports a worker pass takes care of (a pass
//   never waits behind another), frames copied per frame shown, and the worker thread's CPU;
// - 16 windows (8 raw, 8 range profiles with 512 points) tiled in the MDI area, so each is seen
//   and drawn: GUI time per refresh, median and p99 (target below 15 ms), as wall time and as
//   the GUI thread's CPU time; windows_drawn counts the windows that showed a new page while
//   timed (all of them, or the figure is not what it says);
// - closing a recording window that plays at one frame per second, right after it showed an
//   entry (its worker then sleeps its period): the time each close takes, median, p99 and the
//   longest. An iteration is a window's whole life (open, play, wait for the entry, close), so
//   the run time follows --benchmark_min_time.
// Reported as counters, not asserted; the figures want some seconds per benchmark
// (--benchmark_min_time=4), ctest runs each once to show it works.
#include "gui/Gui.h"
#include "gui/visualization/VisualizationHandler.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/FakeBase.h"
#include "support/PlotSources.h"

#include "BenchTimes.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kN = 1024;
constexpr uint32_t kNrChn = 4;
constexpr uint32_t kPoints = 512;

// CPU nanoseconds of this process's threads with the given name.
uint64_t ThreadCpuNs(const char* name) {
    uint64_t total = 0;
    QDir tasks("/proc/self/task");
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(("/proc/self/task/" + tid + "/comm").toStdString());
        std::string thread;
        std::getline(comm, thread);
        if (thread != name) {
            continue;
        }
        std::ifstream schedstat(("/proc/self/task/" + tid + "/schedstat").toStdString());
        uint64_t ns = 0;
        schedstat >> ns;
        total += ns;
    }
    return total;
}

ScriptedSource::Format RawFormat() {
    ScriptedSource::Format format;
    format.n = kN;
    format.nrChn = kNrChn;
    format.mult = 1;
    format.entries = 0xFFFFFFFF;
    format.xMin = 1.0;
    format.xMax = kN;
    format.xCount = kN - 1;
    return format;
}

ScriptedSource::Format ProfileFormat() {
    ScriptedSource::Format format = RawFormat();
    format.type = VisualizationData::kRangeProfile;
    format.frameBytes = kNrChn * kPoints * 8;
    format.xMin = 0.0;
    format.xMax = 50.0;
    format.xCount = kPoints;
    return format;
}

// A few frames of noise around a tone, stored in turn at 1 kHz by one producer thread.
class Producer {
public:
    Producer(std::vector<std::shared_ptr<ScriptedSource>> sources,
             std::vector<std::vector<std::vector<uint8_t>>> frames)
        : m_sources(std::move(sources)), m_frames(std::move(frames)) {
        m_thread = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            for (size_t tick = 0; !m_stop; ++tick) {
                for (size_t s = 0; s < m_sources.size(); ++s) {
                    const auto& set = m_frames[s];
                    m_sources[s]->StoreFrame(set[tick % set.size()]);
                }
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~Producer() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::vector<std::shared_ptr<ScriptedSource>> m_sources;
    std::vector<std::vector<std::vector<uint8_t>>> m_frames;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::vector<std::vector<uint8_t>> RawFrames() {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 30.0);
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(kN * kNrChn * 2));
    for (size_t f = 0; f < frames.size(); ++f) {
        for (uint32_t i = 0; i < kN * kNrChn; ++i) {
            const auto sample =
                static_cast<int16_t>(800.0 * std::sin(0.3 * (i % kN) + f) + noise(random));
            std::memcpy(frames[f].data() + i * 2, &sample, 2);
        }
    }
    return frames;
}

std::vector<std::vector<uint8_t>> ProfileFrames() {
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.001f);
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(kNrChn * kPoints * 8));
    for (auto& frame : frames) {
        for (uint32_t i = 0; i < kNrChn * kPoints; ++i) {
            const float peak = (i % kPoints) == 100 ? 0.5f : 0.0f;
            const float pair[2] = {peak + noise(random), noise(random)};
            std::memcpy(frame.data() + i * 8, pair, 8);
        }
    }
    return frames;
}

struct Owner {
    std::shared_ptr<FakeBase> fake = std::make_shared<FakeBase>();
    Gui window{[this](KorvantePublic::Notifier*) { return fake; }};

    Owner() {
        window.RefreshTimer().stop();
        window.resize(1280, 800);
        window.show();
    }

    // A plot window in the MDI area, maximised (covering the others) or not.
    VisualizationWidget* Open(uint32_t mode, const std::shared_ptr<VisualizationData>& source,
                              bool maximized = true) {
        auto* plot = new VisualizationWidget(mode, window.style(), "Plot", &window, &window);
        plot->Init(source);
        QMdiSubWindow* sub = window.findChild<QMdiArea*>()->addSubWindow(plot);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        if (maximized) {
            sub->showMaximized();
        } else {
            sub->show();
        }
        return plot;
    }

    // Side by side, none covering another: a covered window skips its refresh.
    void Tile() { window.findChild<QMdiArea*>()->tileSubWindows(); }

    // One 40 ms refresh of the main window, then the paints it asked for.
    void Refresh() {
        window.UpdateView();
        QCoreApplication::processEvents();
    }
};

void BM_RawWindowAt1kHz(benchmark::State& state) {
    Owner owner;
    auto source = std::make_shared<ScriptedSource>(RawFormat());
    VisualizationWidget* plot = owner.Open(VisualizationWidget::kLive, source);
    std::shared_ptr<VisualizationHandler> worker = plot->Worker().lock();
    Producer producer({source}, {RawFrames()});
    const uint64_t cpuStart = ThreadCpuNs("Visualization");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto pass = std::chrono::steady_clock::now();
        owner.Refresh();
        std::this_thread::sleep_until(pass + std::chrono::milliseconds(40));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(ThreadCpuNs("Visualization") - cpuStart) * 1e-9;
    const VisualizationHandler::Counters counters = worker->GetCounters();
    state.counters["notifies"] = static_cast<double>(counters.notifies);
    state.counters["passes"] = static_cast<double>(counters.passes);
    state.counters["shown"] = static_cast<double>(counters.shown);
    state.counters["copies_per_shown"] =
        counters.shown ? static_cast<double>(counters.copies) / counters.shown : 0.0;
    state.counters["reports_per_pass"] =
        counters.passes ? static_cast<double>(counters.notifies) / counters.passes : 0.0;
    state.counters["max_reports_one_pass"] = static_cast<double>(counters.maxPending);
    state.counters["worker_cpu_percent"] = seconds > 0.0 ? 100.0 * cpu / seconds : 0.0;
    worker.reset();
}

void BM_SixteenWindowsRefresh(benchmark::State& state) {
    Owner owner;
    std::vector<std::shared_ptr<ScriptedSource>> sources;
    std::vector<std::vector<std::vector<uint8_t>>> frames;
    std::vector<VisualizationWidget*> plots;
    const int count = static_cast<int>(state.range(0));
    for (int w = 0; w < count; ++w) {
        const bool raw = w < count / 2 || count == 1;
        sources.push_back(std::make_shared<ScriptedSource>(raw ? RawFormat() : ProfileFormat()));
        frames.push_back(raw ? RawFrames() : ProfileFrames());
        plots.push_back(owner.Open(VisualizationWidget::kLive, sources.back(), false));
    }
    // Room beside the panels for sixteen windows above their smallest size (for one window,
    // the same screen).
    owner.window.resize(2560, 1440);
    QCoreApplication::processEvents();
    owner.Tile();
    Producer producer(sources, frames);
    // The first passes lay the windows out and paint them the first time.
    for (int i = 0; i < 10; ++i) {
        owner.Refresh();
    }
    std::vector<QCustomPlot*> shownBefore;
    for (VisualizationWidget* plot : plots) {
        shownBefore.push_back(plot->ShownPage());
    }
    std::vector<bool> drawn(plots.size(), false);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const auto pass = std::chrono::steady_clock::now();
        const double cpuStart = BenchTimes::ThreadSeconds();
        owner.Refresh();
        const double cpuTook = BenchTimes::ThreadSeconds() - cpuStart;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - pass;
        state.SetIterationTime(took.count());
        wall.push_back(took.count() * 1e3);
        cpu.push_back(cpuTook * 1e3);
        for (size_t w = 0; w < plots.size(); ++w) {
            drawn[w] = drawn[w] || plots[w]->ShownPage() != shownBefore[w];
        }
        std::this_thread::sleep_until(pass + std::chrono::milliseconds(40));
    }
    BenchTimes::Percentiles(state, wall, "median_ms", "p99_ms");
    BenchTimes::Percentiles(state, cpu, "median_cpu_ms", "p99_cpu_ms");
    state.counters["windows_drawn"] =
        static_cast<double>(std::count(drawn.begin(), drawn.end(), true));
}

void BM_ClosePlayingRecordingWindow(benchmark::State& state) {
    Owner owner;
    std::vector<double> close;
    for (auto _ : state) {
        auto source = std::make_shared<ScriptedSource>(ScriptedSource::Format());
        VisualizationWidget* plot = owner.Open(VisualizationWidget::kFile, source);
        plot->playBtnPressed();
        // Right after an entry is shown the worker sleeps its period of one second: the second
        // entry comes at once after play, the third a second later.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (plot->FrameNumberField().text().toInt() < 2) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the playing window showed no second entry within 10 s");
                return;
            }
            owner.Refresh();
            QThread::msleep(1);
        }
        const auto start = std::chrono::steady_clock::now();
        delete plot->parentWidget();
        close.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (!close.empty()) {
        state.counters["close_ms_max"] = *std::max_element(close.begin(), close.end());
    }
    BenchTimes::Percentiles(state, close, "close_ms_p50", "close_ms_p99");
}

BENCHMARK(BM_RawWindowAt1kHz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenWindowsRefresh)
    ->Arg(1)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosePlayingRecordingWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
