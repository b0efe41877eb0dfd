#pragma once
// The extension side of the link, for tests: what the test extension program
// (build/bin/korvante-extension, installed as "KorvanteExtension" in a test's extensions folder)
// reads from its command line and answers. The scenario is the library file's base name (the
// text before its first "."), so a test chooses it with the extension settings:
//   normal       listens on endpoint B[0], then describes its outputs (the port the server
//                answers with takes a client at once), then reads frames from endpoint A, puts
//                one block per frame into the channel of its level and sends it to a client of
//                endpoint B[0] (a peer from the address in KORVANTE_CLIENT_HOST, or from this
//                computer when that is empty; any other peer is closed at once)
//   status4      answers status code 4, then waits to be ended
//   silent       never answers, waits to be ended
//   oversized    a normal description padded to 3000 bytes, claiming 1000 outputs in use
//   short        a description of 8 bytes (Mult, but no channel size)
//   wrongkind    a normal description sent with dwData 7
//   smallmemory  normal, but its shared memory holds only S bytes instead of 2·S + 2
//   crash        normal description, then exits with code 3
//   patient      normal, but takes its client of B[0] before it reads the first frame, so a
//                client that connects after the start misses no block
// Any other name plays normal (the data-port library "KorvanteDataPort.dll" is normal).
//
// Normal geometry: Mult 3; channel size S = N·NrChn + 8 words; input frames of N·NrChn 16-bit
// samples; block = {u32 counter from 1, u32 level or selection, u32 byte sum of the frame,
// u32 frame bytes} followed by the frame. Output record i (cameras only) copies camera i with
// the name "Out" + its name and rate 0 for record 1; the values at offset 1096 echo what the
// command line carried: parameter count, selection, N, NrChn, record count, B count, B[0] port,
// first parameter's low 32 bits, 1 when the replay item "false" was given.
#include "core/SocketAddress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ExtensionSim {

enum class Scenario {
    Normal,
    Status4,
    Silent,
    Oversized,
    Short,
    WrongKind,
    SmallMemory,
    Crash,
    Patient
};

Scenario ScenarioOf(const std::string& library);

struct Camera {
    uint32_t rows = 0;
    uint32_t cols = 0;
    uint32_t channels = 0;
    uint32_t type = 0;
    uint32_t rate = 0;
    std::string name;
};

struct Arguments {
    uint64_t instanceId = 0;
    SocketAddress inputA;
    SocketAddressList listB;
    int32_t N = 0;
    int32_t NrChn = 0;
    int32_t recordCount = 0;
    SocketAddress inputC;
    SocketAddressList listD;
    std::vector<Camera> cameras;
    std::string library;
    uint32_t selection = 0;
    std::vector<double> parameters;
    bool replay = false;
};

// Reads argv as the server writes it (argv[0] is the program). False when it does not fit.
bool Parse(const std::vector<std::string>& argv, Arguments& out);

constexpr uint32_t kMult = 3;
constexpr uint32_t kHeaderBytes = 16;

inline uint32_t ChannelSize(uint32_t N, uint32_t NrChn) {
    return N * NrChn + kHeaderBytes / 2;
}
inline uint32_t FrameBytes(uint32_t N, uint32_t NrChn) {
    return 2 * N * NrChn;
}

// The 1240-byte description the normal scenario sends.
std::vector<uint8_t> Description(const Arguments& args);
// The block of frame number counter (from 1) for the given input frame.
std::vector<uint8_t> Block(uint32_t counter, uint32_t level, const std::vector<uint8_t>& frame);

}  // namespace ExtensionSim
