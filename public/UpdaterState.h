#pragma once
// How a one-shot job ended: 0 is success; every other value is a failure code of the job class.
#include <cstdint>

namespace KorvantePublic {

enum UpdaterState : int32_t {
    kUpdaterSuccess = 0,
    // The job's Run ended by an exception without setting a failure code of its own.
    kUpdaterAborted = -1,
};

}  // namespace KorvantePublic
