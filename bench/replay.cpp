// Replay throughput: a recording on shared memory (tmpfs) of 1 MiB chirps replayed through a
// client's file access to a client on 127.0.0.1 (MB/s), beside the reader alone reading the
// same rows (the h5py figure for that read comes from bench/replay_h5py.py). The replay sends
// at most one block per 5 ms by design, so its figure is that pacing, not the read path.
// Recomputing reader at range-Doppler level: maps/s beside the in-process chain (range profiles
// of the raw frames, then the map) on the same frames.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfile.h"
#include "core/Observer.h"
#include "recording/HdfReader.h"
#include "recording/RangeDopplerReader.h"
#include "support/LevelRecording.h"
#include "support/QuietNotifier.h"
#include "support/TestHost.h"

namespace {

// One chirp of 1 MiB: 65536 samples, 8 channels; a recorded frame is one chirp.
constexpr uint32_t kN = 65536;
constexpr uint32_t kNrChn = 8;
constexpr uint32_t kChirpBytes = kN * kNrChn * 2;
constexpr uint32_t kFrames = 64;

// The recordings' folder on shared memory, made on first use ("" until then).
std::string& ShmFolder() {
    static std::string folder;
    return folder;
}

Observer& Registry() {
    static QuietNotifier notifier;
    static Observer observer(&notifier);
    return observer;
}

// The recording folder, with "big.h5" (1 MiB chirps) and "levels.h5" written once.
const std::string& Folder() {
    static const std::string folder = [] {
        // Recordings are named relative to the working folder (the default recording folder).
        std::string pattern = "/dev/shm/korvante-bench-replay-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            ShmFolder() = pattern;
            std::filesystem::current_path(pattern);
        }
        BenchRecordings::WriteRaw(Registry().GetHdfManager(), "big.h5", kNrChn, kN, 1, kFrames);
        LevelRecording::Setup setup;
        setup.frames = 256;
        LevelRecording::Write(&Registry(), "levels.h5", setup, false);
        return ShmFolder();
    }();
    return folder;
}

void BM_ReplayToClient(benchmark::State& state) {
    Folder();
    Registry().GetPortManager().SetAddress("127.0.0.1");
    Registry().GetPortManager().SetDataPortStart(
        static_cast<uint32_t>(TestHost::FreeDataPortSeries()));
    std::vector<uint8_t> block(kChirpBytes);
    uint64_t bytes = 0;
    for (auto _ : state) {
        FileAccess access(&Registry(), 1);
        access.SetClientHost("127.0.0.1");
        uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
        if (!access.ReplayFile("big", 0, port, cameras, mult, frameSize, false).empty()) {
            state.SkipWithError("replay did not start");
            return;
        }
        const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        for (uint32_t f = 0; f < kFrames; ++f) {
            if (!TestHost::ReadExact(data, block.data(), block.size())) {
                state.SkipWithError("replay ended early");
                break;
            }
            bytes += block.size();
        }
        TestHost::WaitForClose(data);
        ::close(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReaderAlone(benchmark::State& state) {
    Folder();
    std::vector<uint8_t> block(kChirpBytes);
    uint64_t bytes = 0;
    for (auto _ : state) {
        HdfReader reader(Registry().GetHdfManager(), "big", 0, 0);
        reader.OpenChannels(true);
        while (reader.ReadFrame(1, block.data(), kChirpBytes) == 0) {
            bytes += kChirpBytes;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_RangeDopplerReader(benchmark::State& state) {
    Folder();
    uint64_t maps = 0;
    for (auto _ : state) {
        RangeDopplerReader reader(Registry().GetHdfManager(), "levels", 0,
                                  RangeProfileReader::kSourceRaw);
        uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, frameBytes = 0;
        reader.GetFormat(n, nrChn, mult, entries, frameBytes);
        std::vector<uint8_t> map(frameBytes);
        while (reader.ReadFrame(mult, map.data(), frameBytes) == 0) {
            ++maps;
        }
    }
    state.counters["maps/s"] =
        benchmark::Counter(static_cast<double>(maps), benchmark::Counter::kIsRate);
}

void BM_InProcessChain(benchmark::State& state) {
    LevelRecording::Setup setup;
    setup.frames = 256;
    LevelRecording::Levels levels(setup);
    const auto frames = LevelRecording::RawFrames(setup);
    RangeProfile rp;
    rp.SetConfig(RangeDoppler::RangeProfileInput(levels.base.GetRangeProfileConfig()));
    const uint32_t rpBytes = rp.Init();
    RangeDoppler rd;
    rd.SetConfig(levels.base.GetRangeDopplerConfig());
    std::vector<uint8_t> map(rd.Init());
    const size_t perMap = static_cast<size_t>(setup.np / setup.mult);
    std::vector<uint8_t> block(rpBytes * perMap);
    uint64_t maps = 0;
    for (auto _ : state) {
        for (size_t first = 0; first + perMap <= frames.size(); first += perMap) {
            for (size_t p = 0; p < perMap; ++p) {
                rp.Compute(frames[first + p].data(),
                           reinterpret_cast<std::complex<float>*>(block.data() + p * rpBytes));
            }
            rd.Compute(reinterpret_cast<std::complex<float>*>(block.data()),
                       reinterpret_cast<std::complex<float>*>(map.data()));
            ++maps;
        }
    }
    state.counters["maps/s"] =
        benchmark::Counter(static_cast<double>(maps), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ReplayToClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeDopplerReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InProcessChain)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const int result = BenchMain::Run(argc, argv);
    if (!ShmFolder().empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ShmFolder(), ignored);
    }
    return result;
}
