/*
 * Reads and raises this process's RLIMIT_NOFILE; RaiseToHard skips setrlimit and reports success
 * when the soft limit already equals the hard one.
 */
#include "platform/DescriptorLimit.h"

#include <sys/resource.h>

namespace DescriptorLimit {

bool RaiseToHard() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur == limit.rlim_max) {
        return true;
    }
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

uint64_t Soft() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<uint64_t>(limit.rlim_cur) : 0;
}

}  // namespace DescriptorLimit
