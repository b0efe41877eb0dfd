#include "recording/guard/HdfCheckerProgram.h"

#include "platform/Descriptor.h"
#include "platform/ProgramFolder.h"
#include "recording/guard/HdfCheck.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfVetting.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kComponent = "HdfVetting";
constexpr const char* kServe = "--serve";
// How much longer than the checker's own timeout a verdict is waited for.
constexpr int kAnswerGraceMs = 5000;

std::atomic<int> g_timeoutMs{60000};
std::atomic<bool> g_stopFirst{false};

}  // namespace

HdfCheckerProgram::~HdfCheckerProgram() {
    std::lock_guard<std::mutex> lock(m_mutex);
    StopLocked();
}

bool HdfCheckerProgram::Check(int descriptor, const HdfCheckedFile& image, bool& remember) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t status = 0;
        const Asked asked = Ask(descriptor, image, status);
        if (asked == Asked::kAnswered) {
            // A check over its time, killed from outside, or whose child could not take the
            // image this process sealed, says nothing of the image.
            remember = status != HdfCheck::kTimedOut && status != HdfCheck::kInterrupted &&
                       status != HdfCheck::kNoImage;
            return status == 0;
        }
        if (asked == Asked::kNotAsked) {
            break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        StopLocked();
    }
    remember = false;
    return false;
}

HdfCheckerProgram::Asked HdfCheckerProgram::Ask(int descriptor, const HdfCheckedFile& image,
                                                int32_t& status) {
    int reply[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, reply) != 0) {
        return Asked::kNotAsked;
    }
    const Descriptor answer(reply[0]);
    // The image's region, for the child to read (a file not walked, in tests, has none).
    const Descriptor region(image.PassThrough() ? -1 : image.ShareRegion());
    if (!image.PassThrough() && !region.IsOpen()) {
        ::close(reply[1]);
        return Asked::kNotAsked;
    }
    HdfCheck::Request request;
    request.flags = (image.PassThrough() ? HdfCheck::kWithoutWalk : 0) |
                    (g_stopFirst ? HdfCheck::kStopFirst : 0);
    request.timeoutMs = static_cast<uint32_t>(g_timeoutMs.load());
    bool sent = false;
    Asked unsent = Asked::kGone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_control >= 0 || StartLocked()) {
            sent = HdfCheck::Send(m_control, request, descriptor, reply[1], region.Get());
            if (!sent) {
                StopLocked();
            }
        } else {
            unsent = Asked::kNotAsked;
        }
    }
    ::close(reply[1]);
    if (!sent) {
        return unsent;
    }
    // The checker kills its child at the timeout; this bound only covers a checker gone.
    pollfd wait{answer.Get(), POLLIN, 0};
    const int bound = g_timeoutMs.load() + kAnswerGraceMs;
    int ready;
    while ((ready = ::poll(&wait, 1, bound)) < 0 && errno == EINTR) {
    }
    // The end of the socket without an answer: the program itself ended.
    return ready == 1 && ::recv(answer.Get(), &status, sizeof status, 0) == sizeof status
               ? Asked::kAnswered
               : Asked::kGone;
}

bool HdfCheckerProgram::StartLocked() {
    const std::string folder = ProgramFolder::Program();
    const std::string program = folder + "/" + HdfVetting::kCheckerProgram;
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
    ChildProcess::Streams streams;
    streams.input = control[1];
    streams.quiet = true;
    std::string error;
    const bool started = m_process.Start(program, {program, kServe}, {}, &error, streams);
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
    m_process.Terminate();
}

void HdfCheckerProgram::SetTimeout(int milliseconds) {
    g_timeoutMs = milliseconds;
}

void HdfCheckerProgram::SetStopFirst(bool on) {
    g_stopFirst = on;
}
