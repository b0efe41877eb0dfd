// Computation levels served by extension processes: the network board simulator streams over
// loopback into the device's ring, the data-port library's chain of level processes (the test
// extension program, one process per level from the range profile up to the level asked for)
// passes every frame on, each process puts its block into its shared-memory channel, and the
// last one serves the client. A process hands on its next block only once the server has taken
// the one in its channel, so the figure is how fast the server takes blocks from the channels.
// Counter: blocks per second at the client.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "access/PortManager.h"
#include "bench/BenchMain.h"
#include "bench/BenchPorts.h"
#include "computation/ExtensionManager.h"
#include "core/Observer.h"
#include "platform/ExtensionFolder.h"
#include "sim/BoardSim.h"
#include "support/QuietNotifier.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

namespace {

constexpr uint32_t kN = 128;
constexpr uint32_t kNrChn = 4;

// An extensions folder holding the test extension program as "KorvanteExtension".
class ExtensionsFolder {
public:
    ExtensionsFolder() : m_folder(TestPaths::MakeTempDir("korvante-bench-ext")) {
        std::filesystem::create_symlink(TestPaths::BinPath("korvante-extension"),
                                        m_folder + "/KorvanteExtension");
        ExtensionFolder::Set(m_folder);
    }
    ~ExtensionsFolder() {
        ExtensionFolder::Set("");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

// range(0): the level the chain ends with (2: one process, 5: four processes in a row).
void BM_ExtensionLevelChain(benchmark::State& state) {
    const auto level = static_cast<uint32_t>(state.range(0));
    ExtensionsFolder extensions;
    BoardSim::Settings settings;
    settings.n = kN;
    settings.nrChn = kNrChn;
    settings.mult = 1;
    BoardSim board(settings);
    if (!board.Start()) {
        state.SkipWithError("board did not start");
        return;
    }
    QuietNotifier notifier;
    Observer registry(&notifier);
    const int series = TestHost::FreeDataPortSeries();
    registry.GetPortManager().SetAddress("127.0.0.1");
    registry.GetPortManager().SetDataPortStart(static_cast<uint32_t>(series));
    registry.GetPortManager().SetVideoPortStart(
        static_cast<uint32_t>(TestHost::VideoPortStart(series)));
    registry.GetExtensionManager().SetExtensionParam(ExtensionManager::kDataPortKey,
                                                     static_cast<int32_t>(level), 0, nullptr);
    auto device = BenchPorts::OpenBoard(board, registry);
    if (!device) {
        state.SkipWithError("board did not open");
        return;
    }
    uint32_t port = 0, video = 0, mult = 0, frameSize = 0;
    const std::string text =
        device->OpenExtensionPort(0, "127.0.0.1", port, video, mult, frameSize);
    if (!text.empty()) {
        state.SkipWithError(text.c_str());
        device->Close();
        return;
    }
    // The last process listens once it has its input; try until it does.
    int data = -1;
    for (int attempt = 0; attempt < 5000 && data < 0; ++attempt) {
        data = TestHost::ConnectFrom("127.0.0.1", static_cast<int>(port));
        if (data < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::vector<uint8_t> block(2 * static_cast<size_t>(frameSize));
    if (data < 0 || !TestHost::ReadExact(data, block.data(), block.size())) {
        state.SkipWithError("no block from the chain");
    } else {
        for (auto _ : state) {
            if (!TestHost::ReadExact(data, block.data(), block.size())) {
                state.SkipWithError("chain ended");
                break;
            }
        }
    }
    if (data >= 0) {
        ::close(data);
    }
    device->CloseDataPort();
    device->Close();
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ExtensionLevelChain)->Arg(2)->Arg(5)->ArgName("level")->UseRealTime();

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
