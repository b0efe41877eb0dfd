// The cost of vetting a recording before this process opens it: our own walk of its trees and
// the checker process, on a recording of KORVANTE_FIRST_OPEN_MB MiB (default 2048; the test run
// uses a small one) on shared memory, written by the server's writer (256 samples, 16 channels,
// Mult 64: one chunk of 32 KiB per channel and frame).
// - BM_PlainOpen: the library's open of the file alone (what an open cost before vetting).
// - BM_FirstOpen: the first open of the file (touched, and every verdict forgotten, before each
//   one): the walk, the checker and the open. Its "extra ms" counter is the difference to
//   BM_PlainOpen.
// - BM_WalkedAgain: an open of the file in a new state whose bytes are those checked before
//   (touched before each one): walked again, its image's digest found among those that passed,
//   no check.
// - BM_LaterOpen: an open of the unchanged file, vetted before: its image is kept for it.
// - BM_Walk: our walk alone; its "checked MiB" counter is what the walk keeps of the file's
//   structures for the library (HdfCheckedFile), held while the file is open.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "platform/RegularFile.h"
#include "public/ServerReasonText.h"
#include "recording/HdfManager.h"
#include "recording/HdfWriter.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVetting.h"

namespace {

constexpr const char* kMegabytes = "KORVANTE_FIRST_OPEN_MB";

HdfManager& Manager() {
    static HdfManager manager;
    return manager;
}

// The recording on shared memory, written once; "" when it could not be.
const std::string& Recording() {
    // The writer closes the file when it goes, before the path is handed out.
    static const std::string path = []() -> std::string {
        std::string folder = "/dev/shm/korvante-bench-firstopen-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            return "";
        }
        const std::string file = folder + "/big.h5";
        HdfWriter writer(Manager());
        using namespace BenchRecordings;
        if (!writer.Create(file, kLargeNrChn, kLargeN, kLargeMult, {}, false, {}, true, true)) {
            return "";
        }
        std::vector<uint8_t> frame(kLargeFrameBytes);
        const uint64_t frames = LargeFrames(kMegabytes);
        for (uint64_t f = 0; f < frames; ++f) {
            frame[f % frame.size()] = static_cast<uint8_t>(f);
            const uint64_t stamp = f;
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
        }
        return file;
    }();
    return path;
}

// A new state of the file: its change time moves, so it is vetted again.
void Touch(const std::string& path) {
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double g_plainMs = 0;

void BM_PlainOpen(benchmark::State& state) {
    const std::string& path = Recording();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const RegularFile checked(path, RegularFile::Access::kExisting);
        HdfLock lock(Manager());
        const hid_t file = H5Fopen(checked.Name().c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        if (file < 0) {
            state.SkipWithError("not opened");
            return;
        }
        H5Fclose(file);
        total += Milliseconds(std::chrono::steady_clock::now() - start);
    }
    g_plainMs = total / static_cast<double>(state.iterations());
    state.counters["MiB"] = static_cast<double>(BenchRecordings::LargeMegabytes(kMegabytes));
}

// Opens of the file, each after it was touched (and with `forget`, every verdict forgotten).
void Opens(benchmark::State& state, bool forget) {
    const std::string& path = Recording();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(path);
        if (forget) {
            HdfVetting::Process().ForgetVerdicts();
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int64_t file = Manager().OpenToRead(path);
        if (file < 0) {
            state.SkipWithError("refused");
            return;
        }
        {
            HdfLock lock(Manager());
            Manager().CloseRead(file);
        }
        total += Milliseconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["extra ms"] = total / static_cast<double>(state.iterations()) - g_plainMs;
}

void BM_FirstOpen(benchmark::State& state) {
    Opens(state, true);
}

void BM_WalkedAgain(benchmark::State& state) {
    Opens(state, false);
}

void BM_LaterOpen(benchmark::State& state) {
    const std::string& path = Recording();
    Touch(path);
    const int64_t first = Manager().OpenToRead(path);
    if (first < 0) {
        state.SkipWithError("refused");
        return;
    }
    {
        HdfLock lock(Manager());
        Manager().CloseRead(first);
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t file = Manager().OpenToRead(path);
        HdfLock lock(Manager());
        Manager().CloseRead(file);
        total += Milliseconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["extra ms"] = total / static_cast<double>(state.iterations()) - g_plainMs;
}

void BM_Walk(benchmark::State& state) {
    const int descriptor = ::open(Recording().c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t kept = 0;
    for (auto _ : state) {
        const HdfTrees::Result result = HdfVetting::Process().Walk(descriptor);
        if (!result.refusal.Empty()) {
            const std::string found = ServerReasonText::Fill(result.refusal);
            state.SkipWithError(found.c_str());
            break;
        }
        kept = result.checked->KeptBytes();
    }
    ::close(descriptor);
    state.counters["checked MiB"] = static_cast<double>(kept) / (1 << 20);
}

BENCHMARK(BM_PlainOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkedAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaterOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = BenchMain::Run(argc, argv);
    if (!Recording().empty()) {
        std::filesystem::remove_all(std::filesystem::path(Recording()).parent_path());
    }
    return result;
}
