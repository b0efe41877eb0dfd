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
#include "recording/guard/HdfVerdict.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class HdfCheckedFile;

class HdfCheckerProgram {
public:
    ~HdfCheckerProgram();

    // What the check of the file readable through `descriptor`, as `image` holds its structures,
    // came to: kPassed, kRefused, or no verdict (kOverLimit for a child ended by its processor-time
    // limit, which is the file's only when it ran alone). limited (tests): the child ends before
    // it checks as that limit would end it.
    HdfVerdict Check(int descriptor, const HdfCheckedFile& image, bool limited = false);

    // The environment the program runs in: glibc's heap checks where they are to be had (none
    // under the sanitizers, whose own checks catch more).
    static std::vector<std::string> Environment();

    // Tests: the longest a check may take (default 60 s); children that stop themselves before
    // they check, for a test to end them from outside; children that write past a block of
    // their heap before they check; children that cannot open the file before they check.
    static void SetTimeout(int milliseconds);
    static int Timeout();
    static void SetStopFirst(bool on);
    static void SetOverflowFirst(bool on);
    static void SetUnopenedFirst(bool on);

private:
    enum class Asked { kAnswered, kNoDescriptors, kNoProgram, kGone };

    Asked Ask(int descriptor, const HdfCheckedFile& image, uint32_t flags, int32_t& status);
    bool StartLocked();
    void StopLocked();

    std::mutex m_mutex;
    ChildProcess m_process;  // guarded by m_mutex
    int m_control = -1;      // guarded by m_mutex
};
