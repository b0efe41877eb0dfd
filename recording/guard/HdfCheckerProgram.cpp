/*
 * Runs the checker program on demand and turns its answers into verdicts. The program is started
 * with one end of a socket pair as its input, and that end stays in m_control while the program
 * lives. Each check makes a fresh reply socket and sends the request, the recording's descriptor,
 * the reply end and the image's region over m_control. It then waits for a 32-bit exit status to
 * come back on the reply socket. If the program is gone, it is stopped and asked once more.
 * Environment() preloads glibc's heap-check library, found beside the loaded C library.
 */
#include "recording/guard/HdfCheckerProgram.h"

#include "platform/Descriptor.h"
#include "platform/ProgramFolder.h"
#include "recording/guard/HdfCheck.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfVetting.h"

#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kComponent = "HdfVetting";
// The one argument after the program's name; it starts the program serving requests read from its
// input socket.
constexpr const char* kServe = "--serve";
// How much longer than the checker's own timeout a verdict is waited for.
constexpr int kAnswerGraceMs = 5000;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// glibc's heap checks: every block gets a mark past its end, checked when it is freed or grown,
// and a fault found ends the process (3: say so and abort).
constexpr const char* kMallocChecks = "libc_malloc_debug.so.0";
constexpr const char* kHeapChecks = "glibc.malloc.check=3";
#endif

// A child's exit status as what its check came to.
HdfVerdict Verdict(int32_t status) {
    // Any status not listed here, including an unexpected one, counts as kRefused. A child ended
    // by SIGXCPU reports 128 plus that signal's number.
    switch (status) {
        case 0:
            return HdfVerdict::kPassed;
        case HdfCheck::kTimedOut:
            return HdfVerdict::kTimedOut;
        case HdfCheck::kInterrupted:
            return HdfVerdict::kInterrupted;
        case HdfCheck::kNoImage:
            return HdfVerdict::kNoImage;
        case 128 + SIGXCPU:
            return HdfVerdict::kOverLimit;
        default:
            return HdfVerdict::kRefused;
    }
}

}  // namespace

HdfCheckerProgram::HdfCheckerProgram(std::string program) : m_program(std::move(program)) {}

// Closes the control socket and terminates the program under the lock, so no request is still
// using them.
HdfCheckerProgram::~HdfCheckerProgram() {
    std::lock_guard<std::mutex> lock(m_mutex);
    StopLocked();
}

HdfVerdict HdfCheckerProgram::Check(int descriptor, const HdfCheckedFile& image, int timeoutMs,
                                    uint32_t first) {
    // Only these test bits of `first` pass into the request; any other bit is dropped.
    constexpr uint32_t kFirst = HdfCheck::kStopFirst | HdfCheck::kLimitFirst |
                                HdfCheck::kOverflowFirst | HdfCheck::kUnopenedFirst;
    HdfCheck::Request request;
    request.flags = (image.PassThrough() ? HdfCheck::kWithoutWalk : 0) | (first & kFirst);
    // A negative timeout is sent as 0.
    request.timeoutMs = static_cast<uint32_t>(timeoutMs < 0 ? 0 : timeoutMs);
    // A kGone answer stops the program, which sets m_control to -1, so the second Ask starts it
    // anew. Two kGone answers in a row give kInterrupted.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t status = 0;
        switch (Ask(descriptor, image, request, status)) {
            case Asked::kAnswered:
                return Verdict(status);
            case Asked::kNoDescriptors:
                return HdfVerdict::kShortOfMemory;
            case Asked::kNoProgram:
                return HdfVerdict::kNoChecker;
            case Asked::kGone:
                break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        StopLocked();
    }
    return HdfVerdict::kInterrupted;
}

