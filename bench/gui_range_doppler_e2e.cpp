// The range-Doppler window end to end, beside a plain program in the same run: the board
// simulator streams raw frames into the real server (in this process, with its main window), a
// client opens a range-Doppler port (256 velocity x 513 range bins x 4 channels, 11 maps a
// second, a rate that meets the 40 ms refresh at every phase) and the window opens by itself; a
// plain QCustomPlot program (this program again, as a child process, drawing as
// bench/PlainColorMap.h does) reads the same port and draws each map. Per map, from the moment its
// block starts to leave the server's port (the kernel's receive time of its first byte at the plain
// program) to the repainted plot, median and p99, in ms:
// - window_ms: the window's own share, its page refreshed as soon as its worker filled it (the
//   main window's 40 ms tick left out);
// - plain_ms: the plain program, reading, drawing and repainting the map;
// - ratio_p50, ratio_p99: window over plain (target at most 1.3);
// - tick_ms: the window as the main window's 40 ms refresh shows it, the wait for the tick
//   included (half as many maps);
// - blocks (maps the port sent while the window was watched), shown (pages the window showed),
//   unmatched (shown pages that match no block; the maps differ in where their target is).
// Measured once the server has worked off the frames it buffered before the port was read.
// The number of maps comes from KORVANTE_RD_MAPS (default 200); the output's label names it.
// Not asserted; ctest runs it with a few maps to show it works.
#include "gui/GuiTestSupport.h"
#include "gui/visualization/VisualizationWidget.h"
#include "sim/FmcwFrameSimulator.h"
#include "support/LevelScene.h"
#include "support/SharedConstants.h"

#include "BenchTimes.h"
#include "GuiBenchMain.h"
#include "PlainColorMap.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qcustomplot.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kN = 512;
constexpr int kNrChn = 4;
constexpr int kChirps = 128;      // chirps of a raw frame, one frame per map
constexpr int kRangeNfft = 1024;  // 513 range bins
constexpr int kVelNfft = 256;
constexpr double kMapsPerSecond = 11.0;
constexpr int kDistinctMaps = 8;  // the strong target eight range bins further out in each
constexpr int kDefaultMaps = 200;
constexpr size_t kWarmUpMaps = 20;
constexpr int kMapWaitMs = 5000;
const char* const kReaderFlag = "--plain-map-reader";
const char* const kMapsVariable = "KORVANTE_RD_MAPS";

using Peak = std::pair<int, int>;  // velocity bin, range bin of the largest cell

// The wall clock in ns, the clock of the kernel's receive times.
int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Reads a block's first byte with the time the kernel took it in (the block then began to leave
// the server's port, loopback being immediate); false on close, error or no time.
bool ReadFirstByte(int socket, uint8_t* byte, int64_t& received) {
    pollfd ready{socket, POLLIN, 0};
    if (::poll(&ready, 1, WaitBound::kServerMs) <= 0) {
        return false;
    }
    iovec part{byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    if (::recvmsg(socket, &message, 0) != 1) {
        return false;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec at{};
            std::memcpy(&at, CMSG_DATA(c), sizeof(at));
            received = int64_t{at.tv_sec} * 1000000000 + at.tv_nsec;
            return true;
        }
    }
    return false;
}

// The plain program: reads map blocks from the port and draws each; one line per map on its
// output: start (its first byte came in) and shown (repainted), in wall-clock ns, and the peak.
int PlainReader(int port, uint32_t bytes, int keys, int values) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "plain";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PlainColorMap plain(keys, values);
    plain.Page().show();
    const int socket = Loopback::ConnectTo(port);
    const int on = 1;
    if (socket < 0 || bytes < 2 ||
        ::setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) != 0) {
        return 1;
    }
    std::vector<uint8_t> block(bytes);
    for (;;) {
        int64_t start = 0;
        if (!ReadFirstByte(socket, block.data(), start) ||
            !Loopback::ReadExactly(socket, block.data() + 1, bytes - 1, WaitBound::kServerMs)) {
            break;
        }
        plain.Draw(block.data(), kNrChn);
        plain.Page().replot(QCustomPlot::rpRefreshHint);
        QCoreApplication::processEvents();
        const int64_t shown = Now();
        const Peak peak = plain.Peak();
        std::printf("%lld %lld %d %d\n", static_cast<long long>(start),
                    static_cast<long long>(shown), peak.first, peak.second);
        std::fflush(stdout);
    }
    ::close(socket);
    return 0;
}

// The plain program as a child process, its lines collected by a thread.
class PlainProgram {
public:
    struct Record {
        int64_t start = 0;
        int64_t shown = 0;
        Peak peak;
    };

