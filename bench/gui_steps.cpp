// Stepping a long recording's detection list and tracker in their plot windows, where each frame
// depends on every frame before it (the clutter map, the tracks): a step forward computes every
// frame it passes, a step back starts from the newest state the window kept on its way. From the
// press to the frame shown (the counter's text after the window's refresh), in ms:
// - frame_ms: a step forward of 200 frames, per frame passed (what playing or a jump costs);
// - back_one_ms: one frame back near the end, 19 times, median and worst;
// - back_far_ms: from there back to the frame before the middle, the frame farthest from a state
//   kept along the recording (16 frames apart, further on a recording whose states would take
//   more than 32 MiB);
// - back_again_ms: one frame back from there, 10 times (from the states kept near);
// - reset_ms: back to the first frame;
// - state_kib: what one state kept on the way takes (the window keeps 32 MiB of them along the
//   recording, 8 MiB more near the frames last reached).
// The recording: N 512, 4 channels, Np 64 chirps a map (a clutter map of 513 x 128 cells), as
// many maps as KORVANTE_STEPS_FRAMES names (1000 without it; the label says which). Not
// asserted.
#include "core/Observer.h"
#include "gui/Gui.h"
#include "gui/visualization/VisualizationWidget.h"
#include "recording/DetectionListReader.h"
#include "recording/HdfWriter.h"
#include "recording/TargetTrackerReader.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/FakeBase.h"
#include "support/LevelRecording.h"
#include "support/QuietNotifier.h"

#include "BenchTimes.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kN = 512;
constexpr int kNrChn = 4;
constexpr int kChirps = 64;  // Mult and Np: a raw frame is a map

int Frames() {
    const char* value = getenv("KORVANTE_STEPS_FRAMES");
    return value != nullptr ? std::max(40, atoi(value)) : 1000;
}

LevelRecording::Setup Setup(int frames) {
    LevelRecording::Setup setup;
    setup.n = kN;
    setup.nrChn = kNrChn;
    setup.mult = kChirps;
    setup.np = kChirps;
    setup.frames = frames;
    return setup;
}

// The simulator's moving targets, written frame by frame (the recording may not fit in memory).
bool Write(HdfManager& manager, const std::string& file, const LevelRecording::Setup& s) {
    HdfWriter writer(manager);
    if (!writer.Create(file, s.nrChn, s.n, s.mult, LevelRecording::Parameters(s), false, {}, true,
                       true)) {
        return false;
    }
    FmcwFrameSimulator sim(s.n, s.nrChn, s.mult, 2 * s.n, 2 * s.np, 64);
    sim.SetNoise(20.0, 7);
    sim.AddTarget({40.0, -3.0, 4.0, 1500.0, 0.0, 0.002});
    sim.AddTarget({90.0, 2.0, -6.0, 1200.0, 0.5, -0.001});
    std::vector<int16_t> frame(sim.FrameSamples());
    for (int f = 0; f < s.frames; ++f) {
        sim.NextFrame(frame.data());
        const uint64_t stamp = static_cast<uint64_t>(f);
        writer.WriteFrame(reinterpret_cast<const uint8_t*>(frame.data()),
                          static_cast<uint32_t>(frame.size() * 2), &stamp);
    }
    return true;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Window {
    std::shared_ptr<FakeBase> fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> owner;
    std::unique_ptr<VisualizationWidget> plot;
    int frames = 0;

    Window(std::shared_ptr<VisualizationData> reader, int count) : frames(count) {
        owner = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return fake; });
        owner->RefreshTimer().stop();
        plot = std::make_unique<VisualizationWidget>(VisualizationWidget::kFile, owner->style(),
                                                     "Steps", owner.get(), nullptr);
        plot->Init(reader);
        plot->resize(1000, 700);
        plot->show();
    }

    // Refreshes until frame `frame` shows; the time it took.
    double Shows(int frame, Clock::time_point start) {
        const QString counter =
            QString(" %1/%2").arg(frame * kChirps + 1).arg(frames * static_cast<int>(kChirps));
        while (plot->CounterLabel().text() != counter) {
            QCoreApplication::processEvents();
            plot->Refresh();
        }
        return Ms(Clock::now() - start);
    }

    double Step(int frames, bool back, int frame) {
        plot->StepEdit()->setText(QString::number(frames));
        plot->updateStep(plot->StepEdit()->text());
        const auto start = Clock::now();
        back ? plot->back() : plot->next();
        return Shows(frame, start);
    }
};

template <typename Reader>
void Steps(benchmark::State& state) {
    const int frames = Frames();
    QuietNotifier notifier;
    Observer observer(&notifier);
    if (!Write(observer.GetHdfManager(), "steps.h5", Setup(frames))) {
        state.SkipWithError("the recording could not be written");
        return;
    }
    for (auto _ : state) {
        auto reader = std::make_shared<Reader>(observer.GetHdfManager(), "steps", 0,
                                               RangeProfileReader::kSourceRaw);
        if (!reader->IsValid()) {
            state.SkipWithError("the recording could not be read");
            return;
        }
        Window window(reader, frames);
        window.Shows(0, Clock::now());
        const int passed = std::min(200, frames / 4);
        state.counters["frame_ms"] = window.Step(passed, false, passed) / passed;
        window.Step(frames - 1 - passed, false, frames - 1);
        std::vector<double> back;
        int at = frames - 1;
        for (; at > frames - 20; --at) {
            back.push_back(window.Step(1, true, at - 1));
        }
        BenchTimes::Percentiles(state, back, "back_one_median_ms", "back_one_worst_ms");
        // The frame before the middle: the farthest from a state kept along the recording.
        const int middle = frames / 2 - 1;
        state.counters["back_far_ms"] = window.Step(at - middle, true, middle);
        back.clear();
        for (at = middle; at > middle - 10; --at) {
            back.push_back(window.Step(1, true, at - 1));
        }
        BenchTimes::Percentiles(state, back, "back_again_median_ms", "back_again_worst_ms");
        const auto start = Clock::now();
        window.plot->reset();
        state.counters["reset_ms"] = window.Shows(0, start);
        window.plot.reset();
        // What one kept state takes, once the clutter map holds a frame.
        uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, bytes = 0;
        reader->GetFormat(n, nrChn, mult, entries, bytes);
        std::vector<uint8_t> frame(bytes);
        reader->Reset();
        reader->ReadFrame(mult, frame.data(), bytes);
        state.counters["state_kib"] =
            static_cast<double>(reader->SaveCarriedState()->Bytes()) / 1024;
    }
    state.SetLabel(std::to_string(frames) + " maps" +
                   (getenv("KORVANTE_STEPS_FRAMES") != nullptr ? " (KORVANTE_STEPS_FRAMES)" : ""));
}

void BM_DetectionListSteps(benchmark::State& state) {
    Steps<DetectionListReader>(state);
}

void BM_TrackerSteps(benchmark::State& state) {
    Steps<TargetTrackerReader>(state);
}

}  // namespace

BENCHMARK(BM_DetectionListSteps)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackerSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
