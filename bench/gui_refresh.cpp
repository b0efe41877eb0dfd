// One pass of the main window's 40 ms refresh with a busy server: 32 clients, each with one
// device and two ports (64 ports) in the activity tree, a tree change, ten log lines and a fill
// report for every port's buffer since the last pass. The pass is UpdateView (hand-over, tree
// copy, panels); the painted variant also lets the event loop repaint what changed. Reports
// are made outside the measured time, as core threads make them. Per-pass median and p99 are
// reported as counters in microseconds, as wall time and as the GUI thread's CPU time; the
// target is below 4 ms.
#include "bench/BenchMain.h"
#include "gui/Gui.h"
#include "support/FakeBase.h"

#include "BenchTimes.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

constexpr int kClients = 32;

struct Busy {
    std::shared_ptr<FakeBase> fake = std::make_shared<FakeBase>();
    Gui window{[this](KorvantePublic::Notifier*) { return fake; }};

    Busy() {
        window.RefreshTimer().stop();
        window.resize(1280, 800);
        window.show();
        std::string status;
        window.StartServer(status, "127.0.0.1", 8000, kClients, 6000);
        GuiNotifier& n = window.Notifier();
        for (uint64_t c = 0; c < kClients; ++c) {
            const uint64_t client = 0x10000 + c * 0x100;
            n.AddActivity(0, client, "Client 127.0.0." + std::to_string(c + 1), 1, 0, 0);
            n.AddActivity(client, client + 1, "Device " + std::to_string(c), 2, 0, 0);
            n.AddActivity(client + 1, client + 2, "Data-Port " + std::to_string(6000 + c), 5, 0, 0);
            n.AddActivity(client + 1, client + 3, "Range Profile Port " + std::to_string(6100 + c),
                          8, 5, 5);
            n.AddBuffer(client + 2, "Buffer", 256, 4, 8, 1000, 16);
        }
        window.UpdateView();
        QCoreApplication::processEvents();
    }

    // What the core reports between two passes.
    void Report(int round) {
        GuiNotifier& n = window.Notifier();
        const uint64_t port = 0x10000 + static_cast<uint64_t>(round % kClients) * 0x100 + 2;
        // One tree change per pass: a log entry comes under a port, the next pass it goes.
        if (m_lastLog == 0) {
            m_lastLog = port + 0x80;
            n.AddActivity(port, m_lastLog, "Log Raw Data to \"log.h5\"", 0, 0, 0);
        } else {
            n.RemoveActivity(m_lastLog);
            m_lastLog = 0;
        }
        for (int i = 0; i < 10; ++i) {
            n.AddLogMessage("Set Config N [256].");
        }
        for (uint64_t c = 0; c < kClients; ++c) {
            n.SetBufferDataAvailable(0x10000 + c * 0x100 + 2, static_cast<uint32_t>(round % 1000));
        }
    }

    uint64_t m_lastLog = 0;
};

void RefreshPass(benchmark::State& state, bool paint) {
    Busy busy;
    std::vector<double> wall;
    std::vector<double> cpu;
    int round = 0;
    for (auto _ : state) {
        busy.Report(round++);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = BenchTimes::ThreadSeconds();
        busy.window.UpdateView();
        if (paint) {
            QCoreApplication::processEvents();
        }
        const double cpuTook = BenchTimes::ThreadSeconds() - cpuStart;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        wall.push_back(took.count() * 1e6);
        cpu.push_back(cpuTook * 1e6);
    }
    BenchTimes::Percentiles(state, wall, "median_us", "p99_us");
    BenchTimes::Percentiles(state, cpu, "median_cpu_us", "p99_cpu_us");
    state.counters["entries"] = 1 + kClients * 4;
}

void BM_RefreshPass(benchmark::State& state) {
    RefreshPass(state, false);
}

void BM_RefreshPassPainted(benchmark::State& state) {
    RefreshPass(state, true);
}

BENCHMARK(BM_RefreshPass)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshPassPainted)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