    PlainProgram(int port, uint32_t bytes, int keys, int values) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> words = {"/proc/self/exe",     kReaderFlag,
                                          std::to_string(port), std::to_string(bytes),
                                          std::to_string(keys), std::to_string(values)};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        FILE* output = ::fdopen(pipe[0], "r");
        m_thread = std::thread([this, output] {
            char line[128];
            while (output != nullptr && std::fgets(line, sizeof(line), output) != nullptr) {
                long long start = 0;
                long long shown = 0;
                Record record;
                if (std::sscanf(line, "%lld %lld %d %d", &start, &shown, &record.peak.first,
                                &record.peak.second) == 4) {
                    record.start = start;
                    record.shown = shown;
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_records.push_back(record);
                }
            }
            if (output != nullptr) {
                std::fclose(output);
            }
        });
    }

    ~PlainProgram() { Stop(); }

    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    std::vector<Record> Records() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }

private:
    pid_t m_pid = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Record> m_records;  // guarded by m_mutex
};

struct Shown {
    int64_t at = 0;
    Peak peak;
};

QCPColorMap* MapOf(QCustomPlot& page, int index) {
    return qobject_cast<QCPColorMap*>(page.plottable(index));
}

// Watches the window until it showed count new pages: with refresh, its refresh is called as
// soon as it has a page to show, else only the main window's timer refreshes it. Empty, or
// what it waited for in vain.
std::string Watch(VisualizationWidget& plot, int count, bool refresh, std::vector<Shown>& shown) {
    QCustomPlot* last = plot.ShownPage();
    int64_t since = Now();
    while (static_cast<int>(shown.size()) < count) {
        if (refresh) {
            plot.Refresh();
        }
        QCoreApplication::processEvents();
        QCustomPlot* page = plot.ShownPage();
        if (page != last) {
            // The paint the swap asked for.
            QCoreApplication::processEvents();
            const int64_t at = Now();
            last = page;
            since = at;
            shown.push_back(
                {at, plot.WithPlotLock([&] { return PlainColorMap::PeakOf(*MapOf(*page, 0)); })});
        } else if (Now() - since > int64_t{kMapWaitMs} * 1000000) {
            return "no new map shown within " + std::to_string(kMapWaitMs) + " ms";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return {};
}

// Latency of each shown page in ms: from the start of the block of the same map nearest to it
// (the maps of a cycle differ, the cycle lasts hundreds of ms). A page shown before its block
// began to leave the port (the port waiting for its reader) counts below zero.
std::vector<double> Latencies(const std::vector<Shown>& shown,
                              const std::vector<PlainProgram::Record>& records, int& unmatched) {
    std::vector<double> ms;
    for (const Shown& s : shown) {
        const PlainProgram::Record* match = nullptr;
        for (const PlainProgram::Record& r : records) {
            if (r.peak == s.peak && (match == nullptr || std::llabs(r.start - s.at) <
                                                             std::llabs(match->start - s.at))) {
                match = &r;
            }
        }
        if (match == nullptr) {
            ++unmatched;
        } else {
            ms.push_back(static_cast<double>(s.at - match->start) * 1e-6);
        }
    }
    return ms;
}

// The plain program's latency of the blocks that started in [from, to].
std::vector<double> PlainLatencies(const std::vector<PlainProgram::Record>& records, int64_t from,
                                   int64_t to) {
    std::vector<double> ms;
    for (const PlainProgram::Record& r : records) {
        if (r.start >= from && r.start <= to) {
            ms.push_back(static_cast<double>(r.shown - r.start) * 1e-6);
        }
    }
    return ms;
}

std::vector<std::vector<int16_t>> SceneFrames() {
    FmcwFrameSimulator sim(kN, kNrChn, kChirps, kRangeNfft, kVelNfft, LevelScene::kAngNfft);
    sim.SetNoise(20.0, 7);
    std::vector<std::vector<int16_t>> frames;
    for (int i = 0; i < kDistinctMaps; ++i) {
        sim.ClearTargets();
        sim.AddTarget({100.0 + 8 * i, 3.0, 0.0, 1500.0, 0.3});
        sim.AddTarget(LevelScene::kWeak);
        frames.push_back(sim.NextFrame());
    }
    return frames;
}

std::vector<LevelScene::Param> Params() {
    std::vector<LevelScene::Param> params = {{"N", ConfigData::Int(kN)},
                                             {"NrChn", ConfigData::Int(kNrChn)}};
    for (LevelScene::Param p : LevelScene::LevelParams(kChirps)) {
        if (p.name == "Range_NFFT") {
            p.value = ConfigData::Int(kRangeNfft);
        } else if (p.name == "Vel_NFFT") {
            p.value = ConfigData::Int(kVelNfft);
        }
        params.push_back(p);
    }
    return params;
}

int MapCount() {
    const char* text = getenv(kMapsVariable);
    return text != nullptr ? std::max(2, atoi(text)) : kDefaultMaps;
}

void BM_MapPortToRepaint(benchmark::State& state) {
    const int maps = MapCount();
    for (auto _ : state) {
        GuiTest::CoreWindow core("korvante-bench-maps");
        // The map port's window opens by itself.
        std::ofstream("KorvanteVisualization.conf")
            << "Config-File: \nAuto-Start: yes\nVisualize-Video: no\nRange-Profile: no\n"
               "Range-Doppler: yes\nDetection-List: no\nTarget-Tracker: no\n";
        Gui& window = core.Build();
        window.resize(1000, 700);
        window.show();
        if (!core.Start()) {
            state.SkipWithError("the server did not start");
            return;
        }
        BoardSim::Settings board;
        board.n = kN;
        board.nrChn = kNrChn;
        board.mult = kChirps;
        board.frameRate = kMapsPerSecond;
        board.frames = SceneFrames();
        if (!core.OpenBoard(board)) {
            state.SkipWithError("the board simulator could not be opened");
            return;
        }
        for (const LevelScene::Param& p : Params()) {
            if (core.Command(ServerCommand::kSetConfig,
                             WireBytes::Str(LevelScene::ConfigBytes(p))) != GuiTest::OkReply()) {
                state.SkipWithError(("Set Config " + p.name + " was refused").c_str());
                return;
            }
        }
        core.Command(ServerCommand::kSetBufferSize, GuiTest::Word(16));
        core.Command(ServerCommand::kSetMult, GuiTest::Word(kChirps));
        const std::string reply =
            core.Command(CurrentDeviceCommand::kOpenPort, GuiTest::Word(3) + GuiTest::Word(0));
        if (reply.size() != 20) {
            state.SkipWithError("the range-Doppler port did not open");
            return;
        }
        if (!GuiTest::WaitFor([&] { return window.VisualizationWindows().size() == 1; },
                              WaitBound::kServerMs)) {
            state.SkipWithError("the map port's window did not open within 20 s");
            return;
        }
        VisualizationWidget& plot = *window.VisualizationWindows().front();
        QCPColorMapData& cells = *MapOf(*plot.ShownPage(), 0)->data();
        const int keys = cells.keySize();
        const int values = cells.valueSize();
        PlainProgram plain(static_cast<int>(GuiTest::WordAt(reply, 4)), GuiTest::WordAt(reply, 8),
                           keys, values);
        // The frames the server buffered before the port's reader came are worked off first.
        if (!GuiTest::WaitFor([&] { return plain.Records().size() >= kWarmUpMaps; },
                              WaitBound::kServerMs)) {
            state.SkipWithError("the plain program did not draw its first maps within 20 s");
            return;
        }
        std::vector<Shown> own;
        const int64_t ownStart = Now();
        std::string failure = Watch(plot, maps, true, own);
        const int64_t ownEnd = Now();
        std::vector<Shown> ticked;
        if (failure.empty()) {
            failure = Watch(plot, std::max(1, maps / 2), false, ticked);
        }
        plain.Stop();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const std::vector<PlainProgram::Record> records = plain.Records();
        int unmatched = 0;
        std::vector<double> windowMs = Latencies(own, records, unmatched);
        std::vector<double> tickMs = Latencies(ticked, records, unmatched);
        std::vector<double> plainMs = PlainLatencies(records, ownStart, ownEnd);
        state.counters["blocks"] = static_cast<double>(plainMs.size());
        state.counters["shown"] = static_cast<double>(own.size());
        state.counters["unmatched"] = unmatched;
        BenchTimes::Percentiles(state, windowMs, "window_ms_p50", "window_ms_p99");
        BenchTimes::Percentiles(state, plainMs, "plain_ms_p50", "plain_ms_p99");
        BenchTimes::Percentiles(state, tickMs, "tick_ms_p50", "tick_ms_p99");
        if (!windowMs.empty() && !plainMs.empty()) {
            state.counters["ratio_p50"] =
                state.counters["window_ms_p50"] / state.counters["plain_ms_p50"];
            state.counters["ratio_p99"] =
                state.counters["window_ms_p99"] / state.counters["plain_ms_p99"];
        }
        state.SetLabel(std::to_string(maps) + " maps (" + kMapsVariable + "), " +
                       std::to_string(keys) + " x " + std::to_string(values) + " x " +
                       std::to_string(kNrChn));
    }
}
BENCHMARK(BM_MapPortToRepaint)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], kReaderFlag) == 0) {
        return PlainReader(atoi(argv[2]), static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)),
                           atoi(argv[4]), atoi(argv[5]));
    }
    return RunWindowBenchmarks(argc, argv);
}
