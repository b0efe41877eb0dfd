// korvante-boardsim: the network board simulator as a program. Prints the two ports it listens
// on ("command-port C data-port D"), then serves until standard input closes or a signal comes.
#include "sim/BoardSim.h"
#include "sim/TargetScene.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the usage text; its scene figures come from TargetScene constants, and the range-bin
// speed it shows is kRangeBinsPerDopplerBin divided by the chirp spacing kTp.
void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: korvante-boardsim [--command-port P] [--data-port P] [--n N] [--nrchn C]\n"
        "       [--mult M] [--rate FPS] [--frames COUNT] [--targets] [--drop-frame I]\n"
        "       [--close-mid-frame I] [--uid HIGH LOW] [--versions CYPRESS FPGA]\n"
        "       [--fault oversized|silence|close-mid-frame|slow|short]\n"
        "The network board on 127.0.0.1 (ports 0: any free port): prints its two ports and\n"
        "serves until its standard input closes or SIGINT or SIGTERM comes. Frames of\n"
        "N x C x M samples (default 64 x 2 x 4), FPS a second (0: as fast as they are read),\n"
        "COUNT per data connection (0: no limit). Each frame carries a counter in its first\n"
        "sample (1, then +M per frame) and a pattern after it; with --targets two point\n"
        "targets in place of the pattern (starting at range bins %d and %d of a %d-point\n"
        "range FFT, Doppler bins %d and %d of %d), the scene of the screenshots with --n %d\n"
        "--nrchn %d --mult %d, and the counter in the first sample of every chirp of N x C\n"
        "samples, as a board counts chirps (chirp s of a frame whose first chirp carries c\n"
        "carries c + s). The targets move in range as their Doppler says (%.2f range bins a\n"
        "second per Doppler bin, chirps %g s apart, frames 1/FPS apart or without FPS back\n"
        "to back), each on a lane of its own (range bins %d to %d and %d to %d), turning\n"
        "round at its ends: it slows down to a stand over %g range bins and comes back.\n",
        static_cast<int>(TargetScene::kStrong.rangeBin),
        static_cast<int>(TargetScene::kWeak.rangeBin), TargetScene::kRangeNfft,
        static_cast<int>(TargetScene::kStrong.dopplerBin),
        static_cast<int>(TargetScene::kWeak.dopplerBin), TargetScene::kVelNfft, TargetScene::kN,
        TargetScene::kNrChn, TargetScene::kMult,
        TargetScene::kRangeBinsPerDopplerBin / TargetScene::kTp, TargetScene::kTp,
        static_cast<int>(TargetScene::kMovingStrong.laneFirst),
        static_cast<int>(TargetScene::kMovingStrong.laneLast),
        static_cast<int>(TargetScene::kMovingWeak.laneFirst),
        static_cast<int>(TargetScene::kMovingWeak.laneLast), TargetScene::kTurnBins);
}

// Written only by OnSignal and read by the serve loop; a volatile sig_atomic_t is the type a
// handler may write and the interrupted code read back.
volatile std::sig_atomic_t g_signalled = 0;

// Only raises the flag; main stops the board once the loop sees it, at the latest after the loop's
// 500 ms poll timeout.
void OnSignal(int) {
    g_signalled = 1;
}

}  // namespace

