// korvante-hdfcheck: opens recordings the way a process of ours would, in processes of their
// own under limits on CPU time, memory and stack, so that a file that kills the HDF5 library
// kills a short-lived child instead of the server or the window.
//   korvante-hdfcheck --serve   serves the process that started it: requests on standard input
//                               (HdfCheck.h), a child forked per image; ends with that socket,
//                               which closes also when that process is killed.
//   korvante-hdfcheck < FILE    checks one file by hand as the server's open does (the walk, a
//                               child of a program started with --serve, the readers' open) and
//                               says the verdict (exit status 0 passed, 1 refused).
// Started on a terminal, or with --serve on anything but the socket a server hands it, it says
// how it is used and ends with status 2.
#include "public/ServerReasonText.h"
#include "public/VisualizationData.h"
#include "recording/HdfManager.h"
#include "recording/HdfReader.h"
#include "recording/edit/HdfJournal.h"
#include "recording/guard/HdfCheck.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfVetting.h"
#include "recording/guard/check/HdfCheckFirst.h"

#include <hdf5.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr rlim_t kCpuSeconds = 20;
constexpr rlim_t kStackBytes = 8u << 20;
constexpr rlim_t kMemoryBytes = rlim_t{6} << 30;
constexpr const char* kServe = "--serve";

using Clock = std::chrono::steady_clock;

void Limit(int resource, rlim_t value) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || value < limit.rlim_max
                             ? value
                             : limit.rlim_max;
        ::setrlimit(resource, &limit);
    }
}

// The limits a check runs under.
void LimitCheck() {
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, kCpuSeconds);
    Limit(RLIMIT_STACK, kStackBytes);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than they use.
    Limit(RLIMIT_AS, kMemoryBytes);
#endif
}

// The exit status of an ended child as its verdict: 128 + the signal for one that the file
// (through the library) or the check's limits raise, no verdict for any other.
int StatusOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) {
        return info.si_status;
    }
    switch (info.si_status) {
        case SIGSEGV:  // the stack limit, or a fault of the library
        case SIGBUS:
        case SIGABRT:  // the library's own asserts, or memory the limit refused
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
        case SIGXCPU:  // the CPU-time limit
        case SIGXFSZ:
            return 128 + info.si_status;
        default:
            return HdfCheck::kInterrupted;
    }
}

// A child checking one file.
struct Check {
    pid_t pid;
    int process;  // its process descriptor
    int verdict;  // where its exit status goes
    Clock::time_point deadline;
    bool late;  // killed at its deadline
};

void Answer(Check& check, int status) {
    const int32_t verdict = status;
    ssize_t written;
    while ((written = ::send(check.verdict, &verdict, sizeof verdict, MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    ::close(check.verdict);
    ::close(check.process);
}

// Forks the child that checks `file` as `image` holds it; its exit status is the verdict.
void Start(int control, const HdfCheck::Request& request, int file, int verdict, int image,
           std::vector<Check>& running) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(control);
        for (const Check& other : running) {
            ::close(other.verdict);
            ::close(other.process);
        }
        ::close(verdict);
        LimitCheck();
        HdfCheckFirst::InChild(request.flags, file);
        const int status = HdfCheck::Run(file, image);
        std::fflush(stdout);
        ::_exit(status);
    }
    ::close(file);
    if (image >= 0) {
        ::close(image);
    }
    const int process =
        pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    Check check{pid, process, verdict,
                Clock::now() + std::chrono::milliseconds(request.timeoutMs), false};
    if (process < 0) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        Answer(check, HdfCheck::kInterrupted);
        return;
    }
    running.push_back(check);
}

