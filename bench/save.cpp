// The cost of saving an edit of a recording's attributes, on a recording of KORVANTE_SAVE_MB MiB
// (default 2048; the test run uses a small one) written by the server's writer (256 samples, 16
// channels, Mult 64) in the working folder, which lies on disk: a save syncs.
// - BM_SaveEdit: the save alone (HdfPropertyWriter::Commit) of one edit that makes a text
//   attribute of the root anew, its value alternating between two texts; the writer's open
//   (its vet) and the change are made before the clock runs. Counters: median, min and max ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "public/ServerReasonText.h"
#include "recording/HdfManager.h"
#include "recording/HdfPropertyWriter.h"

namespace {

constexpr const char* kMegabytes = "KORVANTE_SAVE_MB";

HdfManager& Manager() {
    static HdfManager manager;
    return manager;
}

// The recording, written once in the working folder; "" when it could not be.
const std::string& Recording() {
    static const std::string path = []() -> std::string {
        using namespace BenchRecordings;
        if (!WriteRaw(Manager(), "big.h5", kLargeNrChn, kLargeN, kLargeMult,
                      LargeFrames(kMegabytes), {{"Gain", ConfigData::Double(1.5)}})) {
            return "";
        }
        // On disk before the first save: its sync would write the whole recording.
        const int descriptor = ::open("big.h5", O_RDONLY | O_CLOEXEC);
        const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return synced ? "big.h5" : "";
    }();
    return path;
}

void BM_SaveEdit(benchmark::State& state) {
    const std::string& path = Recording();
    if (path.empty()) {
        state.SkipWithError("no recording");
        return;
    }
    std::vector<double> milliseconds;
    bool second = false;
    for (auto _ : state) {
        HdfPropertyWriter writer(path, Manager());
        second = !second;
        if (!writer.GetError().Empty() ||
            !writer.UpdateProperties({{"Note", ConfigData::Text(second ? "second" : "first")}})) {
            state.SkipWithError("not edited");
            return;
        }
        Reason error;
        const auto start = std::chrono::steady_clock::now();
        const bool saved = writer.Commit(error) == KorvantePublic::EditOutcome::kSaved;
        const auto took = std::chrono::steady_clock::now() - start;
        if (!saved) {
            state.SkipWithError(ServerReasonText::Fill(error).c_str());
            return;
        }
        milliseconds.push_back(std::chrono::duration<double, std::milli>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty()) {
        state.counters["median ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["min ms"] = milliseconds.front();
        state.counters["max ms"] = milliseconds.back();
    }
    state.counters["MiB"] = static_cast<double>(BenchRecordings::LargeMegabytes(kMegabytes));
}

BENCHMARK(BM_SaveEdit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
