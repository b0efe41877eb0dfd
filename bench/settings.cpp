// Reading the recording settings: "KorvanteHdf.conf" with many cameras of one name, each of
// which gets a name of its own (Camera, Camera0, Camera1, ...) while the file is read at start.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "bench/BenchMain.h"
#include "recording/HdfSettings.h"

namespace {

std::string CamerasOfOneName(int count) {
    std::string text = "Hdf-Path: \nHdf-AddTime: false\nHdf-AddVideo: true\n---\n";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "" : "--\n";
        text +=
            "Hdf-DataSet: Camera\nHdf-VideoRate: 1\nHdf-CameraType: Usb\n"
            "Hdf-CameraSource: 0\nHdf-Width: 640\nHdf-Height: 480\n";
    }
    return text +
           "---\nHdf-AddDataPortVideo: false\nHdf-LogDataPortToFile: false\n"
           "Hdf-Log-Filename: Log\nHdf-Log-Level: 0\nHdf-LogVideoToFile: false\n";
}

void BM_ReadCamerasOfOneName(benchmark::State& state) {
    const std::string text = CamerasOfOneName(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::istringstream in(text);
        const HdfSettings settings = HdfSettings::Read(in);
        benchmark::DoNotOptimize(settings.cameras.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadCamerasOfOneName)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