HdfCheckerProgram::Asked HdfCheckerProgram::Ask(int descriptor, const HdfCheckedFile& image,
                                                const HdfCheck::Request& request, int32_t& status) {
    int reply[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, reply) != 0) {
        return Asked::kNoDescriptors;
    }
    const Descriptor answer(reply[0]);
    // The image's region, for the child to read (a file not walked, in tests, has none).
    const Descriptor region(image.PassThrough() ? -1 : image.ShareRegion());
    // A walked image whose region cannot be shared reads as running short of descriptors. reply[1]
    // is closed here by hand because, unlike reply[0], no Descriptor owns it.
    if (!image.PassThrough() && !region.IsOpen()) {
        ::close(reply[1]);
        return Asked::kNoDescriptors;
    }
    bool sent = false;
    Asked unsent = Asked::kGone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The program is started only when no control socket is open; a failed start yields
        // kNoProgram rather than a retry.
        if (m_control >= 0 || StartLocked()) {
            sent = HdfCheck::Send(m_control, request, descriptor, reply[1], region.Get());
            // A failed send may mean a dead program, so it is stopped. `unsent` stays kGone, and
            // Check then tries once more.
            if (!sent) {
                StopLocked();
            }
        } else {
            unsent = Asked::kNoProgram;
        }
    }
    ::close(reply[1]);
    if (!sent) {
        return unsent;
    }
    // The checker kills its child at the timeout; this bound only covers a checker gone.
    pollfd wait{answer.Get(), POLLIN, 0};
    // For example, a 10000 ms timeout waits up to 15000 ms. An EINTR restarts poll with the whole
    // bound again.
    const int bound = static_cast<int>(request.timeoutMs) + kAnswerGraceMs;
    int ready;
    while ((ready = ::poll(&wait, 1, bound)) < 0 && errno == EINTR) {
    }
    // The end of the socket without an answer: the program itself ended.
    return ready == 1 && ::recv(answer.Get(), &status, sizeof status, 0) == sizeof status
               ? Asked::kAnswered
               : Asked::kGone;
}

// The caller holds m_mutex. A missing program is reported once per process, and every call then
// returns false.
bool HdfCheckerProgram::StartLocked() {
    const std::string folder = ProgramFolder::Program();
    const std::string program = folder + "/" + m_program;
    if (folder.empty() || ::access(program.c_str(), X_OK) != 0) {
        static std::once_flag said;
        std::call_once(said, [&] {
            std::printf("%s ERROR: %s is missing; recordings are not opened.\n", kComponent,
                        program.c_str());
            std::fflush(stdout);
        });
        return false;
    }
    int control[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
        return false;
    }
    // The control socket's other end becomes the program's input. Our copy is closed once the
    // program has it, so only the program holds that end.
    ChildProcess::Streams streams;
    streams.input = control[1];
    streams.quiet = true;
    std::string error;
    const bool started =
        m_process.Start(program, {program, kServe}, Environment(), &error, streams);
    ::close(control[1]);
    if (!started) {
        std::printf("%s ERROR: %s\n", kComponent, error.c_str());
        std::fflush(stdout);
        ::close(control[0]);
        return false;
    }
    m_control = control[0];
    return true;
}

void HdfCheckerProgram::StopLocked() {
    if (m_control >= 0) {
        ::close(m_control);
        m_control = -1;
    }
    // This runs even when no control socket was open.
    m_process.Terminate();
}

std::vector<std::string> HdfCheckerProgram::Environment() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return {};
#else
    // glibc's heap checks live in a library of their own, beside the C library in use.
    void* handle = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    link_map* loaded = nullptr;
    // RTLD_NOLOAD only finds the C library already loaded. Its link map gives the path it was
    // loaded from.
    const bool found = handle != nullptr && ::dlinfo(handle, RTLD_DI_LINKMAP, &loaded) == 0 &&
                       loaded != nullptr && loaded->l_name != nullptr;
    const std::string libc = found ? loaded->l_name : "";
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    // For example, "/lib/x86_64-linux-gnu/libc.so.6" gives
    // "/lib/x86_64-linux-gnu/libc_malloc_debug.so.0".
    const size_t slash = libc.rfind('/');
    const std::string checks =
        (slash == std::string::npos ? std::string() : libc.substr(0, slash + 1)) + kMallocChecks;
    // With no directory or no readable library, the program runs with no added variables.
    if (slash == std::string::npos || ::access(checks.c_str(), R_OK) != 0) {
        return {};
    }
    // Added to what the program would get anyway.
    const auto joined = [](const char* name, const std::string& value, const char* separator) {
        // An unset or empty variable yields just the value; otherwise the value follows the old
        // one after the separator, e.g. LD_PRELOAD=a.so becomes "LD_PRELOAD=a.so <checks>".
        const char* before = std::getenv(name);
        return std::string(name) + "=" +
               (before != nullptr && *before != '\0' ? std::string(before) + separator : "") +
               value;
    };
    return {joined("LD_PRELOAD", checks, " "), joined("GLIBC_TUNABLES", kHeapChecks, ":")};
#endif
}
