#pragma once
// The checker program ("korvante-hdfcheck", next to the program), started once and serving this
// process: a request hands it a recording's descriptor and the region of the image this process
// walked (HdfCheckedFile), and a child of it runs the library on that image, with the file's
// chunks from the descriptor, under limits (HdfCheck); the child's exit status comes back as the
// verdict. A program that ended (killed from outside) is started again, once per request. Outside
// the sanitizer builds the program runs with glibc's checks of its heap, so that a child that
// writes past a buffer of the heap without dying of it ends at the next check of that buffer.
// Threading: any thread; the program and its socket are guarded by m_mutex.
#include "platform/ChildProcess.h"
#include "recording/guard/HdfCheck.h"
#include "recording/guard/HdfVerdict.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class HdfCheckedFile;

class HdfCheckerProgram {
public:
    // `program`: the file name of the checker program next to the program.
    explicit HdfCheckerProgram(std::string program);
    ~HdfCheckerProgram();

    // What the check of the file readable through `descriptor`, as `image` holds its structures,
    // came to: kPassed, kRefused, or no verdict (kOverLimit for a child ended by its processor-time
    // limit, which is the file's only when it ran alone; kTimedOut for one that took longer than
    // `timeoutMs`). first (tests): what the child does before it checks (HdfCheck's kStopFirst,
    // kLimitFirst, kOverflowFirst, kUnopenedFirst), which only the test programs' checker does;
    // none in the program.
    HdfVerdict Check(int descriptor, const HdfCheckedFile& image, int timeoutMs,
                     uint32_t first = 0);

    // The environment the program runs in: glibc's heap checks where they are to be had (none
    // under the sanitizers, whose own checks catch more).
    static std::vector<std::string> Environment();

private:
    enum class Asked { kAnswered, kNoDescriptors, kNoProgram, kGone };

    Asked Ask(int descriptor, const HdfCheckedFile& image, const HdfCheck::Request& request,
              int32_t& status);
    bool StartLocked();
    void StopLocked();

    const std::string m_program;
    std::mutex m_mutex;
    ChildProcess m_process;  // guarded by m_mutex
    int m_control = -1;      // guarded by m_mutex
};
