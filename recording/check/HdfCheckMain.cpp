// korvante-hdfcheck: opens the recording it is given as its standard input the way the server
// would, under limits on CPU time, memory and stack, so that a file that kills the HDF5 library
// kills this short-lived process instead of the server. Exit status 0: it lived through it.
#include "recording/HdfCheck.h"
#include "recording/HdfTrees.h"
#include "recording/HdfVetting.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr rlim_t kCpuSeconds = 20;
constexpr rlim_t kStackBytes = 8u << 20;
constexpr rlim_t kMemoryBytes = rlim_t{6} << 30;

void Limit(int resource, rlim_t value) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || value < limit.rlim_max
                             ? value
                             : limit.rlim_max;
        ::setrlimit(resource, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool withoutWalk = argc == 2 && std::strcmp(argv[1], HdfVetting::kWithoutWalk) == 0;
    if (argc > 1 && !withoutWalk) {
        std::printf("usage: %s [%s] < RECORDING\n"
                    "Opens the recording on its standard input as the server would and exits with\n"
                    "status 0 when it lived through it (%s: without our own walk of its trees,\n"
                    "for tests).\n",
                    argv[0], HdfVetting::kWithoutWalk, HdfVetting::kWithoutWalk);
        return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    HdfTrees::SetWalking(!withoutWalk);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, kCpuSeconds);
    Limit(RLIMIT_STACK, kStackBytes);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than they use.
    Limit(RLIMIT_AS, kMemoryBytes);
#endif
    const int status = HdfCheck::Run("/proc/self/fd/0");
    std::fflush(stdout);
    // Nothing to tidy: the process ends here, and its verdict is this status alone.
    ::_exit(status);
}
