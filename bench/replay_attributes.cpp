// Replays of a recording whose root also holds many large attributes: a good recording of the
// server's writer (256 samples, 4 channels, Mult 8, 400 frames of 16 KiB) with 100 int64 array
// attributes of 1,000 values each (every value the bits of the lowest double, whose "%f" text
// is the longest), as a root of many large attributes comes within the walk's bounds. And the
// same recording whose root instead holds attributes of no value (a null dataspace) whose
// datatypes are as large as the walk lets them be: compounds of one-byte members with short
// names in the newest encoding, 1 MiB in all, which every listing of the root decodes again
// under the HDF5 lock; once 16 KiB each (the widest one attribute may have), once as many
// attributes as one object may have (8,128 of some 128 bytes).
// - BM_ReplayAnswer: one replay of it alone, from asking until it is answered and set up (the
//   time includes its end).
// - BM_BystanderWait (values), BM_BystanderWaitTypes and BM_BystanderWaitManyTypes (datatypes):
//   while one client replays
//   that recording in a loop (each replay opened, streamed for a while and ended), another
//   client's replay of a small checked recording is answered after "median ms" and at most
//   "longest ms" (the goal: 0.5 s).
// - BM_MemoryPerReplay: eight more replays of it, each streaming to its client, beside one that
//   keeps the file open: the process's resident memory they add, "MiB per replay" (the goal: a
//   few MiB beyond the chunks each holds, here one 16 KiB frame per channel).
// Both run in-process through the file access a client's session uses, on shared memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <hdf5.h>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "core/Observer.h"
#include "recording/HdfReader.h"
#include "recording/guard/HdfAttributes.h"
#include "recording/guard/HdfTrees.h"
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

// An attribute's name and its null dataspace, and a margin for the root's own attributes.
constexpr uint64_t kNameAndSpace = 16;
constexpr uint64_t kOwnBytes = 4096;
constexpr uint64_t kOwnAttributes = 64;

// A compound of `members` one-byte members named by their numbers.
hid_t WideCompound(size_t members) {
    const hid_t type = H5Tcreate(H5T_COMPOUND, members);
    for (size_t m = 0; m < members; ++m) {
        H5Tinsert(type, std::to_string(m).c_str(), m, H5T_STD_I8LE);
    }
    return type;
}

// What AddWideTypes added to a recording: attributes, and the bytes of their datatypes.
struct WideTypes {
    uint64_t attributes = 0;
    uint64_t typeBytes = 0;
};

// Adds to the root of the recording `name` attributes of no value whose names, datatypes and
// dataspaces take as many bytes as one object may hold, each at most `each` bytes.
WideTypes AddWideTypes(const std::string& name, uint64_t each) {
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    // The newest encoding: the fewest bytes per member.
    H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    const hid_t file = H5Fopen(name.c_str(), H5F_ACC_RDWR, access);
    H5Pclose(access);
    // The widest compound within `each`.
    size_t members = 1;
    for (size_t step = 512; step > 0; step /= 2) {
        const hid_t wider = WideCompound(members + step);
        size_t bytes = 0;
        H5Tencode(wider, nullptr, &bytes);
        if (bytes + kNameAndSpace <= each) {
            members += step;
        }
        H5Tclose(wider);
    }
    const hid_t type = WideCompound(members);
    size_t encoded = 0;
    H5Tencode(type, nullptr, &encoded);
    const hid_t space = H5Screate(H5S_NULL);
    const uint64_t count =
        std::min((HdfAttributes::kMaxObjectTypeBytes - kOwnBytes) / (encoded + kNameAndSpace),
                 HdfTrees::kMaxAttributes - kOwnAttributes);
    WideTypes added;
    for (uint64_t a = 0; a < count; ++a) {
        char attribute[16];
        std::snprintf(attribute, sizeof attribute, "T%04u", static_cast<unsigned>(a));
        const hid_t created = H5Acreate2(file, attribute, type, space, H5P_DEFAULT, H5P_DEFAULT);
        if (created >= 0) {
            H5Aclose(created);
            ++added.attributes;
            added.typeBytes += encoded - 2;  // the library's own 2 bytes before the datatype
        }
    }
    H5Sclose(space);
    H5Tclose(type);
    H5Fclose(file);
    return added;
}

// The two roots of attribute types: a few as wide as one attribute may be, and as many as one
// object may hold, each as wide as they may be then.
WideTypes g_wide;
WideTypes g_many;
constexpr uint64_t kManyTypeBytes = (HdfAttributes::kMaxObjectTypeBytes - kOwnBytes) /
                                    (HdfTrees::kMaxAttributes - kOwnAttributes);

// The recordings' folder on shared memory, made on first use ("" until then).
std::string& ShmFolder() {
    static std::string folder;
    return folder;
}

// The recording folder (the working folder, on shared memory) with "heavy.h5", "types.h5" and
// "small.h5", each opened once, so all are checked before anything is measured.
void Prepare() {
    static const bool prepared = [] {
        std::string pattern = "/dev/shm/korvante-bench-attributes-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            ShmFolder() = pattern;
            std::filesystem::current_path(pattern);
        }
        Write("heavy.h5", kFrames, BenchRecordings::HeavyRoot(kAttributes, kValues));
        Write("types.h5", kFrames, {});
        g_wide = AddWideTypes("types.h5", HdfAttributes::kMaxTypeBytes);
        Write("manytypes.h5", kFrames, {});
        g_many = AddWideTypes("manytypes.h5", kManyTypeBytes);
        Write("small.h5", 4, {});
        for (const char* name : {"heavy", "types", "manytypes", "small"}) {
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

// A bystander's replays of the small recording while one client replays `looped` in a loop.
void BystanderWait(benchmark::State& state, const char* looped) {
    Prepare();
    std::atomic<bool> done{false};
    std::atomic<int> loops{0};
    std::atomic<bool> refused{false};
    std::thread loop([&] {
        while (!done) {
            Replay replay(1, looped);
            refused = refused || !replay.Answered();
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
    if (refused) {
        state.SkipWithError("the looping client's replay was refused");
    }
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        state.counters["median ms"] = waits[waits.size() / 2];
        state.counters["longest ms"] = waits.back();
    }
    state.counters["looped replays"] = loops.load();
}

void BM_BystanderWait(benchmark::State& state) {
    BystanderWait(state, "heavy");
}

void BystanderWaitTypes(benchmark::State& state, const char* looped, const WideTypes& types) {
    BystanderWait(state, looped);
    state.counters["root attributes"] = static_cast<double>(types.attributes);
    state.counters["their datatypes KiB"] = static_cast<double>(types.typeBytes) / 1024;
}

void BM_BystanderWaitTypes(benchmark::State& state) {
    BystanderWaitTypes(state, "types", g_wide);
}

void BM_BystanderWaitManyTypes(benchmark::State& state) {
    BystanderWaitTypes(state, "manytypes", g_many);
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
BENCHMARK(BM_BystanderWaitTypes)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BystanderWaitManyTypes)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    const int result = BenchMain::Run(argc, argv);
    if (!ShmFolder().empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ShmFolder(), ignored);
    }
    return result;
}
