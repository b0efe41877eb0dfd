// The data logger's transfer pool on the fake bus (a model that answers at once, no sleeps):
// frames/s and MB/s into the ring and out to one consumer, with the CPU time per GB of the
// whole process, beside the ring's own put + get of the same frames (bench_ringbuffer).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

#include "access/LiveAccess.h"
#include "acquisition/DeviceList.h"
#include "acquisition/UsbBufferHandler.h"
#include "acquisition/UsbDeviceHandler.h"
#include "bench/BenchMain.h"
#include "core/Observer.h"
#include "sim/fakeusb/FakeUsb.h"
#include "support/QuietNotifier.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_UsbPoolStream(benchmark::State& state) {
    const uint32_t bytes = static_cast<uint32_t>(state.range(0));
    FakeUsb::SetBus("logger");
    QuietNotifier notifier;
    Observer registry(&notifier);
    {
        DeviceList list(&registry);
        auto device = std::dynamic_pointer_cast<UsbDeviceHandler>(
            list.GetUsbDeviceHandler(UsbDeviceInfo::DataLogger()).lock());
        if (!device || !device->Open()) {
            state.SkipWithError("no device on the fake bus");
            return;
        }
        device->SetConfig("N", ConfigData::Int(static_cast<int32_t>(bytes / 2)));
        device->SetConfig("NrChn", ConfigData::Int(1));
        device->SetMult(1);
        device->SetBufferSize(64);
        device->SetUsbNrTx(32);
        auto buffer = device->GetLiveAccess().CreateBuffer(false, false, false);
        if (!buffer || device->StartBuffer(0) != "") {
            state.SkipWithError("no buffer");
            return;
        }
        std::vector<uint8_t> frame(bytes);
        const auto takeFrame = [&]() {
            while (!buffer->GetFrame(frame.data(), bytes, nullptr)) {
                buffer->WaitForFrame(1000);
            }
        };
        // The first frame waits for the stream's start-up; only the running stream is measured.
        takeFrame();
        const double cpuStart = CpuSeconds();
        for (auto _ : state) {
            takeFrame();
            benchmark::DoNotOptimize(frame.data());
        }
        const double cpu = CpuSeconds() - cpuStart;
        const double total = static_cast<double>(state.iterations()) * bytes;
        state.SetBytesProcessed(static_cast<int64_t>(total));
        state.SetItemsProcessed(state.iterations());
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
        state.counters["cpu s/GB"] = total > 0 ? cpu / (total / 1e9) : 0.0;
        device->StopAll();
        device->Close();
    }
    FakeUsb::SetBus("");
}

}  // namespace

// Run with --benchmark_min_time=2 or more: short runs measure the ring's first turn.
BENCHMARK(BM_UsbPoolStream)->Arg(128 << 10)->Arg(1 << 20)->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
