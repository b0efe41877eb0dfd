#pragma once
// What the checker program (korvante-hdfcheck) does with a recording before a process of ours
// opens it: the readers' open path for every dataset kind the file holds (channels and their
// first frame and timestamp, every camera stream and its first image, every stored result), and
// a full walk of every dataset's chunk index through the library. Whether datasets are refused
// does not matter here, only that the process lives through it: the process that asked opens the
// file the same way afterwards.
//
// The program serves one process for that process's life: it reads requests from a socket, each
// with the descriptor of a file, the region of the image that process walked (HdfCheckedFile)
// and a socket for the verdict, and forks a child per request that checks the image under limits
// and ends: the library reads the file's structures from that image and only its chunks from the
// file, as in the process that asked. The child's exit status is the verdict (0: it lived
// through it). An image that kills the library kills that child alone.
#include <cstdint>
#include <string>

namespace HdfCheck {

// Runs on the file readable through `file`, vetted as the image in the region behind `image`
// (taken; -1: a check without a walk, the library reads the file as it is); 0 once everything
// ran (the library refusing to open the file is its own verdict, which the process that asked
// meets the same way), kNoImage for a region that holds no image or a file this child could not
// open before the library met it (short of descriptors or memory): that image is unchecked.
int Run(int file, int image);
constexpr int kNoImage = 3;

constexpr uint32_t kProtocol = 2;
// The request's flags (tests): no image comes with the file, which the library reads as it is
// (a vetter whose limits do not walk); and, in the test programs' checker alone (HdfCheckFirst),
// the child stops itself (SIGSTOP) before it checks, for a test to end it from outside; the
// child ends before it checks as its processor-time limit would end it (SIGXCPU); the child
// writes one byte past a block of its heap and frees it before it checks, as a reader that
// overflows its buffer without dying of it would; the child cannot open the file before it
// checks, as a child short of descriptors or memory could not.
constexpr uint32_t kWithoutWalk = 1u << 0;
constexpr uint32_t kStopFirst = 1u << 1;
constexpr uint32_t kLimitFirst = 1u << 2;
constexpr uint32_t kOverflowFirst = 1u << 3;
constexpr uint32_t kUnopenedFirst = 1u << 4;

// The verdict of a check that did not end in time (the child was killed): no verdict on the
// file, which is refused this time and checked again next time.
constexpr int32_t kTimedOut = -1;
// Likewise for a child ended by a signal that neither the file nor its limits cause (killed or
// stopped from outside, by the out-of-memory killer, or at the program's own end).
constexpr int32_t kInterrupted = -2;

struct Request {
    uint32_t protocol = kProtocol;
    uint32_t flags = 0;
    uint32_t timeoutMs = 0;  // the child is killed after this long
};

// Sends a request with the file to check, the socket its verdict goes to and the image's region
// (none with kWithoutWalk), over a SOCK_SEQPACKET socket; false when the program is gone.
bool Send(int control, const Request& request, int file, int verdict, int image);
// Receives a request: 1 with file, verdict and image (-1 with kWithoutWalk) set (owned by the
// caller), 0 at the end of the socket, -1 for a message that is no request (its descriptors
// closed).
int Receive(int control, Request& request, int& file, int& verdict, int& image);

}  // namespace HdfCheck
