#pragma once
// A vendor library loaded at run time. Only an absolute path is ever loaded: a bare name would
// be searched on the library path, where anyone who can write a folder of it decides what runs.
#include <memory>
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

// The table of C calls a program makes into a vendor library, resolved from the library's shared
// object: a table derives from it, holds a pointer per call and binds each one in its
// constructor (Bind("symbol", pointer)). Load hands a table out only when the library loaded and
// every call was found; the library stays loaded as long as the table lives.
class FunctionTable {
public:
    FunctionTable(const FunctionTable&) = delete;
    FunctionTable& operator=(const FunctionTable&) = delete;

    // Table at an absolute path with all of its calls; empty when absent or incomplete.
    template <typename Table>
    static std::shared_ptr<Table> Load(const std::string& path) {
        auto table = std::make_shared<Table>(path);
        const FunctionTable& calls = *table;
        return calls.m_complete ? table : nullptr;
    }

protected:
    explicit FunctionTable(const std::string& path)
        : m_library(path), m_complete(m_library.IsLoaded()) {}
    ~FunctionTable() = default;

    template <typename Function>
    void Bind(const char* name, Function& function) {
        function = reinterpret_cast<Function>(m_library.Symbol(name));
        m_complete = m_complete && function != nullptr;
    }

private:
    SharedLibrary m_library;
    bool m_complete;
};
