#pragma once
// What a check's child of korvante-hdfcheck does before it checks, and the limits of a check by
// hand: in the program nothing, and the program's limits (HdfCheckFirst.cpp). The test programs
// start a checker of their own built from the same main (tests/host/CheckerFirst.cpp), whose
// child does what a test's request asks first (HdfCheck's kStopFirst ... kUnopenedFirst): the
// program carries none of it.
#include "recording/guard/HdfVetting.h"

#include <cstdint>

namespace HdfCheckFirst {

// In the child of a request with these flags, once its limits are set; `file` is the file it
// checks.
void InChild(uint32_t flags, int file);
// The limits the check of the file on standard input runs within.
const HdfVetting::Limits& ByHand();

}  // namespace HdfCheckFirst
