// Many distinct recordings replayed one after another by one client of the real server
// (korvante-testhost), whose soft and hard limit of descriptors are held at
// KORVANTE_DESCRIPTOR_LIMIT (default 1024, the soft limit a shell gives): each recording is a copy
// of one small recording (a file of its own, walked at its first replay; one image digest, checked
// once), made just before its replay and removed after it. The server keeps an image for each
// closed recording (up to 1024), none of which holds a descriptor.
// Counters: "files" replayed (KORVANTE_DESCRIPTOR_FILES, default 20000), "answered" (a port),
// "refused", the server's descriptors after the first replay ("fd first"), at most while they ran
// ("fd most", read every 500 replays) and after the last ("fd last"), and "ms per replay".
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRecordings.h"
#include "core/CommandCodes.h"
#include "recording/HdfManager.h"
#include "support/Loopback.h"
#include "support/ReplayFuzz.h"
#include "support/TestHost.h"

namespace {

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    const uint64_t parsed = value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
    return parsed > 0 ? parsed : fallback;
}

// The descriptors process pid holds now; -1 when they cannot be read.
double Descriptors(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator listing("/proc/" + std::to_string(pid) + "/fd", error);
    return error
               ? -1
               : static_cast<double>(std::distance(listing, std::filesystem::directory_iterator()));
}

void BM_DistinctRecordings(benchmark::State& state) {
    const uint64_t files = Setting("KORVANTE_DESCRIPTOR_FILES", 20000);
    const rlim_t limit = static_cast<rlim_t>(Setting("KORVANTE_DESCRIPTOR_LIMIT", 1024));
    std::string folder = "/dev/shm/korvante-bench-descriptors-XXXXXX";
    HdfManager manager;
    if (::mkdtemp(folder.data()) == nullptr ||
        !BenchRecordings::WriteRaw(manager, folder + "/template.h5", 1, 16, 1, 4)) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    for (auto _ : state) {
        TestHost::Host host;
        if (!host.Start(Loopback::FreePort(), TestHost::FreeDataPortSeries())) {
            state.SkipWithError("the server did not start");
            break;
        }
        const rlimit held{limit, limit};
        if (::prlimit(host.GetPid(), RLIMIT_NOFILE, &held, nullptr) != 0) {
            state.SkipWithError("the server's limit of descriptors could not be set");
            break;
        }
        TestHost::Client client;
        client.Connect(host.GetListenPort());
        client.Command(ServerCommand::kSetHdfPath, ReplayFuzz::WithName({}, folder));
        double answered = 0;
        double first = 0;
        double most = 0;
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t f = 0; f < files; ++f) {
            const std::string name = "r" + std::to_string(f);
            const std::string path = folder + "/" + name + ".h5";
            std::filesystem::copy_file(folder + "/template.h5", path);
            const TestHost::ReplayReply reply = TestHost::ParseReplayReply(client.Command(
                FileCommand::kReplayFile,
                ReplayFuzz::WithName(TestHost::Words({0, 0, static_cast<uint32_t>(name.size())}),
                                     name)));
            answered += reply.ok ? 1 : 0;
            client.Command(FileCommand::kStopReplay);
            std::filesystem::remove(path);
            if (f == 0) {
                first = Descriptors(host.GetPid());
            }
            if (f % 500 == 0) {
                most = std::max(most, Descriptors(host.GetPid()));
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["files"] = static_cast<double>(files);
        state.counters["answered"] = answered;
        state.counters["refused"] = static_cast<double>(files) - answered;
        state.counters["fd first"] = first;
        state.counters["fd most"] = std::max(most, Descriptors(host.GetPid()));
        state.counters["fd last"] = Descriptors(host.GetPid());
        state.counters["ms per replay"] = seconds * 1000 / static_cast<double>(files);
        client.Close();
        host.Stop();
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_DistinctRecordings)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
