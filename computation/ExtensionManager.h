#pragma once
// Settings of the extension processes: per numbered entry the library to load, a selection and
// a list of parameters, plus the AddRaw and SplitChn recording options. One instance, held by
// the Observer. UNBUILT: saving and loading the settings file.
// Threading: every operation holds m_mutex for its whole run.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct ExtensionEntry {
    std::string libraryPath;
    uint32_t selection = 0;
    std::vector<double> parameters;
};

class ExtensionManager {
public:
    static constexpr int32_t kDataPortKey = -1;
    static constexpr const char* kDataPortLibrary = "KorvanteDataPort.dll";

    ExtensionManager();
    virtual ~ExtensionManager();
    ExtensionManager(const ExtensionManager&) = delete;
    ExtensionManager& operator=(const ExtensionManager&) = delete;

    void SetOptions(bool addRaw, bool splitChn);
    void GetOptions(bool* addRaw, bool* splitChn);
    bool GetExtension(int32_t key, std::string* libraryPath);
    // count is the caller's capacity on entry and the number of values copied on return.
    bool GetExtensionParam(int32_t key, uint32_t* selection, uint32_t* count, double* params);
    bool SetExtension(int32_t key, const std::string& libraryPath);
    bool SetExtensionParam(int32_t key, uint32_t selection, uint32_t count, const double* params);

private:
    std::mutex m_mutex;
    std::map<int32_t, ExtensionEntry> m_entries;  // guarded by m_mutex
    bool m_addRaw = false;                        // guarded by m_mutex
    bool m_splitChn = false;                      // guarded by m_mutex
};
