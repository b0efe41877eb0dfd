// The file browser's menu of a recording on the real core, for a good recording whose root also
// holds 100 int64 array attributes of 1,000 values each (every value the bits of the lowest
// double) beside its 400 frames (256 samples, 4 channels, Mult 8).
// - BM_MenuOfANewFile: a copy never opened before (so the walk and the checker vet it first):
//   the time until the menu is filled and can show ("menu ms", the goal: 0.5 s), and until it
//   is complete with what the recording offers ("complete ms", read off the GUI thread).
// - BM_MenuOfAKnownFile: the menu of an unchanged recording read before.
// - BM_ShowProperties: Show Properties of it, and the resident memory its tab adds ("MiB").
#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "recording/HdfManager.h"

#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kN = 256;
constexpr uint32_t kNrChn = 4;
constexpr uint32_t kMult = 8;
constexpr uint32_t kFrames = 400;
constexpr int kAttributes = 100;
constexpr int kValues = 1000;

// Processes events until done() holds, at most 60 s; false when it did not.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

double Ms(std::chrono::steady_clock::duration time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// The window on the real core, its browser showing the folder "rec" with "heavy.h5".
struct Browser {
    std::string folder = std::filesystem::absolute("rec").string();
    std::unique_ptr<Gui> window;

    Browser() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        {
            HdfManager manager;
            BenchRecordings::WriteRaw(manager, folder + "/heavy.h5", kNrChn, kN, kMult, kFrames,
                                      BenchRecordings::HeavyRoot(kAttributes, kValues));
        }
        window = std::make_unique<Gui>(ProgramSetup::MakeCore);
        window->RefreshTimer().stop();
        window->FileBrowserPanel().SetPath(folder);
    }

    FileBrowserDockWidget& Panel() { return window->FileBrowserPanel(); }

    QModelIndex Entry(const std::string& name) {
        QModelIndex index;
        WaitFor([&] {
            index = Panel().Model().index(QString::fromStdString(folder + "/" + name));
            return index.isValid();
        });
        return index;
    }

    bool Idle() { return !window->Summaries().IsBusy(); }
};

void BM_MenuOfANewFile(benchmark::State& state) {
    Browser browser;
    double longest = 0.0;
    double complete = 0.0;
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "copy" + std::to_string(copies++) + ".h5";
        std::filesystem::copy_file(browser.folder + "/heavy.h5", browser.folder + "/" + name);
        const QModelIndex entry = browser.Entry(name);
        state.ResumeTiming();
        const auto asked = std::chrono::steady_clock::now();
        QMenu menu;
        browser.Panel().FillMenu(menu, entry);
        longest = std::max(longest, Ms(std::chrono::steady_clock::now() - asked));
        WaitFor([&] { return browser.Idle(); });
        complete = std::max(complete, Ms(std::chrono::steady_clock::now() - asked));
    }
    state.counters["menu ms"] = longest;
    state.counters["complete ms"] = complete;
}

void BM_MenuOfAKnownFile(benchmark::State& state) {
    Browser browser;
    const QModelIndex entry = browser.Entry("heavy.h5");
    {
        QMenu first;
        browser.Panel().FillMenu(first, entry);
        WaitFor([&] { return browser.Idle(); });
    }
    for (auto _ : state) {
        QMenu menu;
        browser.Panel().FillMenu(menu, entry);
    }
}

void BM_ShowProperties(benchmark::State& state) {
    Browser browser;
    const std::string path = browser.folder + "/heavy.h5";
    double added = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        browser.window->FilePropertiesPanel().CloseAll();
        const double before = BenchRecordings::ResidentMiB();
        state.ResumeTiming();
        browser.window->ShowFileProperties(path);
        state.PauseTiming();
        added = std::max(added, BenchRecordings::ResidentMiB() - before);
        state.ResumeTiming();
    }
    state.counters["MiB"] = added;
}

}  // namespace

BENCHMARK(BM_MenuOfANewFile)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MenuOfAKnownFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowProperties)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const int result = RunWindowBenchmarks(argc, argv);
    return result;
}
