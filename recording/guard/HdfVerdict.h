#pragma once
// What vetting a recording (HdfVetting) came to: a verdict on its image, which is kept, or no
// verdict, saying why, where what ended the vetting was this process or this machine rather than
// the file; the file is then refused this time and vetted again at its next open.
#include <cstdint>

enum class HdfVerdict : uint8_t {
    kPassed,   // the walk and the check passed its image
    kRefused,  // the walk or the check refused it
    // No verdict.
    kOverLimit,      // its check hit the processor-time limit beside other checks: checked alone
    kOverBudget,     // the process's budget for checked bytes ran short
    kShortOfMemory,  // this process ran short of memory or descriptors
    kTimedOut,       // its check did not end in time
    kInterrupted,    // its check's child was ended from outside, or the checker program ended
    kNoImage,        // its check's child could not take the image
    kNoChecker,      // the checker program could not be started
    kChanged,        // the file changed while it was vetted
    kReadFailed,     // a read of the file failed
};

inline bool IsVerdict(HdfVerdict verdict) {
    return verdict == HdfVerdict::kPassed || verdict == HdfVerdict::kRefused;
}
