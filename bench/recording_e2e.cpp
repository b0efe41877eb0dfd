// A recording end to end: the network board simulator streams 1 MiB frames over loopback into
// the device's ring, and the file writer records every frame into an HDF5 file in a scratch
// folder on tmpfs (/dev/shm; else $TMPDIR or /tmp). Counters: MB/s recorded, frames recorded,
// and frames lost (gaps in the board's frame counters as stored in the file). Paced at 400
// frames/s (about 420 MB/s) and unpaced.
// Unpaced, each recording is followed by its reference in the same folder: h5py writing the same
// frames in the same layout and chunks alone (bench/recording_h5py.py --frames), timed from the
// file's creation to its close as the recording is. h5py_MB/s is that figure and ratio the
// median over the iterations of recording / reference; a machine without h5py shows neither.
// For steady figures on a busy machine: --benchmark_min_time=5 --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <hdf5.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchPorts.h"
#include "core/Observer.h"
#include "recording/HdfManager.h"
#include "sim/BoardSim.h"
#include "support/QuietNotifier.h"

namespace {

constexpr uint32_t kN = 1024;
constexpr uint32_t kNrChn = 4;
constexpr uint32_t kMult = 128;  // 1 MiB frames
constexpr uint32_t kFrames = 400;
constexpr const char* kPython = "/usr/bin/python3";

// The scratch folder's parent: tmpfs where there is one.
std::string ScratchBase() {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) {
        return "/dev/shm";
    }
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// h5py writing kFrames frames of this layout into `file` alone: its MB/s, 0 when it could not run.
double H5pyReference(const std::string& file) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return 0.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args = {kPython,
                                     std::string(KORVANTE_SOURCE_DIR) + "/bench/recording_h5py.py",
                                     "--frames",
                                     std::to_string(kN),
                                     std::to_string(kNrChn),
                                     std::to_string(kMult),
                                     std::to_string(kFrames),
                                     file};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(out[0], chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return 0.0;
    }
    return std::strtod(text.c_str(), nullptr);
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Frames whose counter does not follow the previous one (each frame's first sample is its
// counter, which grows by Mult); -1 when the file cannot be read.
int64_t LostFrames(HdfManager& manager, const std::string& file, uint64_t& frames) {
    HdfLock lock(manager);
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) {
        return -1;
    }
    const hid_t set = H5Dopen2(f, "Chn1", H5P_DEFAULT);
    const hid_t space = H5Dget_space(set);
    hsize_t dims[2] = {0, 0};
    H5Sget_simple_extent_dims(space, dims, nullptr);
    frames = dims[0] / kMult;
    std::vector<int16_t> firsts(frames);
    hsize_t start[2] = {0, 0};
    hsize_t stride[2] = {kMult, 1};
    hsize_t count[2] = {frames, 1};
    H5Sselect_hyperslab(space, H5S_SELECT_SET, start, stride, count, nullptr);
    const hid_t memory = H5Screate_simple(2, count, nullptr);
    int64_t lost = -1;
    if (frames == 0 ||
        H5Dread(set, H5T_NATIVE_INT16, memory, space, H5P_DEFAULT, firsts.data()) >= 0) {
        lost = 0;
        for (uint64_t i = 1; i < frames; ++i) {
            const uint16_t step = static_cast<uint16_t>(static_cast<uint16_t>(firsts[i]) -
                                                        static_cast<uint16_t>(firsts[i - 1]));
            if (step != kMult) {
                lost += step > kMult ? (step - kMult) / kMult : 1;
            }
        }
    }
    H5Sclose(memory);
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(f);
    return lost;
}

void RecordBoard(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    std::string folder = ScratchBase() + "/korvante-bench-e2e-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    QuietNotifier notifier;
    Observer registry(&notifier);
    registry.GetHdfManager().SetHdfPath(folder);
    registry.GetHdfManager().SetHdfTime(false);
    uint64_t recorded = 0;
    int64_t lost = 0;
    double seconds = 0.0;
    double referenceMegabytes = 0.0;
    double referenceSeconds = 0.0;
    std::vector<double> ratios;
    int run = 0;
    for (auto _ : state) {
        BoardSim::Settings settings;
        settings.n = kN;
        settings.nrChn = kNrChn;
        settings.mult = kMult;
        settings.frameRate = rate;
        BoardSim board(settings);
        if (!board.Start()) {
            state.SkipWithError("board did not start");
            break;
        }
        auto device = BenchPorts::OpenBoard(board, registry);
        if (!device) {
            state.SkipWithError("device did not open");
            break;
        }
        const std::string name = "e2e" + std::to_string(run++);
        std::string file;
        const auto start = std::chrono::steady_clock::now();
        if (!device->CreateFile(name, 0, kFrames, file).empty()) {
            state.SkipWithError("recording not created");
            break;
        }
        while (!device->IsFileClosed()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += took;
        device->StopAll();
        device.reset();
        uint64_t frames = 0;
        const int64_t gaps = LostFrames(registry.GetHdfManager(), file, frames);
        recorded += frames;
        lost += gaps < 0 ? static_cast<int64_t>(kFrames) : gaps;
        std::filesystem::remove(file);
        if (rate == 0.0 && took > 0.0) {
            state.PauseTiming();
            const double reference = H5pyReference(folder + "/h5py.h5");
            if (reference > 0.0) {
                const double megabytes = static_cast<double>(kFrames) * kN * kNrChn * kMult * 2e-6;
                referenceMegabytes += megabytes;
                referenceSeconds += megabytes / reference;
                ratios.push_back(static_cast<double>(frames) * kN * kNrChn * kMult * 2e-6 / took /
                                 reference);
            }
            state.ResumeTiming();
        }
    }
    const double bytes = static_cast<double>(recorded) * kN * kNrChn * kMult * 2;
    state.counters["MB/s"] = seconds > 0 ? bytes / seconds / 1e6 : 0.0;
    if (!ratios.empty()) {
        state.counters["h5py_MB/s"] = referenceMegabytes / referenceSeconds;
        state.counters["ratio"] = Median(ratios);
    }
    state.counters["frames"] = static_cast<double>(recorded);
    state.counters["lost"] = static_cast<double>(lost);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

// Argument: the board's frame rate (0 = as fast as the ring takes frames).
BENCHMARK(RecordBoard)->Arg(400)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
