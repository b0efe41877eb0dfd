/*
 * Sets and reads thread names through the pthread naming calls, cutting every name to kMaxLength
 * characters first.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

std::string ThreadName::Cut(const std::string& name) {
    return name.substr(0, kMaxLength);
}

void ThreadName::Set(std::thread& thread, const std::string& name) {
    // A thread that is not joinable has no native handle to name.
    if (!thread.joinable()) {
        return;
    }
    // Fails only for a thread that already ended, which needs no name.
    (void)pthread_setname_np(thread.native_handle(), Cut(name).c_str());
}

void ThreadName::SetCurrent(const std::string& name) {
    (void)pthread_setname_np(pthread_self(), Cut(name).c_str());
}

std::string ThreadName::Current() {
    // kMaxLength + 1 leaves room for the terminating NUL inside the buffer.
    char name[kMaxLength + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) {
        return {};
    }
    return name;
}
