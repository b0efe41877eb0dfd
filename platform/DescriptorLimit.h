#pragma once
// How many descriptors this process may hold. A program started from a shell gets a soft limit of
// 1024 by default, far below the hard limit: a server that keeps many recordings, ports and
// clients open raises it to the hard limit once at its start, as servers commonly do.
#include <cstdint>

namespace DescriptorLimit {

// Raises the soft limit to the hard limit; false when it could not (the limit stays as it was).
bool RaiseToHard();
// The soft limit now; 0 when it cannot be read.
uint64_t Soft();

}  // namespace DescriptorLimit
