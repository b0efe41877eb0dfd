#pragma once
// Values that several test sources mean alike, kept once. A source whose value differs for a
// reason names it for that reason instead of reusing these names.
#include <cstdint>

// Bounds of waits for a state that comes within milliseconds when all is well: only a test that
// would otherwise hang meets them, so they leave room for a loaded machine and the sanitizers.
namespace WaitBound {

// A wait within the test's own process: a handler's or a sink's thread, a loopback socket.
constexpr int kInProcessMs = 10000;
// A wait through a whole server (korvante-testhost, or the core in the test's process): its
// start, its devices and its stages come first.
constexpr int kServerMs = 20000;

}  // namespace WaitBound

// The geometry of a small scene: frames of kMult chirps of kN samples on each of kNrChn
// channels: half a kilobyte, with more than one channel and chirp so that their order shows.
namespace SmallScene {

constexpr uint32_t kN = 32;
constexpr uint32_t kNrChn = 2;
constexpr uint32_t kMult = 4;
// A frame's bytes: 16-bit samples.
constexpr uint32_t kFrameBytes = kN * kNrChn * kMult * 2;

}  // namespace SmallScene

// The camera images a test writes into a recording: the time stamp of the first (milliseconds
// since the epoch, a time of these years: beyond 32 bits).
namespace CameraImages {

constexpr uint64_t kFirstStamp = 1700000000000ull;

}  // namespace CameraImages
