/*
 * Loads a shared object by absolute path with dlopen, looks its symbols up with dlsym and closes
 * it again in the destructor.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        m_error = "Not an absolute path: " + path;
        return;
    }
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols out of later lookups.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* reason = ::dlerror();
        m_error = reason != nullptr ? reason : "dlopen failed";
    }
}

SharedLibrary::~SharedLibrary() {
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
    }
}

void* SharedLibrary::Symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}
