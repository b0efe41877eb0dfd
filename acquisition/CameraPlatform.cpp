/*
 * Holds one process-wide CameraPlatform behind a mutex. Current returns a copy of it once
 * SetCurrent has run, and a fresh Default before that.
 */
#include "acquisition/CameraPlatform.h"

#include <mutex>

#include "platform/ProgramFolder.h"
#include "platform/VideoDevices.h"

namespace {

std::mutex g_platformMutex;
bool g_platformSet = false;  // guarded by g_platformMutex
CameraPlatform g_platform;   // guarded by g_platformMutex

}  // namespace

CameraPlatform CameraPlatform::Default() {
    // Only the two folders are set: the capture opener and both library paths stay empty, so the
    // path getters fall back to searching the program's folders.
    CameraPlatform platform;
    platform.videoClassRoot = VideoDevices::kClassRoot;
    platform.videoDeviceFolder = VideoDevices::kDeviceFolder;
    return platform;
}

CameraPlatform CameraPlatform::Current() {
    std::lock_guard<std::mutex> lock(g_platformMutex);
    return g_platformSet ? g_platform : Default();
}

void CameraPlatform::SetCurrent(const CameraPlatform& platform) {
    std::lock_guard<std::mutex> lock(g_platformMutex);
    g_platform = platform;
    g_platformSet = true;
}

std::string CameraPlatform::FlirLibraryPath() const {
    return !flirLibrary.empty() ? flirLibrary : ProgramFolder::FindFile(kFlirLibraryName);
}

std::string CameraPlatform::OptrisWrapperPath() const {
    return !optrisWrapper.empty() ? optrisWrapper : ProgramFolder::FindFile(kOptrisWrapperName);
}
