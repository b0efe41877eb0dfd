/*
 * The program's own hooks for the checker: a child does nothing before its check, and a check by
 * hand runs within one default-built set of limits.
 */
#include "recording/guard/check/HdfCheckFirst.h"

namespace HdfCheckFirst {

void InChild(uint32_t /*flags*/, int /*file*/) {}

const HdfVetting::Limits& ByHand() {
    static const HdfVetting::Limits programs;
    return programs;
}

}  // namespace HdfCheckFirst