int Serve(int control) {
    // The library starts up once, here: every child begins where it stands.
    HdfManager::StartLibrary();
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    std::vector<Check> running;
    for (;;) {
        std::vector<pollfd> waits{{control, POLLIN, 0}};
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (const Check& check : running) {
            waits.push_back({check.process, POLLIN, 0});
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(check.deadline - now).count();
            const int bound = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
            timeout = timeout < 0 ? bound : std::min(timeout, bound);
        }
        if (::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        for (size_t i = running.size(); i-- > 0;) {
            Check& check = running[i];
            // Past its deadline it is late, also when it ended meanwhile.
            if (!check.late && Clock::now() >= check.deadline) {
                ::kill(check.pid, SIGKILL);  // reaped once its descriptor says it ended
                check.late = true;
                check.deadline = Clock::time_point::max();
            }
            siginfo_t info{};
            if ((waits[i + 1].revents & POLLIN) != 0 &&
                ::waitid(P_PIDFD, static_cast<id_t>(check.process), &info, WEXITED) == 0) {
                Answer(check, check.late ? HdfCheck::kTimedOut : StatusOf(info));
                running.erase(running.begin() + static_cast<long>(i));
            }
        }
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            HdfCheck::Request request;
            int file = -1;
            int verdict = -1;
            int image = -1;
            const int received = HdfCheck::Receive(control, request, file, verdict, image);
            if (received == 0) {
                break;
            }
            if (received == 1) {
                Start(control, request, file, verdict, image, running);
            }
        }
    }
    for (Check& check : running) {
        ::kill(check.pid, SIGKILL);
        ::waitpid(check.pid, nullptr, 0);
        Answer(check, HdfCheck::kInterrupted);
    }
    return 0;
}

// Whether `descriptor` is the socket of requests a server hands the program.
bool IsRequestSocket(int descriptor) {
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
           type == SOCK_SEQPACKET;
}

int Usage(const char* program, FILE* to, int status) {
    std::fprintf(to,
                 "usage: %s < RECORDING\n"
                 "Checks a recording as the server does when it opens it: walks its\n"
                 "structures, opens it with the HDF5 library in a process of its own under\n"
                 "limits, then as the server's readers do, and says the verdict (exit status 0\n"
                 "passed, 1 refused). The server starts it itself with %s.\n",
                 program, kServe);
    return status;
}

// The check of the file on standard input, by hand, as the server's open makes it: the walk,
// the check of its image by a child of the checker program (under the same limits and heap
// checks), then the readers' open on the image that passed, which judges every dataset a replay
// of any kind reads: a file refused here is refused by every replay, for the same reason.
// An edit of it or a checkpoint of its writer cut short is rolled back first, as the server's
// open does, so that every reader then meets the file as the server does; nothing else of it is
// changed.
std::string ByHand(HdfVetting::Vetter& vetter) {
    Reason refused;
    if (!HdfJournal::Settle(0, &refused)) {
        return ServerReasonText::Fill(refused);
    }
    const std::shared_ptr<const HdfCheckedFile> image = vetter.Vet(0, &refused);
    if (!image) {
        return ServerReasonText::Fill(refused.Empty() ? Reason::Of<ReasonId::kNotRegularFile>()
                                                      : refused);
    }
    // From here on the readers open that image, as the process that vetted it does.
    HdfVetting::SetInChecker(image);
    const std::string path = "/proc/self/fd/0";
    HdfManager manager(vetter);
    HdfReader reader(manager, HdfReader::FilePath{path}, VisualizationData::kRawData);
    if (reader.IsValid()) {
        return "";
    }
    // The reason that refuses the file, as its open says it; the reader's error whole where it
    // gives none.
    const Reason why = reader.GetRefusal();
    return why.Empty() ? reader.GetError() : ServerReasonText::Fill(why);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kServe) == 0) {
        if (!IsRequestSocket(0)) {
            return Usage(argv[0], stderr, 2);
        }
        ::_exit(Serve(0));
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        return Usage(argv[0], stdout, 0);
    }
    if (argc > 1 || ::isatty(0) == 1) {
        return Usage(argv[0], stderr, 2);
    }
    HdfVetting::Vetter vetter(HdfCheckFirst::ByHand());
    const std::string refused = ByHand(vetter);
    if (refused.empty()) {
        std::printf("passed\n");
    } else {
        std::printf("refused: %s\n", refused.c_str());
    }
    std::fflush(stdout);
    const int status = refused.empty() ? 0 : 1;
    // Nothing to tidy: the process ends here.
    ::_exit(status);
}
