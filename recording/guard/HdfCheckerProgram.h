#pragma once
// The checker program ("korvante-hdfcheck", next to the program), started once and serving this
// process: a request hands it a recording's descriptor and the region of the image this process
// walked (HdfCheckedFile), and a child of it runs the library on that image, with the file's
// chunks from the descriptor, under limits (HdfCheck); the child's exit status comes back as the
// verdict. A program that ended (killed from outside) is started again, once per request.
// Threading: any thread; the program and its socket are guarded by m_mutex.
#include "platform/ChildProcess.h"

#include <cstdint>
#include <mutex>

class HdfCheckedFile;

class HdfCheckerProgram {
public:
    ~HdfCheckerProgram();

    // Whether the file readable through `descriptor`, as `image` holds its structures, passed.
    // remember: whether the verdict belongs to the image (not to a checker that could not be
    // asked, one over its time or one ended from outside).
    bool Check(int descriptor, const HdfCheckedFile& image, bool& remember);

    // Tests: the longest a check may take (default 60 s); children that stop themselves before
    // they check, for a test to end them from outside.
    static void SetTimeout(int milliseconds);
    static void SetStopFirst(bool on);

private:
    enum class Asked { kAnswered, kNotAsked, kGone };

    Asked Ask(int descriptor, const HdfCheckedFile& image, int32_t& status);
    bool StartLocked();
    void StopLocked();

    std::mutex m_mutex;
    ChildProcess m_process;  // guarded by m_mutex
    int m_control = -1;      // guarded by m_mutex
};