int main(int argc, char** argv) {
    BoardSim::Settings settings;
    BoardSim::CommandFault fault = BoardSim::CommandFault::None;
    bool targets = false;
    // Each option with a value first asks next whether enough words follow; when they don't, it
    // falls through to the final else, so "--uid 1" at the end prints usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](int more = 1) -> bool { return i + more < argc; };
        // Advances i to the value and reads it with base 0, so "0x1F" is read as hex and "017" as
        // octal; text that is no number gives 0.
        auto number = [&]() { return std::strtoull(argv[++i], nullptr, 0); };
        if (arg == "--command-port" && next()) {
            // A port of 0 lets the system choose a free one; the ports actually bound are printed
            // after Start.
            settings.commandPort = static_cast<int>(number());
        } else if (arg == "--data-port" && next()) {
            settings.dataPort = static_cast<int>(number());
        } else if (arg == "--n" && next()) {
            settings.n = static_cast<uint32_t>(number());
        } else if (arg == "--nrchn" && next()) {
            settings.nrChn = static_cast<uint32_t>(number());
        } else if (arg == "--mult" && next()) {
            settings.mult = static_cast<uint32_t>(number());
        } else if (arg == "--rate" && next()) {
            settings.frameRate = std::strtod(argv[++i], nullptr);
        } else if (arg == "--frames" && next()) {
            settings.frameCount = number();
        } else if (arg == "--targets") {
            targets = true;
        } else if (arg == "--drop-frame" && next()) {
            settings.dropFrame = static_cast<int64_t>(number());
        } else if (arg == "--close-mid-frame" && next()) {
            settings.closeMidFrame = static_cast<int64_t>(number());
        } else if (arg == "--uid" && next(2)) {
            settings.uidHigh = static_cast<uint32_t>(number());
            settings.uidLow = static_cast<uint32_t>(number());
        } else if (arg == "--versions" && next(2)) {
            settings.cypressVersion = static_cast<uint32_t>(number());
            settings.fpgaVersion = static_cast<uint32_t>(number());
        } else if (arg == "--fault" && next()) {
            // The value is consumed before it is matched, and a name outside the five listed is a
            // usage error with exit 2.
            std::string name = argv[++i];
            if (name == "oversized") {
                fault = BoardSim::CommandFault::OversizedReply;
            } else if (name == "silence") {
                fault = BoardSim::CommandFault::Silence;
            } else if (name == "close-mid-frame") {
                fault = BoardSim::CommandFault::CloseMidFrame;
            } else if (name == "slow") {
                fault = BoardSim::CommandFault::SlowReply;
            } else if (name == "short") {
                fault = BoardSim::CommandFault::ShortReply;
            } else {
                Usage(stderr);
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            // Help goes to standard output with status 0; the usage errors go to standard error
            // with 2.
            Usage(stdout);
            return 0;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    // Checked only after every option is read, so a zero N, channel count or multiplier is refused
    // whatever order the options came in.
    if (settings.nrChn == 0 || settings.n == 0 || settings.mult == 0) {
        Usage(stderr);
        return 2;
    }
    if (targets) {
        const int n = static_cast<int>(settings.n);
        const int nrChn = static_cast<int>(settings.nrChn);
        const int mult = static_cast<int>(settings.mult);
        // A rate of 20 gives 0.05 s between frames; with no rate the period is 0, which the usage
        // text describes as frames back to back.
        const double framePeriod = settings.frameRate > 0.0 ? 1.0 / settings.frameRate : 0.0;
        // Captures the dimensions and the period by value, so the generator holds its own copies;
        // each call builds the frame of the given index from the moving scene.
        settings.makeFrame = [=](uint64_t index) {
            return TargetScene::MovingFrame(index, framePeriod, n, nrChn, mult);
        };
        settings.counterInFrames = true;
    }

    BoardSim board(settings);
    if (fault != BoardSim::CommandFault::None) {
        board.SetCommandFault(fault, -1);
    }
    // A board that cannot listen ends the program with 1, apart from the 2 of command-line errors.
    if (!board.Start()) {
        std::fprintf(stderr, "korvante-boardsim: cannot listen\n");
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // This is the line a caller reads to learn the ports; the flush sends it at once even when
    // standard output is a pipe and so fully buffered.
    std::printf("command-port %d data-port %d\n", board.GetCommandPort(), board.GetDataPort());
    std::fflush(stdout);

    // Serve until standard input reaches its end or a signal arrives.
    char buffer[256];
    while (!g_signalled) {
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        // The 500 ms timeout bounds how long a signal can go unnoticed while no input arrives.
        int ready = ::poll(&in, 1, 500);
        if (ready > 0) {
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            // 0 is the end of input; a failed read, an interrupted one included, also ends
            // serving.
            if (n <= 0) {
                break;
            }
        }
    }
    // Reached on end of input, read failure or signal alike, so every way out of the loop stops
    // the board.
    board.Stop();
    return 0;
}
