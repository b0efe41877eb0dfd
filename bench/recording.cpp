// Recording throughput: frames from memory into HdfWriter, beside plain write() of the same
// bytes, on the build folder's disk and on shared memory (tmpfs). The h5py figure for the same
// layout and chunks comes from bench/recording_h5py.py, run beside this program.
// Counters: MB/s (bytes_per_second), the file's size over the raw bytes (overhead_pct), and
// the extra time of a frame that ends in a checkpoint (checkpoint_ms).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "core/Observer.h"
#include "recording/HdfWriter.h"
#include "support/QuietNotifier.h"

namespace {

struct Geometry {
    uint32_t n, nrChn, mult;
};

// 32 KiB: 256 samples, 4 channels, 16 chirps; 1 MiB: 512 samples, 8 channels, 128 chirps.
const Geometry kGeometries[] = {{256, 4, 16}, {512, 8, 128}};
// A file is closed and a new one begun past this size (but never before a checkpoint by frame
// count), so long runs do not fill the disk.
constexpr uint64_t kRotateBytes = 512ull << 20;
constexpr uint64_t kRotateFrames = HdfWriter::kCheckpointFrames + 100;

// A folder of this run's own (another user's run may have left one of the same kind), removed
// with what is left in it.
struct Scratch {
    explicit Scratch(int64_t where)
        : path((where == 0 ? std::string(KORVANTE_BIN_DIR) + "/../bench-recording-XXXXXX"
                           : std::string("/dev/shm/korvante-bench-XXXXXX"))) {
        if (mkdtemp(path.data()) == nullptr) {
            path.clear();
        }
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path;  // empty when none could be made
};

std::vector<uint8_t> Frame(const Geometry& g) {
    std::vector<uint8_t> frame(static_cast<size_t>(g.n) * 2 * g.nrChn * g.mult);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return frame;
}

Observer& Registry() {
    static QuietNotifier notifier;
    static Observer observer(&notifier);
    return observer;
}

void BM_HdfWriter(benchmark::State& state) {
    const Geometry& g = kGeometries[state.range(0)];
    const Scratch scratch(state.range(1));
    if (scratch.path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string file = scratch.path + "/writer.h5";
    const std::vector<uint8_t> frame = Frame(g);
    const uint32_t size = static_cast<uint32_t>(frame.size());
    auto writer = std::make_unique<HdfWriter>(Registry().GetHdfManager());
    writer->Create(file, static_cast<int32_t>(g.nrChn), static_cast<int32_t>(g.n),
                   static_cast<int32_t>(g.mult), {}, false, {}, true, true);
    uint64_t frames = 0, inFile = 0, lastFileFrames = 0;
    double checkpointSeconds = 0, otherSeconds = 0;
    uint64_t checkpoints = 0;
    for (auto _ : state) {
        const uint64_t stamp = frames;
        const auto start = std::chrono::steady_clock::now();
        writer->WriteFrame(frame.data(), size, &stamp);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        ++inFile;
        // With these rates the count comes first: every 1000th frame of a file checkpoints.
        if (inFile % HdfWriter::kCheckpointFrames == 0) {
            checkpointSeconds += took;
            ++checkpoints;
        } else {
            otherSeconds += took;
        }
        if (inFile * size >= kRotateBytes && inFile >= kRotateFrames) {
            state.PauseTiming();
            writer = std::make_unique<HdfWriter>(Registry().GetHdfManager());
            writer->Create(file, static_cast<int32_t>(g.nrChn), static_cast<int32_t>(g.n),
                           static_cast<int32_t>(g.mult), {}, false, {}, true, true);
            inFile = 0;
            state.ResumeTiming();
        }
    }
    lastFileFrames = inFile;
    writer.reset();  // trims and closes
    struct stat info {};
    ::stat(file.c_str(), &info);
    state.SetBytesProcessed(static_cast<int64_t>(frames * size));
    if (lastFileFrames > 0) {
        state.counters["overhead_pct"] =
            100.0 *
            (static_cast<double>(info.st_size) / static_cast<double>(lastFileFrames * size) - 1.0);
    }
    if (checkpoints > 0 && frames > checkpoints) {
        state.counters["checkpoint_ms"] =
            1e3 * (checkpointSeconds / static_cast<double>(checkpoints) -
                   otherSeconds / static_cast<double>(frames - checkpoints));
    }
}

void BM_PlainWrite(benchmark::State& state) {
    const Geometry& g = kGeometries[state.range(0)];
    const Scratch scratch(state.range(1));
    if (scratch.path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string file = scratch.path + "/plain.bin";
    const std::vector<uint8_t> frame = Frame(g);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    uint64_t frames = 0, inFile = 0;
    for (auto _ : state) {
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
            state.SkipWithError("write failed");
            break;
        }
        ++frames;
        if (++inFile * frame.size() >= kRotateBytes) {
            state.PauseTiming();
            ::close(fd);
            fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            inFile = 0;
            state.ResumeTiming();
        }
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(frames * frame.size()));
}

// Arguments: geometry (0: 32 KiB, 1: 1 MiB), place (0: build folder's disk, 1: tmpfs).
void Places(benchmark::internal::Benchmark* b) {
    b->ArgNames({"MiB", "tmpfs"});
    for (int64_t place : {0, 1}) {
        for (int64_t geometry : {0, 1}) {
            b->Args({geometry, place});
        }
    }
    b->UseRealTime();
}

BENCHMARK(BM_HdfWriter)->Apply(Places);
BENCHMARK(BM_PlainWrite)->Apply(Places);

}  // namespace

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
