/*
 * Implements the stop flag of ThreadBase under m_stopMutex and the guarded thread entry.
 * ThreadEntry skips a null object and hands a live one to RunGuarded. RunGuarded runs Run and
 * turns any escaping exception into one error line, which names the current thread or falls back
 * to a fixed component name.
 */
#include "core/ThreadBase.h"

#include "platform/ThreadName.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {
// Component name of the error line when the thread carries no name.
const char* const kUnnamedComponent = "Korvante";
}  // namespace

ThreadBase::ThreadBase() = default;

ThreadBase::~ThreadBase() = default;

void ThreadBase::Stop() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stopFlag = true;
}

bool ThreadBase::IsStopped() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_stopFlag;
}

void ThreadBase::ResetStop() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stopFlag = false;
}

void ThreadBase::SetSelf(std::shared_ptr<ThreadBase> self) {
    m_self = self;
}

namespace {
void PrintThreadError(const char* what) {
    std::string component = ThreadName::Current();
    if (component.empty()) {
        component = kUnnamedComponent;
    }
    // The flush makes the error line appear at once, even when stdout is buffered because it goes
    // to a pipe or file.
    std::printf("%s ERROR: %s\n", component.c_str(), what);
    std::fflush(stdout);
}
}  // namespace

bool RunGuarded(ThreadBase& object) {
    try {
        object.Run();
        return true;
    } catch (const std::exception& error) {
        PrintThreadError(error.what());
    } catch (...) {
        PrintThreadError("unknown exception");
    }
    // Reached only after an exception; UpdaterThreadEntry reads this false to mark the job failed.
    return false;
}

void ThreadEntry(std::shared_ptr<ThreadBase> object) {
    if (object) {
        RunGuarded(*object);
    }
}

void ThreadBase::ThreadEntry(std::shared_ptr<ThreadBase> object) {
    ::ThreadEntry(std::move(object));
}
