// A burst of large recordings: ten clients at once replay ten different recordings whose checked
// structures come near what one recording may keep (256 MiB), through the real server
// (korvante-testhost), and the server's resident memory is read before the burst, at its height
// while the replays stream, and once every client has stopped its replay. The recordings are one
// recording copied (each copy is a file of its own): "Chn1" of KORVANTE_BURST_ROWS rows of 4
// samples (default 5,400,000), one chunk per row allocated when the file is made, so its chunk
// index takes some 240 MiB, and "ChnTime" in chunks of 1024 stamps, on shared memory.
// The server keeps the checked bytes of all its recordings within its budget (1 GiB): replays
// past it are refused with a text that says so. The copies share one image digest: their walks
// share one check. Afterwards each copy is replayed once more, one at a time.
// Counters: "before MiB", "during MiB" (the highest seen), "after MiB", "streamed" (replays that
// streamed), "refused" (of them for the budget: "over budget"), "checked MiB" (of one recording),
// "check CPU s" (the processor time the checker's children took in the burst) and "streamed
// after" (of the copies replayed one at a time afterwards).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "core/CommandCodes.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVetting.h"
#include "support/ExtensionProcesses.h"
#include "support/Loopback.h"
#include "support/TestHost.h"

namespace {

constexpr int kClients = 10;
constexpr hsize_t kN = 4;
constexpr hsize_t kTimeChunk = 1024;
// Blocks each client reads before it stops its replay: all stream at once meanwhile.
constexpr int kBlocks = 400;
// Blocks each copy streams when it is replayed alone afterwards.
constexpr int kBlocksAfter = 20;
constexpr int kSettleMs = 2000;

using TestHost::Bytes;

uint64_t Rows() {
    const char* value = std::getenv("KORVANTE_BURST_ROWS");
    const uint64_t rows = value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
    return rows > 0 ? rows : 5400000;
}

bool Attribute(hid_t file, const char* name, hid_t type, hsize_t count, const void* values) {
    const hid_t space = H5Screate_simple(1, &count, nullptr);
    const hid_t attribute = H5Acreate2(file, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    const bool written = attribute >= 0 && H5Awrite(attribute, type, values) >= 0;
    if (attribute >= 0) {
        H5Aclose(attribute);
    }
    H5Sclose(space);
    return written;
}

// A dataset of `rows` rows of `columns` values (rank 1 for one column), chunks of `chunkRows`
// rows allocated (and filled with zeros) when it is made.
bool Dataset(hid_t file, const char* name, hid_t type, hsize_t rows, hsize_t columns,
             hsize_t chunkRows) {
    const int rank = columns > 1 ? 2 : 1;
    const hsize_t dims[2] = {rows, columns};
    const hsize_t maximum[2] = {H5S_UNLIMITED, columns};
    const hsize_t chunk[2] = {chunkRows, columns};
    const hid_t space = H5Screate_simple(rank, dims, maximum);
    const hid_t list = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(list, rank, chunk);
    H5Pset_alloc_time(list, H5D_ALLOC_TIME_EARLY);
    const hid_t set = H5Dcreate2(file, name, type, space, H5P_DEFAULT, list, H5P_DEFAULT);
    H5Pclose(list);
    H5Sclose(space);
    return set >= 0 && H5Dclose(set) >= 0;
}

// The folder on shared memory with burst0.h5 ... burst9.h5; "" when they could not be made.
const std::string& Folder() {
    static const std::string folder = []() -> std::string {
        std::string made = "/dev/shm/korvante-bench-burst-XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) {
            return "";
        }
        const std::string first = made + "/burst0.h5";
        const hid_t file = H5Fcreate(first.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const int32_t n = kN;
        const int32_t one = 1;
        const std::string version = "3.0.0";
        const bool written =
            file >= 0 &&
            Attribute(file, "Korvante_Version", H5T_NATIVE_SCHAR, version.size(),
                      version.data()) &&
            Attribute(file, "Korvante_N", H5T_NATIVE_INT32, 1, &n) &&
            Attribute(file, "Korvante_NrChn", H5T_NATIVE_INT32, 1, &one) &&
            Attribute(file, "Korvante_Mult", H5T_NATIVE_INT32, 1, &one) &&
            Dataset(file, "Chn1", H5T_NATIVE_INT16, Rows(), kN, 1) &&
            Dataset(file, "ChnTime", H5T_NATIVE_UINT64, Rows(), 1, kTimeChunk);
        if (file < 0 || H5Fclose(file) < 0 || !written) {
            return "";
        }
        for (int c = 1; c < kClients; ++c) {
            std::filesystem::copy_file(first, made + "/burst" + std::to_string(c) + ".h5");
        }
        return made;
    }();
    return folder;
}

struct Outcome {
    bool streamed = false;
    bool overBudget = false;
    std::string error;
};

// One client's replay of `name`: the reply, `blocks` blocks, the replay stopped.
Outcome Replay(int port, const std::string& name, int blocks = kBlocks) {
    Outcome outcome;
    TestHost::Client client;
    if (!client.Connect(port)) {
        outcome.error = "no connection";
        return outcome;
    }
    const Bytes words = TestHost::Words({0, 0, static_cast<uint32_t>(name.size())});
    Bytes payload = words;
    payload.insert(payload.end(), name.begin(), name.end());
    payload.resize((payload.size() + 3) / 4 * 4, ' ');
    const TestHost::ReplayReply reply = TestHost::ParseReplayReply(
        client.Command(FileCommand::kReplayFile, payload, 600000));
    if (!reply.ok) {
        outcome.error = reply.error;
        outcome.overBudget =
            reply.error.find(HdfVetting::Process().OverBudgetText()) != std::string::npos;
        return outcome;
    }
    const int data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(reply.port));
    std::vector<uint8_t> block(reply.frameSize);
    int read = 0;
    while (data >= 0 && read < blocks && TestHost::ReadExact(data, block.data(), block.size())) {
        ++read;
    }
    outcome.streamed = read == blocks;
    if (data >= 0) {
        ::close(data);
    }
    client.Command(FileCommand::kStopReplay);
    return outcome;
}

// The processor time the children of the server's checker program took, in s (-1 unknown).
double CheckerChildrenSeconds(pid_t server) {
    for (const pid_t child : ExtensionProcesses::ChildrenOf(server, true)) {
        if (!ExtensionProcesses::IsRecordingChecker(child)) {
            continue;
        }
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        std::istringstream fields(close == std::string::npos ? "" : line.substr(close + 2));
        // After the name: state, then fields 4 to 17; cutime and cstime are 16 and 17.
        std::string field;
        double ticks = 0;
        for (int index = 3; index <= 17 && fields >> field; ++index) {
            ticks += index >= 16 ? std::strtod(field.c_str(), nullptr) : 0;
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return -1;
}

void BM_Burst(benchmark::State& state) {
    const std::string& folder = Folder();
    if (folder.empty()) {
        state.SkipWithError("the recordings could not be made");
        return;
    }
    {
        const std::string path = folder + "/burst0.h5";
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const HdfTrees::Result walked = HdfVetting::Process().Walk(descriptor);
        ::close(descriptor);
        state.counters["checked MiB"] =
            walked.checked ? static_cast<double>(walked.checked->KeptBytes()) / (1 << 20) : -1;
    }
    for (auto _ : state) {
        TestHost::Host host;
        host.SetMaxClients(kClients + 2);
        if (!host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries())) {
            state.SkipWithError("the server did not start");
            return;
        }
        {
            TestHost::Client setup;
            setup.Connect(host.GetListenPort());
            Bytes path(folder.begin(), folder.end());
            path.resize((path.size() + 3) / 4 * 4, ' ');
            setup.Command(ServerCommand::kSetHdfPath, path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        const auto resident = [&host] {
            return static_cast<long>(BenchRecordings::ResidentMiB(host.GetPid()));
        };
        const long before = resident();
        std::atomic<bool> done{false};
        std::atomic<long> during{before};
        std::thread watch([&] {
            while (!done) {
                during = std::max(during.load(), resident());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::vector<Outcome> outcomes(kClients);
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                outcomes[c] = Replay(host.GetListenPort(), "burst" + std::to_string(c));
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
        done = true;
        watch.join();
        const double checkSeconds = CheckerChildrenSeconds(host.GetPid());
        int streamedAfter = 0;
        for (int c = 0; c < kClients; ++c) {
            streamedAfter +=
                Replay(host.GetListenPort(), "burst" + std::to_string(c), kBlocksAfter).streamed
                    ? 1
                    : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
        const long after = resident();
        int streamed = 0;
        int refused = 0;
        int overBudget = 0;
        for (const Outcome& outcome : outcomes) {
            streamed += outcome.streamed ? 1 : 0;
            refused += outcome.streamed ? 0 : 1;
            overBudget += outcome.overBudget ? 1 : 0;
        }
        state.counters["before MiB"] = static_cast<double>(before);
        state.counters["during MiB"] = static_cast<double>(during.load());
        state.counters["after MiB"] = static_cast<double>(after);
        state.counters["streamed"] = streamed;
        state.counters["refused"] = refused;
        state.counters["over budget"] = overBudget;
        state.counters["check CPU s"] = checkSeconds;
        state.counters["streamed after"] = streamedAfter;
        host.Stop();
    }
}

BENCHMARK(BM_Burst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int result = BenchMain::Run(argc, argv);
    if (!Folder().empty()) {
        std::filesystem::remove_all(Folder());
    }
    return result;
}
