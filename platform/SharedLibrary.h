#pragma once
// A vendor library loaded at run time. Only an absolute path is ever loaded: a bare name would
// be searched on the library path, where anyone who can write a folder of it decides what runs.
#include <string>

class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    // The address of an exported symbol; nullptr when absent or not loaded.
    void* Symbol(const char* name) const;
    // Why loading failed; empty when loaded.
    const std::string& GetError() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};
