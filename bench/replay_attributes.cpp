// Replays of a recording whose root also holds many large attributes: a good recording of the
// server's writer (256 samples, 4 channels, Mult 8, 400 frames of 16 KiB) with 100 int64 array
// attributes of 1,000 values each (every value the bits of the lowest double, whose "%f" text
// is the longest), as a root of many large attributes comes within the walk's bounds.
// - BM_ReplayAnswer: one replay of it alone, from asking until it is answered and set up (the
//   time includes its end).
// - BM_BystanderWait: while one client replays that recording in a loop (each replay opened,
//   streamed for a while and ended), another client's replay of a small checked recording is
//   answered after "median ms" and at most "longest ms" (the goal: 0.5 s).
// - BM_MemoryPerReplay: eight more replays of it, each streaming to its client, beside one that
//   keeps the file open: the process's resident memory they add, "MiB per replay" (the goal: a
//   few MiB beyond the chunks each holds, here one 16 KiB frame per channel).
// Both run in-process through the file access a client's session uses, on shared memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "core/Observer.h"
#include "recording/HdfReader.h"
#include "support/QuietNotifier.h"
#include "support/TestHost.h"

namespace {

constexpr uint32_t kN = 256;
constexpr uint32_t kNrChn = 4;
constexpr uint32_t kMult = 8;
constexpr uint32_t kFrameBytes = kN * kNrChn * 2 * kMult;
constexpr uint32_t kFrames = 400;
constexpr int kAttributes = 100;
constexpr int kValues = 1000;
constexpr int kReplays = 8;

Observer& Registry() {
    static QuietNotifier notifier;
    static Observer observer(&notifier);
    return observer;
}

void Write(const std::string& name, uint32_t frames, const ParameterMap& attributes) {
    BenchRecordings::WriteRaw(Registry().GetHdfManager(), name, kNrChn, kN, kMult, frames,
                              attributes);
}

// The recordings' folder on shared memory, made on first use ("" until then).
std::string& ShmFolder() {
    static std::string folder;
    return folder;
}

// The recording folder (the working folder, on shared memory) with "heavy.h5" and "small.h5",
// each opened once, so both are checked before anything is measured.
void Prepare() {
    static const bool prepared = [] {
        std::string pattern = "/dev/shm/korvante-bench-attributes-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            ShmFolder() = pattern;
            std::filesystem::current_path(pattern);
        }
        Write("heavy.h5", kFrames, BenchRecordings::HeavyRoot(kAttributes, kValues));
        Write("small.h5", 4, {});
        for (const char* name : {"heavy", "small"}) {
            HdfReader checked(Registry().GetHdfManager(), name, 0, 0);
        }
        Registry().GetPortManager().SetAddress("127.0.0.1");
        Registry().GetPortManager().SetDataPortStart(
            static_cast<uint32_t>(TestHost::FreeDataPortSeries()));
        return true;
    }();
    (void)prepared;
}

// One client's replay: answered, connected, and reading `blocks` blocks (all: to its end).
class Replay {
public:
    Replay(uint64_t client, const std::string& name) : m_access(&Registry(), client) {
        m_access.SetClientHost("127.0.0.1");
        uint32_t port = 0, cameras = 0, mult = 0, frameSize = 0;
        m_answered =
            m_access.ReplayFile(name, 0, port, cameras, mult, frameSize, false).empty();
        if (m_answered) {
            m_socket = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        }
    }
    ~Replay() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    bool Read(uint32_t blocks) {
        std::vector<uint8_t> block(kFrameBytes);
        for (uint32_t b = 0; b < blocks; ++b) {
            if (m_socket < 0 || !TestHost::ReadExact(m_socket, block.data(), block.size())) {
                return false;
            }
        }
        return true;
    }
    bool Answered() const { return m_answered && m_socket >= 0; }

private:
    FileAccess m_access;
    bool m_answered = false;
    int m_socket = -1;
};

double Ms(std::chrono::steady_clock::duration time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

void BM_BystanderWait(benchmark::State& state) {
    Prepare();
    std::atomic<bool> done{false};
    std::atomic<int> loops{0};
    std::thread loop([&] {
        while (!done) {
            Replay replay(1, "heavy");
            replay.Read(2);
            ++loops;
        }
    });
    std::vector<double> waits;
    for (auto _ : state) {
        const auto asked = std::chrono::steady_clock::now();
        Replay bystander(2, "small");
        waits.push_back(Ms(std::chrono::steady_clock::now() - asked));
        if (!bystander.Answered()) {
            state.SkipWithError("the bystander's replay was refused");
            break;
        }
    }
    done = true;
    loop.join();
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        state.counters["median ms"] = waits[waits.size() / 2];
        state.counters["longest ms"] = waits.back();
    }
    state.counters["looped replays"] = loops.load();
}

// A replay of the recording alone, from asking to the answer (its file not open before).
void BM_ReplayAnswer(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        Replay replay(3, "heavy");
        state.PauseTiming();
        if (!replay.Answered()) {
            state.SkipWithError("the replay was refused");
        }
        state.ResumeTiming();
    }
}

void BM_MemoryPerReplay(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        Replay holder(10, "heavy");
        holder.Read(1);
        const double before = BenchRecordings::ResidentMiB();
        std::vector<std::unique_ptr<Replay>> replays;
        for (int r = 0; r < kReplays; ++r) {
            replays.push_back(std::make_unique<Replay>(11 + r, "heavy"));
            replays.back()->Read(2);
        }
        const double during = BenchRecordings::ResidentMiB();
        state.counters["MiB per replay"] = (during - before) / kReplays;
        if (!std::all_of(replays.begin(), replays.end(),
                         [](const auto& replay) { return replay->Answered(); })) {
            state.SkipWithError("a replay was refused");
        }
    }
}

}  // namespace

BENCHMARK(BM_ReplayAnswer)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryPerReplay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BystanderWait)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const int result = BenchMain::Run(argc, argv);
    if (!ShmFolder().empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ShmFolder(), ignored);
    }
    return result;
}
